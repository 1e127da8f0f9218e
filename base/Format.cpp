/*
 * Expands printf-style placeholders in one left-to-right pass, appending to the output. The
 * argument's stored type, not the conversion letter, decides how it is rendered, so a text given
 * to %d is inserted as text.
 */
#include "base/Format.h"

QString FormatArg::text(const QLocale& locale) const {
    if (const qint64* number = std::get_if<qint64>(&m_value)) {
        // %d is not grouped; the locale only chooses the digits and the minus sign.
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(*number);
    }
    return std::get<QString>(m_value);
}

QString formatMessage(const QString& format, std::span<const FormatArg> args,
                      const QLocale& locale) {
    QString out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // Optional position: digits followed by '$'.
        std::optional<size_t> position;
        qsizetype k = j;
        size_t number = 0;
        // Three digits at most, so the number stays below 1000. Digits without a '$' leave j in
        // place: "%5d" has no valid conversion at '5' and is copied literally.
        while (k < n && format[k].isDigit() && k - j < 3) {
            number = number * 10 + static_cast<size_t>(format[k].digitValue());
            ++k;
        }
        // Position 0 is refused because subtracting 1 would wrap the unsigned index.
        if (k > j && k < n && format[k] == u'$' && number > 0) {
            position = number - 1;
            j = k + 1;
        }
        // Length modifiers of integer conversions.
        while (j < n &&
               (format[j] == u'l' || format[j] == u'q' || format[j] == u'h' || format[j] == u'z'))
            ++j;
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conversion = format[j];
        if (conversion != u'd' && conversion != u'i' && conversion != u'u' && conversion != u'@') {
            // Only the percent sign is copied; the loop then handles the following characters
            // normally.
            out += c;
            continue;
        }
        // Positional placeholders leave the counter alone: "%2$@ %@" with a, b gives "b a".
        const size_t index = position.value_or(next);
        if (!position)
            ++next;
        if (index < args.size())
            out += args[index].text(locale);
        else
            out += format.mid(i, j - i + 1);
        i = j;
    }
    return out;
}

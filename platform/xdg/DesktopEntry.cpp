/*
 * Reads and writes the values of desktop entry files, which carry two layers of escaping. Writing
 * takes execCommand() first and escape() second; reading undoes them in reverse, mainGroup()
 * removing the string escapes and execProgram() the Exec quoting. The path /opt/a$b becomes
 * "/opt/a\$b", stands in the file as "/opt/a\\$b", and comes back through the same two steps.
 */
#include "platform/xdg/DesktopEntry.h"

#include <QStringDecoder>
#include <QStringView>

namespace {

QString unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Not a string escape: left for the Exec quoting rules, which read it next.
            out += u'\\';
            out += value[i];
        }
    }
    return out;
}

} // namespace

namespace DesktopEntry {

QHash<QString, QString> mainGroup(const QByteArray& bytes) {
    QHash<QString, QString> keys;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens when the result is converted to a QString, so hasError() means something
    // only after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return keys;
    bool inMain = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also takes the \r of CRLF line ends, which would spoil the group header
        // comparison.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMain || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // The raw value is trimmed before it is unescaped, so a leading space written as \s
        // survives.
        if (!keys.contains(key))
            keys.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

QString escape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += u"\\\\";
            break;
        case '\n':
            out += u"\\n";
            break;
        case '\t':
            out += u"\\t";
            break;
        case '\r':
            out += u"\\r";
            break;
        default:
            out += c;
        }
    }
    // Only the first space needs this, as the reader trims the raw value. It follows the loop so
    // that its backslash is not doubled.
    if (out.startsWith(u' '))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString execCommand(const QString& program) {
    QString out = QStringLiteral("\"");
    // A percent sign starts a field code in Exec; doubled, it is literal: 50% becomes 50%%.
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        else if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

QString execProgram(const QString& exec) {
    const QStringView command = QStringView(exec).trimmed();
    QString program;
    if (command.startsWith(u'"')) {
        for (qsizetype i = 1; i < command.size() && command[i] != u'"'; ++i) {
            // The character after a backslash is taken literally, so \" does not end the argument.
            if (command[i] == u'\\' && i + 1 < command.size())
                ++i;
            program += command[i];
        }
    } else {
        for (const QChar c : command) {
            if (c == u' ' || c == u'\t')
                break;
            program += c;
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace DesktopEntry

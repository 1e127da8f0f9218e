/*
 * Looks up the current language's text through the shared Lang and fills in arguments with that
 * language's locale.
 */
#include "lang/Localize.h"

#include "lang/Lang.h"

QString L(const QString& key) {
    return Lang::shared().translate(key);
}

QString formatLocalized(const QString& format, std::span<const FormatArg> args) {
    const QString text = Lang::shared().translate(format);
    return formatMessage(text, args, Lang::shared().locale());
}

QString LN(const QString& key, qint64 count) {
    if (count == 1) {
        // Without a "#one" entry, a count of 1 takes the plain key like any other.
        if (const std::optional<QString> one = Lang::shared().table(key + QStringLiteral("#one"))) {
            const FormatArg arg[] = {FormatArg(1)};
            return formatMessage(*one, arg, Lang::shared().locale());
        }
    }
    return L(key, count);
}

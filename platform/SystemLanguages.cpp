/*
 * Builds the language list from environment variables alone: the usable LANGUAGE entries in their
 * own order, then at most one locale. Values are passed on as written, so "de_DE.UTF-8" keeps its
 * suffix, and duplicates stay.
 */
#include "platform/SystemLanguages.h"

#include <QByteArray>

namespace {

bool namesLanguage(const QString& entry) {
    return !entry.isEmpty() && entry != u"C" && entry != u"POSIX" && !entry.startsWith(u"C.");
}

} // namespace

namespace SystemLanguages {

QStringList preferred() {
    QStringList languages;
    const QString language = qEnvironmentVariable("LANGUAGE");
    for (const QString& entry : language.split(u':', Qt::SkipEmptyParts)) {
        if (namesLanguage(entry))
            languages << entry;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        if (namesLanguage(value))
            languages << value;
        // The first variable that is set decides, even when it names no language: LC_ALL=C hides
        // LANG=de_DE.
        break;
    }
    return languages;
}

} // namespace SystemLanguages

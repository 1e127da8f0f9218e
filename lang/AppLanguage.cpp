/*
 * Converts the language choice to its stored text and back, and gives its title. fromRawValue()
 * searches through rawValue(), so both directions share one spelling.
 */
#include "lang/AppLanguage.h"

#include "lang/Localize.h"

namespace AppLanguages {

QString rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::vi:
        return QStringLiteral("vi");
    case AppLanguage::en:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<AppLanguage> fromRawValue(const QString& raw) {
    // A language missing from allCases would be written by rawValue() but never read back.
    for (const AppLanguage language : allCases) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

QString title(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return L("Theo hệ thống");
    case AppLanguage::vi:
        return QStringLiteral("Tiếng Việt");
    case AppLanguage::en:
        return QStringLiteral("English");
    }
    return {};
}

} // namespace AppLanguages

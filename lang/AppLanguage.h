#pragma once

#include <QString>

#include <array>
#include <optional>

// The user's language choice: follow the system, or force Vietnamese or English.
enum class AppLanguage { system, vi, en };

namespace AppLanguages {

inline constexpr std::array<AppLanguage, 3> allCases{AppLanguage::system, AppLanguage::vi,
                                                     AppLanguage::en};

QString rawValue(AppLanguage language);
// Exactly "system", "vi" or "en", case-sensitively; nothing for any other text.
std::optional<AppLanguage> fromRawValue(const QString& raw);
// The system entry's title follows the current language; the two languages keep their names.
QString title(AppLanguage language);

} // namespace AppLanguages

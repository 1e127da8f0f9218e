#pragma once

#include <QString>

#include <optional>

// The application's resource directory: Info.plist, the localizations and the icons.
// TAVRIN_BUNDLE_DIR names it outright; otherwise it is the "Resources" folder beside the
// executable (build tree) or share/tavrin under the install prefix.
namespace Resources {

std::optional<QString> directory();

// The running program's file with links resolved; empty when the system cannot tell. Works
// before any application object exists.
QString executablePath();

// A string value of Info.plist, or nothing when the file or the key is absent or the value is
// not a string.
std::optional<QString> infoString(const QString& key);

// `<dir>/<localization>.lproj/<name>.<extension>` (or `<dir>/<name>.<extension>` without a
// localization) when that file exists.
std::optional<QString> resourcePath(const QString& name, const QString& extension,
                                    const QString& localization = {});

} // namespace Resources

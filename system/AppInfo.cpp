/*
 * Looks up the version text, falling back to an empty string.
 */
#include "system/AppInfo.h"

#include "platform/Resources.h"

namespace AppInfo {

QString version() {
    return Resources::infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}

} // namespace AppInfo

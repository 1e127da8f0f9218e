#include "system/AppInfo.h"

#include "platform/Bundle.h"

namespace AppInfo {

QString version() {
    return Bundle::infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}

} // namespace AppInfo

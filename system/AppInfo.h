#pragma once

#include <QString>

// What the application says about itself.
namespace AppInfo {

// "CFBundleShortVersionString" of Info.plist when it is a string, otherwise empty.
QString version();

} // namespace AppInfo

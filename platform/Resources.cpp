/*
 * Finds the folder holding the application's resources and reads strings and file paths out of it.
 * Everything starts from directory(), which the two lookups call afresh each time, so nothing is
 * cached and a changed environment or a moved folder shows at the next call. A failed step gives
 * nothing, with no reason attached.
 */
#include "platform/Resources.h"

#include "base/PropertyList.h"
#include "files/FileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString executableDirectory() {
    return QFileInfo(Resources::executablePath()).absolutePath();
}

} // namespace

namespace Resources {

QString executablePath() {
    // The link the kernel keeps to the running program, so the real file is named.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

std::optional<QString> directory() {
    const QString overridden = qEnvironmentVariable("TAVRIN_BUNDLE_DIR");
    // An override that is not a folder ends the search here, with no fallback to the places beside
    // the executable. An empty variable counts as unset.
    if (!overridden.isEmpty())
        return QFileInfo(overridden).isDir() ? std::optional(overridden) : std::nullopt;
    const QString exeDir = executableDirectory();
    // The first folder holding an Info.plist wins. For /usr/bin/tavrin that tries
    // /usr/bin/Resources, then /usr/share/tavrin.
    for (const QString& candidate :
         {exeDir + QStringLiteral("/Resources"),
          QDir::cleanPath(exeDir + QStringLiteral("/../share/tavrin"))}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/Info.plist")))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> infoString(const QString& key) {
    const std::optional<QString> dir = directory();
    if (!dir)
        return std::nullopt;
    const std::optional<QByteArray> bytes =
        FileSystem::readAll(*dir + QStringLiteral("/Info.plist"));
    const auto info = bytes ? PropertyList::readStringEntries(*bytes) : std::nullopt;
    if (!info)
        return std::nullopt;
    const auto found = info->constFind(key);
    if (found == info->cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> resourcePath(const QString& name, const QString& extension,
                                    const QString& localization) {
    const std::optional<QString> dir = directory();
    // Without slashes, no part can lead into another folder.
    if (!dir || name.isEmpty() || name.contains(u'/') || extension.contains(u'/') ||
        localization.contains(u'/'))
        return std::nullopt;
    QString path = *dir;
    if (!localization.isEmpty())
        path += u'/' + localization + QStringLiteral(".lproj");
    path += u'/' + name;
    if (!extension.isEmpty())
        path += u'.' + extension;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace Resources

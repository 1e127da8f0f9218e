/*
 * Carries pins that never reached the store through a fallback folder to a later run. keep() tries
 * folders() in order and stops at the first where writeInto() succeeds in full. restore() walks
 * the same list, deals with the first folder that exists, and has putBack() write its contents
 * through PinStore's own paths and index format. Both directions write the pictures before the
 * index that names them.
 */
#include "store/UnsavedChanges.h"

#include "files/FileSystem.h"
#include "store/Logging.h"
#include "store/PinStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString indexName = QStringLiteral("pins.json");

void removeFolder(const QString& folder) {
    if (!QDir(folder).removeRecursively())
        qCWarning(lcStore, "cannot remove the kept changes in %s", qUtf8Printable(folder));
}

// Writes everything into `folder`; an error text on the first failure.
std::optional<QString> writeInto(const QString& folder,
                                 const std::optional<std::vector<PinRecord>>& records,
                                 const std::map<QString, QByteArray>& pictures) {
    if (std::optional<QString> error = FileSystem::createDirectory(folder, 0700))
        return error;
    for (const auto& [id, png] : pictures) {
        if (std::optional<QString> error =
                FileSystem::writeAtomically(folder + u'/' + id + QStringLiteral(".png"), png))
            return error;
    }
    if (records) {
        const std::optional<QByteArray> bytes = PinStore::encode(*records);
        if (!bytes)
            return QStringLiteral("the index could not be encoded");
        if (std::optional<QString> error =
                FileSystem::writeAtomically(folder + u'/' + indexName, *bytes))
            return error;
    }
    // The folder counts as kept only once the new names in it are flushed.
    return FileSystem::syncDirectory(folder);
}

// Moves the kept pictures and index of `folder` into the store; an error text on failure, when
// the kept copy stays whole.
std::optional<QString> putBack(const QString& folder) {
    const QDir kept(folder);
    for (const QString& name : kept.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        // Cuts the four characters of ".png", so "<id>.png" gives back the id. A name that yields
        // no valid id is skipped, and no store path is formed from it.
        const QString id = name.chopped(4);
        if (!PinStore::isValidID(id))
            continue;
        const std::optional<QByteArray> png = FileSystem::readAll(kept.filePath(name));
        if (!png)
            return QStringLiteral("%1 cannot be read").arg(kept.filePath(name));
        if (std::optional<QString> error =
                FileSystem::writeAtomically(PinStore::imagePath(id), *png))
            return error;
    }
    // keep() writes no index when it is given no records, so a folder with pictures alone is
    // normal and leaves the store's index as it is.
    if (const std::optional<QByteArray> bytes = FileSystem::readAll(kept.filePath(indexName))) {
        const std::optional<std::vector<PinRecord>> records = PinStore::decode(*bytes);
        if (!records)
            return QStringLiteral("%1 cannot be read").arg(kept.filePath(indexName));
        // This replaces the store's index as a whole; the kept records are not merged into it.
        if (std::optional<QString> error = PinStore::save(*records))
            return error;
    }
    // The flush has to come before restore() deletes the kept copy, or a power cut could take
    // both.
    return FileSystem::syncDirectory(PinStore::folder());
}

} // namespace

namespace UnsavedChanges {

QStringList folders() {
    QStringList list;
    for (const QString& base :
         {QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
          qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
        // An unset XDG_RUNTIME_DIR reads as empty; without this check its entry would become
        // "/Tavrin/unsaved", at the root of the file system.
        if (!base.isEmpty())
            list << base + QStringLiteral("/Tavrin/unsaved");
    }
    return list;
}

std::optional<QString> keep(const std::optional<std::vector<PinRecord>>& records,
                            const std::map<QString, QByteArray>& pictures) {
    for (const QString& folder : folders()) {
        const std::optional<QString> error = writeInto(folder, records, pictures);
        if (!error)
            return folder;
        qCWarning(lcStore, "cannot keep the unsaved changes in %s: %s", qUtf8Printable(folder),
                  qUtf8Printable(*error));
        // A part written there would be put back on its own at the next start.
        removeFolder(folder);
    }
    return std::nullopt;
}

std::optional<Restored> restore() {
    for (const QString& folder : folders()) {
        if (!QFileInfo(folder).isDir())
            continue;
        // An index saved after the changes were kept already holds what the user did since.
        const QFileInfo keptIndex(folder + u'/' + indexName);
        const QFileInfo storeIndex(PinStore::indexPath());
        // A store index from 10:05 beats a kept one from 10:00, and the whole folder goes,
        // pictures included. Equal times still put the changes back, and so does a missing index
        // on either side.
        if (keptIndex.isFile() && storeIndex.isFile() &&
            storeIndex.lastModified() > keptIndex.lastModified()) {
            removeFolder(folder);
            return Restored{Restored::Result::overtaken, folder, {}};
        }
        // The folder stays, so the next call tries it again; folders later in the list are not
        // looked at in this one.
        if (const std::optional<QString> error = putBack(folder))
            return Restored{Restored::Result::kept, folder, *error};
        removeFolder(folder);
        return Restored{Restored::Result::applied, folder, {}};
    }
    return std::nullopt;
}

} // namespace UnsavedChanges

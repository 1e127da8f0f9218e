#pragma once

#include <QByteArray>
#include <QString>

class QFile;

#include <optional>

// File operations the rest of the application needs, with the failure modes made explicit.
namespace FileSystem {

// The user's base folder for application data: the first writable XDG data location.
QString dataDirectory();

// The user's base folder for caches: the XDG cache location. What is kept there can be made again.
QString cacheDirectory();

// Creates the directory and any missing parents, each created one with `mode`; existing ones
// are left as they are. Answers an error text, or nothing on success.
[[nodiscard]] std::optional<QString> createDirectory(const QString& path, unsigned mode);

// The whole content of a regular file. Anything else (a folder, a FIFO, a device) is never
// opened for reading, so it cannot hang the caller: it reads as nothing.
[[nodiscard]] std::optional<QByteArray> readAll(const QString& path);

// Opens `file` (by its name) for reading when it names a regular file; a FIFO, device or folder
// is turned away without waiting for a writer. Answers an error text, or nothing once open.
[[nodiscard]] std::optional<QString> openForReading(QFile& file);

// Replaces the file whole: a temporary file in the same folder is written, flushed to disk and
// renamed over the target. On failure the old file stays and the temporary is gone.
// Answers an error text, or nothing on success.
[[nodiscard]] std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// Writes the file in place (no temporary) with the mode the umask leaves of 0666; answers an
// error text, or nothing on success.
[[nodiscard]] std::optional<QString> writeDirectly(const QString& path, const QByteArray& bytes);

// Removes a file; answers an error text, or nothing on success.
[[nodiscard]] std::optional<QString> removeItem(const QString& path);

// Flushes the folder's own entries to disk, so names just created or replaced in it survive a
// power cut. File systems that cannot do this count as done.
[[nodiscard]] std::optional<QString> syncDirectory(const QString& path);

// For tests: from now on every write of file data (writeAtomically, writeDirectly) fails with
// this errno value once its file is open, as on a full disk; 0 lets writes work again. Any
// thread may call it.
void setWriteFailureForTesting(int error);

} // namespace FileSystem

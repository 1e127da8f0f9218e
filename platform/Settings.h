#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The user's settings: an INI file at $XDG_CONFIG_HOME/Tavrin/Tavrin.conf. Absent keys read as
// nothing or false.
namespace Settings {

// Why the settings file is left alone: every key reads as absent and every write is refused.
enum class FileProblem {
    notRegular, // a FIFO, a device or a folder (also behind a symbolic link), which could hang a
                // read or be replaced by a write
    tooLarge,   // bigger than maxFileSize, which no settings of Tavrin's come near
};
inline constexpr qint64 maxFileSize = 1024 * 1024;

QString filePath();
// What is wrong with the settings file as it is now; nothing when it is a regular file within
// the size or absent.
[[nodiscard]] std::optional<FileProblem> fileProblem();
std::optional<QString> string(const QString& key);
std::optional<QStringList> stringList(const QString& key);
bool boolean(const QString& key);

// Every change is written to the file at once. A write that does not reach it is logged
// (tavrin.platform) and leaves the file as it was; QSettings may keep the change in memory and
// write it with a later one.

// For the user's choices, which the caller must not lose without a word: nothing when the
// change is in the file, otherwise why not.
[[nodiscard]] std::optional<QString> write(const QString& key, const QVariant& value);
[[nodiscard]] std::optional<QString> erase(const QString& key);

// For what the program keeps for itself, where a failure loses nothing the user chose and the
// log line is enough.
void set(const QString& key, const QVariant& value);
void remove(const QString& key);

} // namespace Settings

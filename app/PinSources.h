#pragma once

#include "base/Image.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

// Where pinned things come from: the clipboard and picture files.
namespace PinSources {

// The clipboard holds nothing Tavrin can pin, or a copy marked as secret.
enum class Refusal { empty, secret };
// Copied files, to be pinned as chosen files are.
struct Files {
    QStringList paths;
};
// What the clipboard offers: pictures, files, text for a note, or why there is nothing.
using Offer = std::variant<std::vector<Image>, Files, QString, Refusal>;

// How many copied files are looked at for a picture before the copy counts as text.
inline constexpr qsizetype probedFiles = 100;

[[nodiscard]] Offer readClipboard();
// The copied files when every address is a local file and one of the first `probedFiles` is a
// picture; otherwise nothing, and the copy counts as text. Only headers are read.
[[nodiscard]] std::optional<QStringList> picturesAmongFiles(const QList<QUrl>& urls);
// Why a file cannot be pinned.
enum class Unreadable { missing, notAFile, empty, notAPicture, tooLarge, damaged };
// Why `path` cannot be pinned; nothing when it can. Only the header is read, unless
// `decodePixels` asks for every pixel to be decoded as well.
[[nodiscard]] std::optional<Unreadable> whyUnreadable(const QString& path, bool decodePixels);
// The reason in the user's language.
QString reasonText(Unreadable reason);
// The reason for the command line, which speaks English.
const char* reasonForCommandLine(Unreadable reason);

// The readable pictures among `files`; the others are passed over.
[[nodiscard]] std::vector<Image> imagesIn(const QStringList& files);
// Picture files the user chooses; nothing when cancelled.
[[nodiscard]] std::optional<QStringList> chooseFiles();

} // namespace PinSources

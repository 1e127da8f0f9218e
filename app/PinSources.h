#pragma once

#include "base/Image.h"
#include "platform/Clipboard.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

// Where pinned things come from: the clipboard and picture files.
namespace PinSources {

// The clipboard or a drop holds nothing Tavrin can pin, a copy marked as secret, addresses
// that are not all local files, or local files none of which is a picture; or the program holding
// the clipboard did not answer.
enum class Refusal { empty, secret, remote, noPictures, unanswered };
// Copied files, to be pinned as chosen files are.
struct Files {
    QStringList paths;
};
// What the clipboard offers: pictures, files, text for a note, or why there is nothing.
using Offer = std::variant<std::vector<Image>, Files, QString, Refusal>;

// How many copied files are looked at for a picture before the copy counts as text.
inline constexpr qsizetype probedFiles = 100;

// Asks the clipboard once, waiting at most `deadline` for the program holding it.
[[nodiscard]] Offer readClipboard(std::chrono::milliseconds deadline = Clipboard::answerDeadline);
// What a drop on a pin offers: a picture, local files with a picture among them, or text.
// Nothing is fetched: addresses of anything but local files are refused.
[[nodiscard]] Offer readDrop(const QMimeData& data);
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

// Picture files the user chooses; nothing when cancelled.
[[nodiscard]] std::optional<QStringList> chooseFiles();

} // namespace PinSources

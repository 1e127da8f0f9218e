#pragma once

#include "base/Image.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>

class QMimeData;

// The system clipboard.
namespace Clipboard {

// What the clipboard holds, as far as Tavrin pins it. An image is measured from its header; when
// there is one the rest is not asked for.
struct Contents {
    std::optional<Image> image;
    // The addresses a file manager puts on the clipboard when files are copied (`text/uri-list`,
    // or GNOME's own list).
    QList<QUrl> urls;
    std::optional<QString> text;
    // The copy is marked as a secret or as transient (a password manager's copy), so it must not
    // be kept anywhere.
    bool secret = false;
};

// The program holding the clipboard did not answer in time.
struct Unanswered {};

using Reading = std::variant<Contents, Unanswered>;

// How long one reading may wait for the program holding the clipboard, all questions together.
inline constexpr std::chrono::milliseconds answerDeadline{2000};

// Asks the clipboard once: every question to its owner shares `deadline`, and once the owner
// failed to answer nothing more is asked.
[[nodiscard]] Reading read(std::chrono::milliseconds deadline = answerDeadline);
// The picture a drop's `data` carries, its encoded bytes preferred.
[[nodiscard]] std::optional<Image> imageIn(const QMimeData& data);

void writeImage(const QImage& image);
void writeString(const QString& text);

} // namespace Clipboard

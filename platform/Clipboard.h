#pragma once

#include "base/Image.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// The system clipboard.
namespace Clipboard {

// An image on the clipboard, measured from its header; nothing when there is none.
[[nodiscard]] std::optional<Image> readImage();
// The picture `data` carries (from the clipboard or a drop), its encoded bytes preferred.
[[nodiscard]] std::optional<Image> imageIn(const QMimeData& data);
[[nodiscard]] std::optional<QString> readString();
// The addresses a file manager puts on the clipboard when files are copied (`text/uri-list`, or
// GNOME's own list); empty when there are none.
[[nodiscard]] QList<QUrl> readUrls();
// The copy is marked as a secret or as transient (a password manager's copy), so it must not be
// kept anywhere.
[[nodiscard]] bool isMarkedSecret();

void writeImage(const QImage& image);
void writeString(const QString& text);

} // namespace Clipboard

#pragma once

#include "base/Image.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The system clipboard.
namespace Clipboard {

// An image on the clipboard, measured from its header; nothing when there is none.
[[nodiscard]] std::optional<Image> readImage();
[[nodiscard]] std::optional<QString> readString();
// The addresses a file manager puts on the clipboard when files are copied (`text/uri-list`, or
// GNOME's own list); empty when there are none.
[[nodiscard]] QList<QUrl> readUrls();
// The type names on offer, without the X11 selection meta targets. A password manager's
// secret hint counts as the concealed marker.
QStringList types();

void writeImage(const QImage& image);
void writeString(const QString& text);

inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");
inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");

} // namespace Clipboard

#pragma once

#include "platform/Image.h"

#include <QString>
#include <QStringList>

#include <optional>

// The system clipboard.
namespace Pasteboard {

// An image on the clipboard, measured from its header; nothing when there is none.
std::optional<Image> readImage();
std::optional<QString> readString();
// The type names on offer, without the X11 selection meta targets. A password manager's
// secret hint counts as the concealed marker.
QStringList types();

void writeImage(const QImage& image);
void writeString(const QString& text);

inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");
inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");

} // namespace Pasteboard

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// `image` as a PNG file holds it, with the encoder's default settings.
inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

// `pixels` as a PNG declaring `dotsPerMeter` both ways in its pHYs (Qt's own default is 96 dpi).
inline QByteArray pngDeclaring(QImage pixels, int dotsPerMeter) {
    pixels.setDotsPerMeterX(dotsPerMeter);
    pixels.setDotsPerMeterY(dotsPerMeter);
    return pngBytes(pixels);
}

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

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

// Every pixel its own colour, so any scaling or shift shows.
inline QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    }
    return image;
}

// Dark `lines` on white, one under another, large enough for text recognition to read.
inline QImage textPicture(const QStringList& lines, int pixelSize = 32) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    const int lineHeight = pixelSize * 2;
    QImage image(pixelSize * 30, lineHeight * (static_cast<int>(lines.size()) + 1),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(pixelSize, lineHeight * static_cast<int>(i + 1), lines[i]);
    return image;
}

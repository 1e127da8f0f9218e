#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

// Pixels kept compressed while nobody looks at them: a pin that rests has its picture on screen
// already (the window's own buffer holds it), so its copy need not take full room too. Lossless,
// and quick both ways for the sizes a screen shows.
class PackedImage final {
public:
    PackedImage() = default;
    [[nodiscard]] static PackedImage pack(const QImage& image);

    bool isNull() const { return m_bytes.isEmpty(); }
    QSize size() const { return m_size; }
    // What the packed pixels take in memory.
    qsizetype byteCount() const { return m_bytes.size(); }
    // The pixels as they were packed, with their format, colour table, colour space and device
    // pixel ratio; a null image when nothing is packed.
    [[nodiscard]] QImage unpack() const;

private:
    QByteArray m_bytes;
    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    qsizetype m_bytesPerLine = 0;
    // A palette picture's colours: without them its indices point at nothing.
    QList<QRgb> m_colorTable;
    QColorSpace m_colorSpace;
    qreal m_devicePixelRatio = 1;
};

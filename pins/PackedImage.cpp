/*
 * Holds an image compressed in memory, with the details needed to rebuild it. pack() stores the
 * raw scan lines, padding included, and unpack() copies them into a new image of the same size and
 * format.
 */
#include "pins/PackedImage.h"

#include <cstring>

PackedImage PackedImage::pack(const QImage& image) {
    PackedImage packed;
    if (image.isNull())
        return packed;
    // The fastest level: packing runs once per rest, unpacking at every repaint after one.
    packed.m_bytes = qCompress(image.constBits(), image.sizeInBytes(), 1);
    packed.m_size = image.size();
    packed.m_format = image.format();
    packed.m_bytesPerLine = image.bytesPerLine();
    packed.m_colorTable = image.colorTable();
    packed.m_colorSpace = image.colorSpace();
    packed.m_devicePixelRatio = image.devicePixelRatio();
    return packed;
}

QImage PackedImage::unpack() const {
    if (isNull())
        return {};
    const QByteArray bits = qUncompress(m_bytes);
    QImage image(m_size, m_format);
    // The copy is byte for byte, so a different line length or size would shift rows or overrun
    // the buffer; a null image is returned instead.
    if (image.isNull() || image.bytesPerLine() != m_bytesPerLine ||
        bits.size() != image.sizeInBytes())
        return {};
    std::memcpy(image.bits(), bits.constData(), static_cast<size_t>(bits.size()));
    // Indexed pixels are positions in this table and have no colours without it.
    image.setColorTable(m_colorTable);
    image.setColorSpace(m_colorSpace);
    image.setDevicePixelRatio(m_devicePixelRatio);
    return image;
}

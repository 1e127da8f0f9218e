#include "base/Image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <mutex>

namespace {

// Frames beyond this are not inspected: the first ones decide what is shown.
constexpr int maxInspectedFrames = 64;

// "name@2x.png" holds a picture for a screen with twice the density.
qreal ratioFromFileName(const QString& path) {
    const QString base = QFileInfo(path).completeBaseName();
    if (base.size() >= 3 && base[base.size() - 3] == u'@' && base.back() == u'x') {
        const QChar digit = base[base.size() - 2];
        if (digit >= u'2' && digit <= u'9')
            return digit.digitValue();
    }
    return 1.0;
}

// Opens a picture file for reading. Only a regular file is opened: opening a FIFO would wait
// for a writer that may never come, and a device or folder holds no picture.
bool openPictureFile(QFile& file) {
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

} // namespace

Image::Image(QImage decoded) {
    if (decoded.isNull())
        return;
    m_devicePixelRatio = decoded.devicePixelRatio();
    m_representations.push_back({decoded.width(), decoded.height()});
    m_size = QSizeF(decoded.width(), decoded.height()) / m_devicePixelRatio;
    m_source = std::move(decoded);
}

Image::Image(std::vector<Representation> representations, QSizeF size)
    : m_representations(std::move(representations)), m_size(size) {}

std::optional<Image> Image::probe(QImageReader& reader, qreal devicePixelRatio) {
    Image image;
    const int count = reader.supportsAnimation() ? 1 : std::max(1, reader.imageCount());
    for (int i = 0; i < std::min(count, maxInspectedFrames); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QSize size = reader.size();
        if (!size.isValid())
            break;
        image.m_representations.push_back({size.width(), size.height()});
    }
    if (image.m_representations.empty())
        return std::nullopt;
    const Representation& first = image.m_representations.front();
    image.m_devicePixelRatio = devicePixelRatio;
    image.m_format = reader.format();
    image.m_size = QSizeF(first.pixelsWide, first.pixelsHigh) / devicePixelRatio;
    return image;
}

std::optional<Image> Image::fromFile(const QString& path) {
    QFile file(path);
    if (!openPictureFile(file))
        return std::nullopt;
    QImageReader reader(&file);
    const qreal ratio = ratioFromFileName(path);
    std::optional<Image> image = probe(reader, ratio);
    if (image)
        image->m_source = FileSource{path};
    return image;
}

std::optional<Image> Image::fromData(const QByteArray& encoded) {
    QByteArray copy = encoded;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::optional<Image> image = probe(reader, 1.0);
    if (image)
        image->m_source = encoded;
    return image;
}

bool Image::isValid() const {
    return !std::holds_alternative<std::monostate>(m_source) && !m_representations.empty() &&
           !m_size.isEmpty();
}

std::optional<QImage> Image::decode() const {
    allowLargeImages();
    QImage decoded;
    if (const auto* source = std::get_if<FileSource>(&m_source)) {
        QFile file(source->path);
        if (!openPictureFile(file))
            return std::nullopt;
        QImageReader reader(&file);
        decoded = reader.read();
    } else if (const auto* bytes = std::get_if<QByteArray>(&m_source)) {
        QByteArray copy = *bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        decoded = reader.read();
    } else if (const auto* image = std::get_if<QImage>(&m_source)) {
        return *image;
    }
    if (decoded.isNull())
        return std::nullopt;
    decoded.setDevicePixelRatio(m_devicePixelRatio);
    return decoded;
}

std::optional<QByteArray> Image::pngData() const {
    const auto* bytes = std::get_if<QByteArray>(&m_source);
    if (!bytes || m_format != "png")
        return std::nullopt;
    return *bytes;
}

void Image::allowLargeImages() {
    static std::once_flag once;
    // 120 million pixels at up to 8 bytes each (16-bit RGBA) stays below this many megabytes.
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

std::optional<QByteArray> Image::encodePng(const QImage& pixels) {
    if (pixels.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt maps quality 80 to zlib level 1: a large screenshot encodes several times faster than
    // at the default level for a modest size increase.
    writer.setQuality(80);
    if (!writer.write(pixels))
        return std::nullopt;
    return bytes;
}

#include "base/Image.h"

#include "files/FileSystem.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <QScopeGuard>

#include <climits>
#include <cmath>
#include <mutex>

#include <malloc.h>
#include <sys/mman.h>

namespace {

// Frames beyond this are not inspected: the first ones decide what is shown.
constexpr int maxInspectedFrames = 64;

// Dots per meter of 144 and 216 dpi, rounded; a writer may round the other way.
constexpr qint64 dotsPerMeterAt2x = 5669;
constexpr qint64 dotsPerMeterAt3x = 8504;

qint64 dotsPerMeter(qreal ratio) {
    return ratio == 2.0 ? dotsPerMeterAt2x : dotsPerMeterAt3x;
}

quint32 bigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// The pHYs of a PNG when it gives the same number of dots per meter both ways; the device is
// left where it was. The chunk must come before the pixels, so the walk ends at IDAT.
std::optional<qint64> pngDotsPerMeter(QIODevice& device) {
    const qint64 start = device.pos();
    const auto back = qScopeGuard([&] { device.seek(start); });
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    if (device.read(8) != QByteArray(signature, 8))
        return std::nullopt;
    // Ancillary chunks before the pixels are few; a damaged file must not keep us walking.
    for (int chunk = 0; chunk < 256; ++chunk) {
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            return std::nullopt;
        const quint32 length = bigEndian32(head.constData());
        const QByteArray type = head.mid(4);
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "pHYs") {
            const QByteArray body = device.read(9);
            if (length != 9 || body.size() != 9 || body[8] != 1) // 1: the unit is the meter
                return std::nullopt;
            const quint32 x = bigEndian32(body.constData());
            if (x != bigEndian32(body.constData() + 4))
                return std::nullopt;
            return x;
        }
        if (!device.seek(device.pos() + qint64(length) + 4)) // the data and its CRC
            return std::nullopt;
    }
    return std::nullopt;
}

// Opens a picture file for reading. Only a regular file is opened: opening a FIFO would wait
// for a writer that may never come, and a device or folder holds no picture.
bool openPictureFile(QFile& file) {
    return !FileSystem::openForReading(file);
}

// The format painted without conversion: premultiplied when the picture has alpha.
QImage::Format paintedFormat(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Scaled in the format it is painted in: smooth scaling of palette or 16-bit pixels goes through
// conversions of Qt's own.
QImage scaledForPainting(const QImage& full, QSize size) {
    const QImage::Format painted = paintedFormat(full);
    if (full.format() == painted)
        return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return full.convertToFormat(painted).scaled(size, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
}

bool beyondLimit(QSize size) {
    return size.isValid() && qint64(size.width()) * size.height() > Image::maxPixels;
}

// Decoders that make a picture of another size directly, without the full one in memory first.
bool scalesWhileDecoding(const QByteArray& format) {
    return format == "jpeg" || format == "svg" || format == "svgz";
}

// After a large picture or a vector document was decoded, the allocator's free pages go back to
// the system: otherwise they stay resident long after the work is done.
constexpr qint64 largeBytes = 16 * 1024 * 1024;
void giveBackFreeMemory() {
    malloc_trim(0);
}

// The picture decoded in full and scaled to `size`. The full pixels go into memory mapped for
// this decode alone and returned at once: freed like any other block, pictures decoded one after
// another on several threads would stay resident in the allocator's pools.
QImage decodedThenScaled(QImageReader& reader, QSize size) {
    const QSize full = reader.size();
    const QImage::Format format = reader.imageFormat();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (!full.isValid() || format == QImage::Format_Invalid || depth == 0) {
        reader.setScaledSize(size);
        return reader.read();
    }
    const qsizetype bytesPerLine = ((qsizetype(full.width()) * depth + 31) / 32) * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(full.height());
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        reader.setScaledSize(size);
        return reader.read();
    }
    const auto unmap = qScopeGuard([&] { munmap(memory, bytes); });
    // The reader decodes into pixels of the size and format it announced.
    QImage pixels(static_cast<uchar*>(memory), full.width(), full.height(), bytesPerLine, format);
    if (!reader.read(&pixels))
        return {};
    // Nothing handed out may point into the mapping.
    QImage result = scaledForPainting(pixels, size);
    if (result.constBits() == pixels.constBits())
        result = result.copy();
    return result;
}

// An SVG document is measured from its root element alone: building the whole document to learn
// its size takes seconds and hundreds of megabytes for a large one. Only this many leading bytes
// are looked at for the root element.
constexpr qint64 svgHeadBytes = 64 * 1024;
// Without a size on its root element a document is measured by building it, if it is this small.
constexpr qint64 svgBuiltForSize = 1024 * 1024;

// A length on the root element in pixels, as Qt's renderer converts it (90 dots per inch, points
// kept as they are), or a percentage of the view box.
struct SvgLength {
    qreal value = 0;
    bool percent = false;
};

std::optional<SvgLength> svgLength(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(px|pt|pc|mm|cm|in|%)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qreal number = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit == u"%")
        return SvgLength{number, true};
    static const QHash<QString, qreal> perUnit = {{QString(), 1.0},
                                                  {QStringLiteral("px"), 1.0},
                                                  {QStringLiteral("pt"), 1.0},
                                                  {QStringLiteral("pc"), 15.0},
                                                  {QStringLiteral("mm"), 3.543307},
                                                  {QStringLiteral("cm"), 35.43307},
                                                  {QStringLiteral("in"), 90.0}};
    return SvgLength{number * perUnit.value(unit), false};
}

std::optional<QSizeF> svgViewBox(const QString& text) {
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    bool wideOk = false;
    bool highOk = false;
    const QSizeF size(parts[2].toDouble(&wideOk), parts[3].toDouble(&highOk));
    if (!wideOk || !highOk || size.isEmpty())
        return std::nullopt;
    return size;
}

// The size the root element of an SVG document declares: its width and height, or its view box
// where they are missing or relative. Nothing when the head is no SVG document or declares no
// size. The device is left where it was.
std::optional<QSize> declaredSvgSize(QIODevice& device) {
    QXmlStreamReader xml(device.peek(svgHeadBytes));
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"svg")
        return std::nullopt;
    const QXmlStreamAttributes attributes = xml.attributes();
    const std::optional<SvgLength> width =
        svgLength(attributes.value(QLatin1String("width")).toString());
    const std::optional<SvgLength> height =
        svgLength(attributes.value(QLatin1String("height")).toString());
    const std::optional<QSizeF> viewBox =
        svgViewBox(attributes.value(QLatin1String("viewBox")).toString());
    const auto side = [&](const std::optional<SvgLength>& length,
                          qreal boxSide) -> std::optional<qreal> {
        if (length && !length->percent)
            return length->value;
        if (!viewBox)
            return std::nullopt;
        return length ? boxSide * length->value / 100 : boxSide;
    };
    const std::optional<qreal> wide = side(width, viewBox ? viewBox->width() : 0);
    const std::optional<qreal> high = side(height, viewBox ? viewBox->height() : 0);
    // Qt takes a half-given size from the view box whole.
    if (wide && high && (!width || !height) && viewBox)
        return viewBox->toSize();
    if (!wide || !high || *wide < 1 || *high < 1 || *wide > INT_MAX || *high > INT_MAX)
        return std::nullopt;
    return QSize(static_cast<int>(*wide), static_cast<int>(*high));
}

bool isGzip(QIODevice& device) {
    return device.peek(2) == QByteArray("\x1f\x8b", 2);
}

} // namespace

std::optional<qreal> Image::declaredDensity(const QString& fileName,
                                            std::optional<qint64> pngDotsPerMeter) {
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.endsWith(QStringLiteral("@2x")))
        return 2.0;
    if (base.endsWith(QStringLiteral("@3x")))
        return 3.0;
    if (pngDotsPerMeter) {
        if (std::abs(*pngDotsPerMeter - dotsPerMeterAt2x) <= 1)
            return 2.0;
        if (std::abs(*pngDotsPerMeter - dotsPerMeterAt3x) <= 1)
            return 3.0;
    }
    return std::nullopt;
}

Image::Image(QImage decoded) {
    if (decoded.isNull())
        return;
    m_devicePixelRatio = decoded.devicePixelRatio();
    // Pixels that know their ratio (a capture of a scaled screen) say how dense they are.
    if (m_devicePixelRatio != 1.0)
        m_density = m_devicePixelRatio;
    m_representations.push_back({decoded.width(), decoded.height()});
    m_size = QSizeF(decoded.width(), decoded.height()) / m_devicePixelRatio;
    m_source = std::move(decoded);
}

Image::Image(std::vector<Representation> representations, QSizeF size)
    : m_representations(std::move(representations)), m_size(size) {}

std::optional<Image> Image::probe(QImageReader& reader, std::optional<qreal> density) {
    Image image;
    const QByteArray format = reader.format();
    QIODevice& device = *reader.device();
    if (format == "svg" && !isGzip(device)) {
        if (const std::optional<QSize> size = declaredSvgSize(device))
            image.m_representations.push_back({size->width(), size->height()});
        else if (device.size() > svgBuiltForSize)
            return std::nullopt;
    }
    const int count = !image.m_representations.empty() ? 0
                      : reader.supportsAnimation()     ? 1
                                                       : std::max(1, reader.imageCount());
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
    image.m_density = density;
    image.m_devicePixelRatio = density.value_or(1.0);
    image.m_format = format;
    image.m_size = QSizeF(first.pixelsWide, first.pixelsHigh) / image.m_devicePixelRatio;
    return image;
}

std::optional<Image> Image::fromFile(const QString& path) {
    QFile file(path);
    if (!openPictureFile(file))
        return std::nullopt;
    const std::optional<qreal> density = declaredDensity(path, pngDotsPerMeter(file));
    std::optional<Image> image;
    {
        QImageReader reader(&file);
        image = probe(reader, density);
    }
    if (image)
        image->m_source = FileSource{path};
    // A document built whole to learn its size has been let go with its reader.
    if (image && image->m_format.startsWith("svg"))
        giveBackFreeMemory();
    return image;
}

std::optional<Image> Image::fromData(const QByteArray& encoded) {
    QByteArray copy = encoded;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<qreal> density = declaredDensity(QString(), pngDotsPerMeter(buffer));
    std::optional<Image> image;
    {
        QImageReader reader(&buffer);
        image = probe(reader, density);
    }
    if (image)
        image->m_source = encoded;
    if (image && image->m_format.startsWith("svg"))
        giveBackFreeMemory();
    return image;
}

Image Image::shownAt(qreal screenRatio) const {
    if (m_density || screenRatio <= 0 || screenRatio == m_devicePixelRatio ||
        m_representations.empty())
        return *this;
    Image shown = *this;
    shown.m_devicePixelRatio = screenRatio;
    const Representation& first = m_representations.front();
    shown.m_size = QSizeF(first.pixelsWide, first.pixelsHigh) / screenRatio;
    if (auto* pixels = std::get_if<QImage>(&shown.m_source))
        pixels->setDevicePixelRatio(screenRatio);
    return shown;
}

QSize Image::pixelSize() const {
    if (m_representations.empty())
        return {};
    const Representation& first = m_representations.front();
    return {static_cast<int>(first.pixelsWide), static_cast<int>(first.pixelsHigh)};
}

std::optional<QString> Image::filePath() const {
    if (const auto* file = std::get_if<FileSource>(&m_source))
        return file->path;
    return std::nullopt;
}

bool Image::isValid() const {
    return !std::holds_alternative<std::monostate>(m_source) && !m_representations.empty() &&
           !m_size.isEmpty();
}

std::optional<QImage> Image::decode(QSize size) const {
    allowLargeImages();
    // At its own size the picture is decoded as it is.
    const bool scaled = size.isValid() && !size.isEmpty() && size != pixelSize();
    if (scaled && beyondLimit(size))
        return std::nullopt;
    bool large = false;
    const auto read = [&](QIODevice& device) {
        QImageReader reader(&device);
        // The size the header gives decides before anything is allocated.
        const QSize full = reader.size();
        const QSize target = scaled ? size : full;
        if (beyondLimit(target))
            return QImage();
        const QByteArray format = reader.format();
        large = format.startsWith("svg") ||
                (full.isValid() && qint64(full.width()) * full.height() * 4 > largeBytes);
        if (scalesWhileDecoding(format)) {
            if (scaled)
                reader.setScaledSize(size); // for less than a full decode
            return reader.read();
        }
        if (beyondLimit(full))
            return QImage(); // it would be decoded whole on the way
        // 16-bit pixels are converted in place afterwards, for no more than they take decoded.
        return scaled ? decodedThenScaled(reader, size) : reader.read();
    };
    const auto giveBack = qScopeGuard([&] {
        if (large)
            giveBackFreeMemory();
    });
    QImage decoded;
    if (const auto* source = std::get_if<FileSource>(&m_source)) {
        QFile file(source->path);
        if (!openPictureFile(file))
            return std::nullopt;
        decoded = read(file);
    } else if (const auto* bytes = std::get_if<QByteArray>(&m_source)) {
        QByteArray copy = *bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        decoded = read(buffer);
    } else if (const auto* image = std::get_if<QImage>(&m_source)) {
        decoded = !scaled || image->size() == size ? *image : scaledForPainting(*image, size);
    }
    if (decoded.isNull())
        return std::nullopt;
    // Palette, grey and 16-bit pixels become what is painted as it is, at every size: each copy
    // made from them later, scaled or packed, is then made from plain pixels.
    const QImage::Format painted = paintedFormat(decoded);
    if (decoded.format() != painted)
        decoded.convertTo(painted);
    decoded.setDevicePixelRatio(m_devicePixelRatio);
    return decoded;
}

std::optional<QByteArray> Image::pngData() const {
    if (m_format != "png")
        return std::nullopt;
    if (const auto* bytes = std::get_if<QByteArray>(&m_source))
        return *bytes;
    const auto* source = std::get_if<FileSource>(&m_source);
    if (!source)
        return std::nullopt;
    QFile file(source->path);
    if (!openPictureFile(file))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // A density the file's name gave is not in its bytes: those pixels are encoded anew.
    if (file.error() != QFileDevice::NoError ||
        declaredDensity(QString(), pngDotsPerMeter(buffer)) != m_density)
        return std::nullopt;
    return bytes;
}

void Image::allowLargeImages() {
    static std::once_flag once;
    // 120 million pixels at up to 8 bytes each (16-bit RGBA) stays below this many megabytes.
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(1024);
        // Pixels go back to the system as soon as they are freed. glibc raises its mmap
        // threshold to the size of each large block freed, up to 32 MiB: after the first, a 4K
        // screen grab (31.6 MiB) or a pin's display copy would come from the heap and could stay
        // resident once freed. A fixed threshold, set here at start before any thread allocates,
        // keeps every block of a megabyte or more mapped on its own.
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    });
}

std::optional<QByteArray> Image::encodePng(const QImage& pixels) {
    if (pixels.isNull())
        return std::nullopt;
    QImage dense = pixels;
    // Only the ratios a reader takes back are written; any other leaves Qt's own 96 dpi.
    if (const qreal ratio = pixels.devicePixelRatio(); ratio == 2.0 || ratio == 3.0) {
        dense.setDotsPerMeterX(static_cast<int>(dotsPerMeter(ratio)));
        dense.setDotsPerMeterY(static_cast<int>(dotsPerMeter(ratio)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt maps quality 80 to zlib level 1: a large screenshot encodes several times faster than
    // at the default level for a modest size increase.
    writer.setQuality(80);
    if (!writer.write(dense))
        return std::nullopt;
    return bytes;
}

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// A picture as the application handles it: a list of representations with their pixel sizes,
// and a size in points. Images read from a file or from encoded bytes learn their pixel sizes
// from the header alone; the pixels are decoded only by decode(), so an oversized picture can
// be refused before anything large is allocated.
class Image final {
public:
    struct Representation {
        qint64 pixelsWide = 0;
        qint64 pixelsHigh = 0;
        friend bool operator==(const Representation&, const Representation&) = default;
    };

    // No picture larger than this is decoded, at its own size or on the way to another.
    static constexpr qint64 maxPixels = 120'000'000;

    Image() = default;
    explicit Image(QImage decoded);
    Image(std::vector<Representation> representations, QSizeF size);

    // Nothing unless `path` names a regular file holding a picture; a FIFO or device is never
    // opened.
    [[nodiscard]] static std::optional<Image> fromFile(const QString& path);
    [[nodiscard]] static std::optional<Image> fromData(const QByteArray& encoded);

    // How many device pixels per point a picture declares: 2 or 3 for an "@2x"/"@3x" file name
    // (before the extension) or a PNG pHYs of 144 or 216 dpi; nothing otherwise, since 72, 96 or
    // 300 dpi say nothing about the screen.
    [[nodiscard]] static std::optional<qreal>
    declaredDensity(const QString& fileName, std::optional<qint64> pngDotsPerMeter);

    bool isValid() const;
    // The file the picture is read from, for one read from a file.
    std::optional<QString> filePath() const;
    const std::vector<Representation>& representations() const { return m_representations; }
    QSizeF size() const { return m_size; }
    // The first representation's size in pixels.
    QSize pixelSize() const;
    qreal devicePixelRatio() const { return m_devicePixelRatio; }
    // The density the picture declares itself; see declaredDensity().
    std::optional<qreal> density() const { return m_density; }
    // The picture as it opens on a screen with `screenRatio` device pixels per point: one with a
    // declared density keeps it, one without puts one pixel on one device pixel.
    [[nodiscard]] Image shownAt(qreal screenRatio) const;

    // The pixels, decoded in full, or scaled to `size` device pixels with a smooth filter when
    // one is given (a decoder that can scale while it decodes does) in a format painted without
    // conversion; nothing when the data cannot be decoded, or when decoding would hold more than
    // maxPixels at once. Large intermediate pixels are given back to the system at once.
    [[nodiscard]] std::optional<QImage> decode(QSize size = QSize()) const;
    // Whether decode() only hands back pixels already in memory.
    bool isDecoded() const { return std::holds_alternative<QImage>(m_source); }
    // The encoded bytes themselves when they are PNG (the file's, for a picture read from a PNG
    // file whose density the bytes carry), so they can be stored without encoding the pixels
    // again.
    [[nodiscard]] std::optional<QByteArray> pngData() const;

    // PNG bytes of `pixels`, compressed for speed over size, with a pHYs of 144 or 216 dpi when
    // their device pixel ratio is 2 or 3; nothing when encoding fails.
    [[nodiscard]] static std::optional<QByteArray> encodePng(const QImage& pixels);

    // Lifts the decoder's allocation guard so every image within the pixel limit decodes.
    static void allowLargeImages();

private:
    struct FileSource {
        QString path;
    };
    static std::optional<Image> probe(class QImageReader& reader, std::optional<qreal> density);

    std::variant<std::monostate, FileSource, QByteArray, QImage> m_source;
    std::vector<Representation> m_representations;
    QByteArray m_format; // as the decoder names it: "png", "jpeg", ...
    QSizeF m_size;
    qreal m_devicePixelRatio = 1.0;
    std::optional<qreal> m_density;
};

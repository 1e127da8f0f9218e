/*
 * Exercises Image from its sources (bytes, files and pixels in memory) through measuring to
 * decoding. Image::fromData() and Image::fromFile() learn the size and density first, and decode()
 * makes pixels later, whole or at a requested size, so the two stages are tested for refusals
 * separately. Density is followed along the same path: from a file name or the PNG's pHYs chunk to
 * the size in points, the decoded device pixel ratio and the bytes given back. The last tests
 * compare scaled and whole decodes with what Qt itself makes of the same pictures.
 */
#include "base/Image.h"
#include "store/PinStore.h"
#include "tests/PictureKinds.h"
#include "tests/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

namespace {

// Appends one PNG chunk: length, type, data, checksum. The argument starts with the four-letter
// type, which the length leaves out but the CRC covers: an IHDR of 17 bytes is written with length
// 13. Both numbers are big-endian, as PNG requires.
void appendChunk(QByteArray& png, const QByteArray& typeAndData) {
    char be[4];
    qToBigEndian<quint32>(static_cast<quint32>(typeAndData.size() - 4), be);
    png.append(be, 4);
    png.append(typeAndData);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                           static_cast<uInt>(typeAndData.size()));
    qToBigEndian<quint32>(static_cast<quint32>(crc), be);
    png.append(be, 4);
}

// A PNG whose header claims the given size but whose pixel data stops after a few bytes:
// enough to measure, far too little to decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, ihdr);
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // string constructor would stop: four letters of type and five bytes of data make 9.
    appendChunk(png, QByteArray("IDAT\x78\x9c\x63\x00\x00", 9));
    appendChunk(png, QByteArray("IEND"));
    return png;
}

// Decoded at four bytes a pixel, 50000 by 50000 would take 10 GB, so an attempt to allocate it
// would show. The store's limit can be checked from the measured size alone.
TEST(ImageTest, HugeImageIsMeasuredFromItsHeaderWithoutDecoding) {
    const std::optional<Image> image = Image::fromData(pngHeaderOnly(50000, 50000));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->representations().size(), 1u);
    EXPECT_EQ(image->representations()[0], (Image::Representation{50000, 50000}));
    EXPECT_TRUE(PinStore::isTooLarge(*image));
    EXPECT_EQ(image->size(), QSizeF(50000, 50000));
    EXPECT_FALSE(image->decode()) << "there is no pixel data to decode";
}

// Pictures just beyond the pixel limit whose pixels would decode: they are refused from their
// header, before anything of their size is allocated, whole and on the way to a smaller size.
TEST(ImageTest, NothingBeyondThePixelLimitIsDecoded) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize scaled; // a decoder that makes this size directly may do so
        bool scaledDecodes;
    };
    // One bit a pixel: the data stays small while the picture is large.
    QByteArray bitmap("P4\n12000 10001\n");
    // Eight pixels share a byte, so a row takes 12000 / 8 = 1500 bytes and the 10001 rows about 15
    // MB, for 120,012,000 pixels. The data is complete, so a refusal can only come from the size.
    bitmap.append(QByteArray(12000 / 8 * 10001, '\x55'));
    QByteArray vector(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000">)"
                      R"(<rect width="20000" height="20000" fill="red"/></svg>)");
    // The two kinds differ when a small size is asked for: the bitmap would have to be decoded
    // whole before it is shrunk, so it stays refused, while an SVG can be drawn directly at 200 by
    // 200.
    std::vector<Case> cases = {{"bitmap", bitmap, QSize(120, 100), false}};
    if (QImageReader::supportedImageFormats().contains("svg"))
        cases.push_back({"SVG", vector, QSize(200, 200), true});
    for (const Case& c : cases) {
        const std::optional<Image> image = Image::fromData(c.bytes);
        ASSERT_TRUE(image) << c.name;
        // Multiplied in 64 bits, because the product of two large sides can exceed an int.
        EXPECT_GT(qint64(image->pixelSize().width()) * image->pixelSize().height(),
                  Image::maxPixels)
            << c.name;
        EXPECT_FALSE(image->decode()) << c.name;
        const std::optional<QImage> scaled = image->decode(c.scaled);
        EXPECT_EQ(scaled.has_value(), c.scaledDecodes) << c.name;
        if (scaled) {
            EXPECT_EQ(scaled->size(), c.scaled) << c.name;
        }
    }
}

// A small picture asked for at a size beyond the pixel limit, as a window a window manager sized
// to 65535 pixels square asks for its shown copy: nothing is made, from any source.
TEST(ImageTest, NoSizeBeyondThePixelLimitIsMade) {
    QImage pixels(32, 20, QImage::Format_Indexed8);
    pixels.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    pixels.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pixels.save(&buffer, "PNG"));
    const std::optional<Image> fromData = Image::fromData(png);
    ASSERT_TRUE(fromData);
    // Pixels in memory and encoded data are both tried, since a limit kept only while reading
    // encoded data would miss the first.
    const std::pair<const char*, Image> sources[] = {{"pixels", Image(pixels)},
                                                     {"PNG data", *fromData}};
    for (const auto& [name, image] : sources) {
        // 65535 squared is 4,294,836,225, which in a signed 32-bit integer would wrap to -131071
        // and pass for a small picture. The limit has to be compared in a wider type.
        EXPECT_FALSE(image.decode(QSize(65535, 65535))) << name;
        // Twice the picture's own size: enlarging is allowed as long as the result stays within
        // the limit.
        EXPECT_TRUE(image.decode(QSize(64, 40))) << name;
    }
}

// An SVG document is measured from its root element, as Qt's renderer would size it, without
// building the document: a large one would take seconds and hundreds of megabytes.
TEST(ImageTest, AnSvgIsMeasuredFromItsRootElement) {
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "no SVG plugin";
    // The closing tag belongs to the body, so chopping body.size() bytes off a document leaves
    // just the prolog and the open root element. The large documents below are built from that.
    const QByteArray body = R"(<rect x="1" y="1" width="5" height="5" fill="red"/></svg>)";
    const auto svg = [&](const QByteArray& attributes) {
        return R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" )" + attributes +
               ">" + body;
    };
    struct Case {
        const char* name;
        QByteArray attributes;
    };
    // The rows hold no expected numbers: the size is compared with what QImageReader reports for
    // the same bytes, so units and percentages follow the Qt in use.
    const Case sameAsQt[] = {
        {"pixels", R"(width="300" height="200")"},
        {"units", R"(width="30mm" height="2in")"},
        {"view box only", R"(viewBox="0 0 640 480")"},
        {"percent of the view box", R"(width="50%" height="100%" viewBox="0,0,640,480")"},
        {"width only", R"(width="100" viewBox="0 0 64 48")"},
        {"points", R"(width="72pt" height="36pt")"},
    };
    for (const Case& c : sameAsQt) {
        QByteArray bytes = svg(c.attributes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize qtSize = QImageReader(&buffer).size();
        const std::optional<Image> image = Image::fromData(bytes);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelSize(), qtSize) << c.name;
    }

    // Past the root element a large document is never read: even a broken body is measured.
    QByteArray broken = svg(R"(width="800" height="600")");
    broken.chop(body.size());
    // Grows the document past 3 MiB with groups that are opened and never closed. A parser that
    // read to the end would report an error, so a size of 800 by 600 shows that reading stopped at
    // the root.
    while (broken.size() < 3 * 1024 * 1024)
        broken += R"(<g><rect width="1" height="1" fill="#123456"/>)";
    std::optional<Image> image = Image::fromData(broken);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), QSize(800, 600));
    // One that declares no size would have to be built whole: it is refused.
    QByteArray sizeless = svg("");
    sizeless.chop(body.size());
    while (sizeless.size() < 3 * 1024 * 1024)
        sizeless += R"(<rect width="1" height="1" fill="#123456"/>)";
    // Unlike the broken document, this one is well formed to its end, so the refusal comes from
    // the missing size and the length, not from a syntax error.
    sizeless += "</svg>";
    EXPECT_FALSE(Image::fromData(sizeless));
    // A small one is built to learn its size.
    image = Image::fromData(svg(""));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->pixelSize().isEmpty());
}

TEST(ImageTest, DataAndFilesDecodeWithTheirPointSize) {
    QImage source(40, 30, QImage::Format_ARGB32);
    source.fill(Qt::red);
    const std::optional<Image> fromData = Image::fromData(pngBytes(source));
    ASSERT_TRUE(fromData);
    EXPECT_TRUE(fromData->isValid());
    EXPECT_EQ(fromData->size(), QSizeF(40, 30));
    const std::optional<QImage> decoded = fromData->decode();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(40, 30));
    EXPECT_EQ(decoded->pixelColor(5, 5), QColor(Qt::red));

    // "@2x" names a picture drawn at twice the density: half the size in points, all pixels kept.
    QTemporaryDir dir;
    const QString path = dir.path() + "/shot@2x.png";
    ASSERT_TRUE(source.save(path));
    const std::optional<Image> retina = Image::fromFile(path);
    ASSERT_TRUE(retina);
    EXPECT_EQ(retina->size(), QSizeF(20, 15));
    EXPECT_EQ(retina->representations()[0], (Image::Representation{40, 30}));
    EXPECT_EQ(retina->decode()->devicePixelRatio(), 2.0);
}

// Covers the different ways to have no picture: a missing file, bytes of no known format, no
// bytes, a default Image and one made from a null QImage.
TEST(ImageTest, NonImagesGiveNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(Image::fromFile(dir.path() + "/missing.png"));
    EXPECT_FALSE(Image::fromData("plain text, not a picture"));
    EXPECT_FALSE(Image::fromData(QByteArray()));
    EXPECT_FALSE(Image().isValid());
    EXPECT_FALSE(Image(QImage()).isValid());
}

TEST(ImageTest, SpecialFilesAreNeverOpened) {
    // A FIFO opened for reading waits for a writer: a fault here hangs instead of failing.
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/pin.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO is called .png, so its name gives no reason to turn it away: the kind of file has
    // to be looked at before it is opened.
    EXPECT_FALSE(Image::fromFile(fifo));
    EXPECT_FALSE(Image::fromFile(dir.path())) << "a folder";

    // A picture replaced by a FIFO between reading its header and decoding it.
    const QString path = dir.path() + "/swapped.png";
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    ASSERT_TRUE(pixels.save(path));
    // Creating the image reads what is needed to measure it; decode() goes back to the path. The
    // file's kind therefore has to be checked again at that point, which the swap below puts to
    // the test.
    const std::optional<Image> image = Image::fromFile(path);
    ASSERT_TRUE(image);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(image->decode());
}

// The size in points is the pixel size divided by the ratio, 64 / 2 by 32 / 2, while the
// representation stays in pixels.
TEST(ImageTest, DecodedImageKeepsItsPixelsAndRatio) {
    QImage pixels(64, 32, QImage::Format_RGB32);
    pixels.setDevicePixelRatio(2.0);
    const Image image(pixels);
    EXPECT_TRUE(image.isValid());
    EXPECT_EQ(image.size(), QSizeF(32, 16));
    EXPECT_EQ(image.representations()[0], (Image::Representation{64, 32}));
}

} // namespace

namespace {

// Neighbouring pixels are black and white by turns, beginning with white at (0, 0), so a shift by
// one pixel or a smoothing shows up in a comparison. All pixels are opaque.
QImage checkerboard(int w, int h) {
    QImage pixels(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            pixels.setPixel(x, y, (x + y) % 2 ? 0xff000000 : 0xffffffff);
    }
    return pixels;
}

TEST(ImageTest, DeclaredDensityComesFromTheNameOrAPhysOf144Or216Dpi) {
    struct Case {
        const char* name;
        std::optional<qint64> dotsPerMeter;
        std::optional<qreal> density;
    };
    // pHYs counts dots per metre: 144 dpi is 144 / 0.0254 = 5669.3 and 216 dpi is 8503.9. Writers
    // round differently, so the rows accept one dot either side, 5668 to 5670 and 8503 to 8505,
    // and nothing further off. Only @2x and @3x in the last part of the path count; a folder's
    // name does not.
    const Case cases[] = {
        {"shot.png", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"shot@2x.png", std::nullopt, 2.0},
        {"shot@3x.png", std::nullopt, 3.0},
        {"/home/u/a.b@2x.tar.png", std::nullopt, std::nullopt}, // the name ends before ".tar"
        {"/home/u/icons@2x/shot.png", std::nullopt, std::nullopt},
        {"shot@4x.png", std::nullopt, std::nullopt},
        {"shot@1x.png", std::nullopt, std::nullopt},
        {"shot@2x", std::nullopt, 2.0},
        {"shot@2x.png", 3780, 2.0}, // the name wins over Qt's own 96 dpi
        {"", 5669, 2.0},
        {"", 5668, 2.0},
        {"", 5670, 2.0},
        {"", 5667, std::nullopt},
        {"", 5671, std::nullopt},
        {"", 8504, 3.0},
        {"", 8503, 3.0},
        {"", 8505, 3.0},
        {"", 8502, std::nullopt},
        {"", 2835, std::nullopt},  // 72 dpi
        {"", 3780, std::nullopt},  // 96 dpi
        {"", 11811, std::nullopt}, // 300 dpi
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // -1 in a failure message stands for a row without a pHYs value, which keeps it apart from
        // the row whose value is 0.
        EXPECT_EQ(Image::declaredDensity(QString::fromUtf8(c.name), c.dotsPerMeter), c.density)
            << c.name << " " << c.dotsPerMeter.value_or(-1);
    }
}

TEST(ImageTest, PhysInTheBytesOrTheFileSetsTheSizeInPoints) {
    struct Case {
        int dotsPerMeter;
        std::optional<qreal> density;
        QSizeF size;
    };
    // The picture is 60 by 30 pixels throughout: density 2 gives 30 by 15 points, density 3 gives
    // 20 by 10, and other values leave one point per pixel.
    const Case cases[] = {
        {5669, 2.0, {30, 15}},           {8504, 3.0, {20, 10}},
        {3780, std::nullopt, {60, 30}},  {2835, std::nullopt, {60, 30}},
        {11811, std::nullopt, {60, 30}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QByteArray png = pngDeclaring(checkerboard(60, 30), c.dotsPerMeter);
        const std::optional<Image> fromData = Image::fromData(png);
        ASSERT_TRUE(fromData) << c.dotsPerMeter;
        EXPECT_EQ(fromData->density(), c.density) << c.dotsPerMeter;
        EXPECT_EQ(fromData->size(), c.size) << c.dotsPerMeter;
        EXPECT_EQ(fromData->pngData(), png) << "the bytes themselves are kept";
        EXPECT_EQ(fromData->decode()->devicePixelRatio(), c.density.value_or(1.0));

        const QString path = dir.path() + "/pin.png";
        QFile file(path);
        // The path is the same for each row, so the file is truncated to leave nothing of a longer
        // predecessor behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(png);
        // Closing flushes the data; fromFile() opens the path on its own and might otherwise find
        // an incomplete file.
        file.close();
        const std::optional<Image> fromFile = Image::fromFile(path);
        ASSERT_TRUE(fromFile) << c.dotsPerMeter;
        EXPECT_EQ(fromFile->density(), c.density) << c.dotsPerMeter;
        EXPECT_EQ(fromFile->size(), c.size) << c.dotsPerMeter;
        const std::optional<QImage> decoded = fromFile->decode();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(60, 30)) << "every pixel is kept";
    }
}

// A PNG file goes to the store as its own bytes, not encoded again from its pixels, unless its
// density came from its name, which the bytes do not carry.
TEST(ImageTest, APngFileGivesItsOwnBytesUnlessItsNameGaveTheDensity) {
    struct Case {
        const char* name;
        const char* file;
        int dotsPerMeter;
        bool ownBytes;
    };
    // What matters is whether the bytes alone would give the density back. 3780 is 96 dpi, which
    // declares none, so with "@2x" the bytes would lose the 2 and are not offered. At 5669 the
    // bytes say 2 themselves, and the name adds nothing.
    const Case cases[] = {
        {"plain", "pin.png", 3780, true},
        {"144 dpi", "pin.png", 5669, true},
        {"@2x without a pHYs of its own", "pin@2x.png", 3780, false},
        {"@2x at 144 dpi", "pin@2x.png", 5669, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QByteArray png = pngDeclaring(checkerboard(20, 10), c.dotsPerMeter);
        QFile file(dir.path() + '/' + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(png);
        file.close();
        const std::optional<Image> image = Image::fromFile(file.fileName());
        ASSERT_TRUE(image) << c.name;
        // Nothing in place of bytes tells the caller that it has to encode the picture itself.
        EXPECT_EQ(image->pngData(), c.ownBytes ? std::optional(png) : std::nullopt) << c.name;
    }
}

TEST(ImageTest, EncodedPngCarriesADensityOf2Or3AndNoOther) {
    const struct {
        qreal ratio;
        std::optional<qreal> readBack;
    } cases[] = {{1.0, std::nullopt}, {1.5, std::nullopt}, {2.0, 2.0}, {3.0, 3.0}};
    // A ratio of 1.5 encodes without trouble but reads back as no density, so it does not survive
    // a round trip through PNG; 2 and 3 do.
    for (const auto& c : cases) {
        QImage pixels = checkerboard(12, 6);
        pixels.setDevicePixelRatio(c.ratio);
        const std::optional<QByteArray> png = Image::encodePng(pixels);
        ASSERT_TRUE(png) << c.ratio;
        const std::optional<Image> back = Image::fromData(*png);
        ASSERT_TRUE(back) << c.ratio;
        EXPECT_EQ(back->density(), c.readBack) << c.ratio;
        // Pixel (1, 0) is a black one, so it differs from its white neighbours on the row.
        EXPECT_EQ(back->decode()->pixel(1, 0), pixels.pixel(1, 0)) << "the pixels are unchanged";
    }
}

TEST(ImageTest, APictureWithoutDensityOpensPixelForPixelOnItsScreen) {
    const QByteArray plain = pngDeclaring(checkerboard(60, 30), 3780);
    const QByteArray dense = pngDeclaring(checkerboard(60, 30), 8504);
    const QImage clipboard = checkerboard(60, 30);
    struct Case {
        const char* what;
        Image image;
        qreal screenRatio;
        QSizeF size;
        qreal decodedRatio;
    };
    // Without a declared density the screen's ratio is used, one picture pixel for one screen
    // pixel: 60 by 30 at 1.5 gives 40 by 20 points. A declared 216 dpi wins over the screen, so
    // those rows give 20 by 10 on either one.
    const Case cases[] = {
        {"bytes at 2", *Image::fromData(plain), 2.0, {30, 15}, 2.0},
        {"bytes at 1.5", *Image::fromData(plain), 1.5, {40, 20}, 1.5},
        {"bytes at 1", *Image::fromData(plain), 1.0, {60, 30}, 1.0},
        {"216 dpi at 2", *Image::fromData(dense), 2.0, {20, 10}, 3.0},
        {"216 dpi at 1", *Image::fromData(dense), 1.0, {20, 10}, 3.0},
        {"pixels at 2", Image(clipboard), 2.0, {30, 15}, 2.0},
    };
    for (const Case& c : cases) {
        const Image shown = c.image.shownAt(c.screenRatio);
        EXPECT_EQ(shown.size(), c.size) << c.what;
        // The screen's ratio must not turn into a declared density, or a picture that declared
        // none would from then on carry the scale of the screen it was opened on.
        EXPECT_EQ(shown.density(), c.image.density()) << c.what << ": the declared one stays";
        EXPECT_EQ(shown.representations(), c.image.representations()) << c.what;
        const std::optional<QImage> decoded = shown.decode();
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->devicePixelRatio(), c.decodedRatio) << c.what;
        EXPECT_EQ(decoded->size(), QSize(60, 30)) << c.what;
    }
    EXPECT_EQ(clipboard.devicePixelRatio(), 1.0) << "the caller's pixels are left alone";
    EXPECT_EQ(Image(clipboard).density(), std::nullopt);
}

} // namespace

TEST(ImageTest, ScaledDecodesGiveTheSizeAskedInAFormatPaintedAsItIs) {
    // The three channels vary differently over the picture, so swapped channels or axes would
    // show. The largest values are 63 * 4 = 252 and 47 * 5 = 235, so none leaves the range of a
    // byte.
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 4));
    }
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    // A single pixel that is not opaque is enough to require a format with alpha; the rest looks
    // like the photo.
    translucent.setPixel(3, 3, qRgba(10, 20, 30, 40));
    const auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QImage::Format painted;
    };
    // Opaque pictures are expected in RGB32 and those with alpha in premultiplied ARGB32, whatever
    // the depth or palette of the encoded data. Converting to a palette or to JPEG loses colours,
    // which does no harm here: scaled pixels are compared with the full decode of the same bytes,
    // not with `photo`.
    const Case cases[] = {
        {"opaque PNG", encoded(photo, "PNG"), QImage::Format_RGB32},
        {"translucent PNG", encoded(translucent, "PNG"), QImage::Format_ARGB32_Premultiplied},
        {"palette PNG", encoded(photo.convertToFormat(QImage::Format_Indexed8), "PNG"),
         QImage::Format_RGB32},
        {"16-bit PNG", encoded(translucent.convertToFormat(QImage::Format_RGBA64), "PNG"),
         QImage::Format_ARGB32_Premultiplied},
        {"JPEG", encoded(photo, "JPEG"), QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        const std::optional<Image> image = Image::fromData(c.bytes);
        ASSERT_TRUE(image) << c.name;
        const std::optional<QImage> full = image->decode();
        ASSERT_TRUE(full) << c.name;
        EXPECT_EQ(full->size(), QSize(64, 48)) << c.name;
        for (const QSize size : {QSize(32, 24), QSize(16, 12), QSize(64, 48)}) {
            const std::optional<QImage> scaled = image->decode(size);
            ASSERT_TRUE(scaled) << c.name;
            EXPECT_EQ(scaled->size(), size) << c.name;
            // At the picture's own size no scaling may touch the pixels, so they are compared
            // exactly, and the format and tolerance checks below are passed over.
            if (size == full->size()) {
                EXPECT_EQ(*scaled, *full) << c.name << ": at full size the pixels themselves";
                continue;
            }
            EXPECT_EQ(scaled->format(), c.painted) << c.name;
            // Smoothly scaled: each pixel the mean of the ones it covers, give or take rounding
            // (and JPEG's own loss).
            const QImage expected = full->convertToFormat(c.painted).scaled(
                size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // JPEG gets a wider margin, since its decoder can shrink the picture while decoding
            // instead of averaging finished pixels.
            const int tolerance = QByteArray(c.name) == "JPEG" ? 24 : 2;
            // Samples both ends of the diagonal and the middle; at 32 by 24 these are (0, 0), (16,
            // 12) and (31, 23). An offset in the scaling shows at the corners first.
            for (const QPoint at : {QPoint(0, 0), QPoint(size.width() / 2, size.height() / 2),
                                    QPoint(size.width() - 1, size.height() - 1)}) {
                const QColor got = scaled->pixelColor(at);
                const QColor want = expected.pixelColor(at);
                EXPECT_NEAR(got.red(), want.red(), tolerance) << c.name;
                EXPECT_NEAR(got.green(), want.green(), tolerance) << c.name;
                EXPECT_NEAR(got.blue(), want.blue(), tolerance) << c.name;
            }
        }
    }
}

// Every kind of picture decodes, whole or scaled to the sizes a pin shows it at on each screen
// scale, into pixels that are painted as they are and that match the picture.
TEST(ImageKindsTest, EveryKindDecodesWholeAndScaledIntoPaintedPixels) {
    for (const PictureKind& kind : pictureKinds) {
        const std::optional<Image> image = Image::fromFile(picturePath(kind));
        ASSERT_TRUE(image) << kind.name;
        ASSERT_EQ(image->pixelSize(), QSize(37, 23)) << kind.name;
        // Qt's own loading of the same file serves as the reference. It is brought to one format
        // here, and the decoded picture is converted the same way below, so the comparison is
        // about pixels and not their layout.
        const QImage reference =
            QImage(picturePath(kind)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(reference.isNull()) << kind.name;

        const std::optional<QImage> whole = image->decode();
        ASSERT_TRUE(whole) << kind.name;
        // The whole decode has to choose the format by whether the kind has alpha; the scaled ones
        // below may come in either of the two painted formats.
        EXPECT_EQ(whole->format(),
                  kind.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
            << kind.name;
        EXPECT_EQ(whole->convertToFormat(QImage::Format_ARGB32_Premultiplied), reference)
            << kind.name;

        for (const double scale : screenScales) {
            // Zoomed out, at the scale's own size, zoomed in, and down to a single pixel.
            for (const QSize size : {QSize(18, 11), QSize(qRound(37 * scale), qRound(23 * scale)),
                                     QSize(100, 62), QSize(1, 1)}) {
                // The sizes do not keep the 37 by 23 proportions exactly, for instance 56 by 35 at
                // a scale of 1.5, so decode() must give the very size asked for and not fit the
                // picture inside it.
                const std::optional<QImage> scaled = image->decode(size);
                ASSERT_TRUE(scaled) << kind.name << " at " << scale;
                EXPECT_EQ(scaled->size(), size) << kind.name << " at " << scale;
                EXPECT_TRUE(scaled->format() == QImage::Format_RGB32 ||
                            scaled->format() == QImage::Format_ARGB32_Premultiplied)
                    << kind.name << " at " << scale << ": " << scaled->format();
            }
            // Pixels already in memory scale the same way.
            const std::optional<QImage> fromMemory =
                Image(*whole).decode(QSize(qRound(37 * scale), qRound(23 * scale)));
            // Here only success is checked: a whole decode, wrapped as an Image again, has to be
            // accepted as a source for scaling.
            ASSERT_TRUE(fromMemory) << kind.name << " at " << scale;
        }
    }
}

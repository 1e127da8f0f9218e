#include "base/Image.h"
#include "store/PinStore.h"
#include "tests/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

namespace {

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
    appendChunk(png, QByteArray("IDAT\x78\x9c\x63\x00\x00", 9));
    appendChunk(png, QByteArray("IEND"));
    return png;
}

TEST(ImageTest, HugeImageIsMeasuredFromItsHeaderWithoutDecoding) {
    const std::optional<Image> image = Image::fromData(pngHeaderOnly(50000, 50000));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->representations().size(), 1u);
    EXPECT_EQ(image->representations()[0], (Image::Representation{50000, 50000}));
    EXPECT_TRUE(PinStore::isTooLarge(*image));
    EXPECT_EQ(image->size(), QSizeF(50000, 50000));
    EXPECT_FALSE(image->decode()) << "there is no pixel data to decode";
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
    EXPECT_FALSE(Image::fromFile(fifo));
    EXPECT_FALSE(Image::fromFile(dir.path())) << "a folder";

    // A picture replaced by a FIFO between reading its header and decoding it.
    const QString path = dir.path() + "/swapped.png";
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    ASSERT_TRUE(pixels.save(path));
    const std::optional<Image> image = Image::fromFile(path);
    ASSERT_TRUE(image);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(image->decode());
}

TEST(ImageTest, DecodedImageKeepsItsPixelsAndRatio) {
    QImage pixels(64, 32, QImage::Format_RGB32);
    pixels.setDevicePixelRatio(2.0);
    const Image image(pixels);
    EXPECT_TRUE(image.isValid());
    EXPECT_EQ(image.size(), QSizeF(32, 16));
    EXPECT_EQ(image.representations()[0], (Image::Representation{64, 32}));
}

} // namespace

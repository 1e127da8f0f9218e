/*
 * Packs images of several pixel formats into PackedImage and unpacks them again, expecting pixels,
 * format, colour table, colour space and ratio to come back unchanged. It also covers the null
 * image both ways and how small a flat picture gets.
 */
#include "pins/PackedImage.h"
#include "tests/TestImages.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

TEST(PackedImageTest, GivesBackTheSamePixelsFormatAndRatio) {
    struct Case {
        const char* name;
        QImage::Format format;
        QSize size;
        qreal ratio;
    };
    // QImage pads rows to four bytes: 31 pixels of RGB888 take 93 bytes in a row of 96. The last
    // two formats carry a colour table that has to survive as well.
    const Case cases[] = {
        {"opaque", QImage::Format_RGB32, {120, 80}, 1},
        {"translucent", QImage::Format_ARGB32_Premultiplied, {33, 17}, 2},
        {"rows with padding", QImage::Format_RGB888, {31, 7}, 1.5},
        {"grey", QImage::Format_Grayscale8, {5, 3}, 1},
        {"palette", QImage::Format_Indexed8, {37, 23}, 1.75},
        {"two colours", QImage::Format_Mono, {37, 23}, 1.5},
    };
    for (const Case& c : cases) {
        QImage image = pattern(c.size).convertToFormat(c.format);
        image.setDevicePixelRatio(c.ratio);
        // Set to something other than plain sRGB, so that a colour space lost on the way shows.
        image.setColorSpace(QColorSpace::SRgbLinear);
        const PackedImage packed = PackedImage::pack(image);
        ASSERT_FALSE(packed.isNull()) << c.name;
        EXPECT_EQ(packed.size(), c.size) << c.name;
        const QImage back = packed.unpack();
        EXPECT_EQ(back, image) << c.name;
        EXPECT_EQ(back.format(), c.format) << c.name;
        EXPECT_EQ(back.colorTable(), image.colorTable()) << c.name;
        EXPECT_EQ(back.colorSpace(), image.colorSpace()) << c.name;
        EXPECT_EQ(back.devicePixelRatio(), c.ratio) << c.name;
    }
    EXPECT_TRUE(PackedImage::pack(QImage()).isNull());
    EXPECT_TRUE(PackedImage().unpack().isNull());

    // What a screenshot mostly is: flat areas. Packed it takes a small part of its room.
    QImage flat(1152, 648, QImage::Format_RGB32);
    flat.fill(QColor(40, 44, 52));
    // The flat image takes 1152 x 648 x 4 = 2985984 bytes, so packed it has to stay under 149299.
    EXPECT_LT(PackedImage::pack(flat).byteCount(), flat.sizeInBytes() / 20);
}

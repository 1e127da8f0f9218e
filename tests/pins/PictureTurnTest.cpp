/*
 * Turns and mirrors a tiny picture whose six pixels all differ, and compares the result pixel by
 * pixel with rows written out by hand. One helper builds the picture, another reads an image back
 * as rows of colours, and both tests share them.
 */
#include "pins/PictureTurn.h"

#include <gtest/gtest.h>

namespace {

using PictureTurn::Turn;

// A picture of 3 × 2 pixels, each a colour of its own, read row by row.
QImage corners() {
    QImage image(3, 2, QImage::Format_ARGB32);
    // The fifth pixel is half transparent, so a turn that loses or flattens alpha shows as well as
    // one that misplaces a pixel.
    const QRgb pixels[2][3] = {{0xff000001, 0xff000002, 0xff000003},
                               {0xff000004, 0x80000005, 0xff000006}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, pixels[y][x]);
    image.setDevicePixelRatio(2);
    return image;
}

// Gives the pixels as nested lists, top row first, to be compared with the tables directly.
std::vector<std::vector<QRgb>> rows(const QImage& image) {
    std::vector<std::vector<QRgb>> result(image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result[y].push_back(image.pixel(x, y));
    return result;
}

TEST(PictureTurn, EveryPixelMovesWholeToItsTurnedPlace) {
    struct Case {
        const char* what;
        Turn turn;
        std::vector<std::vector<QRgb>> rows;
    };
    // Turned clockwise, the left column read from the bottom becomes the top row: 4, then 1.
    // Quarter turns give three rows of two, mirrored pictures keep two rows of three.
    const Case cases[] = {
        {"clockwise",
         Turn::clockwise,
         {{0xff000004, 0xff000001}, {0x80000005, 0xff000002}, {0xff000006, 0xff000003}}},
        {"counter-clockwise",
         Turn::counterClockwise,
         {{0xff000003, 0xff000006}, {0xff000002, 0x80000005}, {0xff000001, 0xff000004}}},
        {"left to right",
         Turn::mirrorLeftRight,
         {{0xff000003, 0xff000002, 0xff000001}, {0xff000006, 0x80000005, 0xff000004}}},
        {"top to bottom",
         Turn::mirrorTopBottom,
         {{0xff000004, 0x80000005, 0xff000006}, {0xff000001, 0xff000002, 0xff000003}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage turned = PictureTurn::turned(corners(), c.turn);
        // Converted first, so the comparison does not depend on the format the turned picture
        // comes in.
        EXPECT_EQ(rows(turned.convertToFormat(QImage::Format_ARGB32)), c.rows);
        EXPECT_EQ(turned.devicePixelRatio(), 2);
        // The source is 3 wide and 2 high, so a width of 2 tells that the sides were exchanged.
        EXPECT_EQ(PictureTurn::exchangesSides(c.turn), turned.width() == 2);
    }
}

// Passing through both shapes, 3 x 2 and 2 x 3, twice would add up any pixel shifted by a single
// turn.
TEST(PictureTurn, FourQuarterTurnsGiveThePictureBack) {
    QImage picture = corners();
    for (int i = 0; i < 4; ++i)
        picture = PictureTurn::turned(picture, Turn::clockwise);
    EXPECT_EQ(rows(picture.convertToFormat(QImage::Format_ARGB32)), rows(corners()));
}

} // namespace

#include "pins/PinImageView.h"

#include <gtest/gtest.h>

TEST(PinImageViewPlacement, FitsOnTheDeviceGridAndMeetsPixelsOneForOne) {
    struct Case {
        QSizeF view;
        QSizeF picture;
        QSize pixels;
        qreal ratio;
        PinImageView::Placement expected;
        const char* name;
    };
    const Case cases[] = {
        {{400, 300}, {400, 300}, {400, 300}, 1, {{0, 0, 400, 300}, {400, 300}}, "own size"},
        {{200, 150}, {400, 300}, {400, 300}, 1, {{0, 0, 200, 150}, {200, 150}}, "shrunk"},
        {{1152, 648}, {1920, 1080}, {1920, 1080}, 1, {{0, 0, 1152, 648}, {1152, 648}}, "60 %"},
        // Window sizes are whole points: a picture half a point off stays pixel for pixel.
        {{401, 300}, {400, 300}, {400, 300}, 1, {{0, 0, 400, 300}, {400, 300}}, "a point wider"},
        {{201, 100}, {200.67, 100}, {301, 150}, 1.5, {{0, 0, 301 / 1.5, 100}, {301, 150}}, "1.5"},
        // Fractional scales: a picture a fraction of a point larger than its window stays pixel
        // for pixel from the window's corner.
        {{256, 160}, {256, 160}, {320, 200}, 1.25, {{0, 0, 256, 160}, {320, 200}}, "1.25"},
        {{213, 133},
         {320 / 1.5, 200 / 1.5},
         {320, 200},
         1.5,
         {{0, 0, 320 / 1.5, 200 / 1.5}, {320, 200}},
         "1.5, both a third of a point over"},
        {{183, 114},
         {320 / 1.75, 200 / 1.75},
         {320, 200},
         1.75,
         {{0, 0, 320 / 1.75, 200 / 1.75}, {320, 200}},
         "1.75, under and over"},
        {{100, 50}, {100, 50}, {200, 100}, 2, {{0, 0, 100, 50}, {200, 100}}, "2x on 2x"},
        {{100, 50}, {100, 50}, {200, 100}, 1, {{0, 0, 100, 50}, {100, 50}}, "2x on 1x: scaled"},
        {{300, 301}, {300, 150}, {300, 150}, 2, {{0, 75.5, 300, 150}, {600, 300}}, "letterbox"},
        {{0, 0}, {10, 10}, {10, 10}, 1, {}, "nothing to place"},
        // The minimum frame around a small picture does not enlarge it.
        {{80, 60}, {30, 30}, {30, 30}, 1, {{25, 15, 30, 30}, {30, 30}}, "30 x 30 in the minimum"},
        {{80, 60}, {50, 20}, {75, 30}, 1.5, {{22 / 1.5, 20, 50, 20}, {75, 30}}, "50 x 20 at 1.5"},
        {{80, 60}, {80, 20}, {80, 20}, 1, {{0, 20, 80, 20}, {80, 20}}, "as wide as the minimum"},
        {{96, 72}, {30, 30}, {30, 30}, 1, {{12, 0, 72, 72}, {72, 72}}, "zoomed: enlarged"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinImageView::placement(c.view, c.picture, c.pixels, c.ratio), c.expected)
            << c.name;
}

/*
 * Table-driven checks of the wheel arithmetic behind zooming and fading: turning raw deltas into
 * whole notches, scaling a frame around an anchor, and stepping an opacity. The three tests are
 * independent, and only the first carries state from row to row, through the remainder that the
 * caller owns.
 */
#include "pins/WheelGesture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WheelGesture, NotchesAddUpTouchpadFractions) {
    int remainder = 0;
    // Row order matters, because each result depends on what earlier rows left over. A reversal
    // drops the leftover: after 90, the -30 starts afresh, so -120 makes -150 and yields -1,
    // whereas a plain sum of -60 would not fill a notch.
    const std::vector<std::pair<int, int>> deltasAndNotches{
        {120, 1},  {240, 2}, {40, 0},  {40, 0},    {40, 1}, {-120, -1}, {-60, 0},
        {-60, -1}, {90, 0},  {-30, 0}, {-120, -1}, {30, 0}, {90, 1}};
    for (const auto& [delta, expected] : deltasAndNotches)
        EXPECT_EQ(WheelGesture::notches(remainder, delta), expected) << "delta " << delta;
    EXPECT_EQ(remainder, 0);
}

struct ZoomCase {
    const char* name;
    QRectF frame;
    QPointF anchor;
    int notches;
    QRectF expected;
};

TEST(WheelGesture, ZoomKeepsAspectAnchorAndLimits) {
    const QSizeF minimum(80, 60);
    const QRectF screen(0, 0, 1920, 1050);
    // Each notch scales by 1.1 and the anchor keeps its relative place: 400 wide becomes 440, and
    // an anchor at the middle, x 300, puts the left edge at 300 - 220 = 80. At the minimum the
    // tighter side decides: height 60 forces width 120, not 80.
    const std::vector<ZoomCase> cases{
        {"one notch up around the centre", QRectF(100, 100, 400, 200), QPointF(300, 200), 1,
         QRectF(80, 90, 440, 220)},
        {"one notch down around the top-left", QRectF(100, 100, 400, 200), QPointF(100, 100), -1,
         QRectF(100, 100, 400 / 1.1, 200 / 1.1)},
        {"two notches around the bottom-right", QRectF(100, 100, 400, 200), QPointF(500, 300), 2,
         QRectF(500 - 484, 300 - 242, 484, 242)},
        {"never below the minimum, aspect kept", QRectF(100, 100, 100, 50), QPointF(100, 100), -5,
         QRectF(100, 100, 120, 60)},
        {"never beyond the screen, aspect kept", QRectF(0, 0, 1800, 900), QPointF(0, 0), 3,
         QRectF(0, 0, 1920, 960)},
        {"moved back inside where it would stick out", QRectF(1700, 900, 200, 100),
         QPointF(1700, 900), 2, QRectF(1920 - 242, 900, 242, 121)},
        {"no notch changes nothing", QRectF(10, 20, 300, 200), QPointF(50, 50), 0,
         QRectF(10, 20, 300, 200)},
    };
    for (const ZoomCase& c : cases) {
        const QRectF zoomed =
            WheelGesture::zoomedFrame(c.frame, c.anchor, c.notches, minimum, screen);
        EXPECT_NEAR(zoomed.x(), c.expected.x(), 0.01) << c.name;
        EXPECT_NEAR(zoomed.y(), c.expected.y(), 0.01) << c.name;
        EXPECT_NEAR(zoomed.width(), c.expected.width(), 0.01) << c.name;
        EXPECT_NEAR(zoomed.height(), c.expected.height(), 0.01) << c.name;
        // Much tighter than the 0.01 above, which would let the aspect ratio drift unnoticed.
        EXPECT_NEAR(zoomed.width() / zoomed.height(), c.frame.width() / c.frame.height(), 1e-9)
            << c.name;
    }
}

TEST(WheelGesture, OpacityStepsToTheNextTenBetweenTwentyAndHundred) {
    struct Case {
        double alpha;
        int notches;
        int expected;
    };
    // Values between tens go to the neighbouring ten, so 0.73 gives 80 or 70. 0.69999999 counts as
    // 70 despite rounding error, so one notch up gives 80.
    const std::vector<Case> cases{
        {1.0, -1, 90},  {1.0, 1, 100},       {0.9, -3, 60}, {0.73, 1, 80}, {0.73, -1, 70},
        {0.7, 1, 80},   {0.7, -1, 60},       {0.3, -1, 20}, {0.2, -1, 20}, {0.15, 1, 20},
        {0.15, -1, 20}, {0.69999999, 1, 80}, {0.5, 9, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelGesture::steppedOpacity(c.alpha, c.notches), c.expected)
            << c.alpha << " by " << c.notches;
}

} // namespace

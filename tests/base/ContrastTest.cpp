#include "base/Contrast.h"

#include <gtest/gtest.h>

namespace {

// Ratios as WCAG's own examples and common checkers give them.
TEST(Contrast, RatiosFollowTheRelativeLuminanceFormula) {
    const struct {
        QColor a;
        QColor b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0xb3, 0x26, 0x1e), Qt::white, 6.53},
        {QColor(0xb3, 0x26, 0x1e), QColor(0x2d, 0x2d, 0x2d), 2.10},
        {Qt::red, Qt::white, 4.00},
        {Qt::blue, Qt::black, 2.44},
        {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Contrast::ratio(c.a, c.b), c.ratio, 0.01)
            << c.a.name().toStdString() << " on " << c.b.name().toStdString();
}

// A colour is changed only as much as the background asks, and never away from its hue more than
// mixing with black or white does.
TEST(Contrast, AReadableColourReachesTheRatioWithTheLeastChange) {
    const QColor red(0xb3, 0x26, 0x1e);
    const struct {
        const char* name;
        QColor wanted;
        QColor background;
        double minimum;
        bool unchanged;
        bool lighter;
    } cases[] = {
        {"red on a light window", red, QColor(0xef, 0xef, 0xef), 4.5, true, false},
        {"red on a dark window", red, QColor(0x2d, 0x2d, 0x2d), 4.5, false, true},
        {"red on black", red, Qt::black, 4.5, false, true},
        {"red on a mid-grey", red, QColor(0x80, 0x80, 0x80), 4.5, false, false},
        {"grey on white, for graphics", QColor(0xaa, 0xaa, 0xaa), Qt::white, 3.0, false, false},
        {"pale yellow on white", QColor(0xff, 0xf2, 0x9e), Qt::white, 4.5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor readable = Contrast::readable(c.wanted, c.background, c.minimum);
        EXPECT_GE(Contrast::ratio(readable, c.background), c.minimum);
        EXPECT_EQ(readable == c.wanted, c.unchanged);
        if (!c.unchanged) {
            EXPECT_EQ(Contrast::luminance(readable) > Contrast::luminance(c.wanted), c.lighter);
        }
        // One step less of the mix would not do: the change is the least that reaches the ratio.
        if (!c.unchanged) {
            const QColor extreme = c.lighter ? QColor(Qt::white) : QColor(Qt::black);
            const auto lessMixed = [&](int channel, int wanted, int to) {
                return channel == wanted ? channel : channel + (to > wanted ? -2 : 2);
            };
            const QColor back(lessMixed(readable.red(), c.wanted.red(), extreme.red()),
                              lessMixed(readable.green(), c.wanted.green(), extreme.green()),
                              lessMixed(readable.blue(), c.wanted.blue(), extreme.blue()));
            EXPECT_LT(Contrast::ratio(back, c.background), c.minimum);
        }
    }
    // Where nothing reaches the ratio, the closest: black or white.
    EXPECT_EQ(Contrast::readable(red, QColor(0x80, 0x80, 0x80), 7.0), QColor(Qt::black));
}

} // namespace

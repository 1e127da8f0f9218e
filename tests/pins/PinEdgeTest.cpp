#include "pins/PinEdge.h"
#include "base/Contrast.h"
#include "pins/PinWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

double edgeContrast(const QColor& beside) {
    return std::max(Contrast::ratio(PinEdge::darkLine, beside),
                    Contrast::ratio(PinEdge::lightLine, beside));
}

// Whatever lies on either side of the edge, the picture, the note or the desktop behind the pin,
// one of its two lines stands out from it at least 3:1.
TEST(PinEdge, OneOfItsLinesStandsOutAgainstAnyColour) {
    const struct {
        const char* name;
        QColor beside;
    } cases[] = {
        {"white", Qt::white},
        {"black", Qt::black},
        {"a light theme's window", QColor(0xef, 0xef, 0xef)},
        {"a dark theme's window", QColor(0x2d, 0x2d, 0x2d)},
        {"the note", PinWindow::noteColor},
        {"a middle grey", QColor(0x76, 0x76, 0x76)},
        {"red", Qt::red},
        {"green", Qt::green},
        {"blue", Qt::blue},
        {"steel blue", QColor(0x46, 0x82, 0xb4)},
    };
    for (const auto& c : cases)
        EXPECT_GE(edgeContrast(c.beside), Contrast::forGraphics) << c.name;
    // Every grey, where the two lines come closest to failing together.
    for (int level = 0; level <= 255; ++level)
        EXPECT_GE(edgeContrast(QColor(level, level, level)), Contrast::forGraphics) << level;
}

} // namespace

/*
 * Checks the arithmetic that places pins on screens: choosing a screen, cascading new notes and
 * pictures, resizing, actual size, folding, turning and bringing lost pins back. The functions
 * take frames and screen areas and return new ones, so nearly all tests are tables of numbers
 * compared exactly. Frames have y growing upward and their origin at the bottom left, so keeping
 * the top-left corner while the height changes means changing y as well. QRectF's own top() and
 * bottom() read the other way round here, which is why a helper gives the upper edge.
 */
#include "pins/PinGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace PinGeometry;

} // namespace

namespace PinGeometry {
// GoogleTest finds this by the argument's namespace, so it has to stand in PinGeometry; in the
// unnamed namespace it would not be found for a failed comparison of switches.
void PrintTo(const ActualSizeSwitch& last, std::ostream* out) {
    *out << "from ";
    ::PrintTo(last.before, out);
    *out << " to ";
    ::PrintTo(last.after, out);
}
} // namespace PinGeometry

namespace {

// Stored coordinates: y grows upward, so a frame's top edge is y + height.
const QRectF primary(0, 0, 1440, 900);
// A second screen to the right of the primary one, standing lower and taller.
const QRectF right(1440, -200, 1920, 1140);

// QRectF::top() returns y, which in these coordinates is the lower edge.
double top(const QRectF& frame) {
    return frame.y() + frame.height();
}

// Touching the area's edges still counts as inside, since pins moved inside often end exactly on
// them.
bool inside(const QRectF& frame, const QRectF& area) {
    return frame.x() >= area.x() && frame.y() >= area.y() && frame.right() <= area.right() &&
           top(frame) <= top(area);
}

TEST(PinGeometry, TheScreenIsTheOneUnderThePointOrTheNearest) {
    struct Case {
        const char* name;
        QPointF point;
        std::vector<QRectF> areas;
        std::optional<QRectF> area;
    };
    // On the shared edge x = 1440 both screens hold the point and the first in the list wins. The
    // point (1300, -100) is 100 below the primary but 140 left of the second screen, so the
    // primary is nearer.
    const Case cases[] = {
        {"on the primary screen", {700, 450}, {primary, right}, primary},
        {"on the second screen", {2000, -100}, {primary, right}, right},
        {"on the edge between them, the first", {1440, 450}, {primary, right}, primary},
        {"below the primary, nearer it than the second", {1300, -100}, {primary, right}, primary},
        {"far right of everything", {9000, 100}, {primary, right}, right},
        {"no screens", {700, 450}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenFor(c.point, c.areas), c.area) << c.name;
}

TEST(PinGeometry, APinsScreenHoldsMostOfItOrIsTheNearest) {
    struct Case {
        const char* name;
        QRectF frame;
        std::optional<QRectF> area;
    };
    // A frame from 1340 to 1640 has 100 points on the primary and 200 on the second screen; moved
    // to 1240 the shares swap. Frames that touch no screen go to the nearest.
    const Case cases[] = {
        {"inside the primary", {100, 100, 300, 200}, primary},
        {"mostly on the second", {1340, 100, 300, 200}, right},
        {"mostly on the primary", {1240, 100, 300, 200}, primary},
        {"above the primary only", {100, 2000, 300, 200}, primary},
        {"below the second only", {3000, -900, 300, 200}, right},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenOf(c.frame, {primary, right}), c.area) << c.name;
    // Without screens there is nothing to choose, so callers get an empty optional and must check
    // it before use.
    EXPECT_EQ(screenOf({1, 2, 3, 4}, {}), std::nullopt);
}

TEST(PinGeometry, NewNotesCascadeFromTheTopRightAndWrapInsideTheArea) {
    // The place of the first note and of the following steps on the primary screen.
    const auto step = [](double column, double row) {
        // The first note is 280 x 220, 40 points from the right edge (1440 - 40 - 280 = 1120) and
        // 60 below the top (900 - 60 - 220 = 620). A step goes 24 left and 24 down.
        return QRectF(1120 - 24 * column, 620 - 24 * row, 280, 220);
    };
    const QRectF elsewhere(10, 10, 100, 100);
    struct Case {
        const char* name;
        QRectF area;
        std::vector<QRectF> open;
        QRectF frame;
    };
    // Row 25 still lies at 620 - 600 = 20; row 26 would fall to -4, below the area.
    std::vector<QRectF> fullDiagonal;
    // 620 points of room below the first note: 26 places down the diagonal.
    for (int i = 0; i < 26; ++i)
        fullDiagonal.push_back(step(i, i));
    // The number of open pins says where the search starts, and taken steps are passed over. One
    // pin on step 1 starts the search there and ends at step 2. Forty pins fill one diagonal of 26
    // and reach place 14 of the next, which begins one column over: column 15, row 14. A step is
    // taken when the top-left corners meet: 616 + 200 and 596 + 220 both give 816.
    const Case cases[] = {
        {"first note", primary, {}, step(0, 0)},
        {"one step per open pin", primary, {step(0, 0), step(1, 1)}, step(2, 2)},
        {"pins elsewhere count too", primary, {elsewhere, elsewhere, elsewhere}, step(3, 3)},
        {"on the second screen", right, {}, {3040, 660, 280, 220}},
        {"the first note closed: the next free step", primary, {step(1, 1)}, step(2, 2)},
        {"a step taken further on", primary, {step(0, 0), step(2, 2)}, step(3, 3)},
        {"a resized pin with the same top-left corner",
         primary,
         {{1096, 616, 300, 200}},
         step(2, 2)},
        {"after the diagonal, the one beside it", primary, fullDiagonal, step(1, 0)},
        {"forty pins: still inside", primary, std::vector<QRectF>(40, elsewhere), step(15, 14)},
        {"an area smaller than a note: its top-left corner",
         {0, 0, 200, 150},
         {},
         {0, -70, 280, 220}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newNoteFrame(c.area, c.open), c.frame) << c.name;
}

// A picture is fitted into 60 % of the area, 864 x 540 on the primary, and not enlarged. 4000 x
// 3000 is held by the height: 540 / 3000 = 0.18 gives 720 x 540, centred at (360, 180). 1000 x 500
// is held by the width and becomes 864 x 432. The minimum of 80 x 60 comes after the scaling: 100
// x 2000 shrinks to 27 x 540 and is then widened to 80.
TEST(PinGeometry, NewPicturesAreScaledCentredAndCascade) {
    const QRectF elsewhere(10, 10, 100, 100);
    struct Case {
        const char* name;
        QSizeF picture;
        QRectF area;
        std::vector<QRectF> open;
        QRectF frame;
    };
    // Steps go right and down here, unlike those of notes. Eight places fit because 7 x 24 = 168
    // stays within the 180 points below. The 360 points to the right give 16 columns, so 129 open
    // pins pass all 128 places and start at the second one again.
    const Case cases[] = {
        {"larger than the area: 60 % of it", {4000, 3000}, primary, {}, {360, 180, 720, 540}},
        {"one step right and down per open pin",
         {4000, 3000},
         primary,
         {elsewhere},
         {384, 156, 720, 540}},
        {"wider than 60 %", {1000, 500}, primary, {}, {288, 234, 864, 432}},
        {"small: its own size", {300, 200}, primary, {}, {570, 350, 300, 200}},
        {"tiny: the minimum size", {50, 20}, primary, {}, {680, 420, 80, 60}},
        {"thin: the minimum width", {100, 2000}, primary, {}, {680, 180, 80, 540}},
        {"centred on the second screen", {300, 200}, right, {}, {2250, 270, 300, 200}},
        // 180 points below the centred picture: 8 places down the diagonal.
        {"the diagonal wraps beside itself",
         {4000, 3000},
         primary,
         std::vector<QRectF>(8, elsewhere),
         {384, 180, 720, 540}},
        {"an open pin on the step: the next one",
         {4000, 3000},
         primary,
         {{384, 156, 720, 540}},
         {408, 132, 720, 540}},
        // 16 columns of 8 places: the count of open pins wraps as well.
        {"more open pins than places",
         {4000, 3000},
         primary,
         std::vector<QRectF>(129, elsewhere),
         {384, 156, 720, 540}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newImageFrame(c.picture, c.area, c.open), c.frame) << c.name;
}

// Rather than fixed frames this checks two rules over a long run: a new pin lies wholly inside the
// area, and its top-left corner is not that of an open one.
TEST(PinGeometry, EveryNewPinLiesInsideTheAreaOnAFreeStep) {
    struct Case {
        const char* name;
        QRectF area;
        std::optional<QSizeF> picture; // a note without
        int pins;                      // fewer than the places the area has for them
    };
    const Case cases[] = {
        {"notes on the primary screen", primary, std::nullopt, 150},
        {"notes on a square screen", {0, 0, 1000, 1000}, std::nullopt, 150},
        {"notes on a small screen", {-600, 300, 640, 480}, std::nullopt, 120},
        {"pictures on the primary screen", primary, QSizeF(4000, 3000), 120},
        {"small pictures on the second screen", right, QSizeF(120, 90), 150},
    };
    for (const Case& c : cases) {
        std::vector<QRectF> open;
        for (int i = 0; i < c.pins; ++i) {
            // Each frame joins the open ones before the next is asked for, so an early wrong place
            // affects all that follow.
            const QRectF frame =
                c.picture ? newImageFrame(*c.picture, c.area, open) : newNoteFrame(c.area, open);
            ASSERT_TRUE(inside(frame, c.area)) << c.name << ": pin " << i;
            // Corners are compared rather than whole frames, because pins of different sizes on
            // one step would still hide each other's corner.
            ASSERT_TRUE(std::none_of(
                open.begin(), open.end(),
                [&](const QRectF& pin) { return pin.x() == frame.x() && top(pin) == top(frame); }))
                << c.name << ": pin " << i << " on an open one";
            open.push_back(frame);
        }
    }
}

// How deep a band of `pin` along one of its sides `cover` leaves uncovered.
double uncoveredBand(const QRectF& pin, const QRectF& cover) {
    // A pin that is not touched counts as free over its whole width.
    if (!pin.intersects(cover))
        return pin.width();
    // A side where the cover reaches past the pin gives a negative number, so a pin covered whole
    // ends at 0. As y grows upward, the difference in y is the band at the bottom and the one of
    // the tops is the band above.
    return std::max({cover.left() - pin.left(), pin.right() - cover.right(), cover.y() - pin.y(),
                     top(pin) - top(cover), 0.0});
}

TEST(PinGeometry, ANewPinBuriesNoOpenPinWhereTheAreaAllowsIt) {
    struct Case {
        const char* name;
        std::vector<QRectF> open;
        QSizeF picture;
        QRectF frame;
        double band; // the least band of an open pin the new one leaves
    };
    // In the first case the fourth step has its top at 140.5 + 427 = 567.5 and leaves 600 - 567.5
    // = 32.5 points, more than a step of 24, so the search ends there. In the last case the
    // picture can start no further right than 1440 - 720 = 720, which bares 720 - 700 = 20 points
    // of the small pin.
    const Case cases[] = {
        // The first two steps cover the smaller picture whole, the third leaves 8.5 points.
        {"a larger picture after a smaller one",
         {{480, 300, 480, 300}},
         {640, 427},
         {496, 140.5, 640, 427},
         32.5},
        {"a smaller picture after a larger one: the next step",
         {{400, 236.5, 640, 427}},
         {480, 300},
         {504, 276, 480, 300},
         104},
        // Every place covers the small pin; those furthest right leave it 20 points.
        {"no place leaves a step: the deepest band",
         {{700, 300, 80, 60}},
         {4000, 3000},
         {720, 12, 720, 540},
         20},
    };
    for (const Case& c : cases) {
        const QRectF frame = newImageFrame(c.picture, primary, c.open);
        EXPECT_EQ(frame, c.frame) << c.name;
        // Starts at infinity so that the first open pin sets the value; the pin left with the
        // least counts.
        double band = std::numeric_limits<double>::infinity();
        for (const QRectF& pin : c.open)
            band = std::min(band, uncoveredBand(pin, frame));
        EXPECT_EQ(band, c.band) << c.name;
    }
}

TEST(PinGeometry, FramesUnderTheMinimumGrowAroundTheirCentre) {
    struct Case {
        const char* name;
        QRectF frame;
        QRectF grown;
    };
    // The missing size is split evenly over both sides. For a height of 31 the 29 points do not
    // halve, so 15 go below and 14 above, and the frame stays on whole points: y goes from 500 to
    // 485.
    const Case cases[] = {
        {"a thin area: 15 points above and below", {100, 500, 200, 30}, {100, 485, 200, 60}},
        {"odd growth: the extra point below", {100, 500, 200, 31}, {100, 485, 200, 60}},
        {"small both ways", {100, 500, 50, 20}, {85, 480, 80, 60}},
        {"a narrow one", {100, 500, 20, 300}, {70, 500, 80, 300}},
        {"at the minimum already", {100, 500, 80, 60}, {100, 500, 80, 60}},
        {"larger: unchanged", {-300, 500, 640, 427}, {-300, 500, 640, 427}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grownToMinimum(c.frame), c.grown) << c.name;
        // Growing a grown frame must change nothing, or a pin would creep a little at each
        // restore.
        EXPECT_EQ(grownToMinimum(c.grown), c.grown) << c.name << ": the same again at restore";
    }
}

// The hint is the picture's own size, given when the frame has its proportions up to rounding: 905
// x 700 / 1000 = 633.5 fits a height of 634. A frame held at the minimum, such as 80 x 60 for a 50
// x 20 picture, has other proportions, and so there is no hint.
TEST(PinGeometry, TheWindowManagerKeepsProportionsOnlyThatTheFrameHas) {
    struct Case {
        const char* name;
        QSizeF frame;
        QSizeF picture;
        std::optional<QSizeF> hint;
    };
    const Case cases[] = {
        {"the picture's own size", {300, 150}, {300, 150}, QSizeF(300, 150)},
        {"scaled", {600, 300}, {300, 150}, QSizeF(300, 150)},
        {"scaled to whole points", {905, 634}, {1000, 700}, QSizeF(1000, 700)},
        {"small: grown to its proportions", {150, 60}, {50, 20}, QSizeF(50, 20)},
        {"small: the minimum frame", {80, 60}, {50, 20}, std::nullopt},
        {"low: the minimum height", {600, 60}, {600, 40}, std::nullopt},
        {"tiny square: the minimum frame", {80, 60}, {30, 30}, std::nullopt},
        {"tall: the minimum width", {80, 633}, {100, 2000}, std::nullopt},
        {"a frame resized out of the proportions", {400, 150}, {300, 150}, std::nullopt},
        {"no picture", {300, 150}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aspectHint(c.frame, c.picture), c.hint) << c.name;
}

TEST(PinGeometry, PinsOutOfReachAreShownInsideTheNearestScreen) {
    // Two screens side by side, the second to the right of the primary one.
    const QRectF second(1440, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRectF stored;
        std::vector<QRectF> areas;
        QRectF shown;
    };
    // A pin counts as within reach when 64 x 48 points of it show on one screen, or the whole pin
    // if it is smaller. At x = -237 a width of 300 leaves 63 points, so it moves to 0. The pin
    // across two screens shows 40 of its 80 points on each; the parts are not added up, and it
    // moves onto the primary. A pin larger than the screen keeps its top-left corner visible: y =
    // 900 - 1200 = -300.
    const Case cases[] = {
        {"on a screen", {100, 100, 300, 200}, {primary, second}, {100, 100, 300, 200}},
        {"partly visible, enough to hold", {-200, 100, 300, 200}, {primary}, {-200, 100, 300, 200}},
        {"exactly 64 x 48 visible", {-236, -152, 300, 200}, {primary}, {-236, -152, 300, 200}},
        {"63 points wide visible", {-237, 100, 300, 200}, {primary}, {0, 100, 300, 200}},
        {"47 points high visible", {100, 853, 300, 200}, {primary}, {100, 700, 300, 200}},
        {"a small pin wholly visible", {10, 10, 50, 40}, {primary}, {10, 10, 50, 40}},
        {"on a screen that is gone", {2000, 500, 300, 200}, {primary}, {1140, 500, 300, 200}},
        {"beyond the second screen",
         {5000, 300, 300, 200},
         {primary, second},
         {2420, 300, 300, 200}},
        {"below both, nearer the primary",
         {200, -900, 300, 200},
         {primary, second},
         {200, 0, 300, 200}},
        {"split between two screens, too little on each",
         {1400, 400, 80, 60},
         {primary, second},
         {1360, 400, 80, 60}},
        {"larger than the screen: its top-left corner",
         {-3000, 100, 2000, 1200},
         {primary},
         {0, -300, 2000, 1200}},
        {"no screens known", {5000, 5000, 300, 200}, {}, {5000, 5000, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownFrame(c.stored, c.areas), c.shown) << c.name;
}

TEST(PinGeometry, EdgesAreFoundWithinTheGrip) {
    // Left 100, right 300, bottom 100, top 250; points are pixel centres.
    const QRectF frame(100, 100, 200, 150);
    struct Case {
        QPointF point;
        Qt::Edges edges;
    };
    // The grip is 6 points deep on all sides: a pixel centre 5.5 from the edge is still on it, one
    // 6.5 away is not. Near a corner both edges are reported together.
    const Case cases[] = {
        {{200, 175}, {}},
        {{100.5, 175}, Qt::LeftEdge},
        {{105.5, 175}, Qt::LeftEdge},
        {{106.5, 175}, {}},
        {{299.5, 175}, Qt::RightEdge},
        {{294.5, 175}, Qt::RightEdge},
        {{293.5, 175}, {}},
        {{200, 249.5}, Qt::TopEdge},
        {{200, 244.5}, Qt::TopEdge},
        {{200, 243.5}, {}},
        {{200, 100.5}, Qt::BottomEdge},
        {{200, 105.5}, Qt::BottomEdge},
        {{200, 106.5}, {}},
        {{100.5, 249.5}, Qt::LeftEdge | Qt::TopEdge},
        {{299.5, 249.5}, Qt::RightEdge | Qt::TopEdge},
        {{100.5, 100.5}, Qt::LeftEdge | Qt::BottomEdge},
        {{299.5, 100.5}, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgesAt(frame, c.point), c.edges) << c.point.x() << ", " << c.point.y();
}

TEST(PinGeometry, ResizingHoldsTheOppositeEdges) {
    // Left 100, right 300, bottom 100, top 250; a positive y moves up.
    const QRectF note(100, 100, 200, 150);
    // One to four, so the minimum width of 80 asks for a height of 320, far above the minimum
    // height.
    const QRectF tall(100, 100, 100, 400);
    const QSizeF fourByThree(400, 300);
    struct Case {
        const char* name;
        QRectF from;
        Qt::Edges edges;
        QPointF delta;
        std::optional<QSizeF> picture;
        QRectF frame;
    };
    // The edges not dragged stay put, also at the minimum: the left edge pushed in by 500 stops at
    // 300 - 80 = 220. With a picture the other side follows its proportions: the right edge out by
    // 40 gives 240 x 180, and with the top held at 250 y becomes 70. At a corner the width leads
    // and the vertical movement is ignored, as the 1000 points in one case show.
    const Case cases[] = {
        {"right edge out", note, Qt::RightEdge, {50, 0}, {}, {100, 100, 250, 150}},
        {"left edge in", note, Qt::LeftEdge, {50, 0}, {}, {150, 100, 150, 150}},
        {"top edge up", note, Qt::TopEdge, {0, 30}, {}, {100, 100, 200, 180}},
        {"bottom edge up", note, Qt::BottomEdge, {0, 30}, {}, {100, 130, 200, 120}},
        {"bottom edge down", note, Qt::BottomEdge, {0, -30}, {}, {100, 70, 200, 180}},
        {"top-left corner out",
         note,
         Qt::TopEdge | Qt::LeftEdge,
         {-20, 10},
         {},
         {80, 100, 220, 160}},
        {"top-right corner out",
         note,
         Qt::TopEdge | Qt::RightEdge,
         {20, 10},
         {},
         {100, 100, 220, 160}},
        {"bottom-left corner out",
         note,
         Qt::BottomEdge | Qt::LeftEdge,
         {-20, -10},
         {},
         {80, 90, 220, 160}},
        {"bottom-right corner out",
         note,
         Qt::BottomEdge | Qt::RightEdge,
         {20, -10},
         {},
         {100, 90, 220, 160}},
        {"right edge past the minimum", note, Qt::RightEdge, {-500, 0}, {}, {100, 100, 80, 150}},
        {"left edge past the minimum", note, Qt::LeftEdge, {500, 0}, {}, {220, 100, 80, 150}},
        {"top edge past the minimum", note, Qt::TopEdge, {0, -500}, {}, {100, 100, 200, 60}},
        {"bottom edge past the minimum", note, Qt::BottomEdge, {0, 500}, {}, {100, 190, 200, 60}},
        {"picture, right edge: height follows",
         note,
         Qt::RightEdge,
         {40, 0},
         fourByThree,
         {100, 70, 240, 180}},
        {"picture, left edge: height follows",
         note,
         Qt::LeftEdge,
         {40, 0},
         fourByThree,
         {140, 130, 160, 120}},
        {"picture, top edge: width follows",
         note,
         Qt::TopEdge,
         {0, 30},
         fourByThree,
         {100, 100, 240, 180}},
        {"picture, bottom edge: width follows",
         note,
         Qt::BottomEdge,
         {0, -30},
         fourByThree,
         {100, 70, 240, 180}},
        {"picture, top-left corner: the side leads",
         note,
         Qt::TopEdge | Qt::LeftEdge,
         {-40, 100},
         fourByThree,
         {60, 100, 240, 180}},
        {"picture, bottom-right corner: the side leads",
         note,
         Qt::BottomEdge | Qt::RightEdge,
         {40, 1000},
         fourByThree,
         {100, 70, 240, 180}},
        {"picture under the minimum",
         note,
         Qt::RightEdge,
         {-500, 0},
         fourByThree,
         {100, 190, 80, 60}},
        {"tall picture, minimum width",
         tall,
         Qt::RightEdge,
         {-40, 0},
         QSizeF(100, 400),
         {100, 180, 80, 320}},
        {"tall picture, minimum height then width",
         tall,
         Qt::BottomEdge,
         {0, 400},
         QSizeF(100, 400),
         {100, 180, 80, 320}},
        {"whole points", {0, 0, 150, 100}, Qt::RightEdge, {1, 0}, QSizeF(3, 2), {0, -1, 151, 101}},
    };
    // Both minimums hold together with the proportions. The tall picture's bottom edge pushed up
    // by 400 leaves no height; 60 would make it 15 wide, so the width of 80 decides and the height
    // becomes 320. Sizes end on whole points: 151 x 2 / 3 = 100.67 gives 101.
    for (const Case& c : cases)
        EXPECT_EQ(resized(c.from, c.edges, c.delta, c.picture), c.frame) << c.name;
}

TEST(PinGeometry, ActualSizeKeepsTheTopLeftCornerAndFitsTheScreen) {
    const QRectF second(1440, 0, 1920, 1080);
    const QRectF current(100, 500, 400, 300); // top-left corner at (100, 800)
    struct Case {
        const char* name;
        QRectF current;
        QSizeF picture;
        std::vector<QRectF> areas;
        QRectF frame;
    };
    // The corner stays at (100, 800), so y is 800 minus the new height. A picture no larger than
    // the screen is not moved even if it sticks out, as 1440 x 900 at (100, -100) shows. A larger
    // one is scaled down and then moved in: 3000 x 1000 times 0.48 is 1440 x 480, and x goes to 0.
    // Without screens there is no limit.
    const Case cases[] = {
        {"smaller than the screen", current, {200, 100}, {primary}, {100, 700, 200, 100}},
        {"fractional points are rounded", current, {200.4, 99.6}, {primary}, {100, 700, 200, 100}},
        {"under the minimum", current, {50, 20}, {primary}, {100, 740, 80, 60}},
        {"as large as the screen: it fits, the corner stays",
         current,
         {1440, 900},
         {primary},
         {100, -100, 1440, 900}},
        {"twice the screen", current, {2880, 1800}, {primary}, {0, 0, 1440, 900}},
        {"wide: moved left to fit", current, {3000, 1000}, {primary}, {0, 320, 1440, 480}},
        {"tall: moved up to fit", current, {1000, 2000}, {primary}, {100, 0, 450, 900}},
        {"fits on its own screen",
         {2000, 500, 400, 300},
         {4000, 3000},
         {primary, second},
         {1920, 0, 1440, 1080}},
        {"no screens known", current, {4000, 3000}, {}, {100, -2200, 4000, 3000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actualSizeFrame(c.current, c.picture, c.areas), c.frame) << c.name;
}

// The function keeps no state: the caller passes the last switch in and stores the one it gets
// back. Going back needs the current frame to equal the one the switch ended at.
TEST(PinGeometry, ActualSizeTogglesBackOnlyWhileThePinIsUntouched) {
    const QRectF before(100, 500, 400, 300);
    const QRectF actual(0, 0, 1440, 900); // a 2880 x 1800 picture fitted to the screen
    const QRectF movedAway(50, 50, 1440, 900);
    struct Case {
        const char* name;
        QRectF current;
        std::optional<ActualSizeSwitch> last;
        QRectF frame;
        std::optional<ActualSizeSwitch> lastAfter;
    };
    // A moved pin is fitted anew, and the place it was moved to becomes the one to go back to. A
    // pin already at its actual size has changed nothing, so no switch is recorded and a second
    // call cannot jump to an old frame.
    const Case cases[] = {
        {"first switch", before, std::nullopt, actual, ActualSizeSwitch{before, actual}},
        {"second switch, untouched: back", actual, ActualSizeSwitch{before, actual}, before,
         std::nullopt},
        {"moved since: actual size again", movedAway, ActualSizeSwitch{before, actual}, actual,
         ActualSizeSwitch{movedAway, actual}},
        {"already at actual size: nothing to take back", actual, std::nullopt, actual,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ActualSizeStep step = toggleActualSize(c.current, {2880, 1800}, {primary}, c.last);
        EXPECT_EQ(step.frame, c.frame) << c.name;
        EXPECT_EQ(step.last, c.lastAfter) << c.name;
    }
}

TEST(PinGeometry, MovedInsideMovesAsLittleAsNeeded) {
    struct Case {
        QRectF frame;
        QRectF moved;
    };
    // Each axis moves by itself and just up to the edge: 1440 - 300 = 1140 and 900 - 200 = 700. A
    // frame larger than the area cannot fit, so its left and upper edges are lined up and the rest
    // hangs out: y = 900 - 1000 = -100.
    const Case cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}},
        {{-50, 100, 300, 200}, {0, 100, 300, 200}},
        {{1300, 100, 300, 200}, {1140, 100, 300, 200}},
        {{100, -50, 300, 200}, {100, 0, 300, 200}},
        {{100, 800, 300, 200}, {100, 700, 300, 200}},
        {{2000, 2000, 300, 200}, {1140, 700, 300, 200}},
        {{500, 500, 1600, 1000}, {0, -100, 1600, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movedInside(c.frame, primary), c.moved) << c.frame.x() << ", " << c.frame.y();
}

} // namespace

// A picture's strip is 40 high and as wide as its proportions ask, between 20 and 200. 800 x 600
// gives 53.3, rounded to 53. 2000 x 200 would be 400 wide, so it is capped at 200 and its height
// halves to 20. 10 x 600 would be under 1 wide and gets 20. A note folds to 180 x 40. The upper
// edge is held, so y is the frame's top minus the strip's height.
TEST(PinGeometry, APinFoldsToAStripAtItsTopLeftCorner) {
    struct Case {
        const char* name;
        QRectF frame;
        QSizeF picture;
        QRectF strip;
    };
    // Stored frames: y up, so the top edge is y + height.
    const Case cases[] = {
        {"landscape picture", {100, 200, 400, 300}, {800, 600}, {100, 460, 53, 40}},
        {"wide picture capped in width", {0, 0, 1000, 100}, {2000, 200}, {0, 80, 200, 20}},
        {"tall thin picture keeps a handle", {50, 50, 80, 600}, {10, 600}, {50, 610, 20, 40}},
        {"note", {10, 20, 280, 220}, {}, {10, 200, 180, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldedFrame(c.frame, c.picture), c.strip) << c.name;
}

// The strip does not tell the old size, so the frame has to be kept beside it. Unfolding shifts
// that frame by as much as the strip's top-left corner has moved; an unmoved strip gives it back
// exactly.
TEST(PinGeometry, AMovedStripTakesTheUnfoldedFrameAlong) {
    const QRectF frame(100, 200, 400, 300);
    const QRectF strip = foldedFrame(frame, {800, 600});
    EXPECT_EQ(unfoldedFrame(frame, strip), frame);
    EXPECT_EQ(unfoldedFrame(frame, strip.translated(-30, 45)), frame.translated(-30, 45));
}

TEST(PinGeometry, WhatIsDroppedOnAPinGoesBesideIt) {
    struct Case {
        const char* name;
        QRectF beside;
        QSizeF size;
        QRectF expected;
    };
    const QRectF area(0, 0, 1000, 800);
    // The gap is 12 points and the right side is tried first: 100 + 200 + 12 = 312. At x = 700 the
    // right side would reach 1162 in an area of 1000, so the left is taken: 700 - 12 - 200 = 488.
    // With room on neither side it is moved inside from the right, to 1000 - 300 = 700, and then
    // lies over the pin.
    const Case cases[] = {
        {"right of it, tops level", {100, 300, 200, 100}, {150, 50}, {312, 350, 150, 50}},
        {"left of it near the right edge", {700, 300, 250, 100}, {200, 100}, {488, 300, 200, 100}},
        {"inside the area where neither side has room",
         {100, 700, 800, 100},
         {300, 200},
         {700, 600, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(besideFrame(c.size, c.beside, area), c.expected) << c.name;
}

TEST(PinGeometry, ATurnedPinExchangesItsSidesAroundItsCentreAndStaysOnItsScreen) {
    struct Case {
        const char* what;
        QRectF frame;
        QRectF turned;
    };
    // Turning keeps the centre: 400 x 200 at (100, 100) has it at (300, 200), so 200 x 400 starts
    // at (200, 0). 1200 x 300 would stand 1200 high and is scaled by 0.75 to 225 x 900. The thin
    // one becomes 60 x 300, is widened to 80 around x = 250, and moves up from y = -20 to 0.
    const Case cases[] = {
        {"turns around its centre", {100, 100, 400, 200}, {200, 0, 200, 400}},
        {"near the top edge, moved down inside", {100, 700, 400, 200}, {200, 500, 200, 400}},
        {"taller than the screen once turned, scaled down",
         {0, 0, 1200, 300},
         {(1200 - 900 / 4.0) / 2, 0, 900 / 4.0, 900}},
        {"thin, grown to the minimum size", {100, 100, 300, 60}, {210, 0, 80, 300}},
        {"on the second screen, kept there", {1500, 100, 600, 300}, {1650, -50, 300, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both screens are passed so that the function has to choose: y = -50 is right on the
        // second screen, while the primary would push the pin up to 0.
        const QRectF turned = turnedFrame(c.frame, {primary, right});
        EXPECT_EQ(turned, c.turned);
        // Measured against the screen of the frame before the turn, as turning must not send a pin
        // to another one. The list is not empty, so there is a screen to dereference.
        EXPECT_TRUE(inside(turned, *screenOf(c.frame, {primary, right})));
        EXPECT_GE(turned.width(), minimumSize.width());
        EXPECT_GE(turned.height(), minimumSize.height());
    }
}

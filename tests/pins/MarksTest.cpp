/*
 * Checks the geometry, numbering, completeness and drawing of marks on a picture, and the undo
 * history that collects them. The functions in Marks are called with plain points and marks and
 * keep nothing between calls, while MarkHistory is driven through one scripted sequence in which
 * each step builds on the one before. Nearly all the marks come from one helper that fills in a
 * red colour and a width of 4.
 */
#include "pins/Marks.h"
#include "pins/MarkHistory.h"

#include <QLineF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Marks::Mark;
using Marks::Tool;

// Number and text default to the values of a mark that has neither, so a step has to be given a
// number and a text its words.
Mark mark(Tool tool, std::vector<QPointF> points, int number = 0, QString text = {}) {
    return Mark{tool, QColor(Qt::red), 4, std::move(points), std::move(text), number};
}

TEST(Marks, ABoxIsTheSameWhicheverWayItWasDragged) {
    // From x 10 to 40 and y 20 to 60: 30 wide and 40 high, with the smaller coordinates as its
    // corner.
    const QRectF expected(10, 20, 30, 40);
    for (const auto& [from, to] : std::vector<std::pair<QPointF, QPointF>>{{{10, 20}, {40, 60}},
                                                                           {{40, 60}, {10, 20}},
                                                                           {{40, 20}, {10, 60}},
                                                                           {{10, 60}, {40, 20}}})
        EXPECT_EQ(Marks::box(from, to), expected);
}

// A barb is four line widths long, at least 12 and at most the shaft's length. Width 1 would give
// 4 and is raised to 12, width 10 gives 40, and width 4 would give 16 but the shaft from (0, 0) to
// (6, 8) is only 10 long.
TEST(Marks, AnArrowHeadPointsAlongTheShaftWithBarbsThirtyDegreesOff) {
    const struct {
        const char* what;
        QPointF from, to;
        double width;
        double barb;
    } cases[] = {
        {"thin: the smallest head", {0, 0}, {100, 0}, 1, 12},
        {"thick: a head four widths long", {0, 0}, {0, 100}, 10, 40},
        {"short: no longer than the shaft", {0, 0}, {6, 8}, 4, 10},
        {"pointing back up and left", {50, 50}, {10, 20}, 2, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto head = Marks::arrowHead(c.from, c.to, c.width);
        EXPECT_EQ(head[0], c.to);
        // Taken from the tip backwards, so that shaft and barbs all leave the same point and the
        // angle between them is the small one.
        const QLineF shaft(c.to, c.from);
        for (int side = 1; side <= 2; ++side) {
            const QLineF barb(c.to, head[side]);
            EXPECT_NEAR(barb.length(), c.barb, 1e-9);
            // angleTo runs one way round from 0 to 360, so a barb on one side reads 30 and on the
            // other 330. The smaller of both directions is 30 for either.
            EXPECT_NEAR(std::min(barb.angleTo(shaft), shaft.angleTo(barb)), 30, 1e-6);
        }
        // Length and angle are equal for both barbs, so two barbs lying on each other would pass
        // the checks above.
        EXPECT_NE(head[1], head[2]) << "one barb on each side";
    }
}

// The next number is the highest one plus 1, so a lone step numbered 4 is followed by 5. Marks of
// other tools carry 0 and leave the count at 1.
TEST(Marks, StepsCountOnFromTheHighestNumberDrawn) {
    const struct {
        const char* what;
        std::vector<Mark> marks;
        int next;
    } cases[] = {
        {"none yet", {}, 1},
        {"other marks only", {mark(Tool::pen, {{1, 1}}), mark(Tool::line, {{1, 1}, {2, 2}})}, 1},
        {"two steps", {mark(Tool::step, {{1, 1}}, 1), mark(Tool::step, {{5, 5}}, 2)}, 3},
        {"the highest, not the count", {mark(Tool::step, {{1, 1}}, 4)}, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Marks::nextStep(c.marks), c.next) << c.what;
}

// A line needs two different points, a text something other than spaces, and a step a number above
// 0. A single point is enough for the pen.
TEST(Marks, OnlyCompleteMarksCount) {
    const struct {
        const char* what;
        Mark mark;
        bool complete;
    } cases[] = {
        {"a pen dot", mark(Tool::pen, {{1, 1}}), true},
        {"a pen without points", mark(Tool::pen, {}), false},
        {"a line", mark(Tool::line, {{1, 1}, {5, 5}}), true},
        {"a line that never left its start", mark(Tool::line, {{1, 1}, {1, 1}}), false},
        {"a box", mark(Tool::rectangle, {{1, 1}, {5, 5}}), true},
        {"a text", mark(Tool::text, {{1, 1}}, 0, "hi"), true},
        {"an empty text", mark(Tool::text, {{1, 1}}, 0, "  "), false},
        {"a step", mark(Tool::step, {{1, 1}}, 1), true},
        {"a step without a number", mark(Tool::step, {{1, 1}}, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Marks::isComplete(c.mark), c.complete) << c.what;
}

TEST(Marks, MarksAreDrawnInThePicturesOwnPixels) {
    // A dense picture (two device pixels a point): a box from (10, 10) to (30, 20) in pixels.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A painter on this image doubles its coordinates. If that were not undone, the box's corner
    // would land at pixel (20, 20) instead of (10, 10).
    picture.setDevicePixelRatio(2);
    Mark box = mark(Tool::rectangle, {{10, 10}, {30, 20}});
    // Two pixels wide and centred on the box's outline: the top edge fills rows 9 and 10, the
    // right edge columns 29 and 30. The pixels probed below lie in those or well away from them.
    box.width = 2;
    const QImage marked = Marks::marked(picture, {box});
    EXPECT_EQ(marked.size(), picture.size());
    EXPECT_EQ(marked.devicePixelRatio(), 2);
    EXPECT_EQ(marked.pixelColor(20, 10), QColor(Qt::red)) << "the top edge";
    EXPECT_EQ(marked.pixelColor(30, 15), QColor(Qt::red)) << "the right edge";
    EXPECT_EQ(marked.pixelColor(20, 15), QColor(Qt::white)) << "inside stays";
    EXPECT_EQ(marked.pixelColor(35, 25), QColor(Qt::white)) << "outside stays";
    EXPECT_EQ(picture.pixelColor(20, 10), QColor(Qt::white)) << "the picture itself stays";
}

// The steps are one script and their order matters. Undoing twice leaves a and b to redo, and
// redoing brings back a alone. Adding c then drops b for good, so the last redo fails.
TEST(MarkHistory, UndoAndRedoWalkTheMarksAndANewMarkEndsRedo) {
    const Mark a = mark(Tool::pen, {{1, 1}});
    const Mark b = mark(Tool::line, {{1, 1}, {9, 9}});
    const Mark c = mark(Tool::step, {{3, 3}}, 1);
    enum class Op { add, undo, redo };
    // An undo or redo carries an empty mark that is not looked at. The line from (2, 2) to (2, 2)
    // is incomplete, so adding it returns false and leaves the marks as they were.
    const struct {
        Op op;
        Mark mark;
        bool result;
        std::vector<Mark> marks;
        bool canRedo;
    } steps[] = {
        {Op::undo, {}, false, {}, false},
        {Op::add, a, true, {a}, false},
        {Op::add, mark(Tool::line, {{2, 2}, {2, 2}}), false, {a}, false},
        {Op::add, b, true, {a, b}, false},
        {Op::undo, {}, true, {a}, true},
        {Op::undo, {}, true, {}, true},
        {Op::undo, {}, false, {}, true},
        {Op::redo, {}, true, {a}, true},
        {Op::add, c, true, {a, c}, false},
        {Op::redo, {}, false, {a, c}, false},
    };
    MarkHistory history;
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        const bool result = step.op == Op::add    ? history.add(step.mark)
                            : step.op == Op::undo ? history.undo()
                                                  : history.redo();
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(history.marks(), step.marks);
        EXPECT_EQ(history.canRedo(), step.canRedo);
        // There is something to undo exactly while marks are drawn, so the table needs no column
        // for it.
        EXPECT_EQ(history.canUndo(), !step.marks.empty());
    }
}

} // namespace

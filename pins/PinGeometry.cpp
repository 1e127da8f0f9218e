/*
 * Computes pin frames from other frames and screen areas without keeping any state. New pins go
 * through cascaded, which searches a grid of steps for a free place; functions that refit a pin
 * mostly find its screen, settle the size and finish with movedInside. As y grows upward while
 * QRectF's names assume that it grows down, upper edges come from the local top(), since
 * QRectF::top() would give the lower edge here.
 */
#include "pins/PinGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PinGeometry {

namespace {

// Frames are placed in whole points, so anything closer than half a point is the same place.
constexpr double samePlace = 0.5;
// New notes keep this far from the top-right corner of the area.
constexpr QPointF noteInset{40, 60};
// A new picture takes at most this share of the area's width and height.
constexpr double pictureShare = 0.6;

double top(const QRectF& frame) {
    return frame.y() + frame.height();
}

// The gap along each axis, 0 where the two overlap or touch, joined as a straight line: 30 apart
// sideways and 40 in height gives 50.
double distance(const QRectF& a, const QRectF& b) {
    const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
    const double dy = std::max({0.0, a.y() - top(b), b.y() - top(a)});
    return std::hypot(dx, dy);
}

const QRectF* nearest(const QRectF& frame, const std::vector<QRectF>& areas) {
    const QRectF* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const QRectF& area : areas) {
        const double d = distance(frame, area);
        // Strictly less, so of two areas equally near the earlier one wins. The result points into
        // `areas` and must not outlive it; it is null when there are no areas.
        if (d < bestDistance) {
            best = &area;
            bestDistance = d;
        }
    }
    return best;
}

bool sameTopLeft(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < samePlace && std::abs(top(a) - top(b)) < samePlace;
}

// How many steps fit in `room`, the first one included.
long stepsIn(double room) {
    // The tiny addition keeps an exact number of steps from being rounded down by floating-point
    // error: a room of 48 gives 2 + 1 = 3 places, at 0, 24 and 48.
    return room <= 0 ? 1 : static_cast<long>(std::floor(room / cascadeStep + 1e-9)) + 1;
}

// How deep a band of `pin` along one of its sides `cover` leaves uncovered; infinite when they do
// not overlap.
double uncoveredDepth(const QRectF& pin, const QRectF& cover) {
    const QRectF overlap = pin.intersected(cover);
    if (overlap.isEmpty())
        return std::numeric_limits<double>::infinity();
    // The deepest of the four margins counts. An equal cover moved 24 right and 24 down leaves 24
    // at the left and at the top, so the answer is 24; a cover over the whole pin gives 0.
    return std::max({cover.left() - pin.left(), pin.right() - cover.right(), cover.y() - pin.y(),
                     top(pin) - top(cover), 0.0});
}

// The cascade is a grid of steps from `first` in the direction (dx, dy): down the diagonal, then
// down the diagonal beside it, until every place in the area has been used once; then again.
QRectF cascaded(QRectF first, int dx, int dy, const QRectF& area, const std::vector<QRectF>& open) {
    // The rooms below are measured from `first`, so it has to lie inside the area before rows and
    // columns are counted.
    first = movedInside(first, area);
    const long columns =
        stepsIn(dx > 0 ? area.right() - first.right() : first.left() - area.left());
    const long rows = stepsIn(dy < 0 ? first.y() - area.y() : top(area) - top(first));
    const long places = columns * rows;
    const auto place = [&](long step) {
        const long row = step % rows;
        // Each pass down the rows starts one column further. With 3 rows and 4 columns, steps 0 to
        // 2 take columns 0, 1, 2 and steps 3 to 5 take 1, 2, 3, so 12 steps in a row meet 12
        // different places.
        const long column = (row + step / rows) % columns;
        return first.translated(dx * cascadeStep * static_cast<double>(column),
                                dy * cascadeStep * static_cast<double>(row));
    };
    // With two pins open the search begins at step 2, past the places they took if they were not
    // moved. Wherever it begins, `places` steps make one full round of the grid.
    const long start = static_cast<long>(open.size());
    std::optional<QRectF> best;
    double bestDepth = -1;
    for (long step = start; step < start + places; ++step) {
        const QRectF candidate = place(step);
        if (std::any_of(open.begin(), open.end(),
                        [&](const QRectF& pin) { return sameTopLeft(pin, candidate); }))
            continue;
        double depth = std::numeric_limits<double>::infinity();
        for (const QRectF& pin : open)
            depth = std::min(depth, uncoveredDepth(pin, candidate));
        // The depth is still infinite when the candidate overlaps no open pin, so the first place
        // is taken at once when none is open.
        if (depth >= cascadeStep - samePlace)
            return candidate;
        if (depth > bestDepth) {
            best = candidate;
            bestDepth = depth;
        }
    }
    // Nothing was kept only if each place already has a pin's top-left corner; then the starting
    // place is used a second time.
    return best.value_or(place(start));
}

// Lengths in whole points, as windows have them.
double whole(double length) {
    return std::round(length);
}

} // namespace

std::optional<QRectF> screenFor(QPointF point, const std::vector<QRectF>& areas) {
    for (const QRectF& area : areas) {
        // The border counts as inside, so a point on an edge shared by two areas goes to the
        // earlier one.
        if (area.contains(point))
            return area;
    }
    if (const QRectF* area = nearest(QRectF(point, QSizeF(0, 0)), areas))
        return *area;
    return std::nullopt;
}

std::optional<QRectF> screenOf(const QRectF& frame, const std::vector<QRectF>& areas) {
    const QRectF* best = nullptr;
    double bestOverlap = 0;
    for (const QRectF& area : areas) {
        const QRectF overlap = frame.intersected(area);
        const double size = overlap.width() * overlap.height();
        if (size > bestOverlap) {
            best = &area;
            bestOverlap = size;
        }
    }
    // A frame that overlaps no area, or has no surface itself, never beats the starting 0 and is
    // placed by distance instead.
    if (!best)
        best = nearest(frame, areas);
    return best ? std::optional<QRectF>(*best) : std::nullopt;
}

QRectF movedInside(const QRectF& frame, const QRectF& area) {
    // The size test keeps the bounds of std::clamp in order, as its result is undefined when the
    // lower one exceeds the upper. An oversized frame is aligned left and at the top, so the
    // excess hangs out to the right and below.
    const double x = frame.width() > area.width()
                         ? area.x()
                         : std::clamp(frame.x(), area.x(), area.right() - frame.width());
    const double y = frame.height() > area.height()
                         ? top(area) - frame.height()
                         : std::clamp(frame.y(), area.y(), top(area) - frame.height());
    return QRectF(QPointF(x, y), frame.size());
}

QRectF newNoteFrame(const QRectF& area, const std::vector<QRectF>& open) {
    const QRectF first(area.right() - noteInset.x() - noteSize.width(),
                       top(area) - noteInset.y() - noteSize.height(), noteSize.width(),
                       noteSize.height());
    return cascaded(first, -1, -1, area, open);
}

QRectF newImageFrame(QSizeF picture, const QRectF& area, const std::vector<QRectF>& open) {
    const double w = std::max(1.0, picture.width());
    const double h = std::max(1.0, picture.height());
    // The tighter side decides, and 1.0 prevents enlarging: 2000 by 500 in an area of 1000 by 800
    // gives min(1, 0.3, 0.96) = 0.3, so 600 by 150.
    const double scale =
        std::min({1.0, pictureShare * area.width() / w, pictureShare * area.height() / h});
    const QSizeF size(std::max(minimumSize.width(), w * scale),
                      std::max(minimumSize.height(), h * scale));
    const QRectF first(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                       size.width(), size.height());
    return cascaded(first, 1, -1, area, open);
}

QRectF grownToMinimum(const QRectF& frame) {
    // Odd growth puts the extra point below and right, as the view rounds its margins down.
    const double width = std::max(frame.width(), minimumSize.width());
    const double height = std::max(frame.height(), minimumSize.height());
    // A width of 75 grows by 5 to 80: floor(2.5) = 2 points go to the left and 3 to the right.
    const double left = frame.x() - std::floor((width - frame.width()) / 2);
    const double topEdge = top(frame) + std::floor((height - frame.height()) / 2);
    return QRectF(left, topEdge - height, width, height);
}

QRectF besideFrame(QSizeF size, const QRectF& beside, const QRectF& area) {
    const double gap = cascadeStep / 2;
    const double topEdge = top(beside);
    QRectF frame(beside.right() + gap, topEdge - size.height(), size.width(), size.height());
    // The left side is chosen only if the whole frame fits there. With room on neither side the
    // frame stays at the right, and movedInside then pushes it back over the pin.
    if (frame.right() > area.right() && beside.x() - gap - size.width() >= area.x())
        frame.moveLeft(beside.x() - gap - size.width());
    return movedInside(frame, area);
}

QRectF foldedFrame(const QRectF& frame, QSizeF picture) {
    double width = foldedNoteWidth;
    double height = foldedHeight;
    if (!picture.isEmpty()) {
        // Height leads until the width is too large: 400 by 200 becomes 80 by 40, while 1000 by
        // 100 would be 400 wide and so becomes 200 by 20.
        width = std::round(height * picture.width() / picture.height());
        if (width > foldedMaxWidth) {
            width = foldedMaxWidth;
            height = std::max(1.0, std::round(width * picture.height() / picture.width()));
        }
        // A tall, thin picture still leaves a strip that can be taken hold of.
        width = std::max(width, foldedHeight / 2);
    }
    return QRectF(frame.x(), top(frame) - height, width, height);
}

QRectF unfoldedFrame(const QRectF& frame, const QRectF& strip) {
    return QRectF(strip.x(), top(strip) - frame.height(), frame.width(), frame.height());
}

QRectF turnedFrame(const QRectF& frame, const std::vector<QRectF>& areas) {
    QSizeF size = frame.size().transposed();
    const std::optional<QRectF> area = screenOf(frame, areas);
    if (area && !size.isEmpty()) {
        // A frame of 800 by 300 turns into 300 by 800; in an area of 1000 by 600 the scale is
        // 0.75, which gives 225 by 600.
        const double scale =
            std::min({1.0, area->width() / size.width(), area->height() / size.height()});
        size *= scale;
    }
    const QPointF centre = frame.center();
    QRectF turned(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                  size.height());
    // Growing can push a side over the area's border, so moving inside has to come after it.
    turned = grownToMinimum(turned);
    return area ? movedInside(turned, *area) : turned;
}

std::optional<QSizeF> aspectHint(QSizeF frame, QSizeF picture) {
    if (frame.isEmpty() || picture.isEmpty())
        return std::nullopt;
    const double aspect = picture.width() / picture.height();
    // One direction within a point is enough, as a small error in the short side is a large one in
    // the long side. For a picture of 1000 by 100, a frame of 505 by 50 passes: 505 / 10 is 50.5,
    // though 50 * 10 misses the width by 5.
    if (std::abs(frame.width() / aspect - frame.height()) <= 1 ||
        std::abs(frame.height() * aspect - frame.width()) <= 1)
        return picture;
    return std::nullopt;
}

QRectF shownFrame(const QRectF& stored, const std::vector<QRectF>& areas) {
    // A pin smaller than reachableSize is reachable once all of it is on a screen.
    const double needWidth = std::min(reachableSize.width(), stored.width());
    const double needHeight = std::min(reachableSize.height(), stored.height());
    for (const QRectF& area : areas) {
        // Both lengths must be reached on one and the same screen; parts seen on two screens are
        // not added up.
        const QRectF seen = stored.intersected(area);
        if (seen.width() >= needWidth && seen.height() >= needHeight)
            return stored;
    }
    const QRectF* area = nearest(stored, areas);
    return area ? movedInside(stored, *area) : stored;
}

Qt::Edges edgesAt(const QRectF& frame, QPointF point) {
    Qt::Edges edges;
    if (point.x() < frame.left() + edgeGrip)
        edges |= Qt::LeftEdge;
    else if (point.x() > frame.right() - edgeGrip)
        edges |= Qt::RightEdge;
    // Tested apart from the sides, so a point 3 in from the left and 3 below the top yields both
    // edges, a corner. Points outside the frame count as well, as the distance outward has no
    // limit here.
    if (point.y() > top(frame) - edgeGrip)
        edges |= Qt::TopEdge;
    else if (point.y() < frame.y() + edgeGrip)
        edges |= Qt::BottomEdge;
    return edges;
}

QRectF resized(const QRectF& from, Qt::Edges edges, QPointF delta, std::optional<QSizeF> picture) {
    double width = from.width();
    double height = from.height();
    if (edges & Qt::LeftEdge)
        width -= delta.x();
    if (edges & Qt::RightEdge)
        width += delta.x();
    if (edges & Qt::TopEdge)
        height += delta.y();
    if (edges & Qt::BottomEdge)
        height -= delta.y();
    width = whole(std::max(width, minimumSize.width()));
    height = whole(std::max(height, minimumSize.height()));
    if (picture) {
        const double aspect = picture->width() / std::max(1.0, picture->height());
        // At a corner the width leads too. For a picture of 400 by 200, a width dragged to 250
        // sets the height to 125.
        if (edges & (Qt::LeftEdge | Qt::RightEdge))
            height = whole(width / aspect);
        else
            width = whole(height * aspect);
        // Raising one side to the minimum takes the other along: for a picture of 1000 by 100, a
        // width of 80 gives a height of 8, which is raised to 60 and makes the width 600.
        if (height < minimumSize.height()) {
            height = minimumSize.height();
            width = whole(height * aspect);
        }
        if (width < minimumSize.width()) {
            width = minimumSize.width();
            height = whole(width / aspect);
        }
    }
    // The position follows from the final size, so the held edge stays put even when the minimum
    // or the proportions changed the length. If the top is not dragged it is held, and a height
    // led by the width grows downward.
    const double x = (edges & Qt::LeftEdge) ? from.right() - width : from.x();
    const double y = (edges & Qt::TopEdge) ? from.y() : top(from) - height;
    return QRectF(x, y, width, height);
}

QRectF actualSizeFrame(const QRectF& current, QSizeF picture, const std::vector<QRectF>& areas) {
    QSizeF size = QSizeF(picture.toSize()).expandedTo(minimumSize);
    const QRectF atCorner(current.x(), top(current) - size.height(), size.width(), size.height());
    const std::optional<QRectF> area = screenOf(current, areas);
    // A picture that fits keeps its corner even where it then hangs over the area's border; only
    // one scaled down is moved inside.
    if (!area || (size.width() <= area->width() && size.height() <= area->height()))
        return atCorner;
    size.scale(area->size(), Qt::KeepAspectRatio);
    // Rounded down, since rounding to the nearest point could make the frame a point larger than
    // the area.
    size = QSizeF(std::floor(size.width()), std::floor(size.height())).expandedTo(minimumSize);
    return movedInside(
        QRectF(current.x(), top(current) - size.height(), size.width(), size.height()), *area);
}

ActualSizeStep toggleActualSize(const QRectF& current, QSizeF picture,
                                const std::vector<QRectF>& areas,
                                const std::optional<ActualSizeSwitch>& last) {
    // A pin moved or resized since the switch no longer matches, and the old switch is then
    // ignored. Going back forgets it, so the next toggle starts afresh.
    if (last && last->after == current)
        return {last->before, std::nullopt};
    const QRectF frame = actualSizeFrame(current, picture, areas);
    // A switch that changes nothing is not recorded, as there is nothing to take back.
    if (frame == current)
        return {current, std::nullopt};
    return {frame, ActualSizeSwitch{current, frame}};
}

} // namespace PinGeometry

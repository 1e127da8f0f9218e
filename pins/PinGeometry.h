#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>
#include <vector>

// Where pins go and how they change shape, as pure functions of stored frames: points, origin at
// the lower-left corner of the primary screen, y growing upward, so a frame's top edge is
// y() + height(). `areas` are the visible areas of the screens (without panels) in the same
// coordinates, the primary screen's first. Converting to window coordinates is platform/'s job.
namespace PinGeometry {

inline constexpr QSizeF minimumSize{80, 60};
inline constexpr QSizeF noteSize{280, 220};
// Each open pin moves the next new one this far, so none hides another.
inline constexpr double cascadeStep = 24;
// How much of a pin must lie on a screen for the user to take hold of it.
inline constexpr QSizeF reachableSize{64, 48};
// How close to an edge the pointer resizes instead of moving.
inline constexpr double edgeGrip = 6;

// The area holding `point`, or the one nearest to it; nothing without areas.
std::optional<QRectF> screenFor(QPointF point, const std::vector<QRectF>& areas);
// The area holding most of `frame`, or the one nearest to it; nothing without areas.
std::optional<QRectF> screenOf(const QRectF& frame, const std::vector<QRectF>& areas);
// `frame` moved as little as possible to lie inside `area`; one larger than the area keeps its
// size and has its top-left corner at the area's.
QRectF movedInside(const QRectF& frame, const QRectF& area);

// A new note near the top-right corner of `area`, a new picture scaled to at most 60 % of it and
// centred. Each open pin moves the new one a step further; the steps wrap to stay inside the
// area and pass over any place where an open pin already has its top-left corner, and over any
// place that would bury an open pin: each keeps a band at least one step deep uncovered along a
// side. Where no place can do that, the free one that leaves the deepest such band is taken.
QRectF newNoteFrame(const QRectF& area, const std::vector<QRectF>& open);
QRectF newImageFrame(QSizeF picture, const QRectF& area, const std::vector<QRectF>& open);

// A pin's frame no smaller than minimumSize: a side under it is grown to it around the frame's
// centre, where the pin's view puts a picture that does not fill it, so the picture stays exactly
// where it was made. The same at pinning and at restore, so what is stored is what is shown.
QRectF grownToMinimum(const QRectF& frame);

// The proportions a window manager is asked to keep when it sizes a pin showing `picture` in a
// frame of `frame`: the picture's, while the frame has them to within a point; none when it does
// not (a picture under the minimum size one way, or a frame a window manager resized freely), as a
// window manager that sizes the window from the proportions would leave the frame stored.
std::optional<QSizeF> aspectHint(QSizeF frame, QSizeF picture);

// Where a pin stored at `stored` is shown: there, unless less than reachableSize of it lies on
// every screen; then inside the nearest screen's area. The stored frame itself stays.
QRectF shownFrame(const QRectF& stored, const std::vector<QRectF>& areas);

// The edges of `frame` within edgeGrip of `point` (a pixel's centre); none inside.
Qt::Edges edgesAt(const QRectF& frame, QPointF point);
// `from` resized by dragging `edges` by `delta` (y up), the opposite edges held, never under
// minimumSize and in whole points. With `picture` the picture's proportions are kept, led by the
// side dragged.
QRectF resized(const QRectF& from, Qt::Edges edges, QPointF delta,
               std::optional<QSizeF> picture = std::nullopt);

// The picture at its own size in points with its top-left corner kept; a picture larger than the
// area of its screen is scaled down, proportions kept, to fit that area and moved inside it.
QRectF actualSizeFrame(const QRectF& current, QSizeF picture, const std::vector<QRectF>& areas);

// A pin turned a quarter: `frame` with its width and height exchanged around its centre, scaled
// down (proportions kept) to fit the area of its screen, no smaller than minimumSize and moved
// inside that area.
QRectF turnedFrame(const QRectF& frame, const std::vector<QRectF>& areas);

// What a switch to actual size changed, so the next one can take it back.
struct ActualSizeSwitch {
    QRectF before;
    QRectF after;
    bool operator==(const ActualSizeSwitch&) const = default;
};
struct ActualSizeStep {
    QRectF frame;
    std::optional<ActualSizeSwitch> last;
};
// Actual size as a toggle: a pin still where the last switch left it goes back to where it was;
// any other goes to actualSizeFrame().
ActualSizeStep toggleActualSize(const QRectF& current, QSizeF picture,
                                const std::vector<QRectF>& areas,
                                const std::optional<ActualSizeSwitch>& last);

// A frame of `size` for something dropped on the pin at `beside`: just right of it, or just left
// where the right side leaves too little of `area`, tops level; moved inside `area` at last.
QRectF besideFrame(QSizeF size, const QRectF& beside, const QRectF& area);

// A folded pin is a strip this high: a thumbnail of the picture, or a note's first line.
inline constexpr double foldedHeight = 40;
inline constexpr double foldedNoteWidth = 180;
inline constexpr double foldedMaxWidth = 200;
// The strip a pin at `frame` folds to, from the frame's top-left corner: a picture's keeps its
// proportions within foldedHeight and foldedMaxWidth, a note's (empty `picture`) is a line wide.
QRectF foldedFrame(const QRectF& frame, QSizeF picture);
// The frame of a pin whose strip was moved to `strip`: `frame` with the strip's top-left corner.
QRectF unfoldedFrame(const QRectF& frame, const QRectF& strip);

} // namespace PinGeometry

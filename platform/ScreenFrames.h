#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QObject;

// Stored frames have their origin at the lower-left corner of the primary screen with y growing
// upward; Qt places windows from the top-left with y growing downward. These are the only
// conversions between the two.
namespace ScreenFrames {

// `primary` is the primary screen's geometry in Qt's coordinates.
QRect toQt(const QRectF& frame, const QRect& primary);
QRectF fromQt(const QRect& geometry, const QRect& primary);

// The same conversions against the current primary screen.
QRect toQt(const QRectF& frame);
QRectF fromQt(const QRect& geometry);

// The centre of the pixel at `pixel`, as a stored point.
QPointF fromQt(const QPoint& pixel, const QRect& primary);
QPointF fromQt(const QPoint& pixel);

// The screens as pins see them.
struct Layout {
    // Each screen's area without panels, as a stored frame, the primary screen's first.
    std::vector<QRectF> visibleFrames;
    // Where the mouse pointer is, as a stored point.
    QPointF pointer;
    // Each screen's device pixels per point, in the same order; a screen left out has 1.
    std::vector<qreal> devicePixelRatios;

    // The device pixel ratio of the screen whose visible area is `area`; 1 when none has it.
    qreal ratioOf(const std::optional<QRectF>& area) const;
};
Layout currentLayout();

// Calls `changed` on a later turn of the event loop whenever a screen comes or goes, the primary
// screen changes or a screen's size or panels change; for as long as `context` lives.
void watch(QObject* context, std::function<void()> changed);

} // namespace ScreenFrames

#include "pins/WheelGesture.h"

#include <algorithm>
#include <cmath>

namespace WheelGesture {

int notches(int& remainder, int delta) {
    // Turning the other way starts afresh.
    if (remainder != 0 && (remainder > 0) != (delta > 0))
        remainder = 0;
    remainder += delta;
    const int whole = remainder / notch; // rounds towards zero, keeping the sign of the rest
    remainder -= whole * notch;
    return whole;
}

QRectF zoomedFrame(const QRectF& frame, const QPointF& anchor, int notches, const QSizeF& minimum,
                   const QRectF& bounds) {
    if (frame.isEmpty() || notches == 0)
        return frame;
    double scale = std::pow(1.1, notches);
    // Never below the minimum in either direction, never beyond what fits.
    scale = std::max({scale, minimum.width() / frame.width(), minimum.height() / frame.height()});
    if (!bounds.isEmpty())
        scale = std::min({scale, bounds.width() / frame.width(), bounds.height() / frame.height()});
    const QSizeF size = frame.size() * scale;
    const QPointF inside = anchor - frame.topLeft();
    QRectF zoomed(anchor - QPointF(inside.x() * scale, inside.y() * scale), size);
    if (bounds.isEmpty())
        return zoomed;
    if (zoomed.right() > bounds.right())
        zoomed.moveRight(bounds.right());
    if (zoomed.bottom() > bounds.bottom())
        zoomed.moveBottom(bounds.bottom());
    if (zoomed.left() < bounds.left())
        zoomed.moveLeft(bounds.left());
    if (zoomed.top() < bounds.top())
        zoomed.moveTop(bounds.top());
    return zoomed;
}

int steppedOpacity(double alpha, int notches) {
    // A level stored as 0.69999… counts as 70 %, not as a step below it.
    constexpr double slack = 1e-6;
    double percent = alpha * 100;
    constexpr double step = opacityStep;
    for (; notches > 0; --notches)
        percent = std::floor(percent / step + slack) * step + step;
    for (; notches < 0; ++notches)
        percent = std::ceil(percent / step - slack) * step - step;
    return std::clamp(static_cast<int>(std::lround(percent)), minOpacity, maxOpacity);
}

} // namespace WheelGesture

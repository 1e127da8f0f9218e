#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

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

// The primary screen's area without panels, as a stored frame; nothing without a screen.
std::optional<QRectF> mainVisibleFrame();

} // namespace ScreenFrames

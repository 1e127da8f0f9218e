#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// What the mouse wheel does to a pin: zoom an image pin, fade any pin.
namespace WheelGesture {

// One notch of a wheel; a touchpad reports fractions of it.
inline constexpr int notch = 120;

// Adds `delta` to the part of a notch left over from earlier events and answers the whole
// notches reached (negative downwards), keeping what remains in `remainder`; turning the wheel
// the other way drops what was left.
int notches(int& remainder, int delta);

// `frame` grown by 10 % per notch (shrunk for negative ones) around `anchor`, which stays over the
// same point of the picture; the aspect ratio is kept, the size stays between `minimum` and what
// fits in `bounds`, and the result is moved into `bounds` where it would stick out.
QRectF zoomedFrame(const QRectF& frame, const QPointF& anchor, int notches, const QSizeF& minimum,
                   const QRectF& bounds);

// The opacity levels, in percent, that the wheel and the pin's menu offer.
inline constexpr int minOpacity = 20;
inline constexpr int maxOpacity = 100;
inline constexpr int opacityStep = 10;

// The opacity after `notches`: each moves to the next multiple of 10 % up or down, between 20 %
// and 100 %. In percent.
int steppedOpacity(double alpha, int notches);

} // namespace WheelGesture

#pragma once

#include <QImage>

// Turning and mirroring a pin's picture: whole pixels moved, none made anew.
namespace PictureTurn {

enum class Turn { clockwise, counterClockwise, mirrorLeftRight, mirrorTopBottom };

// A quarter turn exchanges the picture's width and height.
bool exchangesSides(Turn turn);
// `picture` turned or mirrored pixel for pixel, with its density kept.
QImage turned(const QImage& picture, Turn turn);

} // namespace PictureTurn

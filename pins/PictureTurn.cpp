/*
 * Maps each turn to one QImage operation, then copies the source's device pixel ratio onto the
 * result in one place.
 */
#include "pins/PictureTurn.h"

#include <QTransform>

namespace PictureTurn {

bool exchangesSides(Turn turn) {
    return turn == Turn::clockwise || turn == Turn::counterClockwise;
}

QImage turned(const QImage& picture, Turn turn) {
    QImage result;
    switch (turn) {
    case Turn::clockwise:
        // Qt moves the pixels of a quarter turn without filtering them.
        result = picture.transformed(QTransform().rotate(90));
        break;
    case Turn::counterClockwise:
        result = picture.transformed(QTransform().rotate(-90));
        break;
    case Turn::mirrorLeftRight:
        result = picture.mirrored(true, false);
        break;
    case Turn::mirrorTopBottom:
        result = picture.mirrored(false, true);
        break;
    }
    // Set after the switch for all four cases: 200 by 100 pixels at ratio 2 become 100 by 200,
    // still at 2.
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

} // namespace PictureTurn

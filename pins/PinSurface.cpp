/*
 * Signals left-button double clicks, skipping QWidget's default handling of them as presses.
 */
#include "pins/PinSurface.h"

#include <QMouseEvent>

void PinSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

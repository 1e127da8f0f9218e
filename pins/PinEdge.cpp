#include "pins/PinEdge.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

// Grey at half strength shows against white, black and the note's yellow alike.
const QColor PinEdge::color = QColor(128, 128, 128, 140);

PinEdge::PinEdge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PinEdge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn in device pixels, whatever the scale of the screen or image painted on: the
    // painter's device transform holds that scale.
    const qreal scale = painter.deviceTransform().m11();
    const qreal ratio = scale > 0 ? scale : 1;
    painter.scale(1 / ratio, 1 / ratio);
    const int w = static_cast<int>(std::lround(width() * ratio));
    const int h = static_cast<int>(std::lround(height() * ratio));
    if (w < 2 || h < 2)
        return;
    // Four strips that do not overlap, so the corners are no darker than the sides.
    painter.fillRect(QRect(0, 0, w, 1), color);
    painter.fillRect(QRect(0, h - 1, w, 1), color);
    painter.fillRect(QRect(0, 1, 1, h - 2), color);
    painter.fillRect(QRect(w - 1, 1, 1, h - 2), color);

    const int ring = static_cast<int>(std::lround(focusRingWidth * ratio));
    if (!window()->isActiveWindow() || w < 2 + 2 * ring || h < 2 + 2 * ring)
        return;
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    painter.fillRect(QRect(1, 1, w - 2, ring), highlight);
    painter.fillRect(QRect(1, h - 1 - ring, w - 2, ring), highlight);
    painter.fillRect(QRect(1, 1 + ring, ring, h - 2 - 2 * ring), highlight);
    painter.fillRect(QRect(w - 1 - ring, 1 + ring, ring, h - 2 - 2 * ring), highlight);
}

bool PinEdge::event(QEvent* event) {
    // The window passes its activation on to every child.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

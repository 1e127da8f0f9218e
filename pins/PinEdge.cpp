#include "pins/PinEdge.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

// Apart enough that no colour stands close to both (the closest, a middle grey, is 3.5:1 from
// each), and softer than black and white.
const QColor PinEdge::darkLine = QColor(40, 40, 40);
const QColor PinEdge::lightLine = QColor(235, 235, 235);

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
    if (w < 2 * thickness || h < 2 * thickness)
        return;
    const auto ring = [&painter](const QRect& outside, int width, const QColor& color) {
        painter.fillRect(QRect(outside.left(), outside.top(), outside.width(), width), color);
        painter.fillRect(
            QRect(outside.left(), outside.bottom() + 1 - width, outside.width(), width), color);
        painter.fillRect(
            QRect(outside.left(), outside.top() + width, width, outside.height() - 2 * width),
            color);
        painter.fillRect(QRect(outside.right() + 1 - width, outside.top() + width, width,
                               outside.height() - 2 * width),
                         color);
    };
    ring(QRect(0, 0, w, h), 1, darkLine);
    ring(QRect(1, 1, w - 2, h - 2), 1, lightLine);

    const int focus = static_cast<int>(std::lround(focusRingWidth * ratio));
    if (!window()->isActiveWindow() || w < 2 * (thickness + focus) || h < 2 * (thickness + focus))
        return;
    ring(QRect(thickness, thickness, w - 2 * thickness, h - 2 * thickness), focus,
         palette().color(QPalette::Active, QPalette::Highlight));
}

bool PinEdge::event(QEvent* event) {
    // The window passes its activation on to every child.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

#include "pins/PinEdge.h"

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
    const auto ring = [&painter](const QRect& outside, const QColor& color) {
        painter.fillRect(QRect(outside.left(), outside.top(), outside.width(), 1), color);
        painter.fillRect(QRect(outside.left(), outside.bottom(), outside.width(), 1), color);
        painter.fillRect(QRect(outside.left(), outside.top() + 1, 1, outside.height() - 2), color);
        painter.fillRect(QRect(outside.right(), outside.top() + 1, 1, outside.height() - 2), color);
    };
    ring(QRect(0, 0, w, h), darkLine);
    ring(QRect(1, 1, w - 2, h - 2), lightLine);
}

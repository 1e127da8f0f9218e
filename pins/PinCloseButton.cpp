/*
 * Sets up a fixed 20 by 20 button once, then paints a disc with the text over it.
 */
#include "pins/PinCloseButton.h"

#include <QPainter>

PinCloseButton::PinCloseButton(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("✕"));
    setAutoRaise(true);
    setFixedSize(20, 20);
    setCursor(Qt::ArrowCursor);
    // With this Qt repaints on enter and leave, which the underMouse() choice in paintEvent needs.
    setAttribute(Qt::WA_Hover);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
}

void PinCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() ? QColor(200, 40, 40, 220) : QColor(0, 0, 0, 140));
    painter.drawEllipse(rect());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

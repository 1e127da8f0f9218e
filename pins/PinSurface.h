#pragma once

#include <QWidget>

// What a pin shows itself on, its picture or its folded strip: each paints its own way and tells
// a double click with the left button, which the pin takes as it will.
class PinSurface : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

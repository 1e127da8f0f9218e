#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class PinWindow;
class QMouseEvent;
class QWheelEvent;
class QWidget;

// What the pointer does on a pin. A press on its edges resizes it; elsewhere on the picture or
// the note's backdrop it moves the pin with the pointer. The wheel zooms a picture around the
// pointer and, with Ctrl, fades any pin. A right click opens the pin's menu; a double click with
// Shift folds the pin away or back.
class PinPointer final : public QObject {
    Q_OBJECT

public:
    explicit PinPointer(PinWindow& window);

    // Handles the pointer over `widget`, a part of the pin; over a note's text (`isText`) the
    // text keeps its own presses and wheel.
    void watch(QWidget* widget, bool isText = false);
    // A resize by the pin's own edges is under way; it is stored when the button is released.
    bool isResizing() const { return m_edges != Qt::Edges(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QWidget* widget, QMouseEvent* event, bool isText);
    bool motion(QWidget* widget, QMouseEvent* event, bool isText);
    bool release(QWidget* widget);
    // Zooms an image pin or, with Ctrl, fades any pin; false when the wheel is not for the pin.
    bool wheel(QWheelEvent* event, bool overText);
    Qt::Edges edgesAt(const QPoint& globalPos) const;

    PinWindow& m_window;
    QPointer<QWidget> m_text;
    // A resize driven by the pointer: the edges held, where it started and from what geometry.
    Qt::Edges m_edges;
    QPoint m_start;
    QRect m_from;
    // The part of a wheel notch not acted on yet, for zoom and for opacity.
    int m_zoomRemainder = 0;
    int m_fadeRemainder = 0;
};

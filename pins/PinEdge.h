#pragma once

#include <QColor>
#include <QWidget>

// The pin's edge: a one-device-pixel translucent line just inside the window, so overlapping pins
// and a pin over a window of its own colour stay apart. It lies above the content and lets every
// press through; any shadow outside the window is the compositor's. While the pin has the
// keyboard, a ring in the highlight colour lies just inside the line, so the focus can be seen.
class PinEdge final : public QWidget {
    Q_OBJECT

public:
    static const QColor color;
    static constexpr int focusRingWidth = 2;

    explicit PinEdge(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

#pragma once

#include <QColor>
#include <QWidget>

// The pin's edge: a dark line one device pixel wide just inside the window with a light one inside
// it, so overlapping pins and a pin over a window of its own colour stay apart. Whatever lies on
// either side, one of the two lines stands out from it at least 3:1. It lies above the content
// and lets every press through; any shadow outside the window is the compositor's. While the pin
// has the keyboard, a ring in the highlight colour lies just inside the lines, so the focus can be
// seen.
class PinEdge final : public QWidget {
    Q_OBJECT

public:
    static const QColor darkLine;
    static const QColor lightLine;
    // Both lines together, in device pixels.
    static constexpr int thickness = 2;
    static constexpr int focusRingWidth = 2;

    explicit PinEdge(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

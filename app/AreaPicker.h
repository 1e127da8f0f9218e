#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AreaPicker;

// One screen's cover: the frozen picture of that screen, dimmed outside the area being chosen.
class AreaCover final : public QWidget {
    Q_OBJECT

public:
    AreaCover(AreaPicker& picker, const ScreenCapture::Shot& shot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AreaPicker& m_picker;
    QImage m_pixels;
};

// Lets the user drag a rectangle over frozen pictures of every screen. Releasing the button
// takes the area, Esc or the right button cancels; either way every cover closes.
class AreaPicker final : public QObject {
    Q_OBJECT

public:
    explicit AreaPicker(std::vector<ScreenCapture::Shot> shots);
    ~AreaPicker() override;

    void show();

    // The area being chosen, in Qt's global coordinates; nothing before a drag starts.
    std::optional<QRect> selection() const;
    // The pixels of `area` at device resolution, taken from the frozen pictures.
    QImage pixelsOf(const QRect& area) const;

    // For the covers and tests: a drag in global coordinates.
    void press(const QPoint& global);
    void drag(const QPoint& global);
    void release(const QPoint& global);
    void cancel();

signals:
    // `area` in Qt's global coordinates, `pixels` at device resolution.
    void picked(QRect area, QImage pixels);
    void cancelled();

private:
    void finish();
    void repaintCovers();

    std::vector<ScreenCapture::Shot> m_shots;
    std::vector<std::unique_ptr<AreaCover>> m_covers;
    std::optional<QPoint> m_start;
    QPoint m_end;
    bool m_done = false;
};

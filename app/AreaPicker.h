#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AreaPicker;

// One screen's cover: the frozen picture of that screen, dimmed outside the area being chosen,
// with a line of instructions and, beside the pointer, a magnifier.
class AreaCover final : public QWidget {
    Q_OBJECT

public:
    // Where each part of a cover stands on it, in its own points; a part not shown is empty.
    struct Parts {
        QRectF area;      // shown as it is, with its outline on its edge
        QRectF sizeLabel; // the area's size in pixels, by its corner
        QRect instructions;
        QRect magnifier; // its pixels follow the pointer
        friend bool operator==(const Parts&, const Parts&) = default;
    };
    // What has to be painted again on a cover that showed `before` to show `after`, in whole
    // points with room for the rounding to device pixels of a scaled screen.
    static QRegion changed(const Parts& before, const Parts& after);

    AreaCover(AreaPicker& picker, const ScreenCapture::Shot& shot);

    // Paints again what the picker's new state changes on this screen.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // A rectangle in device pixels of the desktop, in this cover's own coordinates.
    QRectF local(const QRect& pixels) const;
    // The picker's area where it reaches this screen, and the pointer where it is on it.
    std::optional<QRect> areaHere() const;
    std::optional<QPoint> pointerHere() const;
    // The magnifier's second line: the colour under the pointer, or the one just copied.
    QString colourLine() const;
    Parts parts() const;
    QRectF sizeBox(const QRect& area) const;
    QRect instructionsBox() const;
    QRect magnifierBox(QPoint pointer) const;
    void paintArea(QPainter& painter, const std::optional<QRect>& area) const;
    void paintInstructions(QPainter& painter) const;
    void paintMagnifier(QPainter& painter, QPoint pointer) const;

    AreaPicker& m_picker;
    QImage m_pixels;
    // Where this screen's pixels lie among the desktop's device pixels.
    QRect m_devicePixels;
    // The parts as last painted or asked to be.
    Parts m_shown;
};

// Lets the user choose an area over frozen pictures of every screen: a drag from press to
// release, or a click on a window, which takes the window's area as the window manager draws it.
// Esc or the right button cancels; either way every cover closes. The keys move the pointer to
// the device pixel, and Space held during a drag moves the whole area.
//
// Points and areas are in device pixels of the desktop (where X11 places windows); each screen
// keeps the top-left corner Qt gives it, so Qt's global coordinates map to them screen by screen.
class AreaPicker final : public QObject {
    Q_OBJECT

public:
    // `windows`: the windows on the screens, frontmost first, in device pixels.
    explicit AreaPicker(std::vector<ScreenCapture::Shot> shots, std::vector<QRect> windows = {});
    ~AreaPicker() override;

    void show();

    // The area a release or a click would take now: the one being dragged, or before a drag
    // the window under the pointer. In device pixels; nothing when there is none.
    std::optional<QRect> area() const;
    // The device pixel under the pointer, once it is known.
    std::optional<QPoint> pointer() const { return m_pointer; }
    // The colour of the pixel under the pointer as #RRGGBB.
    std::optional<QString> colourAtPointer() const;
    // The colour last copied while the pointer stays on its pixel.
    const QString& copiedColour() const { return m_copied; }
    // The pixels of `area` (in Qt's global coordinates) at device resolution, from the frozen
    // pictures.
    QImage pixelsOf(const QRect& area) const;
    // The pixels of `area` (in device pixels), one for one.
    QImage devicePixelsOf(const QRect& area) const;

    // For the covers and tests, in Qt's global coordinates: the pointer went down, moved (with or
    // without the button down) and came up.
    void press(const QPointF& global);
    void drag(const QPointF& global);
    void release(const QPointF& global);
    void cancel();
    // Moves the pointer by `step` device pixels, dragging along when the button is down.
    void nudge(QPoint step);
    // While held during a drag, the pointer moves the whole area rather than its corner.
    void holdArea(bool held);
    void copyColour();

signals:
    // `area` in Qt's global coordinates, `pixels` at device resolution.
    void picked(QRect area, QImage pixels);
    void cancelled();

private:
    const ScreenCapture::Shot* shotAt(QPoint pixel) const;
    QPoint toDevice(const QPointF& global) const;
    QRect toGlobal(const QRect& pixels) const;
    void pointTo(QPoint pixel);
    void take(const QRect& pixels);
    void finish();
    void repaintCovers();

    std::vector<ScreenCapture::Shot> m_shots;
    std::vector<QRect> m_windows;
    std::vector<std::unique_ptr<AreaCover>> m_covers;
    std::optional<QPoint> m_pointer;
    std::optional<QPoint> m_start;
    QPoint m_end;
    // Whether the pointer went further than a click's wobble since the press.
    bool m_dragged = false;
    bool m_areaHeld = false;
    QString m_copied;
    bool m_done = false;
};

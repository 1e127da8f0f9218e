#include "pins/PinPointer.h"

#include "pins/PinGeometry.h"
#include "pins/PinWindow.h"
#include "pins/WheelGesture.h"
#include "platform/ScreenFrames.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = ((edges & Qt::LeftEdge) && (edges & Qt::TopEdge)) ||
                                  ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge));
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

PinPointer::PinPointer(PinWindow& window) : QObject(&window), m_window(window) {}

void PinPointer::watch(QWidget* widget, bool isText) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    if (isText)
        m_text = widget;
}

Qt::Edges PinPointer::edgesAt(const QPoint& globalPos) const {
    // A folded strip is moved, never resized.
    if (m_window.isFolded())
        return {};
    return PinGeometry::edgesAt(ScreenFrames::fromQt(m_window.geometry()),
                                ScreenFrames::fromQt(globalPos));
}

bool PinPointer::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool isText = m_text && watched == m_text;
    switch (event->type()) {
    case QEvent::ContextMenu:
        m_window.showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::MouseButtonPress:
        return press(widget, static_cast<QMouseEvent*>(event), isText);
    case QEvent::MouseButtonDblClick: {
        // Shift with a double click folds the pin away or back, over its text too.
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton || !(click->modifiers() & Qt::ShiftModifier))
            return false;
        m_window.toggleFold();
        return true;
    }
    case QEvent::MouseMove:
        return motion(widget, static_cast<QMouseEvent*>(event), isText);
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent*>(event), isText);
    case QEvent::MouseButtonRelease:
        return release(widget);
    default:
        return false;
    }
}

bool PinPointer::press(QWidget* widget, QMouseEvent* event, bool isText) {
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint global = event->globalPosition().toPoint();
    // The user's hand is on the pin: whatever moves it now is the user's doing.
    m_window.m_settling.stop();
    m_edges = edgesAt(global);
    m_start = global;
    m_from = m_window.geometry();
    if (m_edges) {
        widget->grabMouse();
        return true;
    }
    if (isText)
        return false; // the text view handles its own presses
    // Pressing the picture or the background moves the pin, and the move is the user's. The
    // pointer is followed here rather than handed to the window manager: a move it starts at the
    // press misses a release that comes in the same instant (automation, remote desktops) and keeps
    // the pin on the pointer until the next click, and one started later begins from where it last
    // saw the window, behind the pointer.
    m_window.m_userFrameChange = true;
    return true;
}

bool PinPointer::motion(QWidget* widget, QMouseEvent* event, bool isText) {
    const QPoint global = event->globalPosition().toPoint();
    if (m_edges) {
        const QPointF delta = ScreenFrames::fromQt(global) - ScreenFrames::fromQt(m_start);
        const QRectF frame = PinGeometry::resized(
            ScreenFrames::fromQt(m_from), m_edges, delta,
            m_window.isImagePin() ? std::optional<QSizeF>(m_window.m_pictureSize) : std::nullopt);
        m_window.setFrame(ScreenFrames::toQt(frame));
        return true;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The pointer moves freely again: a press that moved nothing is over.
        if (!m_window.frameSettling())
            m_window.m_userFrameChange = false;
        const Qt::Edges edges = edgesAt(global);
        if (edges)
            widget->setCursor(cursorFor(edges));
        else if (isText)
            widget->setCursor(Qt::IBeamCursor);
        else
            widget->unsetCursor();
        return false;
    }
    if (isText)
        return false;
    m_window.m_userFrameChange = true;
    m_window.move(m_from.topLeft() + (global - m_start));
    return true;
}

bool PinPointer::release(QWidget* widget) {
    if (!m_edges)
        return false;
    widget->releaseMouse();
    m_edges = {};
    m_window.storeFrame();
    return true;
}

bool PinPointer::wheel(QWheelEvent* event, bool overText) {
    const int delta = event->angleDelta().y();
    const PinRecord& record = m_window.record();
    if (event->modifiers() & Qt::ControlModifier) {
        // Also over a note's text, whose own Ctrl+wheel would change the font size.
        const int steps = WheelGesture::notches(m_fadeRemainder, delta);
        if (steps != 0) {
            const int percent = WheelGesture::steppedOpacity(record.alpha, steps);
            if (percent != qRound(record.alpha * 100))
                m_window.setOpacity(percent);
        }
        return true;
    }
    if (overText || !m_window.isImagePin())
        return false; // a note's text scrolls as usual
    m_window.zoom(WheelGesture::notches(m_zoomRemainder, delta), event->globalPosition());
    return true;
}

#include "pins/CursorBlinkTimeout.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include <utility>

CursorBlinkTimeout::CursorBlinkTimeout(QAbstractScrollArea* view) : QObject(view), m_view(view) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTime);
    connect(&m_idle, &QTimer::timeout, this, &CursorBlinkTimeout::rest);
    // Keys reach the view, the pointer its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    if (view->hasFocus())
        m_idle.start();
}

CursorBlinkTimeout::~CursorBlinkTimeout() {
    wake();
}

bool CursorBlinkTimeout::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // Before the view handles the event, so it blinks from this input on.
        wake();
        m_idle.start();
        break;
    case QEvent::FocusOut:
        // Another view, here or in a dialog, blinks as usual.
        wake();
        m_idle.stop();
        break;
    default:
        break;
    }
    return false;
}

void CursorBlinkTimeout::rest() {
    QStyleHints* hints = QGuiApplication::styleHints();
    if (isResting() || !m_view || !m_view->hasFocus() || hints->cursorFlashTime() == 0)
        return;
    m_restingFrom = hints->cursorFlashTime();
    // Every text cursor on show stops its timer and stays drawn.
    hints->setCursorFlashTime(0);
}

void CursorBlinkTimeout::wake() {
    if (const std::optional<int> flashTime = std::exchange(m_restingFrom, std::nullopt))
        QGuiApplication::styleHints()->setCursorFlashTime(*flashTime);
}

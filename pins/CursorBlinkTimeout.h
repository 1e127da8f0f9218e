#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QAbstractScrollArea;

// Stops the blinking of a text view's cursor after a spell without input, as desktops do, so a
// focused note left alone wakes the program no more; a key, a click or coming back into focus
// starts the blinking again. Qt blinks every text cursor at the application's flash time, so the
// pause sets that to zero while the view has the focus and puts the old value back as soon as
// the view sees input, loses the focus or goes away. The cursor stays drawn meanwhile.
class CursorBlinkTimeout final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds idleTime{10'000};

    // Watches `view` and goes with it.
    explicit CursorBlinkTimeout(QAbstractScrollArea* view);
    ~CursorBlinkTimeout() override;

    // For tests: a shorter spell.
    void setIdleTime(std::chrono::milliseconds idle) { m_idle.setInterval(idle); }
    bool isResting() const { return m_restingFrom.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QPointer<QAbstractScrollArea> m_view;
    QTimer m_idle;
    // The flash time the pause replaced, while it lasts.
    std::optional<int> m_restingFrom;
};

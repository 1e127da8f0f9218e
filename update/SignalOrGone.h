#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

// Awaits one emission of `signal` by `object`, or the object's destruction, whichever comes
// first, so a coroutine waiting on an object that dies with its owner still ends instead of
// staying suspended forever. An emission resumes the coroutine from the event loop, never from
// inside the code that emitted it.
template <typename Object, typename Signal> class SignalOrGone final {
public:
    SignalOrGone(Object* object, Signal signal) : m_object(object), m_signal(signal) {}
    SignalOrGone(SignalOrGone&&) noexcept = default;
    SignalOrGone& operator=(SignalOrGone&&) = delete;
    ~SignalOrGone() {
        if (m_state)
            m_state->cancel();
    }

    bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        m_state->waiting = waiting;
        m_state->emitted = QObject::connect(
            m_object, m_signal, m_object, [state = m_state] { state->resume(); },
            Qt::QueuedConnection);
        m_state->destroyed =
            QObject::connect(m_object, &QObject::destroyed, [state = m_state] { state->resume(); });
    }

    void await_resume() const noexcept {}

private:
    // Shared with the connections, which may still be delivered after the awaiter is gone.
    struct State {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection emitted;
        QMetaObject::Connection destroyed;

        void cancel() {
            waiting = {};
            QObject::disconnect(emitted);
            QObject::disconnect(destroyed);
        }
        void resume() {
            const std::coroutine_handle<> handle = std::exchange(waiting, {});
            cancel();
            if (handle)
                handle.resume();
        }
    };

    QPointer<Object> m_object;
    Signal m_signal;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

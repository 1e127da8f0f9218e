#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>

#include <memory>
#include <optional>
#include <variant>

struct xcb_connection_t;

// Reads the CLIPBOARD selection over a connection of its own, so a wait never runs Qt's event
// loop and never depends on it: every request of one reading shares one deadline, and once the
// owner failed to answer in time nothing more is asked.
class X11Selection final {
public:
    // The owner did not answer before the deadline.
    struct Unanswered {};
    // The owner said it cannot give this type, or gave more than maxBytes.
    struct Refused {};
    using Data = std::variant<QByteArray, Refused, Unanswered>;

    // Bytes accepted for one type: a large screenshot as PNG stays well below.
    static constexpr qsizetype maxBytes = 512 * 1024 * 1024;

    // Nothing when there is no X display to connect to.
    [[nodiscard]] static std::unique_ptr<X11Selection> open(QDeadlineTimer deadline);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Some program owns the clipboard.
    bool hasOwner() const;
    // The types the owner offers (TARGETS); nothing when it did not answer.
    [[nodiscard]] std::optional<QByteArrayList> targets();
    [[nodiscard]] Data data(const QByteArray& type);

private:
    X11Selection(xcb_connection_t* connection, QDeadlineTimer deadline);
    unsigned atom(const QByteArray& name);
    // The selection converted to `target` into this window's property; nothing past the deadline.
    std::optional<bool> convert(unsigned target);
    Data readProperty();
    Data readIncrementally();

    xcb_connection_t* m_connection;
    QDeadlineTimer m_deadline;
    unsigned m_window = 0;
    unsigned m_clipboard = 0;
    unsigned m_property = 0;
    unsigned m_incr = 0;
    bool m_silent = false;
};

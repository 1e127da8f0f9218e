/*
 * Fetches clipboard contents by acting as an X selection requestor with a hidden window. A request
 * for a type goes through convert(), which has the owner store the data in a property of that
 * window, then through readProperty(), which hands over to readIncrementally() when the owner
 * announces a transfer in pieces. The steps share the one window and property, so only one
 * conversion can be under way at a time. A wait that fails sets m_silent, which makes later reads
 * return at once.
 */
#include "platform/x11/X11Selection.h"

#include "platform/x11/X11Connection.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace {

// Bytes asked for at a time when a property is read: one reply stays a few megabytes.
constexpr uint32_t chunkWords = 1024 * 1024;
// A list of types longer than this is no clipboard owner's honest answer.
constexpr uint32_t maxTargets = 1024;

// The top bit marks events sent by another client, as an owner's SelectionNotify is: 0x9f becomes
// 0x1f, which is 31, XCB_SELECTION_NOTIFY.
uint8_t eventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7f;
}

} // namespace

std::unique_ptr<X11Selection> X11Selection::open(QDeadlineTimer deadline) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, and that object must still be released with
    // xcb_disconnect().
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Selection>(new X11Selection(connection, deadline));
}

X11Selection::X11Selection(xcb_connection_t* connection, QDeadlineTimer deadline)
    : m_connection(connection), m_deadline(deadline) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    // Selected from the start because readIncrementally() learns of each new piece through these
    // property events.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never mapped; it only receives the answer and holds the property. An
    // input-only window needs depth 0 and border 0, and XCB_COPY_FROM_PARENT is 0.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    m_clipboard = atom("CLIPBOARD");
    m_property = atom("TAVRIN_SELECTION");
    m_incr = atom("INCR");
}

X11Selection::~X11Selection() {
    xcb_destroy_window(m_connection, m_window);
    xcb_disconnect(m_connection);
}

unsigned X11Selection::atom(const QByteArray& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : unsigned(XCB_ATOM_NONE);
}

bool X11Selection::hasOwner() const {
    // The server answers this itself, so the owner need not respond and the deadline plays no
    // part. A failed request counts as no owner.
    const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return reply && reply->owner != XCB_NONE;
}

namespace {

// The next event for `window` that `wanted` accepts, or nothing once the deadline passed or the
// connection broke; others are dropped.
template <typename Wanted>
Reply<xcb_generic_event_t> nextEvent(xcb_connection_t* connection, const QDeadlineTimer& deadline,
                                     Wanted wanted) {
    // The conversion request or property deletion may still be buffered; without sending it, the
    // wait would be for an answer to something never asked.
    xcb_flush(connection);
    for (;;) {
        // Queued events are drained before poll(), since xcb may already have read them from the
        // socket while waiting for a reply, and poll() would not report those. It also lets an
        // answer that has arrived count even if the deadline has just passed.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            Reply<xcb_generic_event_t> owned(event);
            if (wanted(*owned))
                return owned;
        }
        if (xcb_connection_has_error(connection) || deadline.hasExpired())
            return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        // A deadline that never expires gives -1, which poll() takes as no timeout. After a signal
        // or a timeout the loop goes round and works out the time left afresh.
        const qint64 left = deadline.remainingTime();
        if (::poll(&descriptor, 1, left < 0 ? -1 : static_cast<int>(left)) < 0 && errno != EINTR)
            return nullptr;
    }
}

} // namespace

std::optional<bool> X11Selection::convert(unsigned target) {
    // Clears what an earlier conversion may have left, so that old data cannot be read as the new
    // answer.
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property,
                          XCB_CURRENT_TIME);
    const Reply<xcb_generic_event_t> event =
        nextEvent(m_connection, m_deadline, [this](const xcb_generic_event_t& e) {
            return eventType(e) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == m_window;
        });
    if (!event) {
        // Only the requestor is compared above, so a late answer to this request would pass for
        // the answer to the next one. The flag stops data() from asking again.
        m_silent = true;
        return std::nullopt;
    }
    // No property means the owner refused the type. The server sends the same answer when the
    // selection has no owner, so that case is a refusal too, not a silence.
    return reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property != XCB_NONE;
}

X11Selection::Data X11Selection::readProperty() {
    QByteArray bytes;
    uint32_t offset = 0;
    for (;;) {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, chunkWords),
                                   nullptr));
        if (!reply)
            return Refused{};
        // With this type the property announces a transfer in pieces and does not hold the data
        // itself.
        if (reply->type == m_incr)
            return readIncrementally();
        const int length = xcb_get_property_value_length(reply.get());
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (bytes.size() > maxBytes)
            return Refused{};
        if (reply->bytes_after == 0 || length == 0)
            break;
        // Offsets count 32-bit words, not bytes. A property of 10 MiB is read at offsets 0,
        // 1048576 and 2097152, the last read returning the remaining 2 MiB.
        offset += static_cast<uint32_t>(length) / 4;
    }
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_flush(m_connection);
    return bytes;
}

X11Selection::Data X11Selection::readIncrementally() {
    // Deleting the property asks the owner for the first piece; an empty piece ends the data.
    xcb_delete_property(m_connection, m_window, m_property);
    QByteArray bytes;
    for (;;) {
        const Reply<xcb_generic_event_t> event =
            nextEvent(m_connection, m_deadline, [this](const xcb_generic_event_t& e) {
                if (eventType(e) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                // The deletions made here raise events as well, with another state. The owner's
                // write of the announcement raised a matching one, but it came before the
                // SelectionNotify, so convert() has already dropped it; taken for a piece, it
                // would find the property gone and end the data empty.
                return notify.window == m_window && notify.atom == m_property &&
                       notify.state == XCB_PROPERTY_NEW_VALUE;
            });
        if (!event) {
            m_silent = true;
            return Unanswered{};
        }
        // The 1 deletes the property as it is read, which asks the owner for the next piece. The
        // server deletes only what was read to its end, so the request spans 64 MiB to take a
        // piece whole.
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 1, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, chunkWords * 16),
                                   nullptr));
        if (!reply)
            return Refused{};
        const int length = xcb_get_property_value_length(reply.get());
        if (length == 0)
            return bytes;
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (bytes.size() > maxBytes)
            return Refused{};
    }
}

std::optional<QByteArrayList> X11Selection::targets() {
    const Data data = this->data("TARGETS");
    const auto* bytes = std::get_if<QByteArray>(&data);
    // Silence gives no list, while a refusal gives an empty one, so the caller can tell them
    // apart.
    if (std::holds_alternative<Unanswered>(data))
        return std::nullopt;
    if (!bytes)
        return QByteArrayList();
    // Each atom takes four bytes and an incomplete one at the end is ignored: 10 bytes give 2
    // atoms.
    const auto count = std::min<uint32_t>(static_cast<uint32_t>(bytes->size() / 4), maxTargets);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t atom = 0;
        // Copied out because the byte array promises no alignment for a 32-bit read.
        std::memcpy(&atom, bytes->constData() + i * 4, sizeof atom);
        cookies.push_back(xcb_get_atom_name(m_connection, atom));
    }
    QByteArrayList names;
    for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
        const Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        // An atom the server does not know gives no reply and is left out, so the list may be
        // shorter than count.
        if (reply)
            names << QByteArray(xcb_get_atom_name_name(reply.get()),
                                xcb_get_atom_name_name_length(reply.get()));
    }
    return names;
}

X11Selection::Data X11Selection::data(const QByteArray& type) {
    // Checked before atom(), which would already cost a round trip to the server.
    if (m_silent)
        return Unanswered{};
    const std::optional<bool> converted = convert(atom(type));
    if (!converted)
        return Unanswered{};
    if (!*converted)
        return Refused{};
    return readProperty();
}

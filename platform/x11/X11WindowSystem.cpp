#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t AllDesktops = 0xFFFFFFFF;
constexpr uint32_t NetWmStateAdd = 1;
// Tells the window manager the request comes from an application, not a pager.
constexpr uint32_t SourceApplication = 1;
// A pager's request, which window managers carry out without weighing focus stealing.
constexpr uint32_t SourcePager = 2;
// How long after its map a window opened without the keyboard may still have it taken from it
// when the window manager gives it anyway.
constexpr int KeyboardKeptMs = 3000;
// WM_SIZE_HINTS: 18 cardinals; the aspect flag and where the two ratios lie.
constexpr std::size_t SizeHintsLength = 18;
constexpr uint32_t SizeHintsAspectFlag = 1u << 7;
constexpr std::size_t MinAspectIndex = 11;
constexpr std::size_t MaxAspectIndex = 13;
// Resize steps and the base size they count from, which Qt writes whenever it scales (one point
// in device pixels over a base of -1 point); some window managers (fluxbox) then size the
// window from the negative base to 65534 pixels. Pins are sized to the device pixel: none.
constexpr uint32_t SizeHintsIncrementFlags = (1u << 6) | (1u << 8);
constexpr std::array<std::size_t, 4> IncrementIndices{9, 10, 15, 16};
constexpr uint16_t AnyButtonMask = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                   XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

enum Atom : std::size_t {
    NetWmState,
    NetWmStateAbove,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmStateSticky,
    NetWmDesktop,
    NetWmUserTime,
    NetActiveWindow,
    AtomCount
};

constexpr std::array<std::string_view, AtomCount> AtomNames = {"_NET_WM_STATE",
                                                               "_NET_WM_STATE_ABOVE",
                                                               "_NET_WM_STATE_SKIP_TASKBAR",
                                                               "_NET_WM_STATE_SKIP_PAGER",
                                                               "_NET_WM_STATE_STICKY",
                                                               "_NET_WM_DESKTOP",
                                                               "_NET_WM_USER_TIME",
                                                               "_NET_ACTIVE_WINDOW"};

class X11WindowSystem final : public WindowSystem, private QAbstractNativeEventFilter {
public:
    X11WindowSystem() {
        xcb_connection_t* const connection = x11Connection();
        if (connection == nullptr)
            return;
        m_connection = connection;
        internAtoms();
        const xcb_query_extension_reply_t* shape =
            xcb_get_extension_data(m_connection, &xcb_shape_id);
        m_hasShape = shape != nullptr && shape->present;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void makeFloating(QWidget* window) override {
        if (m_connection == nullptr || window == nullptr)
            return;
        const xcb_window_t id = window->winId();
        // On a scaled screen Qt writes resize steps of one point over the window's base size,
        // -1 by default; fluxbox sizes a window over a base of -1 pixel to 65535 pixels. The
        // steps are taken out once Qt wrote them, which may be after the window manager read
        // them at the map: the base is made harmless before.
        if (QWindow* handle = window->windowHandle(); handle != nullptr)
            handle->setBaseSize(QSize(0, 0));
        mergeStateProperty(id);
        // Its size hints are kept from now on, with or without proportions.
        m_aspects.try_emplace(window, Aspect{QPointer<QWidget>(window), {0, 0}});
        keepAspect(id);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_atoms[NetWmDesktop],
                            XCB_ATOM_CARDINAL, 32, 1, &AllDesktops);
        // Qt says "opened without the keyboard" on a user time window of its own, which fluxbox
        // and IceWM do not read, and takes the property off the window itself as it maps it: it
        // goes back on right behind the map request, before the window manager reads it.
        if (window->testAttribute(Qt::WA_ShowWithoutActivating)) {
            constexpr uint32_t NoUserTime = 0;
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_atoms[NetWmUserTime],
                                XCB_ATOM_CARDINAL, 32, 1, &NoUserTime);
            keepKeyboardFrom(window);
        }
        // Once shown, the window manager owns these states and only honours requests; it may
        // also still be reading the properties, so both are sent.
        if (window->isVisible()) {
            const xcb_window_t root = rootOf(id);
            sendToRoot(root, id, m_atoms[NetWmState],
                       {NetWmStateAdd, m_atoms[NetWmStateAbove], m_atoms[NetWmStateSkipTaskbar],
                        SourceApplication, 0});
            sendToRoot(root, id, m_atoms[NetWmState],
                       {NetWmStateAdd, m_atoms[NetWmStateSkipPager], m_atoms[NetWmStateSticky],
                        SourceApplication, 0});
            sendToRoot(root, id, m_atoms[NetWmDesktop], {AllDesktops, SourceApplication, 0, 0, 0});
        }
        xcb_flush(m_connection);
    }

    void setClickThrough(QWidget* window, bool enabled) override {
        if (window == nullptr)
            return;
        if (enabled)
            m_clickThrough[window] = window;
        else
            m_clickThrough.erase(window);
        // A window without a native window yet gets its shape when it is mapped.
        if (const WId id = window->internalWinId(); id != 0)
            applyInputShape(static_cast<xcb_window_t>(id), enabled);
    }

    bool isClickThrough(const QWidget* window) const override {
        const auto entry = m_clickThrough.find(window);
        return entry != m_clickThrough.end() && !entry->second.isNull();
    }

    void setAspectRatio(QWidget* window, QSizeF ratio) override {
        if (window == nullptr)
            return;
        const std::array<uint32_t, 2> whole =
            ratio.isEmpty() ? std::array<uint32_t, 2>{0, 0} : aspectOf(ratio);
        m_aspects[window] = {QPointer<QWidget>(window), whole};
        // A window without a native window yet gets the hints when Qt first writes its own.
        if (const WId id = window->internalWinId(); id != 0 && m_connection != nullptr)
            applyAspect(static_cast<xcb_window_t>(id), whole);
    }

    bool userIsHandling(const QWidget* window) const override {
        if (m_connection == nullptr || window == nullptr || window->internalWinId() == 0)
            return false;
        const auto id = static_cast<xcb_window_t>(window->internalWinId());
        const std::vector<xcb_window_t> chain = windowAndFrames(id);
        if (chain.empty())
            return false;
        const xcb_window_t root = rootOf(id);
        const Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root), nullptr));
        const Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        // The pointer lies in the outermost frame, the one that is a child of the root.
        const bool pointerOver = pointer && pointer->child == chain.back();
        const bool focused = focus && focus->focus == id;
        if (!pointerOver && !focused)
            return false;
        // Window managers give the focus to a window they move or resize at the user's hand, and
        // may tell its new frame only once the button is up.
        if (pointerOver && focused)
            return true;
        if (pointer && (pointer->mask & AnyButtonMask) != 0)
            return true;
        const Reply<xcb_query_keymap_reply_t> keys(
            xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
        return keys && std::any_of(std::begin(keys->keys), std::end(keys->keys),
                                   [](uint8_t bits) { return bits != 0; });
    }

    void focusOnceShown(QWidget* window) override {
        if (m_connection == nullptr || window == nullptr)
            return;
        const auto id = static_cast<xcb_window_t>(window->winId());
        // Meant to have the keyboard after all: what had it is not given it back.
        if (m_keyboardKept.erase(id) != 0)
            setTakesKeyboard(id, true);
        if (window->windowHandle() == nullptr || !window->windowHandle()->isExposed())
            m_focusOnceShown[id] = QPointer<QWidget>(window);
    }

    void forget(QWidget* window) override {
        if (const WId id = window->internalWinId(); id != 0)
            m_keyboardKept.erase(static_cast<xcb_window_t>(id));
        std::erase_if(m_focusOnceShown, [window](const auto& entry) {
            return entry.second.isNull() || entry.second == window;
        });
        m_clickThrough.erase(window);
        m_aspects.erase(window);
    }

private:
    struct Aspect {
        QPointer<QWidget> window;
        std::array<uint32_t, 2> ratio;
    };

    // Whole numbers for the hints, precise to a hundredth of a point.
    static std::array<uint32_t, 2> aspectOf(QSizeF ratio) {
        const auto whole = [](qreal value) {
            return static_cast<uint32_t>(std::clamp<qreal>(std::round(value * 100), 1, 1e9));
        };
        return {whole(ratio.width()), whole(ratio.height())};
    }

    // Qt writes the size hints whole whenever it changes the window's geometry or limits; the
    // aspect fields are merged into what it wrote, and its resize steps taken out. A ratio of 0:0
    // removes the aspect.
    void applyAspect(xcb_window_t window, std::array<uint32_t, 2> ratio) {
        const auto hints =
            cardinals<SizeHintsLength>(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
        const bool wanted = ratio[0] != 0 && ratio[1] != 0;
        std::array<uint32_t, SizeHintsLength> updated = hints;
        if (wanted)
            updated[0] |= SizeHintsAspectFlag;
        else
            updated[0] &= ~SizeHintsAspectFlag;
        for (const std::size_t at : {MinAspectIndex, MaxAspectIndex}) {
            updated[at] = ratio[0];
            updated[at + 1] = ratio[1];
        }
        updated[0] &= ~SizeHintsIncrementFlags;
        for (const std::size_t at : IncrementIndices)
            updated[at] = 0;
        if (updated == hints)
            return;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, SizeHintsLength, updated.data());
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->atom == XCB_ATOM_WM_NORMAL_HINTS)
                keepAspect(change->window);
            else if (change->atom == m_atoms[NetActiveWindow] && change->window == m_root)
                noteKeyboardHolder(activeWindow(m_root));
            return false;
        }
        if ((event->response_type & ~0x80) == XCB_FOCUS_IN) {
            giveKeyboardBack(*reinterpret_cast<const xcb_focus_in_event_t*>(event));
            return false;
        }
        // Exposed means viewable, frame and all: the focus can be set on it now, and the frame,
        // which IceWM shapes anew once it is up, let through again.
        if ((event->response_type & ~0x80) == XCB_EXPOSE) {
            const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
            const xcb_window_t exposed = expose->window;
            if (expose->count == 0)
                keepClickThrough(exposed);
            if (const auto entry = m_focusOnceShown.find(exposed);
                entry != m_focusOnceShown.end()) {
                const bool present = !entry->second.isNull() && entry->second->isVisible();
                m_focusOnceShown.erase(entry);
                if (present) {
                    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, exposed,
                                        XCB_CURRENT_TIME);
                    xcb_flush(m_connection);
                }
            }
            return false;
        }
        // Mapped: the window manager has placed it and decided on the keyboard; a click may give
        // it the keyboard from now on.
        if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY && !m_keyboardKept.empty()) {
            const xcb_window_t mapped =
                reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            if (keptFromKeyboard(mapped))
                setTakesKeyboard(mapped, true);
        }
        if (m_clickThrough.empty())
            return false;
        xcb_window_t window = XCB_NONE;
        switch (event->response_type & ~0x80) {
        case XCB_REPARENT_NOTIFY:
            window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
            break;
        case XCB_MAP_NOTIFY:
            window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            break;
        default:
            return false;
        }
        // The window manager builds a new frame at every map, which takes input until shaped.
        keepClickThrough(window);
        return false;
    }

    void keepClickThrough(xcb_window_t window) {
        for (auto entry = m_clickThrough.begin(); entry != m_clickThrough.end();) {
            if (entry->second.isNull()) {
                entry = m_clickThrough.erase(entry);
                continue;
            }
            if (entry->second->internalWinId() == window)
                applyInputShape(window, true);
            ++entry;
        }
    }

    // Some window managers (fluxbox; IceWM while a window of the same program has the keyboard)
    // give every new window the keyboard, whatever its user time says. A window to open without
    // it that gets it all the same during its first moments gives it back to the window that
    // had it last, kept track of from then on.
    void keepKeyboardFrom(QWidget* widget) {
        const auto window = static_cast<xcb_window_t>(widget->winId());
        if (const auto kept = m_keyboardKept.find(window);
            kept != m_keyboardKept.end() && !kept->second.hasExpired())
            return;
        const xcb_window_t root = rootOf(window);
        m_root = root;
        m_keyboardKept[window] = QDeadlineTimer(KeyboardKeptMs);
        noteKeyboardHolder(activeWindow(root));
        // Window managers that read it do not even try: the window says it takes no keyboard
        // until the user can have meant it to.
        setTakesKeyboard(window, false);
    }

    // The first `Length` 32-bit fields of a property, zero where it has fewer or none.
    template <std::size_t Length>
    std::array<uint32_t, Length> cardinals(xcb_window_t window, xcb_atom_t property,
                                           xcb_atom_t type) const {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, Length),
            nullptr));
        std::array<uint32_t, Length> fields{};
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            const auto count = std::min<std::size_t>(
                Length, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4);
            std::copy(values, values + count, fields.begin());
        }
        return fields;
    }

    // The input field of WM_HINTS, the rest kept as Qt wrote it.
    void setTakesKeyboard(xcb_window_t window, bool takes) {
        constexpr std::size_t HintsLength = 9;
        constexpr uint32_t InputHintFlag = 1;
        auto hints = cardinals<HintsLength>(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        hints[0] |= InputHintFlag;
        hints[1] = takes ? 1 : 0;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, HintsLength, hints.data());
        xcb_flush(m_connection);
    }

    xcb_window_t activeWindow(xcb_window_t root) const {
        return cardinals<1>(root, m_atoms[NetActiveWindow], XCB_ATOM_WINDOW)[0];
    }

    bool keptFromKeyboard(xcb_window_t window) const {
        const auto kept = m_keyboardKept.find(window);
        return kept != m_keyboardKept.end() && !kept->second.hasExpired();
    }

    void noteKeyboardHolder(xcb_window_t window) {
        if (!keptFromKeyboard(window))
            m_keyboardHolder = window;
    }

    void giveKeyboardBack(const xcb_focus_in_event_t& focus) {
        // Not the focus that a pointer or keyboard grab moves, nor the focus passing through on
        // its way to a window inside.
        const bool given =
            (focus.mode == XCB_NOTIFY_MODE_NORMAL || focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) &&
            focus.detail <= XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL &&
            focus.detail != XCB_NOTIFY_DETAIL_INFERIOR;
        if (!given)
            return;
        const auto entry = m_keyboardKept.find(focus.event);
        if (entry == m_keyboardKept.end()) {
            m_keyboardHolder = focus.event;
            return;
        }
        // Only the first focus after the map counts.
        const bool fresh = !entry->second.hasExpired();
        m_keyboardKept.erase(entry);
        if (!fresh || m_keyboardHolder == focus.event || pointerAt(focus.event)) {
            m_keyboardHolder = focus.event;
            return;
        }
        if (m_keyboardHolder != XCB_NONE) {
            sendToRoot(m_root, m_keyboardHolder, m_atoms[NetActiveWindow],
                       {SourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        } else {
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        }
        xcb_flush(m_connection);
    }

    // A click gives the focus, and may be over by the time the focus comes; keys held may be
    // typing meant for the window that had it.
    bool pointerAt(xcb_window_t window) const {
        const std::vector<xcb_window_t> chain = windowAndFrames(window);
        const Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
            m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        return pointer && ((pointer->mask & AnyButtonMask) != 0 ||
                           (!chain.empty() && pointer->child == chain.back()));
    }

    void keepAspect(xcb_window_t window) {
        for (auto entry = m_aspects.begin(); entry != m_aspects.end();) {
            if (entry->second.window.isNull()) {
                entry = m_aspects.erase(entry);
                continue;
            }
            if (entry->second.window->internalWinId() == window)
                applyAspect(window, entry->second.ratio);
            ++entry;
        }
    }

    void internAtoms() {
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (std::size_t i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(
                m_connection, 0, static_cast<uint16_t>(AtomNames[i].size()), AtomNames[i].data());
        for (std::size_t i = 0; i < AtomCount; ++i) {
            const Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
            m_atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
    }

    // Qt writes its own states before mapping, so ours are added to what is there.
    void mergeStateProperty(xcb_window_t window) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_atoms[NetWmState], XCB_ATOM_ATOM, 0, 1024),
            nullptr));
        std::vector<xcb_atom_t> states;
        if (reply && reply->format == 32) {
            const auto* values =
                static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            states.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        for (const Atom wanted :
             {NetWmStateAbove, NetWmStateSkipTaskbar, NetWmStateSkipPager, NetWmStateSticky}) {
            if (std::find(states.begin(), states.end(), m_atoms[wanted]) == states.end())
                states.push_back(m_atoms[wanted]);
        }
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_atoms[NetWmState],
                            XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()), states.data());
    }

    void sendToRoot(xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                    const std::array<uint32_t, 5>& data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(m_connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    xcb_window_t rootOf(xcb_window_t window) const {
        // With one screen there is one root: no round trip to the server for each pin.
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        if (xcb_setup_roots_length(setup) == 1)
            return xcb_setup_roots_iterator(setup).data->root;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        return tree ? tree->root : xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    // The window and the window manager's frames around it, up to the root.
    std::vector<xcb_window_t> windowAndFrames(xcb_window_t window) const {
        std::vector<xcb_window_t> chain;
        while (window != XCB_NONE) {
            const Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (!tree)
                break;
            chain.push_back(window);
            window = tree->parent == tree->root ? XCB_NONE : tree->parent;
        }
        return chain;
    }

    // Input within a window is reachable only through its ancestors' input shapes, so the frames
    // are shaped as well. Frames may vanish meanwhile: errors are dropped, not reported to Qt.
    void applyInputShape(xcb_window_t window, bool empty) {
        if (m_connection == nullptr || !m_hasShape)
            return;
        for (const xcb_window_t target : windowAndFrames(window)) {
            const xcb_void_cookie_t cookie =
                empty ? xcb_shape_rectangles_checked(m_connection, XCB_SHAPE_SO_SET,
                                                     XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                                                     target, 0, 0, 0, nullptr)
                      : xcb_shape_mask_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                               target, 0, 0, XCB_NONE);
            xcb_discard_reply(m_connection, cookie.sequence);
        }
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection = nullptr;
    bool m_hasShape = false;
    std::array<xcb_atom_t, AtomCount> m_atoms{};
    // QPointer keeps a window destroyed without forget() from being touched or reported.
    std::unordered_map<const QWidget*, QPointer<QWidget>> m_clickThrough;
    // Windows to give the keyboard at their first exposure.
    std::unordered_map<xcb_window_t, QPointer<QWidget>> m_focusOnceShown;
    std::unordered_map<const QWidget*, Aspect> m_aspects;
    // Windows opened without the keyboard, until when they give it back, and the window that
    // had it last otherwise.
    std::unordered_map<xcb_window_t, QDeadlineTimer> m_keyboardKept;
    xcb_window_t m_keyboardHolder = XCB_NONE;
    xcb_window_t m_root = XCB_NONE;
};

} // namespace

std::unique_ptr<WindowSystem> WindowSystem::create() {
    return std::make_unique<X11WindowSystem>();
}

/*
 * Turns global key combinations into calls of one handler by grabbing them on the root window of
 * each X screen. grab() translates a Qt combination into key codes and modifier states, asks the
 * server for every variant and records them under the caller's id only if all were granted. The
 * event filter matches key presses against these records, drops auto-repeat and passes the id to
 * the handler. The records and the set of held keys are shared between these paths, so release()
 * has to update both.
 */
#include "platform/HotKeyGrabber.h"
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

struct FreeKeySymbols {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// X key symbols of the keys Qt names that have no symbol computed from a range.
constexpr std::array<std::pair<Qt::Key, xcb_keysym_t>, 29> KeySymbols = {{
    {Qt::Key_Space, XK_space},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_PageUp, XK_Page_Up},
    {Qt::Key_PageDown, XK_Page_Down},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Minus, XK_minus},
    {Qt::Key_Equal, XK_equal},
    {Qt::Key_BracketLeft, XK_bracketleft},
    {Qt::Key_BracketRight, XK_bracketright},
    {Qt::Key_Backslash, XK_backslash},
    {Qt::Key_Semicolon, XK_semicolon},
    {Qt::Key_Apostrophe, XK_apostrophe},
    {Qt::Key_Comma, XK_comma},
    {Qt::Key_Period, XK_period},
    {Qt::Key_Slash, XK_slash},
    {Qt::Key_QuoteLeft, XK_grave},
}};

// Letters, digits and function keys are computed by offset, since Qt and X both number them
// consecutively: Qt::Key_C lies two past Qt::Key_A and gives XK_a + 2, which is XK_c. Other keys
// must be in the table, or the result is empty and grab() answers noSuchKey.
std::optional<xcb_keysym_t> keySymbol(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    const auto found = std::find_if(KeySymbols.begin(), KeySymbols.end(),
                                    [key](const auto& entry) { return entry.first == key; });
    if (found == KeySymbols.end())
        return std::nullopt;
    return found->second;
}

// One grab as the server identifies it. Equality over all three fields finds conflicts in grab()
// and the owner of a press in idOf(), so both must build the state from the same eight modifier
// bits.
struct KeyGrab {
    xcb_window_t root;
    xcb_keycode_t keycode;
    uint16_t state;
    bool operator==(const KeyGrab&) const = default;
};

class X11HotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    // Without an X11 connection the object stays inert: no filter is installed and grab() answers
    // unavailable.
    X11HotKeyGrabber() {
        xcb_connection_t* const connection = x11Connection();
        if (connection == nullptr)
            return;
        m_application = qGuiApp;
        m_connection = connection;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void setPressHandler(PressHandler handler) override { m_handler = std::move(handler); }

    // All or nothing: either every variant of the combination is held and recorded under `id`, or
    // none is kept and the reason is returned. An id in use is refused until release() frees it.
    std::optional<Refusal> grab(uint32_t id, QKeyCombination keys) override {
        if (!connected())
            return Refusal::unavailable;
        if (m_grabs.contains(id))
            return Refusal::heldHere;
        const std::optional<xcb_keysym_t> symbol = keySymbol(keys.key());
        const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
        constexpr Qt::KeyboardModifiers Known =
            Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
        // A modifier outside these four, such as the keypad one, is refused rather than dropped,
        // since dropping it would grab a different combination.
        if (!symbol || (modifiers & ~Known) != Qt::NoModifier)
            return Refusal::noSuchKey;

        // Both tables are read anew for each grab, so it follows the keyboard layout of that
        // moment. The key codes found are then fixed for as long as the grab lasts.
        const std::unique_ptr<xcb_key_symbols_t, FreeKeySymbols> symbols(
            xcb_key_symbols_alloc(m_connection));
        const Reply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
            m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
        if (!symbols || !mapping)
            return Refusal::unavailable;
        const std::vector<xcb_keycode_t> keycodes = keycodesOf(symbols.get(), *symbol);
        if (keycodes.empty())
            return Refusal::noSuchKey;

        uint16_t state = 0;
        if (modifiers & Qt::ControlModifier)
            state |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::ShiftModifier)
            state |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::AltModifier)
            state |= modifierOf(symbols.get(), *mapping, {XK_Alt_L, XK_Alt_R}, XCB_MOD_MASK_1);
        if (modifiers & Qt::MetaModifier)
            state |= modifierOf(symbols.get(), *mapping, {XK_Super_L, XK_Super_R}, XCB_MOD_MASK_4);
        // A grab matches its modifiers exactly, so the combination is taken once for every
        // state the lock keys can be in.
        const uint16_t numLock = modifierOf(symbols.get(), *mapping, {XK_Num_Lock}, 0);
        // For Ctrl+Alt with Alt on Mod1 and NumLock on Mod2, the state 0x0C becomes 0x0C, 0x1C,
        // 0x0E and 0x1E. When no modifier carries NumLock, numLock is 0 and the duplicates fall
        // out, leaving two states.
        std::vector<uint16_t> states;
        for (const uint16_t locks : {uint16_t{0}, numLock, uint16_t{XCB_MOD_MASK_LOCK},
                                     static_cast<uint16_t>(numLock | XCB_MOD_MASK_LOCK)}) {
            const auto combined = static_cast<uint16_t>(state | locks);
            if (std::find(states.begin(), states.end(), combined) == states.end())
                states.push_back(combined);
        }

        // The full product of screens, key codes and lock states: one screen, one key code and
        // four states make four grabs.
        std::vector<KeyGrab> wanted;
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); roots.rem;
             xcb_screen_next(&roots)) {
            for (const xcb_keycode_t keycode : keycodes) {
                for (const uint16_t combined : states)
                    wanted.push_back({roots.data->root, keycode, combined});
            }
        }
        // The server lets a client grab a combination twice, the second silently replacing the
        // first, which would leave two ids on one grab.
        for (const auto& [other, taken] : m_grabs) {
            for (const KeyGrab& key : wanted) {
                if (std::find(taken.begin(), taken.end(), key) != taken.end())
                    return Refusal::heldHere;
            }
        }

        // Without owner events every press during the grab comes to the root, also when one of
        // our own windows has the focus.
        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(wanted.size());
        // All requests go out before the first answer is awaited, which saves a round trip to the
        // server for each grab.
        for (const KeyGrab& key : wanted)
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, key.root, key.state,
                                                   key.keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        std::vector<KeyGrab> taken;
        std::optional<Refusal> refused;
        // The loop goes on after a refusal, because `taken` must list every grab that succeeded
        // for the rollback below to be complete.
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (const Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[i]));
                error) {
                // The server answers BadAccess when another client holds the combination,
                // which is the reason worth telling.
                const Refusal why =
                    error->error_code == XCB_ACCESS ? Refusal::heldElsewhere : Refusal::unavailable;
                // The first error is kept unless a later one shows that another client holds the
                // combination.
                if (!refused || why == Refusal::heldElsewhere)
                    refused = why;
            } else {
                taken.push_back(wanted[i]);
            }
        }
        if (refused) {
            ungrab(taken);
            return refused;
        }
        m_grabs.emplace(id, std::move(taken));
        return std::nullopt;
    }

    // An unknown id is ignored. The records are dropped even when the application is gone, but the
    // server is only asked while the connection is still open.
    void release(uint32_t id) override {
        const auto found = m_grabs.find(id);
        if (found == m_grabs.end())
            return;
        if (connected())
            ungrab(found->second);
        // A mark left behind would make the first press after a new grab of the same key look like
        // a repeat and be swallowed.
        for (const KeyGrab& key : found->second)
            m_down.erase(key.keycode);
        m_grabs.erase(found);
    }

private:
    // After the application object is gone its connection is closed.
    bool connected() const { return m_connection != nullptr && !m_application.isNull(); }

    // One symbol can sit on several keys, or several times on one key, hence the check for
    // duplicates. The list from xcb ends with XCB_NO_SYMBOL and is null when nothing matches,
    // which gives an empty result.
    static std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
        std::vector<xcb_keycode_t> keycodes;
        const Reply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols, symbol));
        for (const xcb_keycode_t* keycode = found.get(); keycode && *keycode != XCB_NO_SYMBOL;
             ++keycode) {
            if (std::find(keycodes.begin(), keycodes.end(), *keycode) == keycodes.end())
                keycodes.push_back(*keycode);
        }
        return keycodes;
    }

    // The modifier bit the server maps any of the keys to, which for NumLock and Alt differs
    // between keyboard set-ups.
    static uint16_t modifierOf(xcb_key_symbols_t* symbols,
                               const xcb_get_modifier_mapping_reply_t& mapping,
                               std::initializer_list<xcb_keysym_t> keys, uint16_t fallback) {
        // The mapping is eight rows, one per modifier bit, of perModifier key codes each. With
        // four per row, index 17 lies in row 4 and gives 1 << 4, or 0x10, which is Mod2. The first
        // match in the order of `keys` wins.
        const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(&mapping);
        const int perModifier = mapping.keycodes_per_modifier;
        for (const xcb_keysym_t key : keys) {
            for (const xcb_keycode_t keycode : keycodesOf(symbols, key)) {
                for (int i = 0; i < 8 * perModifier; ++i) {
                    if (modifierKeys[i] == keycode)
                        return static_cast<uint16_t>(1U << (i / perModifier));
                }
            }
        }
        return fallback;
    }

    // Waits for the server, so another client may take the combination as soon as this returns.
    void ungrab(const std::vector<KeyGrab>& keys) {
        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(keys.size());
        for (const KeyGrab& key : keys)
            cookies.push_back(
                xcb_ungrab_key_checked(m_connection, key.keycode, key.root, key.state));
        // Checking each request is what waits for the server. Errors are freed and otherwise
        // ignored.
        for (const xcb_void_cookie_t cookie : cookies)
            std::free(xcb_request_check(m_connection, cookie));
    }

    // The grabs sit on root windows, so press.event is the root to compare with. A state of 0x11C,
    // with the first pointer button held, is cut to 0x1C and still matches Ctrl+Alt with NumLock
    // on Mod2.
    std::optional<uint32_t> idOf(const xcb_key_press_event_t& press) const {
        // Only the eight modifier bits take part in matching a grab; the rest carries buttons
        // and the keyboard group.
        const KeyGrab key{press.event, press.detail, static_cast<uint16_t>(press.state & 0xFF)};
        for (const auto& [id, taken] : m_grabs) {
            if (std::find(taken.begin(), taken.end(), key) != taken.end())
                return id;
        }
        return std::nullopt;
    }

    // Returning true keeps the event from Qt. That happens for presses that match a grab and for
    // the releases that belong to them; everything else passes through.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || m_grabs.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by a client through SendEvent and is not part of the
        // type.
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_KEY_RELEASE) {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
            // Only a key whose press was taken here is in the set, so releases of other keys go on
            // to Qt.
            if (m_down.erase(release->detail) == 0)
                return false;
            m_releasedAt[release->detail] = release->time;
            return true;
        }
        if (type != XCB_KEY_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const std::optional<uint32_t> id = idOf(*press);
        if (!id)
            return false;
        // A held key repeats either as presses alone or as release and press pairs sharing one
        // time stamp; either way only the first press counts.
        const auto released = m_releasedAt.find(press->detail);
        // A release and a press both stamped 5000 are a repeat; a press at 5120 after that release
        // is a new one.
        const bool repeat = m_down.contains(press->detail) ||
                            (released != m_releasedAt.end() && released->second == press->time);
        // The mark is set before the handler runs, so that a release() called from the handler can
        // clear it again.
        m_down.insert(press->detail);
        if (!repeat && m_handler)
            m_handler(*id);
        return true;
    }

    // Becomes null when the application object is destroyed, which is how connected() learns that
    // m_connection must no longer be used.
    QPointer<QGuiApplication> m_application;
    xcb_connection_t* m_connection = nullptr;
    PressHandler m_handler;
    std::unordered_map<uint32_t, std::vector<KeyGrab>> m_grabs;
    // Key codes whose grabbed press has been seen without its release yet.
    std::unordered_set<xcb_keycode_t> m_down;
    // Server time of the last release of each grabbed key, kept to recognise repeats that come as
    // pairs.
    std::unordered_map<xcb_keycode_t, xcb_timestamp_t> m_releasedAt;
};

} // namespace

// A grabber is returned on any platform; where there is no X11 connection it refuses every grab.
std::unique_ptr<HotKeyGrabber> HotKeyGrabber::create() {
    return std::make_unique<X11HotKeyGrabber>();
}

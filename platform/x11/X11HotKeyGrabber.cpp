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

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

struct FreeKeySymbols {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// Apple virtual key codes and the X key symbols of the same keys on a US layout.
constexpr std::array<std::pair<uint32_t, xcb_keysym_t>, 73> KeySymbols = {{
    {0x00, XK_a},      {0x01, XK_s},         {0x02, XK_d},
    {0x03, XK_f},      {0x04, XK_h},         {0x05, XK_g},
    {0x06, XK_z},      {0x07, XK_x},         {0x08, XK_c},
    {0x09, XK_v},      {0x0B, XK_b},         {0x0C, XK_q},
    {0x0D, XK_w},      {0x0E, XK_e},         {0x0F, XK_r},
    {0x10, XK_y},      {0x11, XK_t},         {0x12, XK_1},
    {0x13, XK_2},      {0x14, XK_3},         {0x15, XK_4},
    {0x16, XK_6},      {0x17, XK_5},         {0x18, XK_equal},
    {0x19, XK_9},      {0x1A, XK_7},         {0x1B, XK_minus},
    {0x1C, XK_8},      {0x1D, XK_0},         {0x1E, XK_bracketright},
    {0x1F, XK_o},      {0x20, XK_u},         {0x21, XK_bracketleft},
    {0x22, XK_i},      {0x23, XK_p},         {0x24, XK_Return},
    {0x25, XK_l},      {0x26, XK_j},         {0x27, XK_apostrophe},
    {0x28, XK_k},      {0x29, XK_semicolon}, {0x2A, XK_backslash},
    {0x2B, XK_comma},  {0x2C, XK_slash},     {0x2D, XK_n},
    {0x2E, XK_m},      {0x2F, XK_period},    {0x30, XK_Tab},
    {0x31, XK_space},  {0x32, XK_grave},     {0x33, XK_BackSpace},
    {0x35, XK_Escape}, {0x60, XK_F5},        {0x61, XK_F6},
    {0x62, XK_F7},     {0x63, XK_F3},        {0x64, XK_F8},
    {0x65, XK_F9},     {0x67, XK_F11},       {0x6D, XK_F10},
    {0x6F, XK_F12},    {0x73, XK_Home},      {0x74, XK_Page_Up},
    {0x75, XK_Delete}, {0x76, XK_F4},        {0x77, XK_End},
    {0x78, XK_F2},     {0x79, XK_Page_Down}, {0x7A, XK_F1},
    {0x7B, XK_Left},   {0x7C, XK_Right},     {0x7D, XK_Down},
    {0x7E, XK_Up},
}};

std::optional<xcb_keysym_t> keySymbol(uint32_t keyCode) {
    const auto found =
        std::find_if(KeySymbols.begin(), KeySymbols.end(),
                     [keyCode](const auto& entry) { return entry.first == keyCode; });
    if (found == KeySymbols.end())
        return std::nullopt;
    return found->second;
}

struct KeyGrab {
    xcb_window_t root;
    xcb_keycode_t keycode;
    uint16_t state;
    bool operator==(const KeyGrab&) const = default;
};

class X11HotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    X11HotKeyGrabber() {
        xcb_connection_t* const connection = x11Connection();
        if (connection == nullptr)
            return;
        m_application = qGuiApp;
        m_connection = connection;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void setPressHandler(PressHandler handler) override { m_handler = std::move(handler); }

    bool grab(uint32_t id, uint32_t keyCode, uint32_t modifiers) override {
        if (!connected() || m_grabs.contains(id))
            return false;
        const std::optional<xcb_keysym_t> symbol = keySymbol(keyCode);
        constexpr uint32_t Known = ControlKey | OptionKey | ShiftKey | CommandKey;
        if (!symbol || (modifiers & ~Known) != 0)
            return false;

        const std::unique_ptr<xcb_key_symbols_t, FreeKeySymbols> symbols(
            xcb_key_symbols_alloc(m_connection));
        const Reply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
            m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
        if (!symbols || !mapping)
            return false;
        const std::vector<xcb_keycode_t> keycodes = keycodesOf(symbols.get(), *symbol);
        if (keycodes.empty())
            return false;

        uint16_t state = 0;
        if (modifiers & ControlKey)
            state |= XCB_MOD_MASK_CONTROL;
        if (modifiers & ShiftKey)
            state |= XCB_MOD_MASK_SHIFT;
        if (modifiers & OptionKey)
            state |= modifierOf(symbols.get(), *mapping, {XK_Alt_L, XK_Alt_R}, XCB_MOD_MASK_1);
        if (modifiers & CommandKey)
            state |= modifierOf(symbols.get(), *mapping, {XK_Super_L, XK_Super_R}, XCB_MOD_MASK_4);
        // A grab matches its modifiers exactly, so the combination is taken once for every
        // state the lock keys can be in.
        const uint16_t numLock = modifierOf(symbols.get(), *mapping, {XK_Num_Lock}, 0);
        std::vector<uint16_t> states;
        for (const uint16_t locks : {uint16_t{0}, numLock, uint16_t{XCB_MOD_MASK_LOCK},
                                     static_cast<uint16_t>(numLock | XCB_MOD_MASK_LOCK)}) {
            const auto combined = static_cast<uint16_t>(state | locks);
            if (std::find(states.begin(), states.end(), combined) == states.end())
                states.push_back(combined);
        }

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
                    return false;
            }
        }

        // Without owner events every press during the grab comes to the root, also when one of
        // our own windows has the focus.
        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(wanted.size());
        for (const KeyGrab& key : wanted)
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, key.root, key.state,
                                                   key.keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        std::vector<KeyGrab> taken;
        bool refused = false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (const Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[i]));
                error)
                refused = true;
            else
                taken.push_back(wanted[i]);
        }
        if (refused) {
            ungrab(taken);
            return false;
        }
        m_grabs.emplace(id, std::move(taken));
        return true;
    }

    void release(uint32_t id) override {
        const auto found = m_grabs.find(id);
        if (found == m_grabs.end())
            return;
        if (connected())
            ungrab(found->second);
        for (const KeyGrab& key : found->second)
            m_down.erase(key.keycode);
        m_grabs.erase(found);
    }

private:
    // After the application object is gone its connection is closed.
    bool connected() const { return m_connection != nullptr && !m_application.isNull(); }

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
        for (const xcb_void_cookie_t cookie : cookies)
            std::free(xcb_request_check(m_connection, cookie));
    }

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

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || m_grabs.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_KEY_RELEASE) {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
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
        const bool repeat = m_down.contains(press->detail) ||
                            (released != m_releasedAt.end() && released->second == press->time);
        m_down.insert(press->detail);
        if (!repeat && m_handler)
            m_handler(*id);
        return true;
    }

    QPointer<QGuiApplication> m_application;
    xcb_connection_t* m_connection = nullptr;
    PressHandler m_handler;
    std::unordered_map<uint32_t, std::vector<KeyGrab>> m_grabs;
    std::unordered_set<xcb_keycode_t> m_down;
    std::unordered_map<xcb_keycode_t, xcb_timestamp_t> m_releasedAt;
};

} // namespace

std::unique_ptr<HotKeyGrabber> HotKeyGrabber::create() {
    return std::make_unique<X11HotKeyGrabber>();
}

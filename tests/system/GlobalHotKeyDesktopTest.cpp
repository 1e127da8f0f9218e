/*
 * Exercises the global hot keys on a live X11 display. The tests send key events with xdotool and
 * let Qt's event loop deliver them to the actions, which only count their runs. A second xcb
 * connection plays a competing program: it takes and probes grabs of the same combination and
 * reads the modifier state. Grabs and lock keys belong to the display and not to a test, so each
 * test has to leave them free and off for the next.
 */
#include "system/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// An upper limit only: qWaitFor returns as soon as its condition holds.
constexpr int WaitMs = 10000;
constexpr QKeyCombination KeyP = GlobalHotKey::pinClipboardKeys;
constexpr QKeyCombination KeyT = GlobalHotKey::newNoteKeys;
// Mod1 is taken to be Alt, the usual X11 mapping. The value is 4 | 8 = 12.
constexpr uint16_t ControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Blocks until xdotool exits, so the events wait in the queue until the caller next runs the event
// loop. A failed ASSERT_ returns from this helper only; the calling test is marked as failed but
// goes on.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

// Another client on the same display, to hold and probe key grabs the way other programs do.
class OtherClient {
public:
    // A constructor cannot use ASSERT_, so a step that fails leaves its field at zero and the
    // tests ask ready() before they rely on the rest.
    OtherClient() {
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        // xcb_connect returns an object even when it fails, which is why the destructor may
        // disconnect without a check.
        if (xcb_connection_has_error(connection_) != 0)
            return;
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // xcb offers the screens only through an iterator; for display :0.1 the number is 1 and
        // one step reaches the second screen.
        for (; screen > 0; --screen)
            xcb_screen_next(&roots);
        root_ = roots.data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        keyP_ = firstKeycode(symbols, XK_p);
        const xcb_keycode_t numLockKey = firstKeycode(symbols, XK_Num_Lock);
        xcb_key_symbols_free(symbols);
        auto* mapping = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (mapping != nullptr) {
            const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping);
            // The mapping is a table of eight rows, one for each modifier bit, with
            // keycodes_per_modifier slots in a row. With 4 slots, a match at index 17 is in row 17
            // / 4 = 4, which gives 1 << 4 = 16, the mask of Mod2.
            for (int i = 0; i < 8 * mapping->keycodes_per_modifier; ++i) {
                // Unused slots hold 0, so without the first test a keyboard lacking Num Lock would
                // match an empty slot.
                if (numLockKey != 0 && keys[i] == numLockKey)
                    numLock_ = static_cast<uint16_t>(1U << (i / mapping->keycodes_per_modifier));
            }
        }
        std::free(mapping);
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool ready() const { return root_ != XCB_NONE && keyP_ != 0 && numLock_ != 0; }
    uint16_t numLock() const { return numLock_; }

    // Ctrl+Alt+P with the given lock modifiers, the way the server matches a grab.
    std::vector<uint16_t> lockVariants() const {
        // A grab matches one exact modifier state, so a combination that is to work under the lock
        // keys needs a grab for each mix of them. With Num Lock on Mod2 the states are 12, 28, 14
        // and 30.
        return {ControlAlt, static_cast<uint16_t>(ControlAlt | numLock_),
                ControlAlt | XCB_MOD_MASK_LOCK,
                static_cast<uint16_t>(ControlAlt | numLock_ | XCB_MOD_MASK_LOCK)};
    }

    bool grabP(uint16_t state) {
        // The checked request waits for the server's answer. An error means the grab was refused,
        // as happens when another client holds the same key and state.
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, state, keyP_,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    void ungrabP(uint16_t state) {
        // Waits for the server as well, so the grab is gone before the caller goes on to the next
        // attempt.
        std::free(xcb_request_check(connection_,
                                    xcb_ungrab_key_checked(connection_, keyP_, root_, state)));
    }

    uint16_t modifierState() {
        auto* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        // The mask also carries the mouse buttons, so callers test single bits and do not compare
        // the whole value. No reply reads as no modifiers.
        const uint16_t state = reply != nullptr ? reply->mask : 0;
        std::free(reply);
        return state;
    }

private:
    static xcb_keycode_t firstKeycode(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
        // The list is allocated for the caller and ends with 0; it is null when no key produces
        // the symbol. 0 can stand for a missing key because X11 keycodes start at 8.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_keycode_t keyP_ = 0;
    uint16_t numLock_ = 0;
};

// Ctrl+Alt+T serves as a marker: once its action ran, every key event sent before it has been
// handled, so the count of P's action is final.
class HotKeyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(other.ready());
        pinKey = GlobalHotKey::create(KeyP, [this] { ++pins; });
        noteKey = GlobalHotKey::create(KeyT, [this] { ++notes; });
        ASSERT_NE(pinKey, nullptr);
        ASSERT_NE(noteKey, nullptr);
    }

    // The keys and the marker go into one xdotool call, which keeps them in order. With an empty
    // list only the marker is sent, which flushes whatever came before.
    void pressThenMark(const QStringList& keys) {
        const int before = notes;
        QStringList arguments{QStringLiteral("key")};
        arguments << keys << QStringLiteral("ctrl+alt+t");
        xdotool(arguments);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes > before; }, WaitMs));
        // The wait ends at the first new note; this also rejects a marker that ran twice.
        EXPECT_EQ(notes, before + 1);
    }

    OtherClient other;
    // The counters are declared before the hot keys, whose actions write to them, so they are
    // destroyed after them.
    int pins = 0;
    int notes = 0;
    std::unique_ptr<GlobalHotKey> pinKey;
    std::unique_ptr<GlobalHotKey> noteKey;
};

TEST_F(HotKeyDesktopTest, EachPressRunsTheActionOnceAndReleasesNothing) {
    pressThenMark({QStringLiteral("ctrl+alt+p")});
    EXPECT_EQ(pins, 1);
    pressThenMark({QStringLiteral("ctrl+alt+p"), QStringLiteral("ctrl+alt+p")});
    EXPECT_EQ(pins, 3);

    // Press and release are sent apart to show that the press alone runs the action. The marker
    // after the release then proves that letting go adds nothing to the 4.
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+p")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pins == 4; }, WaitMs));
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+p")});
    pressThenMark({});
    EXPECT_EQ(pins, 4);

    // Other modifiers make another combination.
    pressThenMark({QStringLiteral("ctrl+p"), QStringLiteral("ctrl+alt+shift+p")});
    EXPECT_EQ(pins, 4);
}

// Counts the presses of one key the server sends, before the hot key's own filter sees them.
class PressCounter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type only marks events that another client sent, so it is masked
        // off before the type is compared.
        if (type == "xcb_generic_event_t" && (event->response_type & ~0x80) == XCB_KEY_PRESS)
            ++presses;
        // False passes the event on; true would swallow it before the hot key sees it.
        return false;
    }
    int presses = 0;
};

TEST_F(HotKeyDesktopTest, AHeldKeyRunsTheActionOnce) {
    PressCounter counter;
    // Qt asks the filter installed last first, so this one has to go in after the fixture created
    // the hot keys.
    QCoreApplication::instance()->installNativeEventFilter(&counter);
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+p")});
    // The first press and three repeats are enough to know that the server repeats keys. The
    // result is kept so that the key is released and the filter removed before a possible skip.
    const bool repeated = QTest::qWaitFor([&] { return counter.presses >= 4; }, WaitMs);
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+p")});
    QCoreApplication::instance()->removeNativeEventFilter(&counter);
    if (!repeated)
        GTEST_SKIP() << "the server does not repeat held keys";
    pressThenMark({});
    EXPECT_EQ(pins, 1);
}

struct LockCase {
    // Serves both as the key name for xdotool and as the suffix of the test's name.
    const char* key;
    bool numLock;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.key;
}

// Whatever a test does, the lock goes off again for the tests that follow.
class LockOff {
public:
    LockOff(OtherClient& other, uint16_t mask, const char* key)
        : other_(other), mask_(mask), key_(QString::fromLatin1(key)) {}
    ~LockOff() {
        // A lock key toggles, so pressing it while the lock is off would switch it on; the server
        // is asked first.
        if (other_.modifierState() & mask_)
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key_});
    }
    LockOff(const LockOff&) = delete;
    LockOff& operator=(const LockOff&) = delete;

private:
    OtherClient& other_;
    uint16_t mask_;
    QString key_;
};

class HotKeyLockTest : public HotKeyDesktopTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(HotKeyLockTest, WorksWhateverTheLockKeys) {
    const LockCase& lock = GetParam();
    // Caps Lock has a fixed modifier bit, while the bit of Num Lock depends on the display's
    // modifier mapping.
    const uint16_t mask = lock.numLock ? other.numLock() : uint16_t{XCB_MOD_MASK_LOCK};
    // Were the lock already on, the key press below would switch it off and the test would check
    // the wrong state.
    ASSERT_EQ(other.modifierState() & mask, 0);
    xdotool({QStringLiteral("key"), QString::fromLatin1(lock.key)});
    // Created right after the toggle and before the next assertion, since a failed ASSERT_ leaves
    // the test at once.
    const LockOff restore(other, mask, lock.key);
    ASSERT_NE(other.modifierState() & mask, 0);
    pressThenMark({QStringLiteral("ctrl+alt+p")});
    EXPECT_EQ(pins, 1);
}

INSTANTIATE_TEST_SUITE_P(Locks, HotKeyLockTest,
                         ::testing::Values(LockCase{"Num_Lock", true},
                                           LockCase{"Caps_Lock", false}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(HotKeyDesktopTest, TheSameCombinationIsGivenOnce) {
    int second = 0;
    // Starts at a value other than the expected one, so the comparison shows that create() wrote
    // the reason.
    HotKeyGrabber::Refusal why = HotKeyGrabber::Refusal::unavailable;
    EXPECT_EQ(GlobalHotKey::create(
                  KeyP, [&] { ++second; }, &why),
              nullptr);
    EXPECT_EQ(why, HotKeyGrabber::Refusal::heldHere);
    pressThenMark({QStringLiteral("ctrl+alt+p")});
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(HotKeyDesktopTest, DestroyingTheHotKeyFreesTheCombination) {
    // Each refusal shows that the hot key holds that lock variant itself.
    for (const uint16_t state : other.lockVariants())
        EXPECT_FALSE(other.grabP(state)) << "state " << state;
    // The probes follow at once, without a turn of the event loop, so the release must have
    // reached the server by the time reset() returns.
    pinKey.reset();
    for (const uint16_t state : other.lockVariants())
        EXPECT_TRUE(other.grabP(state)) << "state " << state;
    // The other client has it now: presses reach it, not the application.
    pressThenMark({QStringLiteral("ctrl+alt+p")});
    EXPECT_EQ(pins, 0);
}

// Uses no fixture, because the fixture's own pinKey would already hold the combination.
TEST(HotKeyRefusalDesktopTest, HeldByAnotherClientIsRefusedWithoutPartialGrabs) {
    OtherClient other;
    ASSERT_TRUE(other.ready());
    const std::vector<uint16_t> variants = other.lockVariants();
    // Each variant in turn, so the refusal comes before, amid and after the grabs that succeed.
    for (const uint16_t held : variants) {
        ASSERT_TRUE(other.grabP(held)) << "state " << held;
        int runs = 0;
        HotKeyGrabber::Refusal why = HotKeyGrabber::Refusal::unavailable;
        EXPECT_EQ(GlobalHotKey::create(
                      KeyP, [&] { ++runs; }, &why),
                  nullptr)
            << "state " << held;
        EXPECT_EQ(why, HotKeyGrabber::Refusal::heldElsewhere) << "state " << held;
        for (const uint16_t state : variants) {
            if (state != held) {
                // A grab that succeeds proves that the refused hot key kept nothing for this
                // state. It is given back at once so that the next round starts with every variant
                // free.
                EXPECT_TRUE(other.grabP(state)) << "left behind: state " << state;
                other.ungrabP(state);
            }
        }
        other.ungrabP(held);
    }
}

// Relies on the display's key map having no keycode for F35.
TEST(HotKeyRefusalDesktopTest, AKeyTheKeyboardLacksIsRefusedAsSuch) {
    HotKeyGrabber::Refusal why = HotKeyGrabber::Refusal::unavailable;
    EXPECT_EQ(GlobalHotKey::create(
                  QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F35), [] {}, &why),
              nullptr);
    EXPECT_EQ(why, HotKeyGrabber::Refusal::noSuchKey);
}

} // namespace

/*
 * Checks against a live X server and window manager that WindowSystem keeps a window floating on
 * every desktop and lets clicks fall through it. Fixture tests change a widget through
 * WindowSystem, then poll the server over a second connection until it shows the expected result,
 * because the window manager acts some time after Qt returns. These tests skip when Qt does not
 * run on xcb. The two bookkeeping tests need no window manager and check just the state remembered
 * per widget. Desktop number and pointer position belong to the shared server, so TearDown returns
 * to desktop 0.
 */
#include "platform/WindowSystem.h"
#include "tests/desktop/X11Properties.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Upper limit in milliseconds for one wait; a condition that comes true earlier ends the wait at
// once.
constexpr int WaitMs = 10000;
// The value by which _NET_WM_DESKTOP marks a window as being on all desktops.
constexpr uint32_t AllDesktops = 0xFFFFFFFF;

class PressCounter : public QWidget {
public:
    explicit PressCounter(Qt::WindowFlags flags = {}) : QWidget(nullptr, flags) {}
    int presses = 0;

protected:
    // The second of two quick clicks may arrive as a double click; QWidget's default handler for
    // that calls this one, so it is still counted.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

// The pin must not take the focus when shown, hence WA_ShowWithoutActivating.
std::unique_ptr<PressCounter> makePin() {
    auto pin = std::make_unique<PressCounter>(Qt::Tool | Qt::FramelessWindowHint |
                                              Qt::WindowStaysOnTopHint);
    pin->setAttribute(Qt::WA_ShowWithoutActivating);
    return pin;
}

// winId() creates the native window if the widget has none yet, so calling this changes the
// widget. Code that must see whether a window exists uses internalWinId() instead.
xcb_window_t xid(const QWidget& widget) {
    return static_cast<xcb_window_t>(widget.winId());
}

// Looks at the windows through a connection of its own, so what it sees is what the server holds,
// not what Qt believes.
class Probe {
public:
    // xcb_connect reports the display's default screen by number, and the loop steps the iterator
    // that many times: screen 1 takes one step, screen 0 none. If the connection fails, root_
    // stays XCB_NONE, so check connected() before any other call.
    Probe() {
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        if (!connected())
            return;
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (; screen > 0; --screen)
            xcb_screen_next(&roots);
        root_ = roots.data->root;
    }
    // xcb_connect returns an object even on failure, and that one needs disconnecting too. Closing
    // the connection also destroys the windows made by createFrame.
    ~Probe() { xcb_disconnect(connection_); }
    bool connected() const { return xcb_connection_has_error(connection_) == 0; }
    // The destructor closes the connection, so a copy would close it twice.
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    xcb_atom_t atom(const char* name) const { return internAtom(connection_, name); }

    std::vector<uint32_t> property(xcb_window_t window, const char* name) const {
        return cardinals(connection_, window, name);
    }

    // _NET_WM_STATE is a list of atoms, which are 32-bit values, so the reader for cardinals
    // serves here too. A window without the property has no state.
    bool hasState(xcb_window_t window, const char* state) const {
        const std::vector<uint32_t> states = property(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    }

    // VIEWABLE means the window and all its ancestors are mapped, so a window whose frame has been
    // unmapped counts as hidden although it is still mapped itself.
    bool viewable(xcb_window_t window) const {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool result = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    // Mapped inside a window-manager frame.
    bool managed(xcb_window_t window) const {
        // An unframed window gives a chain of one, {window}; a frame makes it at least two.
        return viewable(window) && windowAndFrames(window).size() > 1;
    }

    // Lists the window, then each ancestor outward, stopping before the root. A failed query ends
    // the walk, but the window asked about is already in the list by then.
    std::vector<xcb_window_t> windowAndFrames(xcb_window_t window) const {
        std::vector<xcb_window_t> chain;
        while (window != XCB_NONE && window != root_) {
            chain.push_back(window);
            auto* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            window = tree ? tree->parent : XCB_NONE;
            std::free(tree);
        }
        return chain;
    }

    // An input shape without rectangles takes no pointer input. A window whose shape was not set
    // reports its default area, so it is not empty.
    bool inputShapeEmpty(xcb_window_t window) const {
        auto* reply = xcb_shape_get_rectangles_reply(
            connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT),
            nullptr);
        const bool empty = reply != nullptr && reply->rectangles_len == 0;
        std::free(reply);
        return empty;
    }

    // With empty false, each window in the chain must have a non-empty shape; one click-through
    // frame is enough to fail. The check for an empty chain is needed because all_of is true for
    // no elements.
    bool allInputShapesEmpty(xcb_window_t window, bool empty) const {
        const std::vector<xcb_window_t> chain = windowAndFrames(window);
        return !chain.empty() && std::all_of(chain.begin(), chain.end(), [&](xcb_window_t w) {
            return inputShapeEmpty(w) == empty;
        });
    }

    // The geometry reply gives a position relative to the parent, which may be a frame, so the
    // window's own corner 0,0 is translated to root coordinates. The result is a null rectangle if
    // either request fails.
    QRect rootGeometry(xcb_window_t window) const {
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect rect;
        if (geometry != nullptr && origin != nullptr)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return rect;
    }

    // No value means that no desktop is published, which differs from being on desktop 0.
    std::optional<uint32_t> currentDesktop() const {
        const std::vector<uint32_t> values = property(root_, "_NET_CURRENT_DESKTOP");
        return values.empty() ? std::nullopt : std::optional(values.front());
    }

    uint32_t desktopCount() const {
        const std::vector<uint32_t> values = property(root_, "_NET_NUMBER_OF_DESKTOPS");
        return values.empty() ? 0 : values.front();
    }

    // XCB_NONE as parent puts the frame directly under the root. The frame is left unmapped and
    // belongs to this connection.
    xcb_window_t createFrame(xcb_window_t parent) const {
        const xcb_window_t frame = xcb_generate_id(connection_);
        // Override-redirect keeps the real window manager away from these stand-in frames.
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame,
                          parent == XCB_NONE ? root_ : parent, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_flush(connection_);
        return frame;
    }

    void reparent(xcb_window_t window, xcb_window_t parent) const {
        xcb_reparent_window(connection_, window, parent, 0, 0);
        xcb_flush(connection_);
    }

    // Asks the window manager to switch, through a client message to the root window with the
    // event masks window managers listen on. It returns before the switch happens, so callers must
    // wait for its effect.
    void switchDesktop(uint32_t desktop) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root_;
        event.type = atom("_NET_CURRENT_DESKTOP");
        event.data.data32[0] = desktop;
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// qWaitFor processes Qt events between checks, without which the widgets would not receive their
// presses or map events while the test waits. Returns false if the time runs out.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, WaitMs);
}

class WindowSystemDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves probe null and the test body does not run, but TearDown still does,
        // hence its null check.
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs the xcb platform and an X server with a window manager";
        probe = std::make_unique<Probe>();
        ASSERT_TRUE(probe->connected()) << "cannot open a second connection to the X server";
    }

    void TearDown() override {
        // The current desktop outlives the test, so a later test would otherwise start on desktop
        // 1. If none is published, there is nothing to undo.
        if (probe && probe->currentDesktop().value_or(0) != 0) {
            probe->switchDesktop(0);
            waitFor([&] { return probe->currentDesktop() == 0u; });
        }
    }

    // show() returns before the window manager has framed the window, so this waits for the frame.
    // The ASSERT leaves just this helper, not the calling test.
    void showManaged(QWidget& window) {
        window.show();
        ASSERT_TRUE(waitFor([&] { return probe->managed(xid(window)); }))
            << "the window manager did not map the window";
    }

    // Declared in the base fixture, so it and the probe are destroyed after the widgets a derived
    // fixture holds. A pin inside a frame made by the probe is thus gone before that frame.
    std::unique_ptr<WindowSystem> system = WindowSystem::create();
    std::unique_ptr<Probe> probe;
};

// When makeFloating is called relative to the window being mapped; each case reaches the X11
// properties by a different route.
enum class FloatAt { BeforeFirstShow, AfterWindowManagerMappedIt, AfterHideAndShow };

class FloatingStates : public WindowSystemDesktop, public ::testing::WithParamInterface<FloatAt> {};

// The window manager must act on the states, not only see them: a window on all desktops stays
// visible when the desktop changes while an ordinary window is hidden.
TEST_P(FloatingStates, WindowManagerKeepsThePinOnEveryDesktopAndOutOfLists) {
    PressCounter ordinary;
    ordinary.setGeometry(50, 50, 200, 120);
    showManaged(ordinary);

    std::unique_ptr<PressCounter> pin = makePin();
    pin->setGeometry(400, 300, 160, 100);
    switch (GetParam()) {
    case FloatAt::BeforeFirstShow:
        system->makeFloating(pin.get());
        showManaged(*pin);
        break;
    case FloatAt::AfterWindowManagerMappedIt:
        showManaged(*pin);
        system->makeFloating(pin.get());
        break;
    // Window managers remove the state and desktop properties when a window is withdrawn, so
    // makeFloating has to put them back after the second show.
    case FloatAt::AfterHideAndShow:
        system->makeFloating(pin.get());
        showManaged(*pin);
        pin->hide();
        ASSERT_TRUE(waitFor([&] { return !probe->viewable(xid(*pin)); }));
        showManaged(*pin);
        system->makeFloating(pin.get());
        break;
    }
    const xcb_window_t window = xid(*pin);
    // All four conditions are tested in one poll, so they must hold together.
    EXPECT_TRUE(waitFor([&] {
        return probe->hasState(window, "_NET_WM_STATE_ABOVE") &&
               probe->hasState(window, "_NET_WM_STATE_SKIP_TASKBAR") &&
               probe->hasState(window, "_NET_WM_STATE_SKIP_PAGER") &&
               probe->property(window, "_NET_WM_DESKTOP") == std::vector<uint32_t>{AllDesktops};
    })) << "_NET_WM_STATE or _NET_WM_DESKTOP lacks the floating states";

    // Desktops count from 0, so switching to desktop 1 needs at least two.
    ASSERT_GE(probe->desktopCount(), 2u);
    probe->switchDesktop(1);
    // The ordinary window vanishing proves the switch took place. Checking the pin first could
    // pass while still on the old desktop.
    ASSERT_TRUE(waitFor([&] { return !probe->viewable(xid(ordinary)); }))
        << "the window manager did not switch desktops";
    EXPECT_TRUE(probe->viewable(window)) << "the pin left with its desktop";
}

INSTANTIATE_TEST_SUITE_P(, FloatingStates,
                         ::testing::Values(FloatAt::BeforeFirstShow,
                                           FloatAt::AfterWindowManagerMappedIt,
                                           FloatAt::AfterHideAndShow),
                         [](const ::testing::TestParamInfo<FloatAt>& info) {
                             switch (info.param) {
                             case FloatAt::BeforeFirstShow:
                                 return std::string("BeforeFirstShow");
                             case FloatAt::AfterWindowManagerMappedIt:
                                 return std::string("AfterWindowManagerMappedIt");
                             case FloatAt::AfterHideAndShow:
                                 return std::string("AfterHideAndShow");
                             }
                             return std::string();
                         });

class ClickThrough : public WindowSystemDesktop {
protected:
    // Clicks the middle of the pin with the real pointer and names the window that got the press.
    std::string clickPin() {
        // A pin at 300,250 sized 200 by 150 gives 399,324, as QRect's last column and row are 499
        // and 399.
        const QPoint point = probe->rootGeometry(xid(*pin)).center();
        // The counters keep growing over a test, so a press is recognised by the change, not by
        // the total.
        const int pinBefore = pin->presses;
        const int belowBefore = below->presses;
        // Blocks until xdotool exits; the press is handled later, in waitFor. The status is also
        // non-zero if the program cannot be started.
        const int status = QProcess::execute("xdotool", {"mousemove", QString::number(point.x()),
                                                         QString::number(point.y()), "click", "1"});
        if (status != 0)
            return "xdotool failed";
        // The server delivers one press to one window, so the first to arrive is the only one.
        if (!waitFor([&] { return pin->presses + below->presses > pinBefore + belowBefore; }))
            return "no window";
        return pin->presses > pinBefore ? "pin" : "below";
    }

    // Requires the frame as well: between a show and the reparenting the chain holds the pin
    // alone, and its shape would say nothing about the frame.
    bool inputShapesEmpty(bool empty) {
        return waitFor([&] {
            return probe->managed(xid(*pin)) && probe->allInputShapesEmpty(xid(*pin), empty);
        });
    }

    std::unique_ptr<PressCounter> below = std::make_unique<PressCounter>();
    std::unique_ptr<PressCounter> pin = makePin();
};

TEST_F(ClickThrough, PassesClicksToTheWindowBelowUntilSwitchedOff) {
    below->setGeometry(100, 100, 700, 500);
    showManaged(*below);
    pin->setGeometry(300, 250, 200, 150);
    showManaged(*pin);
    // Called once the pin is mapped, to keep it above the window it covers.
    system->makeFloating(pin.get());
    ASSERT_TRUE(probe->rootGeometry(xid(*below)).contains(probe->rootGeometry(xid(*pin))))
        << "the pin must lie over the window below";

    // Shows that the pin is on top and takes clicks, so a later "below" can be put down to the
    // click-through setting.
    EXPECT_EQ(clickPin(), "pin") << "a plain pin must take the click";

    system->setClickThrough(pin.get(), true);
    EXPECT_TRUE(system->isClickThrough(pin.get()));
    ASSERT_TRUE(inputShapesEmpty(true)) << "the pin or its frame still takes input";
    EXPECT_EQ(clickPin(), "below");

    // Hiding unmaps the pin and the window manager gives it a new frame on the next show.
    pin->hide();
    ASSERT_TRUE(waitFor([&] { return !probe->viewable(xid(*pin)); }));
    // setClickThrough is not repeated here: the earlier setting must reach the new frame by
    // itself.
    pin->show();
    system->makeFloating(pin.get());
    ASSERT_TRUE(inputShapesEmpty(true)) << "the new frame takes input";
    EXPECT_EQ(clickPin(), "below");

    system->setClickThrough(pin.get(), false);
    EXPECT_FALSE(system->isClickThrough(pin.get()));
    ASSERT_TRUE(inputShapesEmpty(false)) << "the pin or its frame still lets input through";
    EXPECT_EQ(clickPin(), "pin");
}

// A window switched on before it has an X11 window is shaped once mapped, framed or not.
TEST_F(WindowSystemDesktop, ShapesAWindowSwitchedOnBeforeItExisted) {
    const struct {
        const char* name;
        // The bypass flag makes the window override-redirect, so it gets no frame. That is why the
        // wait below asks for viewable rather than managed.
        Qt::WindowFlags flags;
    } cases[] = {
        {"framed by the window manager", Qt::Tool | Qt::FramelessWindowHint},
        {"outside the window manager", Qt::Tool | Qt::X11BypassWindowManagerHint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressCounter window(c.flags);
        window.setGeometry(600, 400, 120, 80);
        system->setClickThrough(&window, true);
        // Confirms that setClickThrough did not create the X11 window, so the shape has to be
        // applied later.
        ASSERT_EQ(window.internalWinId(), 0u);
        window.show();
        EXPECT_TRUE(waitFor([&] {
            return probe->viewable(xid(window)) && probe->allInputShapesEmpty(xid(window), true);
        }));
        system->forget(&window);
    }
}

// Window managers differ in whether they copy a client's input shape to their frame, so plain
// windows stand in for frames here, around a pin no window manager manages.
TEST_F(ClickThrough, ShapesEveryFrameAroundThePinAndEachNewOne) {
    using Chain = std::vector<xcb_window_t>;
    // Creates the X11 window without showing it, so no window manager frames it and the chain
    // holds just the frames made here.
    const xcb_window_t window = xid(*pin);
    const xcb_window_t outer = probe->createFrame(XCB_NONE);
    const xcb_window_t inner = probe->createFrame(outer);
    probe->reparent(window, inner);
    ASSERT_TRUE(waitFor([&] {
        return probe->windowAndFrames(window) == Chain{window, inner, outer};
    }));

    system->setClickThrough(pin.get(), true);
    EXPECT_TRUE(waitFor([&] { return probe->allInputShapesEmpty(window, true); }))
        << "the pin or a frame around it still takes input";

    const xcb_window_t next = probe->createFrame(XCB_NONE);
    probe->reparent(window, next);
    // The new chain and the shapes are checked together, as the old chain was already empty and
    // would pass on its own.
    EXPECT_TRUE(waitFor([&] {
        return probe->windowAndFrames(window) == Chain{window, next} &&
               probe->allInputShapesEmpty(window, true);
    })) << "the frame the pin moved into takes input";

    system->setClickThrough(pin.get(), false);
    EXPECT_TRUE(waitFor([&] { return probe->allInputShapesEmpty(window, false); }))
        << "the pin or its frame still lets input through";
}

// Without a display these are all the backend keeps, and the pin logic relies on them.
TEST(WindowSystemBookkeeping, ReportsTheRequestedStatePerWindow) {
    // An action on the first window, followed by the click-through state expected of each window
    // afterwards.
    struct Step {
        enum { Enable, Disable, Forget } action;
        bool first;
        bool second;
    };
    // Enabling twice and disabling once must give false, so the state is a flag and not a count.
    // The last step forgets a window that is still switched on, which must clear it.
    const std::vector<Step> steps = {
        {Step::Enable, true, false},   {Step::Enable, true, false}, {Step::Disable, false, false},
        {Step::Disable, false, false}, {Step::Enable, true, false}, {Step::Forget, false, false},
    };
    const std::unique_ptr<WindowSystem> system = WindowSystem::create();
    QWidget first;
    QWidget second;
    // Switching off a window that was not switched on must leave it off; the second window then
    // stays untouched by all steps.
    system->setClickThrough(&second, false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i].action) {
        case Step::Enable:
            system->setClickThrough(&first, true);
            break;
        case Step::Disable:
            system->setClickThrough(&first, false);
            break;
        case Step::Forget:
            system->forget(&first);
            break;
        }
        EXPECT_EQ(system->isClickThrough(&first), steps[i].first) << "step " << i;
        EXPECT_EQ(system->isClickThrough(&second), steps[i].second) << "step " << i;
    }
    system->makeFloating(&first);
}

TEST(WindowSystemBookkeeping, DropsAWindowDestroyedWithoutForget) {
    const std::unique_ptr<WindowSystem> system = WindowSystem::create();
    auto doomed = std::make_unique<QWidget>();
    // Kept as a lookup key after the widget is gone; the entry must disappear with the widget
    // although forget was not called.
    const QWidget* address = doomed.get();
    system->setClickThrough(doomed.get(), true);
    ASSERT_TRUE(system->isClickThrough(address));
    doomed.reset();
    EXPECT_FALSE(system->isClickThrough(address));

    QWidget survivor;
    system->setClickThrough(&survivor, true);
    EXPECT_TRUE(system->isClickThrough(&survivor));
}

} // namespace

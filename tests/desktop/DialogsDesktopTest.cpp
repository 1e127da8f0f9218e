/*
 * Opens dialogs and the about window over two pins on a real X server and checks that each comes
 * up above the pins, focused and on the pointer's screen. The fixture shows the pins and waits for
 * the window manager to list them; checkInFront then compares a widget with what RootProbe reads
 * from the root window. A dialog that blocks its caller is checked from a timer queued beforehand,
 * which also closes it.
 */
#include "app/AboutWindow.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"
#include "tests/desktop/X11Properties.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The longest a single wait may take; qWaitFor handles events meanwhile and returns as soon as its
// condition holds.
constexpr int WaitMs = 10000;

// Reads the window manager's lists on the root window through a connection of its own.
class RootProbe {
public:
    // A null display name means the one in DISPLAY, and xcb_connect stores the preferred screen's
    // number in `screen`. The loop steps to that screen's root: for display :0.1 the number is 1,
    // so it advances once.
    RootProbe() {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; screen > 0; --screen)
            xcb_screen_next(&roots);
        m_root = roots.data->root;
    }
    ~RootProbe() { xcb_disconnect(m_connection); }
    // A copy would share the connection, and both destructors would disconnect it.
    RootProbe(const RootProbe&) = delete;
    RootProbe& operator=(const RootProbe&) = delete;

    // Bottom to top.
    std::vector<uint32_t> stacking() const { return property("_NET_CLIENT_LIST_STACKING"); }
    // Gives 0 when the property has no values; no X window has that id, so comparing it with a
    // real window fails as it should.
    uint32_t active() const {
        const std::vector<uint32_t> values = property("_NET_ACTIVE_WINDOW");
        return values.empty() ? 0 : values.front();
    }

private:
    std::vector<uint32_t> property(const char* name) const {
        return cardinals(m_connection, m_root, name);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

class DialogsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs the xcb platform and an X server with a window manager";
        QImage white(300, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        // The two frames overlap between x 700 and 900 and y 350 and 650, so the pins are stacked
        // over each other as well as under the dialogs.
        pins.push_back(std::make_unique<PinWindow>(
            PinRecord{"A", Kind::image, QRectF(300, 300, 600, 400), 1.0, std::nullopt}, white,
            *windows));
        pins.push_back(std::make_unique<PinWindow>(
            PinRecord{"B", Kind::note, QRectF(700, 350, 400, 300), 1.0, QStringLiteral("n")},
            std::nullopt, *windows));
        for (const auto& pin : pins)
            pin->showFloating();
        // Showing a window only asks for it; the window manager lists it later. Without this wait
        // a dialog could be judged against pins that are not in the stack yet.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<uint32_t> stack = probe.stacking();
                return std::all_of(pins.begin(), pins.end(), [&](const auto& pin) {
                    return std::count(stack.begin(), stack.end(), pin->winId()) == 1;
                });
            },
            WaitMs))
            << "the window manager did not list the pins";
        // Where the user asked: on a pin, as when choosing from its menu.
        QCursor::setPos(pins[0]->geometry().center());
    }

    // Empty when `window` is stacked above every pin, focused and on the pointer's screen;
    // otherwise what is wrong.
    std::string checkInFront(QWidget* window) {
        const uint32_t id = static_cast<uint32_t>(window->winId());
        // Positions grow from bottom to top, so in the stack {A, B, dialog} both pins come before
        // `at` and the result is true. A pin that is not listed gives end(), which is never before
        // `at`, so it counts as a failure.
        const auto above = [&] {
            const std::vector<uint32_t> stack = probe.stacking();
            const auto at = std::find(stack.begin(), stack.end(), id);
            return at != stack.end() && std::all_of(pins.begin(), pins.end(), [&](const auto& pin) {
                       return std::find(stack.begin(), stack.end(), pin->winId()) < at;
                   });
        };
        // Stacking and focus may change at different moments, so both must hold in the same poll.
        if (!QTest::qWaitFor([&] { return above() && probe.active() == id; }, WaitMs)) {
            std::ostringstream what;
            what << "stacked above the pins: " << above()
                 << ", focused: " << (probe.active() == id);
            return what.str();
        }
        // screenAt gives null when the pointer is on no screen. The frame's centre decides, so a
        // window may reach over a screen's edge.
        const QScreen* asked = QGuiApplication::screenAt(QCursor::pos());
        if (!asked || !asked->geometry().contains(window->frameGeometry().center()))
            return "not on the screen it was asked on";
        return {};
    }

    // Declared before the pins, which are built with a reference to it: members are destroyed in
    // reverse order, so it outlives them.
    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
    std::vector<std::unique_ptr<PinWindow>> pins;
    RootProbe probe;
};

// The click-through confirmation once opened below the pins while holding the focus.
TEST_F(DialogsDesktop, EveryDialogOpensAbovePinsWithTheFocus) {
    const struct {
        const char* name;
        std::function<void()> run; // returns once the dialog is closed
    } cases[] = {
        {"click-through confirmation", [this] { pins[0]->enableClickThrough(); }},
        {"message",
         [] {
             Dialogs::Alert alert;
             alert.message = QStringLiteral("Tavrin");
             alert.detail = QStringLiteral("message");
             static_cast<void>(Dialogs::runAlert(alert));
         }},
        {"open panel", [] { static_cast<void>(Dialogs::runOpenDialog({})); }},
        {"save panel",
         [] {
             static_cast<void>(Dialogs::runSaveDialog({"x.png", "PNG (*.png)"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a failure, so the check below also fails if the timer's code finds no dialog.
        std::string problem = "the dialog never came up";
        // Has to be queued before c.run(), which does not return while the dialog is open: the
        // callback runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QDialog* dialog = nullptr;
            // The callback may run before the dialog is visible, so it looks through the top-level
            // windows until a visible QDialog turns up.
            const bool shown = QTest::qWaitFor(
                [&] {
                    for (QWidget* window : QApplication::topLevelWidgets()) {
                        if (auto* open = qobject_cast<QDialog*>(window); open && open->isVisible())
                            dialog = open;
                    }
                    return dialog != nullptr;
                },
                WaitMs);
            if (!shown)
                return;
            problem = checkInFront(dialog);
            if (QApplication::activeModalWidget() != dialog)
                problem += " (not modal)";
            // Closing the dialog is what lets c.run() return, so it comes after the checks that
            // need the dialog open.
            dialog->reject();
        });
        c.run();
        EXPECT_EQ(problem, "");
    }

    AboutWindow about;
    about.present();
    EXPECT_EQ(checkInFront(&about), "") << "about window";
}

// A message that waits for no answer (there is no tray) stands above the pins like the others,
// yet every pin stays usable while it is open; Esc closes it, and a screen reader reads it.
TEST_F(DialogsDesktop, AMessageThatWaitsForNoAnswerLeavesThePinsUsable) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail = QStringLiteral("No system tray was found.");
    // The call returns with the box still open, and the test owns it, so the checks can follow
    // directly without a timer.
    const std::unique_ptr<QMessageBox> box = Dialogs::showAlert(alert);
    ASSERT_TRUE(box);
    EXPECT_EQ(checkInFront(box.get()), "");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no window is blocked";

    // Qt owns the returned interface, so it is not deleted here.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_EQ(read->text(QAccessible::Name), "Tavrin");
    EXPECT_EQ(read->text(QAccessible::Description), "No system tray was found.");

    // The key goes straight to the widget and not through the X server, so this step does not
    // depend on which window has the focus.
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&box] { return !box->isVisible(); }, WaitMs)) << "Esc closes it";
}

} // namespace

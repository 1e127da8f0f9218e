/*
 * Runs the app against a fake global shortcuts portal on the session bus and checks that
 * activations, descriptions, preferred keys and failures travel correctly between the desktop, the
 * app, its shortcuts window and its tray menu. A test prepares the portal, starts the app, and
 * waits until binding has succeeded or failed before it checks anything. Later changes also cross
 * the bus, so they are awaited with qWaitFor, which keeps the event loop running. Settings,
 * language and the store outlive a single test, so the fixture resets them before and after.
 */
#include "app/PinApp.h"
#include "app/ShortcutsWindow.h"
#include "app/StatusMenu.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Settings.h"
#include "tests/FakeShortcutsPortal.h"
#include "tests/ScopedEnv.h"
#include "tests/TestStore.h"
#include "tests/app/TavrinOverFakeKeys.h"

#include <QKeySequenceEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A ceiling, not a delay: qWaitFor returns as soon as its condition holds, so the full time is
// spent only when a check is about to fail.
constexpr int WaitMs = 10000;

// Tavrin in a Wayland session whose desktop has a stand-in global shortcuts portal on the test's
// own session bus, in the Vietnamese interface.
class DesktopShortcutsTest : public ::testing::Test, public TavrinOverFakeKeys {
protected:
    // A failed assertion here keeps the test body from running without a bus. The language is
    // chosen before the app starts because the descriptions sent to the portal are in the
    // interface language.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        Lang::shared().setChoice(AppLanguage::vi);
        forget();
    }
    // The app goes first, while the portal is still there to talk to, and the settings are cleared
    // once no app is left to write them.
    void TearDown() override {
        stop();
        portal.reset();
        forget();
        Lang::shared().setChoice(AppLanguage::system);
    }
    // The window is built over app->shortcuts(), so it has to go before the app does.
    void stop() override {
        window.reset();
        TavrinOverFakeKeys::stop();
    }

    static void forget() {
        clearStoreFolder();
        // No welcome note: the only pins are those the test asks for.
        Settings::set("welcomed", true);
        // Removing the setting brings the default combination back. Writing an empty string would
        // instead store the action as turned off.
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
    }

    // Starts Tavrin and waits until the portal has answered.
    void startAndSettle() {
        // An assertion that fails in this helper leaves only the helper, so the tests check
        // isBound() or failure() themselves before they go on.
        start();
        ASSERT_NE(app->shortcuts().desktop(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Being bound is not enough on its own: the window chooses between its button and
                // its fields by the portal's version, so a version still at 0 means waiting
                // longer.
                const ShortcutsPortal* desktop = app->shortcuts().desktop();
                return (desktop->isBound() && desktop->version() != 0) ||
                       desktop->failure().has_value();
            },
            WaitMs));
    }

    // The reference holds until the next openWindow() or stop(), both of which destroy this
    // window.
    ShortcutsWindow& openWindow() {
        window = std::make_unique<ShortcutsWindow>(app->shortcuts());
        window->present();
        return *window;
    }

    // As a member it is in force before SetUp() runs and until after TearDown(), so an app started
    // in a test sees a Wayland session throughout.
    const ScopedEnv wayland{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", nullptr}};
    // Its connection goes with it, so a test can start a desktop of another kind.
    std::unique_ptr<FakeShortcutsPortal> portal = std::make_unique<FakeShortcutsPortal>();
    std::unique_ptr<ShortcutsWindow> window;
};

TEST_F(DesktopShortcutsTest, AnActivationRunsItsAction) {
    ASSERT_TRUE(portal->start());
    startAndSettle();
    ASSERT_TRUE(app->shortcuts().desktop()->isBound());
    // With no pin at the start, the one counted below must come from the key press. This relies on
    // forget() having marked the user as welcomed.
    ASSERT_TRUE(app->pins().empty());

    portal->press("new-note");
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->pins().size() == 1; }, WaitMs));
    PinWindow* note = app->pins().front();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(note, WaitMs));
    EXPECT_TRUE(note->isVisible());
}

TEST_F(DesktopShortcutsTest, EveryActionIsBoundWithItsWordsAndChosenKeys) {
    // Must be written before the start, since the test looks at the first binding. The action is
    // still expected to be bound, but without a preferred key.
    Settings::set(Shortcuts::settingsKey(Action::pinArea), QString()); // turned off
    ASSERT_TRUE(portal->start());
    startAndSettle();
    // Listed in the order of binding, which the checks by index further down rely on. A null
    // preferred key means the entry must lack "preferred_trigger" altogether: pin-area was turned
    // off above, and focus-next-pin has no default. Modifiers are written in capitals and the
    // letter in lower case, so Ctrl+Alt+P is sent as "CTRL+ALT+p".
    const struct {
        const char* id;
        const char* description;
        const char* preferred;
    } expected[] = {
        {"pin-clipboard", "Ghim ảnh vừa copy", "CTRL+ALT+p"},
        {"pin-area", "Ghim vùng màn hình", nullptr},
        {"new-note", "Ghi chú nổi mới", "CTRL+ALT+t"},
        {"open-menu", "Mở menu Tavrin", "CTRL+ALT+m"},
        {"focus-next-pin", "Chọn ghim kế tiếp", nullptr},
    };
    // Stops the test on a different count, because the loop below indexes both lists together.
    ASSERT_EQ(portal->bound.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const FakePortalEntry& entry = portal->bound[qsizetype(i)];
        EXPECT_EQ(entry.id, expected[i].id);
        EXPECT_EQ(entry.info.value("description").toString(), expected[i].description);
        EXPECT_EQ(entry.info.contains("preferred_trigger"), expected[i].preferred != nullptr)
            << expected[i].id;
        if (expected[i].preferred) {
            EXPECT_EQ(entry.info.value("preferred_trigger").toString(), expected[i].preferred);
        }
    }

    // Another language describes them anew, in a session of their own.
    Lang::shared().setChoice(AppLanguage::en);
    // The start made session 1, so the change of language makes session 2. Both conditions are
    // needed: isBound() could still speak of the old session, and the new session is counted
    // before its binding is complete.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return portal->sessionsCreated == 2 && app->shortcuts().desktop()->isBound(); },
        WaitMs));
    EXPECT_EQ(portal->bound.value(0).info.value("description").toString(), "Pin Copied Image");
    EXPECT_EQ(portal->bound.value(2).info.value("description").toString(), "New Floating Note");

    // A combination chosen in the window is the new preference.
    ASSERT_EQ(app->shortcuts().choose(Action::focusNextPin,
                                      QKeyCombination(Qt::META | Qt::ALT, Qt::Key_N)),
              std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return portal->sessionsCreated == 3 && app->shortcuts().desktop()->isBound(); },
        WaitMs));
    // Entry 4 is focus-next-pin, which had no preferred key until now. Qt's Meta is LOGO in the
    // portal's spelling, so Meta+Alt+N arrives as "ALT+LOGO+n".
    EXPECT_EQ(portal->bound.value(4).info.value("preferred_trigger").toString(), "ALT+LOGO+n");
}

TEST_F(DesktopShortcutsTest, TheWindowAndTheMenuShowTheDesktopsKeys) {
    // Both portal versions go through the same steps. The old portal is destroyed before the next
    // is made, since assigning alone would construct the second while the first was still on the
    // bus.
    for (const uint version : {1u, 2u}) {
        stop();
        portal.reset();
        portal = std::make_unique<FakeShortcutsPortal>(version);
        FakeShortcutsPortal& fake = *portal;
        // The keys the desktop reports as assigned. Actions left out here, such as focus-next-pin
        // and pin-area, must appear as having none.
        fake.triggers = {{"pin-clipboard", "Ctrl+Alt+P"}, {"new-note", "Super+N"}};
        ASSERT_TRUE(fake.start());
        startAndSettle();
        ASSERT_TRUE(app->shortcuts().desktop()->isBound()) << version;

        ShortcutsWindow& shortcuts = openWindow();
        EXPECT_EQ(shortcuts.note(Action::newNote), "Màn hình nền: Super+N") << version;
        EXPECT_EQ(shortcuts.note(Action::focusNextPin), "Màn hình nền chưa gán phím cho việc này.")
            << version;
        EXPECT_TRUE(shortcuts.desktopAdvice().startsWith(
            "Đây là phiên Wayland: màn hình nền giữ phím tắt của Tavrin"))
            << shortcuts.desktopAdvice().toStdString();
        // With a working portal the desktop holds the keys, so the advice does not send the user
        // off to bind commands by hand.
        EXPECT_FALSE(shortcuts.desktopAdvice().contains("tavrin --pin-clipboard"))
            << shortcuts.desktopAdvice().toStdString();
        // From the second version on, the desktop's dialog chooses the keys instead.
        EXPECT_EQ(shortcuts.desktopButton()->isVisible(), version >= 2) << version;
        // The field and the button are alternatives: version 1 leaves the field enabled and hides
        // the button, version 2 does the reverse.
        EXPECT_EQ(shortcuts.editor(Action::newNote)->isEnabled(), version < 2) << version;
        if (version >= 2) {
            QTest::mouseClick(shortcuts.desktopButton(), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&fake] { return !fake.configured.isEmpty(); }, WaitMs));
            // One click must lead to exactly one request, made for the session the portal
            // currently knows.
            EXPECT_EQ(fake.configured, QStringList{fake.session});
        }

        StatusMenu tray(*app);
        // An item's text is its title, then a tab and the keys if there are any. Comparing the
        // part before the tab finds the item either way, and the full text is returned so that the
        // keys can be checked. A missing item gives an empty string.
        const auto itemText = [&tray](const QString& title) {
            for (QAction* item : tray.menu()->actions()) {
                if (item->text().section(u'\t', 0, 0) == title)
                    return item->text();
            }
            return QString();
        };
        EXPECT_EQ(itemText("Ghi chú nổi mới"), "Ghi chú nổi mới\tSuper+N") << version;
        EXPECT_EQ(itemText("Ghim vùng màn hình"), "Ghim vùng màn hình") << version;

        // The user gives the note other keys in the desktop's settings.
        fake.change("new-note", "Super+Shift+N");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shortcuts.note(Action::newNote) == "Màn hình nền: Super+Shift+N"; },
            WaitMs))
            << shortcuts.note(Action::newNote).toStdString();
        // The menu gets its own wait, because the window having caught up does not prove that the
        // menu has.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return itemText("Ghi chú nổi mới") == "Ghi chú nổi mới\tSuper+Shift+N"; },
            WaitMs));
        // The app is stopped before the portal, so it does not see the portal vanish and report a
        // failure. The reference to the fake stays valid until the next round resets the portal.
        stop();
        fake.stop();
    }
}

TEST_F(DesktopShortcutsTest, WithoutThePortalTheAdviceStaysAndSaysWhy) {
    // The two ways to have no desktop shortcuts: nobody answers on the bus, or the portal answers
    // and refuses to create a session. The reason is what the advice must begin with.
    const struct {
        const char* name;
        bool running;
        QString error;
        const char* reason;
    } cases[] = {
        {"no portal", false, {}, "Màn hình nền không có dịch vụ phím tắt chung"},
        {"an error", true, "denied", "Màn hình nền từ chối gán phím tắt cho Tavrin."},
    };
    for (const auto& c : cases) {
        // Set before the portal starts, so the first attempt to create a session already meets the
        // error.
        portal->createError = c.error;
        if (c.running) {
            ASSERT_TRUE(portal->start()) << c.name;
        }
        startAndSettle();
        ASSERT_TRUE(app->shortcuts().desktop()->failure()) << c.name;
        ShortcutsWindow& shortcuts = openWindow();
        const QString advice = shortcuts.desktopAdvice();
        EXPECT_TRUE(advice.startsWith(c.reason)) << c.name << ": " << advice.toStdString();
        EXPECT_TRUE(advice.contains("cài đặt bàn phím")) << c.name;
        // The line breaks on both sides make this match only when the command stands on a line of
        // its own.
        EXPECT_TRUE(advice.contains("\ntavrin --pin-clipboard\n")) << c.name;
        EXPECT_FALSE(shortcuts.desktopButton()->isVisible()) << c.name;
        // Without a desktop that holds the keys, the field stays usable and no note about desktop
        // keys appears beside it.
        EXPECT_TRUE(shortcuts.editor(Action::newNote)->isEnabled()) << c.name;
        EXPECT_EQ(shortcuts.note(Action::newNote), "") << c.name;
        stop();
        portal->stop();
    }
}

TEST_F(DesktopShortcutsTest, APortalThatComesBackRunsTheActionsAgain) {
    ASSERT_TRUE(portal->start());
    startAndSettle();
    portal->stop();
    // The running app has to notice the loss by itself, with no restart. The desktop's keys are
    // then forgotten as well, so the window cannot go on showing stale ones.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return app->shortcuts().desktop()->failure().has_value(); }, WaitMs));
    EXPECT_EQ(app->shortcuts().desktopTrigger(Action::newNote), std::nullopt);
    ASSERT_TRUE(portal->start());
    // Nothing calls start() again, so the app must bind anew when the portal returns. The press
    // that follows shows that activations arrive through the new binding too.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->shortcuts().desktop()->isBound(); }, WaitMs));
    portal->press("new-note");
    EXPECT_TRUE(QTest::qWaitFor([this] { return app->pins().size() == 1; }, WaitMs));
}

} // namespace

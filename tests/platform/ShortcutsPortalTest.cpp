/*
 * Runs ShortcutsPortal against a fake portal on the session bus: it creates a session, binds
 * shortcuts in it, and takes back the desktop's triggers, activations and failures. Binding is
 * asynchronous, so the tests wait until the portal is bound or has failed before they judge the
 * result. A test that starts a fake stops it at the end, which leaves the bus without a portal for
 * the next one.
 */
#include "platform/ShortcutsPortal.h"

#include "tests/FakeShortcutsPortal.h"
#include "tests/ScopedEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The longest wait for an answer in milliseconds; a wait ends as soon as its condition holds.
constexpr int WaitMs = 5000;

// The tests below count on three entries, the last of them without a preferred trigger.
const std::vector<ShortcutsPortal::Shortcut> tavrinShortcuts{
    {"pin-clipboard", "Pin the copied picture", "CTRL+ALT+p"},
    {"new-note", "New floating note", "CTRL+ALT+t"},
    {"focus-next-pin", "Focus the next pin", ""},
};

// True once binding has ended, well or badly, so the caller must still ask which. False means that
// neither happened in time.
bool settled(const ShortcutsPortal& portal) {
    return QTest::qWaitFor([&portal] { return portal.isBound() || portal.failure(); }, WaitMs);
}

TEST(ShortcutsPortal, TriggersAreInThePortalsForm) {
    // Modifiers come out in a fixed order, so Meta with Shift gives SHIFT+LOGO. Letters are in
    // lower case, and some keys take another name than Qt's: PageDown becomes Next. A key without
    // a known name empties the whole trigger, even when its modifiers are known.
    const struct {
        QKeyCombination keys;
        const char* expected;
    } cases[] = {
        {Qt::CTRL | Qt::ALT | Qt::Key_P, "CTRL+ALT+p"},
        {Qt::META | Qt::SHIFT | Qt::Key_7, "SHIFT+LOGO+7"},
        {QKeyCombination(Qt::Key_Print), "Print"},
        {Qt::CTRL | Qt::Key_F13, "CTRL+F13"},
        {Qt::META | Qt::Key_Space, "LOGO+space"},
        {Qt::CTRL | Qt::ALT | Qt::Key_PageDown, "CTRL+ALT+Next"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Eacute, ""}, // no name known here: no preference
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutsPortal::trigger(c.keys), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(ShortcutsPortal, OnlyAWaylandSessionHasOne) {
    const struct {
        const char* sessionType;
        const char* waylandDisplay;
        bool expected;
    } cases[] = {
        {"wayland", nullptr, true},
        {"x11", "wayland-0", true},
        {"x11", nullptr, false},
    };
    for (const auto& c : cases) {
        const ScopedEnv env{{"XDG_SESSION_TYPE", c.sessionType},
                            {"WAYLAND_DISPLAY", c.waylandDisplay}};
        // Either sign is enough: the session type wayland without a display name, or a display
        // name under the type x11.
        EXPECT_EQ(ShortcutsPortal::forSession() != nullptr, c.expected) << c.sessionType;
    }
}

TEST(ShortcutsPortal, WithoutAPortalItSaysSo) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ShortcutsPortal portal;
    portal.bind(tavrinShortcuts);
    ASSERT_TRUE(settled(portal));
    EXPECT_FALSE(portal.isBound());
    // With no portal on the bus, binding must end with a reason instead of leaving the caller
    // waiting.
    EXPECT_EQ(portal.failure(), ShortcutsPortal::Failure::absent);
}

TEST(ShortcutsPortal, BindsTheShortcutsAndTakesTheDesktopsTriggers) {
    FakeShortcutsPortal fake;
    // The desktop has the last word: new-note was asked for as CTRL+ALT+t but gets Super+N. No
    // trigger is given for focus-next-pin, so its description stays empty.
    fake.triggers = {{"pin-clipboard", "Ctrl+Alt+P"}, {"new-note", "Super+N"}};
    ASSERT_TRUE(fake.start());
    ShortcutsPortal portal;
    portal.bind(tavrinShortcuts);
    ASSERT_TRUE(settled(portal));
    ASSERT_TRUE(portal.isBound()) << portal.failureDetail().toStdString();

    ASSERT_EQ(fake.bound.size(), 3);
    for (qsizetype i = 0; i < fake.bound.size(); ++i) {
        const ShortcutsPortal::Shortcut& asked = tavrinShortcuts[std::size_t(i)];
        EXPECT_EQ(fake.bound[i].id, asked.id);
        EXPECT_EQ(fake.bound[i].info.value("description").toString(), asked.description);
        // A shortcut without keys of its own leaves the choice to the desktop.
        EXPECT_EQ(fake.bound[i].info.contains("preferred_trigger"),
                  !asked.preferredTrigger.isEmpty());
        // A missing key reads as an empty string, so this also holds for the shortcut without a
        // trigger.
        EXPECT_EQ(fake.bound[i].info.value("preferred_trigger").toString(), asked.preferredTrigger);
    }
    EXPECT_EQ(portal.triggerDescription("pin-clipboard"), "Ctrl+Alt+P");
    EXPECT_EQ(portal.triggerDescription("new-note"), "Super+N");
    EXPECT_EQ(portal.triggerDescription("focus-next-pin"), "");

    // Binding anew (another language) opens another session and closes the one before.
    const QString first = fake.session;
    portal.bind({{"pin-clipboard", "Ghim ảnh vừa copy", "CTRL+ALT+p"}});
    // The portal may still count as bound from the first session, so the number of sessions is
    // awaited as well.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fake.sessionsCreated == 2 && portal.isBound(); }, WaitMs));
    EXPECT_EQ(fake.bound.value(0).info.value("description").toString(), "Ghim ảnh vừa copy");
    // The old session may be closed after the new one is bound, so this gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.closed.contains(first); }, WaitMs));
    fake.stop();
}

TEST(ShortcutsPortal, ActivationsAndChangesOfItsOwnSessionArrive) {
    FakeShortcutsPortal fake;
    fake.triggers = {{"new-note", "Ctrl+Alt+T"}};
    ASSERT_TRUE(fake.start());
    ShortcutsPortal portal;
    QSignalSpy activated(&portal, &ShortcutsPortal::activated);
    portal.bind(tavrinShortcuts);
    ASSERT_TRUE(settled(portal));
    ASSERT_TRUE(portal.isBound()) << portal.failureDetail().toStdString();

    // Another application's session is not Tavrin's: only the second press counts.
    fake.press("new-note", "/org/freedesktop/portal/desktop/session/other/s1");
    // Signals from one sender arrive in order, so once this press is here the one before it has
    // been passed over and is not just late.
    fake.press("pin-clipboard");
    ASSERT_TRUE(activated.wait(WaitMs));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "pin-clipboard");

    // A trigger changed in the desktop must reach the description without another bind().
    fake.change("new-note", "Super+Shift+N");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return portal.triggerDescription("new-note") == "Super+Shift+N"; }, WaitMs));
    fake.stop();
}

TEST(ShortcutsPortal, AnErrorOrARefusalIsAFailure) {
    // An answer of 0 is success, 1 is the user's refusal and 2 is another end. Here only the 1
    // becomes dismissed; an error from the call itself, or a 2 at either step, becomes refused.
    const struct {
        const char* name;
        QString createError;
        uint createAnswer;
        uint bindAnswer;
        ShortcutsPortal::Failure expected;
    } cases[] = {
        {"an error from CreateSession", "no shortcuts for you", 0, 0,
         ShortcutsPortal::Failure::refused},
        {"a session that ended otherwise", {}, 2, 0, ShortcutsPortal::Failure::refused},
        {"the user turned the shortcuts down", {}, 0, 1, ShortcutsPortal::Failure::dismissed},
        {"binding failed", {}, 0, 2, ShortcutsPortal::Failure::refused},
    };
    for (const auto& c : cases) {
        FakeShortcutsPortal fake;
        fake.createError = c.createError;
        fake.createAnswer = c.createAnswer;
        fake.bindAnswer = c.bindAnswer;
        ASSERT_TRUE(fake.start()) << c.name;
        ShortcutsPortal portal;
        portal.bind(tavrinShortcuts);
        ASSERT_TRUE(settled(portal)) << c.name;
        EXPECT_FALSE(portal.isBound()) << c.name;
        EXPECT_EQ(portal.failure(), c.expected) << c.name;
        EXPECT_FALSE(portal.failureDetail().isEmpty()) << c.name;
        fake.stop();
    }
}

TEST(ShortcutsPortal, APortalThatRestartsIsBoundAgain) {
    FakeShortcutsPortal fake;
    fake.triggers = {{"pin-clipboard", "Ctrl+Alt+P"}};
    ASSERT_TRUE(fake.start());
    ShortcutsPortal portal;
    portal.bind(tavrinShortcuts);
    ASSERT_TRUE(settled(portal));
    ASSERT_TRUE(portal.isBound());

    // The portal must notice by itself that the service left the bus; no call is made here that
    // could fail. Its triggers are forgotten along with the session.
    fake.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.failure().has_value(); }, WaitMs));
    EXPECT_EQ(portal.failure(), ShortcutsPortal::Failure::stopped);
    EXPECT_EQ(portal.triggerDescription("pin-clipboard"), "");

    // There is no second bind() here: the portal has to keep the shortcuts it was given and bind
    // them anew once the service is back, which takes the session count from 1 to 2.
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.isBound(); }, WaitMs));
    EXPECT_EQ(fake.sessionsCreated, 2);
    EXPECT_EQ(fake.bound.size(), 3);
    EXPECT_EQ(portal.triggerDescription("pin-clipboard"), "Ctrl+Alt+P");
    fake.stop();
}

TEST(ShortcutsPortal, TheDesktopsDialogOpensFromTheSecondVersionOn) {
    for (const uint version : {1u, 2u}) {
        FakeShortcutsPortal fake(version);
        ASSERT_TRUE(fake.start());
        ShortcutsPortal portal;
        portal.bind(tavrinShortcuts);
        // The version may arrive apart from the binding and reads as 0 until then, so both are
        // awaited before canConfigure() is asked.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return portal.isBound() && portal.version() != 0; }, WaitMs));
        EXPECT_EQ(portal.canConfigure(), version >= 2) << version;
        // Called for version 1 as well, where it must send nothing.
        portal.configure();
        if (version >= 2) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.configured.isEmpty(); }, WaitMs));
            // One request, and for the session in use.
            EXPECT_EQ(fake.configured, QStringList{fake.session});
        } else {
            // The press comes after anything configure() could have sent.
            fake.press("new-note");
            // The press is already sent, but it is delivered only when the event loop runs inside
            // wait(), so a spy made now still sees it.
            QSignalSpy activated(&portal, &ShortcutsPortal::activated);
            ASSERT_TRUE(activated.wait(WaitMs));
            EXPECT_TRUE(fake.configured.isEmpty());
        }
        fake.stop();
    }
}

} // namespace

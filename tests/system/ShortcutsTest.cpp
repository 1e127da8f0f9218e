/*
 * Checks how key combinations are written and read, which of them may be used, and how the choice
 * for an action is taken, stored, refused and restored. The fixture puts a real Shortcuts on a
 * real registry whose grabber is a fake, so a test can play the system: it presses keys, holds
 * combinations for another program or refuses the next grab. Stored choices pass from one run to
 * the next through Settings alone, and start() makes such a new run. Shortcuts gets its registry
 * before it takes anything, and goes before that registry does.
 */
#include "system/Shortcuts.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "system/ShortcutText.h"
#include "tests/FakeHotKeyGrabber.h"
#include "tests/ScopedEnv.h"
#include "tests/UnwritableSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Refusal = Shortcuts::Refusal;
constexpr QKeyCombination CtrlAltP = GlobalHotKey::pinClipboardKeys;
constexpr QKeyCombination CtrlAltT = GlobalHotKey::newNoteKeys;
constexpr QKeyCombination CtrlAltN{Qt::CTRL | Qt::ALT, Qt::Key_N};
constexpr QKeyCombination SuperShiftV{Qt::META | Qt::SHIFT, Qt::Key_V};

TEST(ShortcutTextTest, CombinationsAreWrittenAsLinuxDesktopsDo) {
    EXPECT_EQ(ShortcutText::display(CtrlAltP), "Ctrl+Alt+P");
    // Qt's META modifier is shown as Super, though the settings value for the same keys is
    // "Meta+Shift+V". The text for display is therefore no substitute for the stored one.
    EXPECT_EQ(ShortcutText::display(SuperShiftV), "Super+Shift+V");
    EXPECT_EQ(ShortcutText::display(QKeyCombination(Qt::CTRL, Qt::Key_Print)), "Ctrl+Print");
}

TEST(ShortcutTextTest, SettingsValuesRoundTripAndOddOnesAreRejected) {
    // Comma and Plus are the hard ones: a comma also parts two combinations and a plus joins the
    // keys of one, so a reader that simply splits at these characters would lose the key.
    for (const QKeyCombination keys :
         {CtrlAltP, SuperShiftV, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_Comma),
          QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_Plus),
          QKeyCombination(Qt::ALT, Qt::Key_F12)}) {
        const QString value = ShortcutText::setting(keys);
        EXPECT_EQ(ShortcutText::fromSetting(value), keys) << value.toStdString();
    }
    EXPECT_EQ(ShortcutText::setting(std::nullopt), "");
    EXPECT_EQ(ShortcutText::setting(CtrlAltP), "Ctrl+Alt+P");
    // Two combinations in one value are refused as a whole, not cut down to the first. Strg is the
    // German name of Ctrl: key names are not read in translation.
    for (const char* odd : {"", "Ctrl+Alt+P, Ctrl+Alt+T", "Ctrl+Alt+Nothing", "Strg+Alt+P"})
        EXPECT_EQ(ShortcutText::fromSetting(QString::fromUtf8(odd)), std::nullopt) << odd;
}

TEST(ShortcutTextTest, TextsNameTheCombinationsInForce) {
    // A combination that is not in force has no value here, and then its whole line gives way to
    // the menu text, not just the keys: "Ctrl+Alt+P  pin" becomes "MENU P".
    struct Case {
        const char* name;
        const char* text;
        std::optional<QString> p; // in force in place of Ctrl+Alt+P
        std::optional<QString> t; // in force in place of Ctrl+Alt+T
        const char* expected;
    };
    // The swapped case needs all replacements made in one pass over the original text. One after
    // the other, the first would turn P into T, giving T on both lines, and the second would then
    // turn both into P. As for whole combinations, Shift+Ctrl+Alt+P has more in front and
    // Ctrl+Alt+PgUp goes on after the P, so both stay, while brackets and a full stop end a
    // combination.
    const Case cases[] = {
        {"defaults in force", "A\nCtrl+Alt+P  pin\nCtrl+Alt+T  note", "Ctrl+Alt+P", "Ctrl+Alt+T",
         "A\nCtrl+Alt+P  pin\nCtrl+Alt+T  note"},
        {"others chosen", "Ctrl+Alt+P  pin\nCtrl+Alt+T  note", "Super+V", "Ctrl+Shift+N",
         "Super+V  pin\nCtrl+Shift+N  note"},
        {"swapped stay swapped", "Ctrl+Alt+P  pin\nCtrl+Alt+T  note", "Ctrl+Alt+T", "Ctrl+Alt+P",
         "Ctrl+Alt+T  pin\nCtrl+Alt+P  note"},
        {"none in force: the line names its item", "Hi\nCtrl+Alt+P  pin\nCtrl+Alt+T  note\nBye",
         std::nullopt, "Ctrl+Alt+T", "Hi\nMENU P\nCtrl+Alt+T  note\nBye"},
        {"neither", "Ctrl+Alt+P  pin\nCtrl+Alt+T  note", std::nullopt, std::nullopt,
         "MENU P\nMENU T"},
        {"twice on one line", "Ctrl+Alt+P or Ctrl+Alt+P", "Alt+F9", "Ctrl+Alt+T",
         "Alt+F9 or Alt+F9"},
        {"only whole combinations", "Shift+Ctrl+Alt+P, Ctrl+Alt+PgUp, (Ctrl+Alt+P).", "Alt+F9",
         std::nullopt, "Shift+Ctrl+Alt+P, Ctrl+Alt+PgUp, (Alt+F9)."},
        {"a text without combinations", "Hello 👋\n\nno keys here", std::nullopt, std::nullopt,
         "Hello 👋\n\nno keys here"},
    };
    for (const Case& c : cases) {
        const ShortcutText::Replacement replacements[] = {{"Ctrl+Alt+P", c.p, "MENU P"},
                                                          {"Ctrl+Alt+T", c.t, "MENU T"}};
        EXPECT_EQ(ShortcutText::withKeysInForce(QString::fromUtf8(c.text), replacements),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
    const ShortcutText::Replacement dropping[] = {{"Ctrl+Alt+P", std::nullopt, ""}};
    EXPECT_EQ(ShortcutText::withKeysInForce("a\nCtrl+Alt+P  pin\nb", dropping), "a\nb")
        << "an empty line without drops the line";
}

// Tavrin's combinations are those no application expects: with Super, with both Ctrl and Alt, or
// on the keys applications leave alone. The rest belong to the applications.
TEST(ShortcutsCheckTest, OnlyCombinationsNoApplicationUsesAreTavrins) {
    using K = QKeyCombination;
    // The key is judged before the modifiers: Super with Super_L has the right modifier and is
    // still no key. F12 and F25 lie just outside the accepted F13 to F24. The keypad modifier
    // counts for nothing, so keypad 5 passes with Ctrl+Alt and fails alone. Shift does not help
    // either: Ctrl+Shift+T stays with the applications.
    const std::pair<QKeyCombination, std::optional<Refusal>> cases[] = {
        // Tavrin's
        {CtrlAltP, std::nullopt},
        {K(Qt::CTRL | Qt::ALT | Qt::SHIFT, Qt::Key_P), std::nullopt},
        {K(Qt::META, Qt::Key_Space), std::nullopt},
        {K(Qt::META | Qt::SHIFT, Qt::Key_V), std::nullopt},
        {K(Qt::META | Qt::CTRL, Qt::Key_W), std::nullopt},
        {K(Qt::Key_Print), std::nullopt},
        {K(Qt::SHIFT, Qt::Key_Print), std::nullopt},
        {K(Qt::Key_Pause), std::nullopt},
        {K(Qt::CTRL, Qt::Key_Pause), std::nullopt},
        {K(Qt::Key_F13), std::nullopt},
        {K(Qt::ALT, Qt::Key_F18), std::nullopt},
        {K(Qt::Key_F24), std::nullopt},
        {K(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, Qt::Key_5), std::nullopt},
        // The applications'
        {K(Qt::Key_P), Refusal::belongsToApplications},
        {K(Qt::SHIFT, Qt::Key_P), Refusal::belongsToApplications},
        {K(Qt::CTRL, Qt::Key_W), Refusal::belongsToApplications},
        {K(Qt::ALT, Qt::Key_F4), Refusal::belongsToApplications},
        {K(Qt::CTRL | Qt::SHIFT, Qt::Key_T), Refusal::belongsToApplications},
        {K(Qt::ALT | Qt::SHIFT, Qt::Key_4), Refusal::belongsToApplications},
        {K(Qt::CTRL, Qt::Key_F5), Refusal::belongsToApplications},
        {K(Qt::Key_F5), Refusal::belongsToApplications},
        {K(Qt::Key_F12), Refusal::belongsToApplications},
        {K(Qt::Key_F25), Refusal::belongsToApplications},
        {K(Qt::Key_Escape), Refusal::belongsToApplications},
        {K(Qt::KeypadModifier, Qt::Key_5), Refusal::belongsToApplications},
        // No key
        {K(Qt::CTRL | Qt::ALT, Qt::Key_Shift), Refusal::noSuchKey},
        {K(Qt::META, Qt::Key_Super_L), Refusal::noSuchKey},
        {K(Qt::CTRL, Qt::Key_unknown), Refusal::noSuchKey},
    };
    for (const auto& [keys, expected] : cases)
        EXPECT_EQ(Shortcuts::check(keys), expected) << ShortcutText::display(keys).toStdString();
}

// The application's shortcuts over a fake system, with the settings file of the test run.
class ShortcutsTest : public ::testing::Test {
protected:
    // Values left by an interrupted run would be taken as the user's choices, so they are removed
    // before the first start.
    void SetUp() override {
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
        start();
    }
    // Shortcuts was given the registry by reference, so it goes first. The stored choices are
    // removed once neither is left.
    void TearDown() override {
        shortcuts.reset();
        registry.reset();
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
    }

    // A new run: the same settings, a new system.
    void start(std::set<int> heldElsewhere = {}) {
        // The old object must be gone before the registry it uses is replaced below. Stored
        // choices and the list of actions run are left alone, so ran goes on growing across
        // restarts.
        shortcuts.reset();
        auto grabber = std::make_unique<FakeHotKeyGrabber>();
        // The registry is about to own the grabber. This plain pointer is good only as long as
        // that registry lives, and is renewed with it.
        fake = grabber.get();
        fake->heldElsewhere = std::move(heldElsewhere);
        registry = std::make_unique<GlobalHotKey::Registry>(std::move(grabber));
        shortcuts = std::make_unique<Shortcuts>([this](Action action) { ran.push_back(action); });
        shortcuts->setRegistry(*registry);
        shortcuts->takeAll();
    }

    std::optional<QString> stored(Action action) {
        return Settings::string(Shortcuts::settingsKey(action));
    }

    // What a press posts is delivered here; without that, a test could read ran too early. A
    // combination that is not held runs nothing.
    void press(QKeyCombination keys) {
        fake->press(keys);
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<GlobalHotKey::Registry> registry;
    FakeHotKeyGrabber* fake = nullptr;
    std::unique_ptr<Shortcuts> shortcuts;
    std::vector<Action> ran;
};

TEST_F(ShortcutsTest, TheDefaultsAreTakenWhenNothingIsStored) {
    // Choices are stored under these names. A renamed key would leave them unread and bring the
    // default back.
    EXPECT_EQ(Shortcuts::settingsKey(Action::pinClipboard), "shortcuts/pinClipboard");
    EXPECT_EQ(Shortcuts::settingsKey(Action::newNote), "shortcuts/newNote");
    EXPECT_EQ(Shortcuts::settingsKey(Action::openMenu), "shortcuts/openMenu");
    EXPECT_EQ(Shortcuts::settingsKey(Action::focusNextPin), "shortcuts/focusNextPin");
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltP);
    EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltT);
    EXPECT_EQ(shortcuts->held(Action::openMenu), QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_M));
    EXPECT_EQ(shortcuts->chosen(Action::focusNextPin), std::nullopt) << "none until given one";
    EXPECT_EQ(shortcuts->refusal(Action::newNote), std::nullopt);
    // As defaults are not written, a default changed later reaches everyone who has chosen
    // nothing.
    EXPECT_EQ(stored(Action::pinClipboard), std::nullopt) << "taking writes nothing";

    press(CtrlAltT);
    press(CtrlAltP);
    EXPECT_EQ(ran, (std::vector{Action::newNote, Action::pinClipboard}));
}

TEST_F(ShortcutsTest, AStoredChoiceIsTakenAtStart) {
    struct Case {
        const char* name;
        const char* value;
        std::optional<QKeyCombination> chosen;
        std::optional<Refusal> refusal;
        // The stored text when it is not one combination. Such a value counts as no choice of
        // keys, without a refusal, and the default does not step in for it.
        std::optional<QString> unreadable = std::nullopt;
    };
    const Case cases[] = {
        {"another combination", "Ctrl+Alt+N", CtrlAltN, std::nullopt},
        {"turned off", "", std::nullopt, std::nullopt},
        {"no combination at all", "Ctrl+Alt+Nothing", std::nullopt, std::nullopt,
         "Ctrl+Alt+Nothing"},
        {"two combinations", "Ctrl+Alt+N, Ctrl+Alt+M", std::nullopt, std::nullopt,
         "Ctrl+Alt+N, Ctrl+Alt+M"},
        {"no modifier", "P", QKeyCombination(Qt::Key_P), Refusal::belongsToApplications},
        {"Ctrl alone", "Ctrl+W", QKeyCombination(Qt::CTRL, Qt::Key_W),
         Refusal::belongsToApplications},
    };
    for (const Case& c : cases) {
        Settings::set(Shortcuts::settingsKey(Action::pinClipboard), QString::fromUtf8(c.value));
        start();
        EXPECT_EQ(shortcuts->chosen(Action::pinClipboard), c.chosen) << c.name;
        EXPECT_EQ(shortcuts->held(Action::pinClipboard), c.refusal ? std::nullopt : c.chosen)
            << c.name;
        EXPECT_EQ(shortcuts->refusal(Action::pinClipboard), c.refusal) << c.name;
        EXPECT_EQ(shortcuts->unreadable(Action::pinClipboard), c.unreadable) << c.name;
        // Four actions have a default combination. The one under test either holds its stored
        // choice, which keeps the count at 4, or holds nothing, which leaves 3.
        EXPECT_EQ(fake->heldIds().size(), c.refusal || !c.chosen ? 3u : 4u)
            << c.name << ": a refused one is not grabbed";
        EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltT) << c.name;
    }
    // Edited by hand to the same combination twice: the first action keeps it.
    Settings::set(Shortcuts::settingsKey(Action::pinClipboard), "Ctrl+Alt+T");
    start();
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltT);
    // New Note has nothing stored, so it asks for its default, Ctrl+Alt+T, and finds it gone. No
    // other combination is looked for.
    EXPECT_EQ(shortcuts->held(Action::newNote), std::nullopt);
    EXPECT_EQ(shortcuts->refusal(Action::newNote), Refusal::usedForOtherAction);
}

TEST_F(ShortcutsTest, ACombinationHeldElsewhereIsKnownWithItsReason) {
    // The refusal stays with the one action: its choice is kept though nothing is held, and Pin
    // Clipboard is taken as usual.
    start({CtrlAltT.toCombined()});
    EXPECT_EQ(shortcuts->chosen(Action::newNote), CtrlAltT);
    EXPECT_EQ(shortcuts->held(Action::newNote), std::nullopt);
    EXPECT_EQ(shortcuts->refusal(Action::newNote), Refusal::heldElsewhere);
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltP);
    EXPECT_EQ(shortcuts->refusal(Action::pinClipboard), std::nullopt);
}

TEST_F(ShortcutsTest, AChoiceTakenAppliesAtOnceAndSurvivesARestart) {
    int changes = 0;
    QObject::connect(shortcuts.get(), &Shortcuts::changed, [&changes] { ++changes; });
    // Looked up before the choice, because afterwards the fake has no id for Ctrl+Alt+P any more.
    const uint32_t oldId = *fake->idOf(CtrlAltP);
    EXPECT_EQ(shortcuts->choose(Action::pinClipboard, SuperShiftV), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), SuperShiftV);
    EXPECT_EQ(fake->released, std::vector<uint32_t>{oldId}) << "the old combination is given back";
    EXPECT_EQ(stored(Action::pinClipboard), "Meta+Shift+V");
    press(CtrlAltP);
    press(SuperShiftV);
    EXPECT_EQ(ran, std::vector{Action::pinClipboard});

    EXPECT_EQ(shortcuts->choose(Action::newNote, std::nullopt), std::nullopt);
    EXPECT_EQ(shortcuts->held(Action::newNote), std::nullopt);
    EXPECT_EQ(shortcuts->refusal(Action::newNote), std::nullopt);
    EXPECT_EQ(stored(Action::newNote), "");
    EXPECT_FALSE(fake->idOf(CtrlAltT));

    // The new run has a new grabber that holds nothing, so what is found below can only come from
    // the settings.
    start();
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), SuperShiftV);
    EXPECT_EQ(shortcuts->chosen(Action::newNote), std::nullopt);
    EXPECT_EQ(shortcuts->held(Action::newNote), std::nullopt);

    // The freed default can go to the other action, and back.
    EXPECT_EQ(shortcuts->choose(Action::newNote, CtrlAltP), std::nullopt);
    EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltP);
    EXPECT_EQ(shortcuts->choose(Action::newNote, CtrlAltT), std::nullopt);
    EXPECT_EQ(stored(Action::newNote), "Ctrl+Alt+T");
}

TEST_F(ShortcutsTest, AChoiceThatCannotBeStoredAppliesAndTheUserIsToldOnce) {
    Dialogs::takeShown();
    {
        const UnwritableSettings unwritable;
        EXPECT_EQ(shortcuts->choose(Action::pinClipboard, SuperShiftV), std::nullopt);
        EXPECT_EQ(shortcuts->held(Action::pinClipboard), SuperShiftV);
        EXPECT_EQ(shortcuts->choose(Action::newNote, std::nullopt), std::nullopt);
        EXPECT_EQ(shortcuts->held(Action::newNote), std::nullopt);
        QCoreApplication::sendPostedEvents();
        const std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u) << "one alert for both choices";
        const auto* alert = std::get_if<Dialogs::Alert>(&shown[0]);
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->detail.contains(Settings::filePath())) << alert->detail.toStdString();
    }

    // Writing works again. This success also ends the silence after the first alert, which is what
    // makes the failure further down count as a new one.
    EXPECT_EQ(shortcuts->choose(Action::pinClipboard, CtrlAltN), std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "a choice that is stored says nothing";
    EXPECT_EQ(stored(Action::pinClipboard), "Ctrl+Alt+N");

    // Stored again, so the next failure is news again.
    const UnwritableSettings unwritable;
    EXPECT_EQ(shortcuts->choose(Action::pinClipboard, SuperShiftV), std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Dialogs::takeShown().size(), 1u);
}

TEST_F(ShortcutsTest, ARefusedChoiceLeavesEverythingAsItWas) {
    fake->heldElsewhere.insert(CtrlAltN.toCombined());
    struct Case {
        const char* name;
        QKeyCombination keys;
        Refusal expected;
        std::optional<HotKeyGrabber::Refusal> system; // what the system says this time
    };
    // Refusals come from three places: the fake's list of combinations held elsewhere, Shortcuts
    // itself for another action's or an application's keys, and, in the last two rows, an answer
    // set for the next grab.
    const Case cases[] = {
        {"held by another program", CtrlAltN, Refusal::heldElsewhere, std::nullopt},
        {"the other action's", CtrlAltT, Refusal::usedForOtherAction, std::nullopt},
        {"an application's", QKeyCombination(Qt::CTRL, Qt::Key_W), Refusal::belongsToApplications,
         std::nullopt},
        {"no such key", QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F35), Refusal::noSuchKey,
         HotKeyGrabber::Refusal::noSuchKey},
        {"no key grabs here", SuperShiftV, Refusal::unavailable,
         HotKeyGrabber::Refusal::unavailable},
    };
    int changes = 0;
    QObject::connect(shortcuts.get(), &Shortcuts::changed, [&changes] { ++changes; });
    for (const Case& c : cases) {
        // Set in every round, even to no value, so that an answer left unused does not reach the
        // next case.
        fake->refuseNext = c.system;
        EXPECT_EQ(shortcuts->choose(Action::pinClipboard, c.keys), c.expected) << c.name;
        EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltP) << c.name;
        EXPECT_EQ(shortcuts->refusal(Action::pinClipboard), std::nullopt) << c.name;
        EXPECT_EQ(stored(Action::pinClipboard), std::nullopt) << c.name;
    }
    // No release means that the new combination is asked for while the old one is still held.
    // Letting go first could lose the old one to another program when the new one is refused.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(fake->released.empty());
    EXPECT_EQ(fake->held.size(), 4u) << "every default but Focus Next Pin's none";
}

TEST_F(ShortcutsTest, TheDefaultsComeBackAtOnceEvenWhenSwapped) {
    // Swapping by hand takes three steps, since a combination in use is refused: clear the first
    // action, give its keys to the second, then give the second's old keys to the first.
    ASSERT_EQ(shortcuts->choose(Action::pinClipboard, std::nullopt), std::nullopt);
    ASSERT_EQ(shortcuts->choose(Action::newNote, CtrlAltP), std::nullopt);
    ASSERT_EQ(shortcuts->choose(Action::pinClipboard, CtrlAltT), std::nullopt);
    ASSERT_EQ(shortcuts->choose(Action::focusNextPin, SuperShiftV), std::nullopt);
    // The grab made at start is not disturbed by this. It matters once Open Menu moves to
    // Ctrl+Alt+N, as the default can then not be had back.
    fake->heldElsewhere.insert(GlobalHotKey::openMenuKeys.toCombined());
    ASSERT_EQ(shortcuts->choose(Action::openMenu, CtrlAltN), std::nullopt);
    int changes = 0;
    QObject::connect(shortcuts.get(), &Shortcuts::changed, [&changes] { ++changes; });

    // The old combinations have to be released before the defaults are asked for. Action by
    // action, Pin Clipboard would want Ctrl+Alt+P while New Note still held it. One signal covers
    // the whole change.
    shortcuts->restoreDefaults();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltP);
    EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltT);
    EXPECT_EQ(shortcuts->held(Action::pinArea), GlobalHotKey::pinAreaKeys);
    EXPECT_EQ(shortcuts->chosen(Action::focusNextPin), std::nullopt);
    EXPECT_FALSE(fake->idOf(SuperShiftV));
    // Unlike a refused choose(), which keeps the old keys, a refused default still becomes the
    // choice, and the action holds nothing.
    EXPECT_EQ(shortcuts->chosen(Action::openMenu), GlobalHotKey::openMenuKeys);
    EXPECT_EQ(shortcuts->refusal(Action::openMenu), Refusal::heldElsewhere);
    EXPECT_FALSE(fake->idOf(CtrlAltN)) << "the old combination is given back";
    for (const Action action : Shortcuts::actions)
        EXPECT_EQ(stored(action), std::nullopt) << "nothing chosen is kept";

    start();
    EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltT) << "and so after a restart";
}

TEST_F(ShortcutsTest, ARefusedCombinationCanBeTriedAgain) {
    start({CtrlAltT.toCombined()});
    // The combination is already the chosen one, but it is not held. Choosing it again must ask
    // the system once more and not stop at finding the choice unchanged.
    EXPECT_EQ(shortcuts->choose(Action::newNote, CtrlAltT), Refusal::heldElsewhere);
    fake->heldElsewhere.clear(); // the other program let go
    EXPECT_EQ(shortcuts->choose(Action::newNote, CtrlAltT), std::nullopt);
    EXPECT_EQ(shortcuts->held(Action::newNote), CtrlAltT);
    EXPECT_EQ(shortcuts->refusal(Action::newNote), std::nullopt);
}

TEST_F(ShortcutsTest, ARecorderTakesPressesInsteadOfTheAction) {
    std::vector<QKeyCombination> recorded;
    bool recording = true;
    // The recorder's answer decides: true keeps the press from its action, false lets it through.
    // It stays set for the second press and turns that one down itself.
    shortcuts->setRecorder([&](QKeyCombination keys) {
        if (recording)
            recorded.push_back(keys);
        return recording;
    });
    press(CtrlAltT);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(recorded, std::vector{CtrlAltT});
    recording = false;
    press(CtrlAltT);
    EXPECT_EQ(ran, std::vector{Action::newNote});
}

TEST_F(ShortcutsTest, NothingIsInForceInAWaylandSession) {
    // Either variable is enough: a Wayland display name alone, or a session type of wayland alone.
    // Each row gives both, so the session the tests run in plays no part.
    const struct {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    } cases[] = {
        {nullptr, nullptr, false},  {nullptr, "x11", false}, {"wayland-0", nullptr, true},
        {nullptr, "wayland", true}, {"", "tty", false},
    };
    for (const auto& c : cases) {
        const ScopedEnv env{{"WAYLAND_DISPLAY", c.waylandDisplay},
                            {"XDG_SESSION_TYPE", c.sessionType}};
        const std::optional<QKeyCombination> expected =
            c.wayland ? std::nullopt : std::optional(CtrlAltP);
        // The environment changes after the grabs were made at start. inForce() follows it at
        // once, while held() goes on telling what was grabbed.
        EXPECT_EQ(shortcuts->inForce(Action::pinClipboard), expected);
        EXPECT_EQ(shortcuts->held(Action::pinClipboard), CtrlAltP)
            << "the grab is held all the same";
    }
}

} // namespace

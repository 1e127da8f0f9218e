/*
 * Drives the app over a fake of the system's key grabs and follows global shortcuts from start to
 * finish: which combinations are held, what is stored, what the user is told, and how the
 * shortcuts window records, refuses, turns off and restores them. start() is given the
 * combinations other programs hold, and turn() lets the work run that the app leaves until after
 * launch, such as its alerts. Shown dialogs, settings, the language and the store are shared
 * between tests, so the fixture clears them. A first-time user gets a welcome note, which counts
 * as a pin.
 */
#include "app/AboutWindow.h"
#include "app/PinApp.h"
#include "app/ShortcutsWindow.h"
#include "lang/Lang.h"
#include "pins/PinPicture.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "system/ShortcutText.h"
#include "tests/AccessibleNames.h"
#include "tests/FakeHotKeyGrabber.h"
#include "tests/ScopedEnv.h"
#include "tests/TestStore.h"
#include "tests/app/TavrinOverFakeKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// The defaults come from the app's own constants, but the expected texts below spell them out as
// Ctrl+Alt+P and Ctrl+Alt+T, so a changed default needs both.
constexpr QKeyCombination CtrlAltP = GlobalHotKey::pinClipboardKeys;
constexpr QKeyCombination CtrlAltT = GlobalHotKey::newNoteKeys;
// Not a default of any action, so recording it meets no conflict inside the app.
constexpr QKeyCombination CtrlAltN{Qt::CTRL | Qt::ALT, Qt::Key_N};
// These two settings are the app's memory of what it has already told the user. Removing one lets
// the matching alert appear again.
const QString toldKey = QStringLiteral("shortcuts/toldHeldElsewhere");
const QString toldRefusedKey = QStringLiteral("shortcuts/toldRefused");

// Reading takes the dialogs away, so a second call returns just what was shown in between. Dialogs
// of other kinds are dropped along the way, and a test that needs the texts twice must keep the
// result.
std::vector<QString> alertTexts() {
    std::vector<QString> texts;
    for (const Dialogs::Shown& shown : Dialogs::takeShown()) {
        if (const auto* alert = std::get_if<Dialogs::Alert>(&shown))
            texts.push_back(alert->detail);
    }
    return texts;
}

// A first-time user's Tavrin over a fake system of key grabs, in the Vietnamese interface.
class HotKeysTest : public ::testing::Test, public TavrinOverFakeKeys {
protected:
    void SetUp() override {
        stop(); // the last app writes its pins as it goes
        forget();
        // Throws away what earlier tests or the stopping app have shown, so that alerts counted in
        // a test are its own.
        Dialogs::takeShown();
    }
    void TearDown() override {
        stop();
        forget();
        Lang::shared().setChoice(AppLanguage::system);
        // An answer left in the queue would mean that a dialog the test expected did not come, and
        // it could answer a dialog in a later test.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }

    // Makes the next start that of a first-time user. Without "welcomed" the app creates its
    // welcome note, so pin counts in these tests begin at 1 rather than 0.
    static void forget() {
        clearStoreFolder();
        Settings::remove("welcomed");
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
        Settings::remove(toldKey);
        Settings::remove(toldRefusedKey);
    }

    // The window works on the app's shortcuts, so it is destroyed before them.
    void stop() override {
        window.reset();
        TavrinOverFakeKeys::stop();
    }

    // Opening again destroys the window before, and references to it or to its fields end with it.
    ShortcutsWindow& openWindow() {
        window = std::make_unique<ShortcutsWindow>(app->shortcuts());
        window->present();
        return *window;
    }

    std::unique_ptr<ShortcutsWindow> window;
};

TEST_F(HotKeysTest, ACombinationAnotherProgramHoldsIsToldOnceForGood) {
    const QString aboutT =
        "Ctrl+Alt+T đang được một chương trình khác dùng nên Tavrin không nhận phím tắt này. Mục "
        "“Ghi chú nổi mới” trong menu khay và lệnh tavrin --new-note vẫn làm được việc đó; có thể "
        "chọn tổ hợp khác trong “Phím tắt…”.";
    start({CtrlAltT.toCombined()});
    EXPECT_TRUE(alertTexts().empty()) << "said after the launch, not inside it";
    turn();
    EXPECT_EQ(alertTexts(), std::vector<QString>{aboutT});

    // Starts again without forget(), so the settings carry over as they do between two real runs.
    start({CtrlAltT.toCombined()});
    turn();
    EXPECT_TRUE(alertTexts().empty()) << "not again at the next start";

    // Another combination held: said once, without the one said before.
    start({CtrlAltT.toCombined(), CtrlAltP.toCombined()});
    turn();
    // Kept in a variable because alertTexts() empties the list it reads.
    const std::vector<QString> told = alertTexts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith("Ctrl+Alt+P đang được")) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains("Ctrl+Alt+T"));

    // Nothing held elsewhere, or no key grabs at all: nothing to say.
    Settings::remove(toldKey);
    // The memory of what was told has just been removed, so the silence here comes from there
    // being no conflict, not from an earlier alert.
    start();
    turn();
    EXPECT_TRUE(alertTexts().empty());
    stop();
    // Uses the real window system instead of the fake. Grabs that are unavailable altogether are a
    // different result from a combination held by another program, and must not be reported as
    // one.
    app = std::make_unique<PinApp>(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
    app->launch(); // the offscreen platform refuses every grab as unavailable
    turn();
    EXPECT_TRUE(alertTexts().empty());
}

// Choices written into Tavrin.conf that the Keyboard Shortcuts window would refuse: the action
// goes without a key, and the user learns why, once for each.
TEST_F(HotKeysTest, AStoredCombinationThatCannotBeUsedIsToldOnceForGood) {
    // Builds the wording that most refusals share. The text that is no combination at all and the
    // menu's own shortcut have sentences of their own, so those rows spell them out.
    const auto noticeFor = [](const QString& keys, const QString& item, const QString& why,
                              const QString& command) {
        return "Phím tắt " + keys + " lưu cho “" + item + "” không dùng được: " + why +
               " Mục đó trong menu khay và lệnh " + command +
               " vẫn làm được việc này; có thể chọn tổ hợp khác trong “Phím tắt…”.";
    };
    // Begins with a space because the combination is put in front of it.
    const QString applications = " là phím của các ứng dụng. Phím tắt chung của Tavrin cần có "
                                 "Super, hoặc cả Ctrl và Alt, hoặc là Print, Pause, F13–F24.";
    // "stored" is written to the settings before the start, "refused" is the action that must end
    // up without a key, and "told" is the complete list of alerts, so an extra alert fails the
    // case too.
    struct Case {
        const char* name;
        std::vector<std::pair<Action, QString>> stored;
        Action refused;
        std::vector<QString> told;
    };
    // The last row stores Ctrl+Alt+P for pin-area while pin-clipboard has it by default: the
    // default's owner keeps it and the stored choice is the one refused.
    const std::vector<Case> cases = {
        {"a key alone",
         {{Action::newNote, "A"}},
         Action::newNote,
         {noticeFor("A", "Ghi chú nổi mới", "A" + applications, "tavrin --new-note")}},
        {"Shift only",
         {{Action::pinClipboard, "Shift+X"}},
         Action::pinClipboard,
         {noticeFor("Shift+X", "Ghim ảnh vừa copy", "Shift+X" + applications,
                    "tavrin --pin-clipboard")}},
        {"Ctrl only, as applications close a tab",
         {{Action::focusNextPin, "Ctrl+W"}},
         Action::focusNextPin,
         {noticeFor("Ctrl+W", "Chọn ghim kế tiếp", "Ctrl+W" + applications,
                    "tavrin --focus-next-pin")}},
        {"no combination at all",
         {{Action::pinArea, "Ctrl+Alt+Nothing"}},
         Action::pinArea,
         {"Phím tắt “Ctrl+Alt+Nothing” lưu cho “Ghim vùng màn hình” không phải là một tổ hợp "
          "phím nên việc này chưa có phím tắt. Mục đó trong menu khay và lệnh tavrin --pin-area "
          "vẫn làm được việc này; có thể chọn tổ hợp khác trong “Phím tắt…”."}},
        {"the menu's, which is no tray item",
         {{Action::openMenu, "Alt+M"}},
         Action::openMenu,
         {"Phím tắt Alt+M lưu cho “Mở menu Tavrin” không dùng được: Alt+M" + applications +
          " Biểu tượng trong khay và lệnh tavrin --menu vẫn mở được menu Tavrin; có thể chọn tổ "
          "hợp khác trong “Phím tắt…”."}},
        {"the combination of another action",
         {{Action::pinArea, "Ctrl+Alt+P"}},
         Action::pinArea,
         {noticeFor("Ctrl+Alt+P", "Ghim vùng màn hình",
                    "Ctrl+Alt+P đã dùng cho “Ghim ảnh vừa copy”.", "tavrin --pin-area")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the app writes its pins as it stops, so clearing the store first
        // would leave those pins behind for this case.
        stop();
        forget();
        // Written straight into the settings, because choosing the same combination through the
        // app would be refused before it was stored.
        for (const auto& [action, keys] : c.stored)
            Settings::set(Shortcuts::settingsKey(action), keys);
        start();
        turn();
        EXPECT_FALSE(app->shortcuts().held(c.refused));
        // Checked in each round, though a single case stores Ctrl+W: a grab of it would take the
        // key away from other applications.
        EXPECT_FALSE(fake->idOf(QKeyCombination(Qt::CTRL, Qt::Key_W))) << "never grabbed";
        EXPECT_EQ(alertTexts(), c.told);
        // The refused choice is still stored, so silence at this second start shows that the app
        // remembers having told about it.
        start();
        turn();
        EXPECT_TRUE(alertTexts().empty()) << "not again at the next start";
    }

    // Told in English too, with the other sentences of the window.
    stop();
    forget();
    Lang::shared().setChoice(AppLanguage::en);
    // Here the new note asks for the combination that pin-clipboard has by default, so the alert
    // must name both actions in English.
    Settings::set(Shortcuts::settingsKey(Action::newNote), "Ctrl+Alt+P");
    start();
    turn();
    EXPECT_EQ(alertTexts(),
              std::vector<QString>{"The shortcut Ctrl+Alt+P stored for “New Floating Note” can't "
                                   "be used: Ctrl+Alt+P is already used for “Pin Copied Image”. "
                                   "The tray menu item and the command tavrin --new-note still do "
                                   "it; you can choose another combination in “Keyboard "
                                   "Shortcuts…”."});
}

TEST_F(HotKeysTest, TheWelcomeNoteNamesTheKeysInForce) {
    // "expected" is the whole text of the note. In pinClipboardSetting, no value leaves the
    // default in place, while an empty string turns the shortcut off.
    struct Case {
        const char* name;
        AppLanguage language;
        std::set<int> heldElsewhere;
        const char* waylandDisplay;
        std::optional<QString> pinClipboardSetting;
        QString expected;
        bool trayPresent = true;
    };
    // Shared by the cases with a tray. Those without one are written out in full, since their
    // greeting and last lines differ.
    const QString viHead = "Chào bạn 👋 Menu ở ghim đỏ 📌 trong khay.\n\n";
    const QString viTail = "\nChuột phải  Độ đậm, đóng ghim";
    const QString enHead = "Hello 👋 Tavrin's menu is its red pin 📌 in the tray.\n\n";
    const QString enTail = "\nRight-click  Opacity, close pin";
    // A line of the note names the keys if the app really holds them, otherwise the tray menu
    // item, and without a tray the command. With Ctrl+Alt+T held elsewhere, for example, the new
    // note's line reads "Menu khay › Ghi chú nổi mới", or "tavrin --new-note" when there is no
    // tray. A stored Meta is shown as Super.
    const std::vector<Case> cases = {
        {"defaults",
         AppLanguage::vi,
         {},
         nullptr,
         std::nullopt,
         viHead +
             "Ctrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú "
             "nổi mới" +
             viTail},
        {"Ctrl+Alt+T held elsewhere",
         AppLanguage::vi,
         {CtrlAltT.toCombined()},
         nullptr,
         std::nullopt,
         viHead +
             "Ctrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  Ghim vùng màn hình\nMenu khay › Ghi chú "
             "nổi mới" +
             viTail},
        {"another combination, turned off",
         AppLanguage::en,
         {},
         nullptr,
         QStringLiteral(""),
         enHead +
             "Tray menu › Pin Copied Image\nCtrl+Alt+S  Pin screen area\nCtrl+Alt+T  New "
             "floating note" +
             enTail},
        {"another combination",
         AppLanguage::en,
         {},
         nullptr,
         QStringLiteral("Meta+Shift+V"),
         enHead +
             "Super+Shift+V  Pin copied image\nCtrl+Alt+S  Pin screen area\nCtrl+Alt+T  New "
             "floating note" +
             enTail},
        {"Wayland",
         AppLanguage::vi,
         {},
         "wayland-0",
         std::nullopt,
         viHead +
             "Menu khay › Ghim ảnh vừa copy\nMenu khay › Ghim vùng màn hình\nMenu khay › Ghi "
             "chú nổi mới" +
             viTail},
        // Without a tray the note names no tray: the keys, else the commands.
        {"no tray",
         AppLanguage::vi,
         {},
         nullptr,
         std::nullopt,
         "Chào bạn 👋 Không có khay hệ thống; dùng phím tắt hoặc lệnh:\n\n"
         "Ctrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú "
         "nổi mới\nCtrl+Alt+M  Menu Tavrin, Thoát\nChuột phải  Độ đậm, đóng ghim\ntavrin --help  "
         "Các lệnh khác",
         false},
        {"no tray, Ctrl+Alt+T held elsewhere",
         AppLanguage::en,
         {CtrlAltT.toCombined()},
         nullptr,
         std::nullopt,
         "Hello 👋 There's no system tray; use keys or commands:\n\n"
         "Ctrl+Alt+P  Pin copied image\nCtrl+Alt+S  Pin screen area\ntavrin --new-note  New note"
         "\nCtrl+Alt+M  Tavrin menu, Quit\nRight-click  Opacity, close pin\ntavrin --help  Other "
         "commands",
         false},
        {"no tray, Wayland",
         AppLanguage::en,
         {},
         "wayland-0",
         std::nullopt,
         "Hello 👋 There's no system tray; use keys or commands:\n\n"
         "tavrin --pin-clipboard  Pin copy\ntavrin --pin-area  Pin an area\n"
         "tavrin --new-note  New note\ntavrin --menu  Tavrin menu, Quit\n"
         "Right-click  Opacity, close pin\n"
         "tavrin --help  Other commands",
         false},
    };
    for (const Case& c : cases) {
        // Both variables are set so that the session in which the tests happen to run does not
        // decide the outcome. The object lasts for one round, which covers the start below.
        const ScopedEnv env{{"WAYLAND_DISPLAY", c.waylandDisplay}, {"XDG_SESSION_TYPE", nullptr}};
        stop(); // the last app writes its pins as it goes
        forget();
        Lang::shared().setChoice(c.language);
        if (c.pinClipboardSetting)
            Settings::set(Shortcuts::settingsKey(Action::pinClipboard), *c.pinClipboardSetting);
        // The note is already written when start() returns, so the presence of the tray has to be
        // set through this callback and not afterwards.
        start(c.heldElsewhere, [&c](PinApp& started) { started.setTrayPresent(c.trayPresent); });
        ASSERT_EQ(app->pins().size(), 1u) << c.name;
        // The stored record and the text on screen are compared separately, because the note must
        // be saved with the same words it shows.
        EXPECT_EQ(app->pins()[0]->record().text, c.expected) << c.name;
        EXPECT_EQ(app->pins()[0]->noteText(), c.expected) << c.name << ": stored as shown";
    }
}

// A new user has the default combinations, or fewer: held elsewhere, or none in Wayland.
TEST_F(HotKeysTest, TheWelcomeNoteFitsItsFrameWithoutAScrollBar) {
    struct Case {
        AppLanguage language;
        const char* waylandDisplay;
        std::set<int> heldElsewhere;
        bool trayPresent = true;
    };
    // Two languages, each with nothing held, one combination held and Wayland, first with a tray
    // and then without: twelve rows. Replacing keys by menu items or commands makes lines longer,
    // so these rows matter as much as the defaults.
    const Case cases[] = {
        {AppLanguage::vi, nullptr, {}},
        {AppLanguage::en, nullptr, {}},
        {AppLanguage::vi, nullptr, {CtrlAltT.toCombined()}},
        {AppLanguage::en, nullptr, {CtrlAltP.toCombined()}},
        {AppLanguage::vi, "wayland-0", {}},
        {AppLanguage::en, "wayland-0", {}},
        {AppLanguage::vi, nullptr, {}, false},
        {AppLanguage::en, nullptr, {}, false},
        {AppLanguage::vi, nullptr, {CtrlAltT.toCombined()}, false},
        {AppLanguage::en, nullptr, {CtrlAltP.toCombined()}, false},
        {AppLanguage::vi, "wayland-0", {}, false},
        {AppLanguage::en, "wayland-0", {}, false},
    };
    for (const Case& c : cases) {
        // The rows have no names of their own, so a failure is identified by the values that make
        // the row.
        const std::string name = AppLanguages::rawValue(c.language).toStdString() +
                                 (c.waylandDisplay ? " Wayland" : "") + " held elsewhere " +
                                 std::to_string(c.heldElsewhere.size()) +
                                 (c.trayPresent ? "" : " no tray");
        const ScopedEnv env{{"WAYLAND_DISPLAY", c.waylandDisplay}, {"XDG_SESSION_TYPE", nullptr}};
        stop(); // the last app writes its pins as it goes
        forget();
        Lang::shared().setChoice(c.language);
        start(c.heldElsewhere, [&c](PinApp& started) { started.setTrayPresent(c.trayPresent); });
        ASSERT_EQ(app->pins().size(), 1u) << name;
        PinWindow* note = app->pins()[0];
        // The fit is judged at this size. If the note grew with its text, the missing scroll bar
        // would prove nothing.
        EXPECT_EQ(note->size(), QSize(280, 220)) << name;
        auto* text = note->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(text) << name;
        // Gives pending layout work a chance to run before the scroll bar's range is read.
        QCoreApplication::processEvents();
        // A maximum of 0 means no line lies outside the view. It is checked besides visibility,
        // because a hidden bar can still have somewhere to scroll.
        EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << name;
        EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << name;
        // Lets the alert about a held combination appear now and discards it, so it does not pile
        // up for later rounds or tests.
        turn();
        Dialogs::takeShown();
    }
}

TEST_F(HotKeysTest, ARecordedCombinationAppliesAtOnceAndIsStored) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    QKeySequenceEdit* editor = shortcuts.editor(Action::newNote);
    EXPECT_EQ(editor->keySequence(), QKeySequence(CtrlAltT));
    // Return starts the recording. Without it the field would ignore the combination that follows.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // One recording has to change four things together: the grab, the setting, the field and the
    // release of the old combination.
    EXPECT_EQ(app->shortcuts().held(Action::newNote), CtrlAltN);
    EXPECT_EQ(Settings::string(Shortcuts::settingsKey(Action::newNote)), "Ctrl+Alt+N");
    EXPECT_EQ(editor->keySequence(), QKeySequence(CtrlAltN));
    EXPECT_EQ(shortcuts.note(Action::newNote), "");
    EXPECT_FALSE(fake->idOf(CtrlAltT)) << "the old combination is given back";

    // Recording ended with that combination: the next one replaces it.
    QTest::keyClick(editor, Qt::Key_Return);
    // The setting keeps Qt's name, "Meta+M", although texts for the user call that key Super.
    QTest::keyClick(editor, Qt::Key_M, Qt::MetaModifier);
    EXPECT_EQ(editor->keySequence(), QKeySequence(QKeyCombination(Qt::META, Qt::Key_M)));
    EXPECT_EQ(Settings::string(Shortcuts::settingsKey(Action::newNote)), "Meta+M");

    // Pressed through the fake grabs and not in the window, so the second pin shows that the new
    // combination really runs the action.
    fake->press(QKeyCombination(Qt::META, Qt::Key_M));
    turn();
    ASSERT_EQ(app->pins().size(), 2u) << "the welcome note and a new one";
}

TEST_F(HotKeysTest, ACombinationThatCannotBeHadIsRefusedBesideItsField) {
    // Makes Ctrl+Alt+X fail in the grab itself. The other cases are refused without another
    // program: Ctrl+Alt+P belongs to another action, and Shift+X and Ctrl+W break the rule on
    // modifiers.
    start({QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_X).toCombined()});
    ShortcutsWindow& shortcuts = openWindow();
    QKeySequenceEdit* editor = shortcuts.editor(Action::newNote);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* vi;
        const char* en;
    };
    const Case cases[] = {
        {Qt::Key_X, Qt::ControlModifier | Qt::AltModifier,
         "Ctrl+Alt+X đang được một chương trình khác dùng.",
         "Ctrl+Alt+X is taken by another program."},
        {Qt::Key_P, Qt::ControlModifier | Qt::AltModifier,
         "Ctrl+Alt+P đã dùng cho “Ghim ảnh vừa copy”.",
         "Ctrl+Alt+P is already used for “Pin Copied Image”."},
        {Qt::Key_X, Qt::ShiftModifier,
         "Shift+X là phím của các ứng dụng. Phím tắt chung của Tavrin cần có Super, hoặc cả Ctrl "
         "và Alt, hoặc là Print, Pause, F13–F24.",
         "Shift+X belongs to applications. Tavrin's global shortcuts need Super, or both Ctrl and "
         "Alt, or are Print, Pause or F13–F24."},
        {Qt::Key_W, Qt::ControlModifier,
         "Ctrl+W là phím của các ứng dụng. Phím tắt chung của Tavrin cần có Super, hoặc cả Ctrl "
         "và Alt, hoặc là Print, Pause, F13–F24.",
         "Ctrl+W belongs to applications. Tavrin's global shortcuts need Super, or both Ctrl and "
         "Alt, or are Print, Pause or F13–F24."},
    };
    for (const Case& c : cases) {
        for (const AppLanguage language : {AppLanguage::vi, AppLanguage::en}) {
            Lang::shared().setChoice(language);
            // A refusal also ends the recording, so each round has to ask for a new one.
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(editor, c.key, c.modifiers);
            EXPECT_EQ(shortcuts.note(Action::newNote),
                      QString::fromUtf8(language == AppLanguage::vi ? c.vi : c.en));
            // After a refusal the field returns to the old combination and the app still holds it,
            // so an attempt that fails must not cost the user a working shortcut.
            EXPECT_EQ(editor->keySequence(), QKeySequence(CtrlAltT)) << c.vi;
            EXPECT_EQ(app->shortcuts().held(Action::newNote), CtrlAltT) << c.vi;
        }
    }
    // No value means the user has made no choice. A refused combination must not leave even an
    // empty string, which would turn the shortcut off.
    EXPECT_EQ(Settings::string(Shortcuts::settingsKey(Action::newNote)), std::nullopt);

    // The note follows a later change of language by itself.
    Lang::shared().setChoice(AppLanguage::vi);
    // The last refusal was worded in English, for Ctrl+W. The Vietnamese text below therefore has
    // to be made again from the reason, and turn() gives the window time to do it.
    turn();
    EXPECT_EQ(shortcuts.note(Action::newNote),
              "Ctrl+W là phím của các ứng dụng. Phím tắt chung của Tavrin cần có Super, hoặc cả "
              "Ctrl và Alt, hoặc là Print, Pause, F13–F24.");
    EXPECT_EQ(shortcuts.windowTitle(), "Phím tắt");
    EXPECT_FALSE(fake->idOf(QKeyCombination(Qt::CTRL, Qt::Key_W))) << "never taken";
}

TEST_F(HotKeysTest, TheWindowSaysWhyACombinationWasNotTakenAtStart) {
    start({CtrlAltT.toCombined()});
    turn();
    // The alert after launch is checked in another test, so here it is just cleared away.
    Dialogs::takeShown();
    ShortcutsWindow& shortcuts = openWindow();
    EXPECT_EQ(shortcuts.note(Action::newNote), "Ctrl+Alt+T đang được một chương trình khác dùng.");
    EXPECT_EQ(shortcuts.note(Action::pinClipboard), "");
    // The field shows the combination chosen, not the one held: Ctrl+Alt+T stays visible, and the
    // note beside it explains why it does not work.
    EXPECT_EQ(shortcuts.editor(Action::newNote)->keySequence(), QKeySequence(CtrlAltT));
}

TEST_F(HotKeysTest, TurningAHotKeyOffFreesItsCombination) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    QPushButton* off = shortcuts.offButton(Action::pinClipboard);
    EXPECT_EQ(off->text(), "Tắt");
    ASSERT_TRUE(off->isEnabled());
    QTest::mouseClick(off, Qt::LeftButton);
    EXPECT_EQ(app->shortcuts().held(Action::pinClipboard), std::nullopt);
    EXPECT_FALSE(fake->idOf(CtrlAltP));
    // Turned off is stored as an empty string. Removing the setting would bring Ctrl+Alt+P back at
    // the next start.
    EXPECT_EQ(Settings::string(Shortcuts::settingsKey(Action::pinClipboard)), "");
    EXPECT_TRUE(shortcuts.editor(Action::pinClipboard)->keySequence().isEmpty());
    EXPECT_EQ(shortcuts.note(Action::pinClipboard), "Đã tắt.");
    // The button has nothing left to turn off, so it must not invite a second click.
    EXPECT_FALSE(off->isEnabled());

    // The settings are kept, so this start reads the empty string back and must not fall back to
    // the default.
    start();
    EXPECT_EQ(app->shortcuts().held(Action::pinClipboard), std::nullopt)
        << "still off after a restart";
}

TEST_F(HotKeysTest, PressingAHeldCombinationWhileRecordingRecordsIt) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    // A field gets the keyboard focus only in an active window, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shortcuts));
    shortcuts.editor(Action::newNote)->setFocus();
    ASSERT_TRUE(shortcuts.editor(Action::newNote)->hasFocus());
    QTest::keyClick(shortcuts.editor(Action::newNote), Qt::Key_Return);
    ASSERT_TRUE(shortcuts.isRecording(Action::newNote));
    // The system hands the press to Tavrin's grab instead of the focused field.
    fake->press(CtrlAltP);
    turn();
    EXPECT_EQ(app->pins().size(), 1u) << "only the welcome note: nothing was pinned";
    // The press was taken as the new note's recording and then refused, because Ctrl+Alt+P belongs
    // to pin-clipboard. The note is the proof that it reached the field.
    EXPECT_EQ(shortcuts.note(Action::newNote), "Ctrl+Alt+P đã dùng cho “Ghim ảnh vừa copy”.");

    // Taking the focus away and hiding the window leaves no field recording, so the same press
    // must now reach its action.
    shortcuts.editor(Action::newNote)->clearFocus();
    shortcuts.hide();
    // The action needs something to pin, or the count below could not tell a press that ran from
    // one that was swallowed.
    QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    fake->press(CtrlAltP);
    turn();
    EXPECT_EQ(app->pins().size(), 2u) << "with no field recording the action runs";
    // The clipboard is shared by the process, so later tests should not find this text in it.
    QApplication::clipboard()->clear();
}

// A field records only once asked, so moving through the window or a stray key takes no
// combination from the applications; Esc gives up a recording, and elsewhere closes the window.
TEST_F(HotKeysTest, TheWindowRecordsOnlyWhenAsked) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shortcuts));
    // Lists the recording actions, so a comparison with one action also shows that no other field
    // records at the same time.
    const auto recording = [&shortcuts] {
        std::vector<Action> actions;
        for (const Action action : Shortcuts::actions) {
            if (shortcuts.isRecording(action))
                actions.push_back(action);
        }
        return actions;
    };
    QKeySequenceEdit* editor = shortcuts.editor(Action::newNote);
    EXPECT_TRUE(recording().empty()) << "opens without recording";

    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    // Ctrl+W would be refused anyway, but Ctrl+Alt+N would be accepted. That it changes nothing
    // shows that focus alone does not start a recording.
    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(recording().empty());
    EXPECT_EQ(app->shortcuts().chosen(Action::newNote), CtrlAltT) << "a stray key takes nothing";
    EXPECT_EQ(shortcuts.note(Action::newNote), "");

    // Outside a recording the field must leave Tab to the window, or the keyboard could not get
    // past it.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus()) << "Tab moves on";
    EXPECT_TRUE(recording().empty());

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(recording(), std::vector{Action::newNote});
    // The shown combination is cleared for the recording only. The app's choice is untouched,
    // which is why Esc can bring it back.
    EXPECT_TRUE(editor->keySequence().isEmpty()) << "the field waits for a combination";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(recording().empty());
    EXPECT_TRUE(shortcuts.isVisible()) << "Esc in a recording field only gives up";
    EXPECT_EQ(editor->keySequence(), QKeySequence(CtrlAltT)) << "the old combination stays";
    EXPECT_EQ(app->shortcuts().held(Action::newNote), CtrlAltT);

    // A click asks too.
    QKeySequenceEdit* menuEditor = shortcuts.editor(Action::openMenu);
    // The mouse meets the line edit inside the field, not the field itself, so the click has to go
    // there.
    auto* line = menuEditor->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(recording(), std::vector{Action::openMenu});
    // The accepted combination ends the recording, and that is why the Esc sent next to the same
    // field closes the window instead of giving up.
    QTest::keyClick(menuEditor, Qt::Key_M, Qt::MetaModifier);
    EXPECT_TRUE(recording().empty());
    EXPECT_EQ(app->shortcuts().held(Action::openMenu), QKeyCombination(Qt::META, Qt::Key_M));

    QTest::keyClick(menuEditor, Qt::Key_Escape);
    EXPECT_FALSE(shortcuts.isVisible()) << "Esc outside a recording closes the window";
}

TEST_F(HotKeysTest, RestoreDefaultsBringsBackEveryDefaultCombination) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    // The order is needed: pin-clipboard must give up Ctrl+Alt+P before focus-next-pin can take
    // it. choose() returns no value when it accepts, and otherwise the refusal.
    ASSERT_EQ(app->shortcuts().choose(Action::newNote, CtrlAltN), std::nullopt);
    ASSERT_EQ(app->shortcuts().choose(Action::pinClipboard, std::nullopt), std::nullopt);
    ASSERT_EQ(app->shortcuts().choose(Action::focusNextPin, CtrlAltP), std::nullopt);
    EXPECT_EQ(shortcuts.editor(Action::focusNextPin)->keySequence(), QKeySequence(CtrlAltP));
    EXPECT_EQ(shortcuts.restoreButton()->text(), "Khôi phục mặc định");

    QTest::mouseClick(shortcuts.restoreButton(), Qt::LeftButton);
    // Pin-clipboard can get Ctrl+Alt+P back only if focus-next-pin lets go of it, so restoring has
    // to free combinations before it takes them, whatever the order of the actions.
    EXPECT_EQ(app->shortcuts().held(Action::pinClipboard), CtrlAltP);
    EXPECT_EQ(app->shortcuts().held(Action::newNote), CtrlAltT);
    EXPECT_EQ(app->shortcuts().held(Action::openMenu),
              QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_M));
    // This action has no default, so restoring leaves it without keys and its note reads as turned
    // off.
    EXPECT_EQ(app->shortcuts().chosen(Action::focusNextPin), std::nullopt);
    EXPECT_EQ(shortcuts.editor(Action::pinClipboard)->keySequence(), QKeySequence(CtrlAltP));
    EXPECT_EQ(shortcuts.editor(Action::newNote)->keySequence(), QKeySequence(CtrlAltT));
    EXPECT_TRUE(shortcuts.editor(Action::focusNextPin)->keySequence().isEmpty());
    EXPECT_EQ(shortcuts.note(Action::focusNextPin), "Đã tắt.");
    EXPECT_FALSE(fake->idOf(CtrlAltN));
}

TEST_F(HotKeysTest, InAWaylandSessionTheWindowPointsToTheDesktopsSettings) {
    start();
    {
        // The app is already running when the environment changes, so the window must judge the
        // session no earlier than when it is opened. WAYLAND_DISPLAY by itself is enough to count
        // as Wayland.
        const ScopedEnv env{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", nullptr}};
        const QString advice = openWindow().desktopAdvice();
        EXPECT_TRUE(advice.startsWith("Đây là phiên Wayland")) << advice.toStdString();
        EXPECT_TRUE(advice.contains("cài đặt bàn phím")) << advice.toStdString();
        // The advice must end with these five commands in this order, one to a line and with
        // nothing after them.
        EXPECT_TRUE(advice.endsWith("\ntavrin --pin-clipboard\ntavrin --pin-area\ntavrin "
                                    "--new-note\ntavrin --menu\ntavrin --focus-next-pin"))
            << advice.toStdString();
    }
    // The same app with a newly opened window: in an X11 session there is nothing to advise, so
    // the text is empty.
    const ScopedEnv env{{"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "x11"}};
    EXPECT_EQ(openWindow().desktopAdvice(), "");
}

} // namespace

TEST_F(HotKeysTest, TheShortcutsAndAboutWindowsStandAbovePinsAndEscClosesThem) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    AboutWindow about;
    about.present();
    // The casts give both pointers one type, which the list in braces needs.
    for (QWidget* window : {static_cast<QWidget*>(&shortcuts), static_cast<QWidget*>(&about)}) {
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint) << "pins float on top";
        // Sent to the window itself while no field is recording, so Esc means closing.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
}

// A screen reader finds the shortcuts and about windows as dialogs, each field and each Turn Off
// button named by its action (the keyboard is on the line edit inside the field), in either
// language; a refusal beside a field is an alert, read out while the keyboard stays on the field.
TEST_F(HotKeysTest, TheShortcutsAndAboutWindowsAreDialogsWithNamedControls) {
    start();
    ShortcutsWindow& shortcuts = openWindow();
    AboutWindow about;
    about.present();
    struct Case {
        AppLanguage language;
        const char* window;
        const char* field;
        const char* off;
    };
    const Case cases[] = {
        {AppLanguage::vi, "Phím tắt", "Ghim ảnh vừa copy", "Tắt phím tắt “Ghim ảnh vừa copy”"},
        {AppLanguage::en, "Keyboard Shortcuts", "Pin Copied Image",
         "Turn off the shortcut for “Pin Copied Image”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Lang::shared().setChoice(c.language);
        // Lets pending events run, so that both windows can take up the new language before their
        // names are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(accessibleRole(&shortcuts), QAccessible::Dialog);
        EXPECT_EQ(accessibleName(&shortcuts), c.window);
        EXPECT_EQ(accessibleRole(&about), QAccessible::Dialog);
        EXPECT_EQ(accessibleName(&about), "Tavrin");
        QKeySequenceEdit* field = shortcuts.editor(Action::pinClipboard);
        // The keyboard focus is on this inner line edit, so a name on the outer field alone would
        // not be read out.
        auto* line = field->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        EXPECT_EQ(accessibleName(line), c.field);
        EXPECT_EQ(accessibleName(shortcuts.offButton(Action::pinClipboard)), c.off);
        QStringList offNames;
        for (const Action action : Shortcuts::actions)
            offNames << accessibleName(shortcuts.offButton(action));
        // Duplicates are removed before counting, so the count matches the number of actions only
        // if no two buttons share a name.
        offNames.removeDuplicates();
        EXPECT_EQ(offNames.size(), static_cast<qsizetype>(Shortcuts::actions.size()));
    }

    Lang::shared().setChoice(AppLanguage::en);
    QCoreApplication::processEvents();
    // Hands the combination over directly, without key events. Ctrl+W is refused, which fills the
    // note beside the field.
    shortcuts.record(Action::newNote, QKeySequence(Qt::CTRL | Qt::Key_W));
    // The note beside the field, and the announcement of it that comes after.
    std::vector<QLabel*> saying;
    for (QLabel* label : shortcuts.findChildren<QLabel*>())
        if (label->text() == shortcuts.note(Action::newNote))
            saying.push_back(label);
    // The same sentence is expected in two labels, and their order gives them their parts: the
    // note first, then the announcement. The checks below index both, so another count ends the
    // test.
    ASSERT_EQ(saying.size(), 2u);
    ASSERT_TRUE(shortcuts.note(Action::newNote).startsWith("Ctrl+W belongs to applications."));
    EXPECT_EQ(accessibleRole(saying[0]), QAccessible::AlertMessage);
    EXPECT_EQ(accessibleName(saying[0]), shortcuts.note(Action::newNote));
    EXPECT_EQ(accessibleRole(saying[1]), QAccessible::Notification);
    // The announcement has to be visible as well as carry the right role and text.
    EXPECT_TRUE(saying[1]->isVisible());
}

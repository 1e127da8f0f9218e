/*
 * Drives the shortcuts window with real mouse and key events, sent by xdotool to the X server,
 * while a helper process holds one combination. Each test puts a field into recording, presses
 * keys and then looks at the field's note, at the combination still held and at the actions that
 * ran. Events arrive some time after xdotool returns, so results are awaited with qWaitFor instead
 * of being read at once. The keys go to whatever has the focus, which is why the window must be
 * active before a test begins.
 */
#include "app/ShortcutsWindow.h"
#include "platform/Settings.h"
#include "system/Shortcuts.h"

#include <QKeySequenceEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The longest a single wait may take, in milliseconds; a condition that comes true earlier ends
// its wait early.
constexpr int WaitMs = 10000;

// Blocks until xdotool has ended, so the window handles the events later, in the wait that
// follows. A failed assertion leaves this helper but not the test that called it.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

// The real X11 key grabs: a field of the shortcuts window that waits for a combination gets it
// even when another program or Tavrin itself holds it, and refuses it with the reason.
class ShortcutsWindowDesktopTest : public ::testing::Test {
protected:
    // The order matters: stored choices go first so that the defaults apply, and the other program
    // must hold its key before takeAll() asks for Tavrin's.
    void SetUp() override {
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
        // Another program holds Ctrl+Alt+X.
        grabber.start(QStringLiteral(TAVRIN_KEY_GRABBER), {QStringLiteral("x")});
        // The helper prints a line once its grab is in force. Going on without it would leave open
        // who holds Ctrl+Alt+X.
        ASSERT_TRUE(grabber.waitForReadyRead(WaitMs));
        ASSERT_EQ(grabber.readLine().trimmed(), "grabbed");

        // Actions are only written down in `ran`, so a test can tell whether a hot key fired
        // without anything being pinned.
        shortcuts = std::make_unique<Shortcuts>([this](Action action) { ran.push_back(action); });
        shortcuts->takeAll();
        ASSERT_EQ(shortcuts->held(Action::pinClipboard), GlobalHotKey::pinClipboardKeys);
        window = std::make_unique<ShortcutsWindow>(*shortcuts);
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), WaitMs));
    }
    // The window was built on a reference to `shortcuts`, so it goes first. Closing the helper's
    // input is the sign for it to end, and its grab ends with it.
    void TearDown() override {
        window.reset();
        shortcuts.reset();
        grabber.closeWriteChannel();
        grabber.waitForFinished(WaitMs);
        for (const Action action : Shortcuts::actions)
            Settings::remove(Shortcuts::settingsKey(action));
    }

    // Puts the field of the action in wait for a combination with a click on it.
    QKeySequenceEdit* listen(Action action) {
        QKeySequenceEdit* editor = window->editor(action);
        const QPoint center = editor->mapToGlobal(editor->rect().center());
        xdotool({QStringLiteral("mousemove"), QString::number(center.x()),
                 QString::number(center.y()), QStringLiteral("click"), QStringLiteral("1")});
        // EXPECT and not ASSERT, because a function that returns a value cannot hold an ASSERT.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isRecording(action); }, WaitMs));
        return editor;
    }

    // False once the time is up; the callers then print the note that was really there.
    bool noteBecomes(Action action, const QString& expected) {
        return QTest::qWaitFor([&] { return window->note(action) == expected; }, WaitMs);
    }

    QProcess grabber;
    std::unique_ptr<Shortcuts> shortcuts;
    std::unique_ptr<ShortcutsWindow> window;
    std::vector<Action> ran;
};

TEST_F(ShortcutsWindowDesktopTest, ACombinationAnotherProgramHoldsIsRefusedInTheField) {
    listen(Action::newNote);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+x")});
    EXPECT_TRUE(noteBecomes(Action::newNote, "Ctrl+Alt+X đang được một chương trình khác dùng."))
        << window->note(Action::newNote).toStdString();
    // The refusal leaves the action with the combination it had before.
    EXPECT_EQ(shortcuts->held(Action::newNote), GlobalHotKey::newNoteKeys);
}

TEST_F(ShortcutsWindowDesktopTest, TavrinsOwnCombinationIsRecordedNotRun) {
    listen(Action::newNote);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+p")});
    EXPECT_TRUE(noteBecomes(Action::newNote, "Ctrl+Alt+P đã dùng cho “Ghim ảnh vừa copy”."))
        << window->note(Action::newNote).toStdString();
    // An action wrongly started might still be waiting in the event queue; this lets it run before
    // `ran` is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty()) << "the action did not run";
}

// Ctrl+W belongs to the applications: pressed in a field that is not recording it changes
// nothing, and recorded it is refused, so every application keeps it.
TEST_F(ShortcutsWindowDesktopTest, AnApplicationsCombinationIsNeverTaken) {
    QKeySequenceEdit* editor = window->editor(Action::pinClipboard);
    // Focus is set from code because a click, as in listen(), would start the recording.
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus(); }, WaitMs));
    ASSERT_FALSE(window->isRecording(Action::pinClipboard)) << "opens without recording";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")});
    // Enter starts the recording: once it is seen, the Ctrl+W before it was seen too.
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isRecording(Action::pinClipboard); }, WaitMs));
    EXPECT_EQ(window->note(Action::pinClipboard), "");
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")});
    EXPECT_TRUE(noteBecomes(Action::pinClipboard,
                            "Ctrl+W là phím của các ứng dụng. Phím tắt chung của Tavrin cần có "
                            "Super, hoặc cả Ctrl và Alt, hoặc là Print, Pause, F13–F24."))
        << window->note(Action::pinClipboard).toStdString();
    EXPECT_EQ(shortcuts->held(Action::pinClipboard), GlobalHotKey::pinClipboardKeys);
    // Nothing was stored either, so the refused combination cannot come back at the next start.
    EXPECT_EQ(Settings::string(Shortcuts::settingsKey(Action::pinClipboard)), std::nullopt);

    // Esc while recording keeps the window; Esc then closes it.
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isRecording(Action::pinClipboard); }, WaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // The second Escape must wait until the first has been handled, as the same key means
    // something else once the recording is over.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->isRecording(Action::pinClipboard); }, WaitMs));
    EXPECT_TRUE(window->isVisible());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, WaitMs));
}

TEST_F(ShortcutsWindowDesktopTest, ANewCombinationWorksAtOnceFromAnywhere) {
    listen(Action::newNote);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shortcuts->held(Action::newNote) ==
                   QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_N);
        },
        WaitMs));
    EXPECT_EQ(window->note(Action::newNote), "");

    // With the window hidden no field can receive the keys, so only the global grab can bring them
    // to the action.
    window->hide();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, WaitMs));
    // Exactly one entry: the press that recorded the combination did not run the action as well.
    EXPECT_EQ(ran, std::vector{Action::newNote});
}

} // namespace

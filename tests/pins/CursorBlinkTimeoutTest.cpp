#include "pins/CursorBlinkTimeout.h"
#include "pins/PinWindow.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// Counts the timer events delivered to `root` and to everything it owns: each is a wakeup of
// the program on its behalf.
class TimerEvents final : public QObject {
public:
    explicit TimerEvents(const QObject* root) : m_root(root) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // The wakeups during `span` of running the event loop.
    int over(std::chrono::milliseconds span) {
        m_count = 0;
        QTest::qWait(int(span.count()));
        return m_count;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer)
            return false;
        for (const QObject* object = watched; object; object = object->parent()) {
            if (object == m_root) {
                ++m_count;
                break;
            }
        }
        return false;
    }

private:
    const QObject* m_root;
    int m_count = 0;
};

// A focused note whose cursor blinks every 50 ms and rests after 300 ms without input, so the
// whole story fits in a second or two.
class CursorBlinkTimeoutTest : public ::testing::Test {
protected:
    static constexpr int flashTime = 100;

    void SetUp() override {
        hints->setCursorFlashTime(flashTime);
        note->showFloating();
        note->takeFocus();
        text = note->findChild<QPlainTextEdit*>();
        timeout = note->findChild<CursorBlinkTimeout*>();
        ASSERT_TRUE(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }));
        ASSERT_TRUE(timeout);
        timeout->setIdleTime(300ms);
        // Starts the spell again at its short length.
        QTest::keyClick(text, Qt::Key_A);
    }
    void TearDown() override {
        // The note first: going while it rests, it would put the short flash time back.
        note.reset();
        hints->setCursorFlashTime(systemFlashTime);
    }

    bool waitUntilResting() {
        return QTest::qWaitFor([&] { return timeout->isResting(); });
    }

    QStyleHints* const hints = QGuiApplication::styleHints();
    const int systemFlashTime = hints->cursorFlashTime();
    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
    std::unique_ptr<PinWindow> note = std::make_unique<PinWindow>(
        PinRecord{QStringLiteral("6A1D7C52-3E84-4F0B-9C2D-7E5F6A8B9C0D"), Kind::note,
                  QRectF(100, 200, 300, 200), 1.0, QStringLiteral("note")},
        std::nullopt, *windows);
    QPlainTextEdit* text = nullptr;
    CursorBlinkTimeout* timeout = nullptr;
};

TEST_F(CursorBlinkTimeoutTest, AFocusedNoteLeftAloneStopsWakingTheProgram) {
    TimerEvents wakeups(note.get());
    // The count sees the blinking while there is input.
    EXPECT_GE(wakeups.over(200ms), 2);
    ASSERT_TRUE(waitUntilResting());
    EXPECT_EQ(wakeups.over(600ms), 0);
    // The cursor stays, only its blinking stops; the note still has the keyboard.
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    EXPECT_TRUE(text->hasFocus());

    QTest::keyClick(text, Qt::Key_B);
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
    EXPECT_GE(wakeups.over(200ms), 2);
}

TEST_F(CursorBlinkTimeoutTest, InputOrLeavingBringsTheBlinkingBack) {
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit*)> act;
        bool focused; // afterwards
    };
    const Case cases[] = {
        {"key", [](QPlainTextEdit* view) { QTest::keyClick(view, Qt::Key_Right); }, true},
        {"click", [](QPlainTextEdit* view) { QTest::mouseClick(view->viewport(), Qt::LeftButton); },
         true},
        {"focus leaves", [](QPlainTextEdit* view) { view->clearFocus(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_End);
        ASSERT_TRUE(waitUntilResting());
        c.act(text);
        EXPECT_FALSE(timeout->isResting());
        EXPECT_EQ(hints->cursorFlashTime(), flashTime);
        EXPECT_EQ(text->hasFocus(), c.focused);
    }
    // Without the focus nothing rests again: another window's cursor blinks as usual.
    text->clearFocus();
    QTest::qWait(600);
    EXPECT_FALSE(timeout->isResting());
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
}

TEST_F(CursorBlinkTimeoutTest, ANoteClosedWhileRestingGivesTheBlinkingBack) {
    ASSERT_TRUE(waitUntilResting());
    note.reset();
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
}

} // namespace

#include "pins/CursorBlinkTimeout.h"
#include "pins/PinWindow.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// Runs the event loop until a timer outside the note has fired `ticks` times. Measured in ticks
// rather than time, a span holds the blinks due in it however slowly the machine runs: a
// blinking cursor with the same period fires along with it.
void runFor(int ticks, std::chrono::milliseconds period) {
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&clock, &QTimer::timeout);
    clock.start(period);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired.count() >= ticks; }, 60'000));
}

// Counts the timer events delivered to `root` and to everything it owns: each is a wakeup of
// the program on its behalf.
class TimerEvents final : public QObject {
public:
    TimerEvents(const QObject* root, std::chrono::milliseconds blinkPeriod)
        : m_root(root), m_blinkPeriod(blinkPeriod) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // The wakeups while `blinks` periods of a blinking cursor pass.
    int over(int blinks) {
        m_count = 0;
        runFor(blinks, m_blinkPeriod);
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
    const std::chrono::milliseconds m_blinkPeriod;
    int m_count = 0;
};

// A focused note whose cursor blinks every 50 ms and rests after 300 ms without input, so the
// whole story fits in a second or two.
class CursorBlinkTimeoutTest : public ::testing::Test {
protected:
    static constexpr int flashTime = 100;
    // The cursor shows and hides once each within a flash time.
    static constexpr std::chrono::milliseconds blinkPeriod{flashTime / 2};
    static constexpr std::chrono::milliseconds idle = 300ms;

    void SetUp() override {
        hints->setCursorFlashTime(flashTime);
        note->showFloating();
        note->takeFocus();
        text = note->findChild<QPlainTextEdit*>();
        timeout = note->findChild<CursorBlinkTimeout*>();
        ASSERT_TRUE(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }));
        ASSERT_TRUE(timeout);
        timeout->setIdleTime(idle);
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
    TimerEvents wakeups(note.get(), blinkPeriod);
    // The count sees the blinking while there is input.
    EXPECT_GE(wakeups.over(4), 2);
    ASSERT_TRUE(waitUntilResting());
    EXPECT_EQ(wakeups.over(12), 0);
    // The cursor stays, only its blinking stops; the note still has the keyboard.
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    EXPECT_TRUE(text->hasFocus());

    QTest::keyClick(text, Qt::Key_B);
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
    EXPECT_GE(wakeups.over(4), 2);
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
    // Without the focus nothing rests again: another window's cursor blinks as usual. A timer
    // started after the view's last input, twice as long as the spell, fires after the spell
    // would have ended.
    text->clearFocus();
    runFor(1, 2 * idle);
    EXPECT_FALSE(timeout->isResting());
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
}

TEST_F(CursorBlinkTimeoutTest, ANoteClosedWhileRestingGivesTheBlinkingBack) {
    ASSERT_TRUE(waitUntilResting());
    note.reset();
    EXPECT_EQ(hints->cursorFlashTime(), flashTime);
}

} // namespace

/*
 * Checks that SIGTERM, SIGINT and SIGHUP come out as a Qt signal on the event loop, and that the
 * default action returns once the watcher is gone. The tests raise the signals in their own
 * process, so a watcher must exist before raise() is called.
 */
#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct sigaction dispositionOf(int signal) {
    // With a null new action sigaction() only reports the current one and changes nothing.
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current;
}

TEST(QuitSignals, EachSignalToQuitArrivesOnTheEventLoopAndOnlyWhileWatched) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        {
            QuitSignals watcher;
            ASSERT_TRUE(watcher.isWatching());
            QSignalSpy received(&watcher, &QuitSignals::received);
            // Without a handler the default action would end this test program here.
            ASSERT_EQ(::raise(signal), 0);
            // raise() returns after the handler has run, so a handler that told directly would
            // already show here.
            EXPECT_TRUE(received.isEmpty()) << "told on the event loop, not in the handler";
            ASSERT_TRUE(received.wait(5000));
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.front().front().toInt(), signal);
        }
        EXPECT_EQ(dispositionOf(signal).sa_handler, SIG_DFL) << "the default action is back";
    }
}

TEST(QuitSignals, SignalsComingTogetherAreEachTold) {
    QuitSignals watcher;
    QSignalSpy received(&watcher, &QuitSignals::received);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    // Both were raised before the loop ran, and they come out in that order.
    EXPECT_EQ(received[0].front().toInt(), SIGTERM);
    EXPECT_EQ(received[1].front().toInt(), SIGHUP);
}

} // namespace

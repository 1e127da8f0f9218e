#include "tests/app/PinAppFixture.h"

namespace {

class QuitGuardTest : public PinAppTest {};

TEST_F(QuitGuardTest, QuittingWaitsForTheLastStateAndAsksWhenItCannotBeWritten) {
    app->newNote(QStringLiteral("a"));
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->newNote(QStringLiteral("b"));
    app->pinImage(Image(solidImage(30, 20)));
    ASSERT_TRUE(QTest::qWaitFor([] { return !alertsShown().empty(); })) << "the failure itself";
    Dialogs::queueAnswer(Dialogs::Answer::first);  // try again: it fails again
    Dialogs::queueAnswer(Dialogs::Answer::second); // quit anyway
    // Quitting ends the running event loop, as the tray's quit item does.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(QApplication::exec(), 0);
    const std::vector<Dialogs::Alert> alerts = alertsShown();
    ASSERT_EQ(alerts.size(), 2u) << "asked again after a retry that failed";
    EXPECT_EQ(alerts[0].message, "Chưa lưu được ghim");
    EXPECT_EQ(alerts[0].detail,
              "Tavrin không ghi được vào " + PinStore::folder() + ": " + reason(ENOSPC) +
                  ".\n\nNếu thoát bây giờ sẽ mất các thay đổi mới nhất của 3 ghim, 1 ảnh.");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Thử lại", "Vẫn thoát"}));
    EXPECT_EQ(app->pins().size(), 3u) << "quitting closes no pin";
    letQueuedCallsArrive();
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "failures while quitting are the quit alert's";
}

} // namespace

/*
 * Checks that the last changes survive the end of the app, or that the user is told when they
 * cannot be written. Some tests end a running event loop, by an ordinary quit or by SIGTERM, and
 * look at the alerts and the index afterwards. Others put kept changes in place before launch and
 * check whether they are taken back into the store or left where they are. Full disks are imitated
 * by making writes fail with ENOSPC.
 */
#include "platform/QuitSignals.h"
#include "store/UnsavedChanges.h"
#include "tests/app/PinAppFixture.h"

#include <QPlainTextEdit>

#include <csignal>

namespace {

class QuitGuardTest : public PinAppTest {};

TEST_F(QuitGuardTest, QuittingWaitsForTheLastStateAndAsksWhenItCannotBeWritten) {
    app->newNote(QStringLiteral("a"));
    // The failure starts after the first note, and the alert is still expected to count all three
    // pins and the one picture.
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->newNote(QStringLiteral("b"));
    app->pinImage(Image(solidImage(30, 20)));
    ASSERT_TRUE(QTest::qWaitFor([] { return !alertsShown().empty(); })) << "the failure itself";
    // Answers are used in the order they are queued, so the first alert leads to a retry and the
    // second one ends the app.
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

TEST_F(QuitGuardTest, ASignalToQuitAsksNothingAndSavesEveryKeyTyped) {
    app->newNote(QStringLiteral("b"));
    auto* text = app->pins()[0]->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    // The cursor goes to the end first, so the typed keys follow the b that is already there.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" typed"));
    // The handler must be in place before the signal is raised; by default SIGTERM would end the
    // test process itself.
    QuitSignals signalsToQuit;
    QObject::connect(&signalsToQuit, &QuitSignals::received, app.get(), &PinApp::quitNow);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(alertsShown().empty()) << "a session that ends asks nothing";
    // A missing index is replaced by x, which does not decode, so the test fails on the count
    // below instead of reading an empty optional.
    const std::vector<PinRecord> stored =
        PinStore::decode(FileSystem::readAll(PinStore::indexPath()).value_or("x"))
            .value_or(std::vector<PinRecord>{});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, "b typed");
}

// The disk being full while the kept changes are written elsewhere is in
// quit_signal_desktop_test.sh: here every write fails alike.
TEST_F(QuitGuardTest, TheNextStartPutsBackChangesKeptAtTheEnd) {
    // Changes kept by an earlier run would be picked up too, so each possible folder is emptied
    // first. The first one is then expected to be used.
    for (const QString& folder : UnsavedChanges::folders())
        QDir(folder).removeRecursively();
    const PinRecord note{validId, Kind::note, QRectF(10, 10, 200, 100), 1, QStringLiteral("kept")};
    const std::optional<QString> kept = UnsavedChanges::keep(std::vector<PinRecord>{note}, {});
    ASSERT_EQ(kept, UnsavedChanges::folders().front());
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->noteText(), "kept");
    letQueuedCallsArrive();
    const std::vector<Dialogs::Alert> alerts = alertsShown();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].detail, "Tavrin đã phải thoát trước khi lưu xong. Các thay đổi cuối cùng, "
                                "được giữ tạm ở " +
                                    *kept + ", nay đã được lưu.");
    EXPECT_FALSE(QFileInfo::exists(*kept)) << "put back, the kept copy goes";
}

TEST_F(QuitGuardTest, ChangesKeptAtTheEndAreLeftWhereTheyAreWhileTheDiskIsStillFull) {
    for (const QString& folder : UnsavedChanges::folders())
        QDir(folder).removeRecursively();
    const PinRecord note{validId, Kind::note, QRectF(10, 10, 200, 100), 1, QStringLiteral("kept")};
    const std::optional<QString> kept = UnsavedChanges::keep(std::vector<PinRecord>{note}, {});
    ASSERT_EQ(kept, UnsavedChanges::folders().front());
    // Writes fail only from here on, because keeping the changes above had to succeed.
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->launch();
    letQueuedCallsArrive();
    std::vector<Dialogs::Alert> alerts = alertsShown();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].detail, "Tavrin đã phải thoát trước khi lưu xong. Các thay đổi cuối cùng "
                                "vẫn được giữ ở " +
                                    *kept + " nhưng chưa lưu lại được: " + reason(ENOSPC) +
                                    ". Tavrin sẽ thử lại ở lần khởi động sau.");
    EXPECT_TRUE(QFileInfo::exists(*kept + "/pins.json"));
    // The kept copy outlives this test by design, so it is removed by hand before another launch
    // can find it.
    QDir(*kept).removeRecursively();
}

} // namespace

/*
 * Runs the update menu and its alerts end to end against a local server that serves a feed and its
 * signature. publish() sets both replies, a checker from makeChecker() fetches them, and the tests
 * then read the menu's actions, the recorded dialogs and the addresses in `opened`. The recorded
 * dialogs, the queued answers and the language choice outlive a single test, so SetUp and TearDown
 * clear, check or reset them. An answer has to be queued before the step that shows its alert.
 */
#include "update/UpdateMenu.h"

#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "platform/Dialogs.h"
#include "tests/update/FeedSigner.h"
#include "tests/update/TestServer.h"
#include "update/UpdateChecker.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using Kind = TestServer::Reply::Kind;

const QString feedPath = "/updates/feed.json";
// The checker is given only the feed's address, so the signature is served at that path with
// ".sig" added.
const QString sigPath = "/updates/feed.json.sig";

// Both %1 markers take the same number: 10 gives version "1.10" with build 10, newer than the
// installed 9, while 9 gives the installed build itself.
QByteArray feedOffering(qint64 build) {
    return QStringLiteral(
               R"({"apps":[{"id":"tavrin","versions":[{"version":"1.%1","build":%1}]}]})")
        .arg(build)
        .toUtf8();
}

// Tavrin 1.0 (build 9) with its feed on a local server; opened pages are recorded.
class UpdateMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops alerts left by an earlier test, which would otherwise break the count in
        // checkAndTakeAlert().
        Dialogs::takeShown();
        checker = makeChecker(true);
    }
    void TearDown() override {
        // An answer still queued means that a dialog the test expected was never shown.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        // The language object is shared by the whole process. Tests that set no language expect
        // the Vietnamese texts under this choice.
        Lang::shared().setChoice(AppLanguage::system);
    }

    // Without the feed only the address is left out; name, version, build and key stay the same.
    // The URL opener captures the fixture, so a checker made here must not outlive it.
    std::unique_ptr<UpdateChecker> makeChecker(bool withFeed) {
        UpdateChecker::Info info{{"CFBundleName", "Tavrin"},
                                 {"CFBundleShortVersionString", "1.0"},
                                 {"CFBundleVersion", "9"},
                                 {"TavUpdatePublicKey", signer.publicKeyBase64()}};
        if (withFeed)
            info.insert("TavUpdateFeedURL", server.url(feedPath));
        auto made = std::make_unique<UpdateChecker>(info);
        made->setUrlOpener([this](const QUrl& url) { opened.append(url); });
        return made;
    }

    // The signature covers the exact bytes of the feed, so both routes are set from one array. The
    // key pair is the one whose public half makeChecker() hands to the checker.
    void publish(const QByteArray& feed) {
        server.route(feedPath, {200, feed, {}, Kind::whole});
        server.route(sigPath, {200, signer.signatureFile(feed), {}, Kind::whole});
    }

    // The items a user sees.
    QList<QAction*> items(UpdateChecker& from) {
        // Clearing deletes the actions the menu owns, so pointers from an earlier call must not be
        // used after this.
        menu.clear();
        UpdateMenu::addItems(&menu, from);
        return visible();
    }

    // The offer item is in the menu even when there is no offer, only hidden, so counting
    // menu.actions() would give 2 where the user sees 1.
    QList<QAction*> visible() const {
        QList<QAction*> shown;
        for (QAction* action : menu.actions()) {
            if (action->isVisible())
                shown << action;
        }
        return shown;
    }

    // The one alert the check action showed.
    Dialogs::Alert checkAndTakeAlert(UpdateChecker& from) {
        // waitFor runs the event loop until the whole flow has ended, the alert included.
        QCoro::waitFor(UpdateMenu::check(from));
        std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_FALSE(from.message().has_value()) << "the message is consumed";
        // EXPECT_EQ above does not stop the function, so this keeps shown[0] from being read out
        // of range. The empty alert then fails the caller's comparisons.
        if (shown.size() != 1 || !std::holds_alternative<Dialogs::Alert>(shown[0]))
            return {};
        return std::get<Dialogs::Alert>(shown[0]);
    }

    TestServer server;
    FeedSigner signer{5};
    QMenu menu;
    QList<QUrl> opened;
    // Declared last and so destroyed first, before the list its URL opener appends to and the
    // server it asks.
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F(UpdateMenuTest, OfferItemComesFirstWhileThereIsAnOffer) {
    QList<QAction*> actions = items(*checker);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Kiểm tra cập nhật…");
    EXPECT_TRUE(actions[0]->icon().isNull());

    publish(feedOffering(10));
    // Asking the checker directly leaves out the menu's alert flow, so no answer is queued.
    QCoro::waitFor(checker->check(false));
    actions = items(*checker);
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Đã có Tavrin 1.10. Bấm để tải về.");
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_EQ(actions[1]->text(), "Kiểm tra cập nhật…");
    EXPECT_FALSE(actions[0]->isSeparator() || actions[1]->isSeparator());

    actions[0]->trigger();
    // The page lies on the feed's server, and its query names the installed 1.0, not the offered
    // 1.10.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.url("/updates/apps/tavrin/?installed=tavrin:1.0"))});
}

TEST_F(UpdateMenuTest, AnOfferArrivingWhileTheMenuIsOpenShowsInPlace) {
    menu.clear();
    const UpdateMenu::Items added = UpdateMenu::addItems(&menu, *checker);
    const QList<QAction*> before = menu.actions();
    // Both items exist from the start, the offer first and hidden, so a later offer needs no
    // insertion into an open menu.
    ASSERT_EQ(before, (QList<QAction*>{added.offer, added.check}));
    EXPECT_FALSE(added.offer->isVisible());

    publish(feedOffering(10));
    QCoro::waitFor(checker->check(false));
    UpdateMenu::refreshItems(added, *checker);
    EXPECT_EQ(menu.actions(), before) << "the same items, none added or removed";
    EXPECT_TRUE(added.offer->isVisible());
    EXPECT_EQ(added.offer->text(), "Đã có Tavrin 1.10. Bấm để tải về.");

    // No second check runs here: the offer text has to be built anew from the offer the checker
    // already holds.
    Lang::shared().setChoice(AppLanguage::en);
    UpdateMenu::refreshItems(added, *checker);
    EXPECT_EQ(added.check->text(), "Check for Updates…");
    EXPECT_EQ(added.offer->text(), "Tavrin 1.10 is available. Click to download.");
}

TEST_F(UpdateMenuTest, RequestedCheckShowsTheOfferWithTwoButtons) {
    publish(feedOffering(10));
    // Declining comes first, so the second round also shows that "Để sau" does not silence the
    // offer. One shared `opened` list covers both rounds.
    for (const Dialogs::Answer answer : {Dialogs::Answer::second, Dialogs::Answer::first}) {
        Dialogs::queueAnswer(answer);
        const Dialogs::Alert alert = checkAndTakeAlert(*checker);
        EXPECT_EQ(alert.message, "Cập nhật");
        EXPECT_EQ(alert.detail, "Đã có Tavrin 1.10\nBạn đang dùng bản 1.0.");
        EXPECT_EQ(alert.buttons, QStringList({"Tải bản mới", "Để sau"}));
    }
    // "Để sau" opened nothing; "Tải bản mới" opened the page once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.url("/updates/apps/tavrin/?installed=tavrin:1.0"))});
}

TEST_F(UpdateMenuTest, AnEarlierOfferWinsOverAFailedCheck) {
    publish(feedOffering(10));
    QCoro::waitFor(checker->check(false));
    // The offer was found while the server was up; closing it now makes the requested check fail.
    server.close();
    Dialogs::queueAnswer(Dialogs::Answer::second);
    const Dialogs::Alert alert = checkAndTakeAlert(*checker);
    EXPECT_EQ(alert.buttons, QStringList({"Tải bản mới", "Để sau"}));
    EXPECT_TRUE(alert.detail.startsWith("Đã có Tavrin 1.10"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateMenuTest, OtherOutcomesShowTheirMessageWithOneButton) {
    // Build 9 equals the installed build, so it is no offer.
    publish(feedOffering(9));
    Dialogs::queueAnswer(Dialogs::Answer::first);
    Dialogs::Alert alert = checkAndTakeAlert(*checker);
    EXPECT_EQ(alert.message, "Cập nhật");
    EXPECT_EQ(alert.detail, "Bạn đang dùng bản mới nhất (1.0).");
    // An empty list stands for an alert with just its default button.
    EXPECT_TRUE(alert.buttons.isEmpty());

    const auto unconfigured = makeChecker(false);
    Dialogs::queueAnswer(Dialogs::Answer::first);
    alert = checkAndTakeAlert(*unconfigured);
    EXPECT_EQ(alert.detail, "Chưa cấu hình địa chỉ kiểm tra cập nhật.");
    EXPECT_TRUE(alert.buttons.isEmpty());
    // The two requests are the first checker's feed and signature; the unconfigured one added
    // none.
    EXPECT_TRUE(server.requests().size() == 2) << "only the first checker asked";

    // Without a page address the download does nothing.
    unconfigured->openDownloadPage();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateMenuTest, WithoutAFeedAddressNoUpdateItemIsShown) {
    const auto unconfigured = makeChecker(false);
    EXPECT_TRUE(items(*unconfigured).isEmpty());
    QCoro::waitFor(unconfigured->check(false));
    // The same menu is read again without adding items, so one that the check had made visible
    // would be caught.
    EXPECT_TRUE(visible().isEmpty());
    EXPECT_EQ(items(*checker).size(), 1) << "with one, the check item";
}

// A server that takes the request and never answers: the menu says a check runs and offers no
// second one, and the check ends with the reason in an alert.
TEST_F(UpdateMenuTest, AHangingCheckIsShownAsRunningAndEndsWithItsMessage) {
    server.route(feedPath, {200, {}, {}, Kind::silent});
    checker->setTransferTimeout(std::chrono::milliseconds(300));
    menu.clear();
    const UpdateMenu::Items added = UpdateMenu::addItems(&menu, *checker);
    // The spy must exist before the trigger, because the first change is emitted during it.
    QSignalSpy checking(checker.get(), &UpdateChecker::checkingChanged);
    Dialogs::queueAnswer(Dialogs::Answer::first);
    added.check->trigger();
    // No event loop has run since the trigger, so the check must have started within that call.
    ASSERT_EQ(checking.size(), 1);
    EXPECT_TRUE(checker->isChecking());
    UpdateMenu::refreshItems(added, *checker);
    EXPECT_EQ(added.check->text(), "Đang kiểm tra cập nhật…");
    EXPECT_FALSE(added.check->isEnabled());
    Lang::shared().setChoice(AppLanguage::en);
    UpdateMenu::refreshItems(added, *checker);
    EXPECT_EQ(added.check->text(), "Checking for Updates…");
    // Set back before events are processed again, because the timeout message below is expected in
    // Vietnamese.
    Lang::shared().setChoice(AppLanguage::vi);

    std::vector<Dialogs::Shown> shown;
    // A triggered action gives no task to wait for, so the test polls. takeShown() empties the
    // record, hence each poll moves what it got into `shown`. Ten seconds is only the upper bound;
    // the transfer ends after 300 ms.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (Dialogs::Shown& dialog : Dialogs::takeShown())
                shown.push_back(std::move(dialog));
            return !shown.empty();
        },
        10'000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail,
              "Không kiểm tra được cập nhật: Máy chủ không trả lời kịp.");
    EXPECT_FALSE(checker->isChecking());
    // One change when the check started and one when it ended.
    EXPECT_EQ(checking.size(), 2);
    UpdateMenu::refreshItems(added, *checker);
    EXPECT_EQ(added.check->text(), "Kiểm tra cập nhật…");
    EXPECT_TRUE(added.check->isEnabled());
}

TEST_F(UpdateMenuTest, TheCheckItemRunsTheFlowByItself) {
    publish(feedOffering(9));
    // The check item comes after the offer item, so it is the last one whether or not an offer is
    // visible.
    QAction* check = items(*checker).last();
    Dialogs::queueAnswer(Dialogs::Answer::first);
    check->trigger();
    std::vector<Dialogs::Shown> shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (Dialogs::Shown& dialog : Dialogs::takeShown())
            shown.push_back(std::move(dialog));
        // Waiting for the message to be consumed as well keeps the test from ending while the flow
        // still has to clear it.
        return !shown.empty() && !checker->message();
    }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail, "Bạn đang dùng bản mới nhất (1.0).");
}

TEST_F(UpdateMenuTest, ItemsAndAlertsFollowTheLanguageChoice) {
    publish(feedOffering(10));
    QCoro::waitFor(checker->check(false));
    // The language changes after the check, so the texts must follow the choice at the time the
    // items are built, not when the offer was found.
    Lang::shared().setChoice(AppLanguage::en);
    QList<QAction*> actions = items(*checker);
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Tavrin 1.10 is available. Click to download.");
    EXPECT_EQ(actions[1]->text(), "Check for Updates…");
    Dialogs::queueAnswer(Dialogs::Answer::second);
    const Dialogs::Alert alert = checkAndTakeAlert(*checker);
    EXPECT_EQ(alert.message, "Software Update");
    EXPECT_EQ(alert.buttons, QStringList({"Download Update", "Later"}));

    Lang::shared().setChoice(AppLanguage::vi);
    EXPECT_EQ(items(*checker).last()->text(), "Kiểm tra cập nhật…");
}

TEST_F(UpdateMenuTest, SharedCheckerComesFromTheBundle) {
    UpdateChecker& shared = UpdateChecker::shared();
    EXPECT_EQ(&shared, &UpdateChecker::shared());
    EXPECT_EQ(shared.appName(), "Tavrin");
    // Such a build would show the check item and ask its real feed. The skip comes before an
    // answer is queued, or TearDown would report it as left over.
    if (shared.feedURL())
        GTEST_SKIP() << "this build was configured with an update feed";
    menu.clear();
    UpdateMenu::addItems(&menu);
    EXPECT_TRUE(visible().isEmpty()) << "no update items without a feed";
    Dialogs::queueAnswer(Dialogs::Answer::first);
    EXPECT_EQ(checkAndTakeAlert(shared).detail, "Chưa cấu hình địa chỉ kiểm tra cập nhật.");
}

} // namespace

/*
 * Runs UpdateChecker against a local TestServer and checks the offer and the message that each
 * check leaves. A test publishes a feed and its signature, builds a checker from info() and lets
 * run() drive one check to its end, or calls start() for the periodic loop. The cases cover
 * signatures, HTTP statuses, timeouts, size bounds, redirects, languages and a checker destroyed
 * in mid-check. Server and checker share one thread, so waiting has to go through the event loop.
 * The language choice is shared by the whole process, so a test that changes it sets it back.
 */
#include "update/UpdateChecker.h"

#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "tests/update/FeedSigner.h"
#include "tests/update/TestServer.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = TestServer::Reply::Kind;
using Available = UpdateChecker::Available;

const QString feedPath = "/updates/feed.json";
const QString sigPath = "/updates/feed.json.sig";
// Opens the messages of checks that could not be completed, whether for a status, a timeout, a
// size, a redirect or a format. The message for a missing or wrong signature comes without it.
const QString signaturePrefix = "Không kiểm tra được cập nhật: ";

// Gives a feed with one version, its number made from the build: 10 yields version "1.10", build
// 10 and the notes "Bản 10" and "Build 10".
QByteArray feedOffering(qint64 build, const QString& appID = "tavrin") {
    return QStringLiteral(R"({"apps":[{"id":"%1","versions":[
        {"version":"1.%2","build":%2,"notes":["Bản %2"],"notes_en":["Build %2"]}]}]})")
        .arg(appID)
        .arg(build)
        .toUtf8();
}

// A checker for Tavrin 1.0 (build 9) whose feed lies on a local test server; the slow-server
// cases shorten the transfer timeout or the deadline so they end quickly.
class UpdateCheckerTest : public ::testing::Test {
public:
    // The feed address contains the current server's port, so a test that replaces the server must
    // call this afterwards.
    UpdateChecker::Info info() const {
        return {{"CFBundleName", "Tavrin"},
                {"CFBundleShortVersionString", "1.0"},
                {"CFBundleVersion", "9"},
                {"TavUpdateFeedURL", server->url(feedPath)},
                {"TavUpdatePublicKey", signer.publicKeyBase64()}};
    }

    // The checker takes the fixture's timeout and deadline as they are now; changing those fields
    // later does not reach it.
    std::unique_ptr<UpdateChecker> makeChecker(UpdateChecker::Info values) const {
        auto checker = std::make_unique<UpdateChecker>(std::move(values));
        checker->setTransferTimeout(timeout);
        checker->setDeadline(deadline);
        return checker;
    }

    // Publishes `feed` with a valid signature.
    void publish(const QByteArray& feed) {
        server->route(feedPath, {200, feed, {}, Kind::whole});
        server->route(sigPath, {200, signer.signatureFile(feed), {}, Kind::whole});
    }

    // Runs one check to its end and answers what it left.
    std::pair<std::optional<Available>, std::optional<QString>> run(UpdateChecker& checker,
                                                                    bool manual) {
        // Waiting spins the event loop, which also lets the server in this same thread accept and
        // answer.
        QCoro::waitFor(checker.check(manual));
        return {checker.available(), checker.message()};
    }

    // Held by pointer so that a test can swap in a fresh server with no routes and an empty
    // request record.
    std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
    // The key behind both info() and publish(); a signer made with another number serves as the
    // wrong key.
    FeedSigner signer{7};
    std::chrono::milliseconds timeout{10'000};
    std::chrono::milliseconds deadline{20'000};
};

// What feedOffering(10) must lead to, with the Vietnamese notes, unless a test has chosen English.
const Available offer10{"1.10", 10, {"Bản 10"}};

TEST_F(UpdateCheckerTest, OutcomesOfRequestedAndAutomaticChecks) {
    struct Case {
        const char* name;
        // Gets the fixture itself, so that a case can set the routes and also shorten the timeout
        // or deadline before the checker is made.
        std::function<void(UpdateCheckerTest&)> setUp;
        // What a requested check leaves; an automatic one leaves the same offer and no message.
        std::optional<Available> available;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"newer build offered", [](auto& t) { t.publish(feedOffering(10)); }, offer10,
         std::nullopt},
        {"same build is up to date", [](auto& t) { t.publish(feedOffering(9)); }, std::nullopt,
         "Bạn đang dùng bản mới nhất (1.0)."},
        {"older build is up to date", [](auto& t) { t.publish(feedOffering(3)); }, std::nullopt,
         "Bạn đang dùng bản mới nhất (1.0)."},
        {"no entry for this app", [](auto& t) { t.publish(feedOffering(10, "Tavrin")); },
         std::nullopt, "Không tìm thấy thông tin phiên bản."},
        {"signature missing (404)",
         [](auto& t) {
             // With no route for the signature, the server answers 404 for it.
             t.server->route(feedPath, {200, feedOffering(10), {}, Kind::whole});
         },
         std::nullopt, "Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua."},
        {"feed changed by one byte after signing",
         [](auto& t) {
             const QByteArray feed = feedOffering(10);
             QByteArray tampered = feed;
             // The altered feed would still decode and offer build 11, so only the signature check
             // can turn it down.
             tampered.replace("\"build\":10", "\"build\":11");
             t.server->route(feedPath, {200, tampered, {}, Kind::whole});
             t.server->route(sigPath, {200, t.signer.signatureFile(feed), {}, Kind::whole});
         },
         std::nullopt, "Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua."},
        {"signed by another key",
         [](auto& t) {
             const QByteArray feed = feedOffering(10);
             t.server->route(feedPath, {200, feed, {}, Kind::whole});
             t.server->route(sigPath, {200, FeedSigner(8).signatureFile(feed), {}, Kind::whole});
         },
         std::nullopt, "Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua."},
        {"signature answered with 500",
         [](auto& t) {
             t.publish(feedOffering(10));
             // Replaces the signature route that publish() has just set. The body is the right
             // signature, so it is the status 500 that must rule it out.
             t.server->route(sigPath,
                             {500, t.signer.signatureFile(feedOffering(10)), {}, Kind::whole});
         },
         std::nullopt, "Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua."},
        {"signed feed that does not decode",
         [](auto& t) {
             // The signature is valid but the build is a string instead of a number, which shows
             // that a feed can pass the signature check and still be refused for its format.
             t.publish(R"({"apps":[{"id":"tavrin","versions":[{"version":"2","build":"10"}]}]})");
         },
         std::nullopt, signaturePrefix + "Dữ liệu cập nhật không đúng định dạng."},
        {"feed 204",
         [](auto& t) {
             t.server->route(feedPath, {204, {}, {}, Kind::whole});
         },
         std::nullopt, signaturePrefix + "Máy chủ trả lời với mã 204."},
        {"feed 304",
         [](auto& t) {
             t.server->route(feedPath, {304, {}, {}, Kind::whole});
         },
         std::nullopt, signaturePrefix + "Máy chủ trả lời với mã 304."},
        {"feed 404", [](auto&) {}, std::nullopt, signaturePrefix + "Máy chủ trả lời với mã 404."},
        {"feed server silent past the timeout",
         [](auto& t) {
             // Far below the default of 10 s, so the silent server costs the test only a moment.
             t.timeout = std::chrono::milliseconds(300);
             t.server->route(feedPath, {200, {}, {}, Kind::silent});
         },
         std::nullopt, signaturePrefix + "Máy chủ không trả lời kịp."},
        {"signature server silent past the timeout",
         [](auto& t) {
             t.timeout = std::chrono::milliseconds(300);
             t.publish(feedOffering(10));
             t.server->route(sigPath, {200, {}, {}, Kind::silent});
         },
         std::nullopt, signaturePrefix + "Máy chủ không trả lời kịp."},
        // Each byte comes well within the transfer timeout; the whole takes longer than allowed.
        {"feed trickling past the deadline",
         [](auto& t) {
             // The feed has over a hundred bytes, so at 20 ms each it needs more than 2 s against
             // the 300 ms allowed. The transfer timeout stays at 10 s and cannot be what ends the
             // check.
             t.deadline = std::chrono::milliseconds(300);
             t.publish(feedOffering(10));
             t.server->route(feedPath, {200, feedOffering(10), {}, Kind::trickle});
         },
         std::nullopt, signaturePrefix + "Máy chủ không trả lời kịp."},
        {"signature trickling past the deadline",
         [](auto& t) {
             t.deadline = std::chrono::milliseconds(300);
             const QByteArray feed = feedOffering(10);
             t.publish(feed);
             t.server->route(sigPath, {200, t.signer.signatureFile(feed), {}, Kind::trickle});
         },
         std::nullopt, signaturePrefix + "Máy chủ không trả lời kịp."},
        // Each document comes well within the deadline; both together take longer.
        {"feed and signature together past the deadline",
         [](auto& t) {
             // Neither 3 s nor 1.8 s passes this limit, but their sum of 4.8 s does. A deadline
             // counted afresh for each document would let the check succeed. The spaces put before
             // the feed are legal in JSON and only set its length.
             t.deadline = std::chrono::milliseconds(4000);
             // About 3 s of feed, then about 1.8 s of signature, a byte every 20 ms.
             const QByteArray feed =
                 QByteArray(150 - feedOffering(10).size(), ' ') + feedOffering(10);
             t.server->route(feedPath, {200, feed, {}, Kind::trickle});
             t.server->route(sigPath, {200, t.signer.signatureFile(feed), {}, Kind::trickle});
         },
         std::nullopt, signaturePrefix + "Máy chủ không trả lời kịp."},
        {"feed over 1 MiB with its length declared",
         [](auto& t) { t.publish(QByteArray(1024 * 1024 + 1, ' ') + feedOffering(10)); },
         std::nullopt, signaturePrefix + "Dữ liệu tải về quá lớn."},
        {"signature over 4 KiB",
         [](auto& t) {
             // The 4096 spaces added below fill 4 KiB by themselves, so the signature in front of
             // them takes the body over the bound.
             const QByteArray feed = feedOffering(10);
             t.server->route(feedPath, {200, feed, {}, Kind::whole});
             t.server->route(
                 sigPath,
                 {200, t.signer.signatureFile(feed) + QByteArray(4096, ' '), {}, Kind::whole});
         },
         std::nullopt, signaturePrefix + "Dữ liệu tải về quá lớn."},
    };
    for (const Case& c : cases) {
        for (const bool manual : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (manual ? " (requested)" : " (automatic)"));
            // Each run starts from a clean server and the default limits, since the case before
            // may have left routes or shortened times. The order counts: setUp changes the new
            // server and limits, and only then are info() and makeChecker() called to read them.
            server = std::make_unique<TestServer>();
            timeout = std::chrono::seconds(10);
            deadline = std::chrono::seconds(20);
            c.setUp(*this);
            const auto checker = makeChecker(info());
            const auto [available, message] = run(*checker, manual);
            EXPECT_EQ(available, c.available);
            // An automatic check must leave no message in any of these cases, even when it fails.
            EXPECT_EQ(message, manual ? c.message : std::nullopt);
        }
    }
}

TEST_F(UpdateCheckerTest, FailuresKeepAnEarlierOfferWhileVerdictsReplaceIt) {
    publish(feedOffering(10));
    const auto checker = makeChecker(info());
    ASSERT_EQ(run(*checker, false).first, offer10);

    // No version information and failed checks leave the offer; only a requested check speaks.
    publish(feedOffering(10, "other"));
    EXPECT_EQ(run(*checker, false), std::pair(std::optional(offer10), std::optional<QString>()));
    EXPECT_EQ(run(*checker, true).first, offer10);
    EXPECT_EQ(checker->message(), "Không tìm thấy thông tin phiên bản.");
    // Clears the message of the requested check, so that the automatic check below can be seen to
    // add none.
    checker->setMessage(std::nullopt);

    server->close(); // the network is down
    EXPECT_EQ(run(*checker, false), std::pair(std::optional(offer10), std::optional<QString>()));
    const auto [available, message] = run(*checker, true);
    EXPECT_EQ(available, offer10);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith(signaturePrefix)) << message->toStdString();
    // The rest of the text depends on the network error, so the test asks only that something
    // follows the prefix.
    EXPECT_GT(message->size(), signaturePrefix.size());

    // A feed that is no longer signed withdraws the offer, also in an automatic check.
    server = std::make_unique<TestServer>();
    // The first checker still holds the address of the closed server, so the new server needs a
    // checker of its own.
    const auto moved = makeChecker(info());
    publish(feedOffering(10));
    ASSERT_EQ(run(*moved, false).first, offer10);
    // Only the signature goes away while the feed stays as it was. Unlike a failed connection,
    // this counts as a verdict on the feed and removes the offer.
    server->route(sigPath, {404, {}, {}, Kind::whole});
    EXPECT_EQ(run(*moved, false), std::pair(std::optional<Available>(), std::optional<QString>()));
}

TEST_F(UpdateCheckerTest, EveryAssignmentNotifies) {
    publish(feedOffering(9));
    const auto checker = makeChecker(info());
    QSignalSpy available(checker.get(), &UpdateChecker::availableChanged);
    QSignalSpy message(checker.get(), &UpdateChecker::messageChanged);
    // Both checks end with the same values, yet the signals must come twice: they report that a
    // value was assigned, not that it differs. The two equal setMessage calls below raise the
    // message count from 2 to 4 in the same way.
    run(*checker, true);
    run(*checker, true);
    EXPECT_EQ(available.count(), 2);
    EXPECT_EQ(message.count(), 2);
    checker->setMessage(std::nullopt);
    checker->setMessage(std::nullopt);
    EXPECT_EQ(message.count(), 4);
}

TEST_F(UpdateCheckerTest, WithoutAKeyOrWithAWrongSizedKeyTheSignatureIsNeverFetched) {
    const QByteArray raw = QByteArray::fromBase64(signer.publicKeyBase64().toLatin1());
    // No key at all, one a byte short (31), one a byte too long (33) and one that is not base64.
    // The feed is properly signed each time, so the key alone decides the result.
    const std::optional<QString> keys[] = {
        std::nullopt, QString::fromLatin1(raw.left(31).toBase64()),
        QString::fromLatin1((raw + "x").toBase64()), QStringLiteral("not base64")};
    for (const std::optional<QString>& key : keys) {
        server = std::make_unique<TestServer>();
        publish(feedOffering(10));
        UpdateChecker::Info values = info();
        values.remove("TavUpdatePublicKey");
        if (key)
            values.insert("TavUpdatePublicKey", *key);
        const auto checker = makeChecker(values);
        EXPECT_EQ(run(*checker, true).second,
                  "Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua.");
        // The feed is asked for but the signature is not, since without a usable key it could not
        // be checked.
        EXPECT_EQ(server->requests(), QStringList{feedPath});
    }
}

TEST_F(UpdateCheckerTest, WithoutAFeedAddressNothingIsRequested) {
    // An address the rule refuses, on a loopback host where a request would show.
    TestServer elsewhere(QHostAddress("127.0.0.2"));
    elsewhere.route(feedPath, {200, feedOffering(10), {}, Kind::whole});
    // Kept until the end, so a request one of them made is not cut off with it.
    std::vector<std::unique_ptr<UpdateChecker>> checkers;
    for (const std::optional<QString>& address :
         {std::optional<QString>(), std::optional(elsewhere.url(feedPath))}) {
        UpdateChecker::Info values = info();
        values.remove("TavUpdateFeedURL");
        if (address)
            values.insert("TavUpdateFeedURL", *address);
        UpdateChecker& checker = *checkers.emplace_back(makeChecker(values));
        checker.start();
        EXPECT_EQ(run(checker, true).second, "Chưa cấu hình địa chỉ kiểm tra cập nhật.");
        // Here an automatic check leaves the message as well, unlike the failures in the table of
        // outcomes.
        EXPECT_EQ(run(checker, false).second, "Chưa cấu hình địa chỉ kiểm tra cập nhật.");
        EXPECT_FALSE(checker.available().has_value());
    }
    // A checker that may ask, started after those, is heard and answered: a request of theirs
    // would have arrived by then.
    publish(feedOffering(10));
    // That nothing was sent cannot be waited for directly. This checker's finished round trip
    // gives the event loop time to deliver a stray connection before the count is read.
    const auto witness = makeChecker(info());
    QSignalSpy available(witness.get(), &UpdateChecker::availableChanged);
    witness->start();
    ASSERT_TRUE(available.wait());
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(UpdateCheckerTest, StartRunsOneLoopThatChecksAtOnceAndThenPeriodically) {
    publish(feedOffering(10));
    {
        const auto checker = makeChecker(info());
        QSignalSpy available(checker.get(), &UpdateChecker::availableChanged);
        checker->start();
        // The second call must not begin another loop; the request count below would give it away.
        checker->start();
        ASSERT_TRUE(available.wait());
        EXPECT_EQ(checker->available(), offer10);
        EXPECT_FALSE(checker->message().has_value());
        // A requested check after the first automatic one: a second loop would have asked too.
        run(*checker, true);
        // One request comes from the loop's first check and one from the requested check. A second
        // loop would make it three.
        EXPECT_EQ(server->requests().count(feedPath), 2);
    }
    {
        const auto checker = makeChecker(info());
        checker->setCheckInterval(std::chrono::milliseconds(1));
        // The server is shared with the block above, so only requests beyond this count belong to
        // the new checker.
        const qsizetype before = server->requests().count(feedPath);
        checker->start();
        // Three more requests need at least two rounds after the first check, which shows that the
        // loop repeats.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return server->requests().count(feedPath) >= before + 3; }));
    }
    // Both loops end with their checkers, the second possibly in the middle of a check.
}

TEST_F(UpdateCheckerTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
    TestServer elsewhere(QHostAddress("127.0.0.2"));
    elsewhere.route("/feed.json", {200, feedOffering(10), {}, Kind::whole});
    const QByteArray feed = feedOffering(10);
    // Same server and port under another host name, so this redirect really leads to a different
    // address while staying local.
    const QByteArray local = server->url("/moved.json").replace("127.0.0.1", "localhost").toUtf8();

    // Allowed: to localhost over http; the signature is still fetched beside the feed address.
    server->route(feedPath, {302, {}, {{"Location", local}}, Kind::whole});
    server->route("/moved.json", {200, feed, {}, Kind::whole});
    server->route(sigPath, {200, signer.signatureFile(feed), {}, Kind::whole});
    const auto checker = makeChecker(info());
    EXPECT_EQ(run(*checker, true), std::pair(std::optional(offer10), std::optional<QString>()));
    // The last request is for the signature beside the original feed address, not for
    // /moved.json.sig.
    EXPECT_EQ(server->requests(), QStringList({feedPath, "/moved.json", sigPath}));

    // Refused: plain http to another host, for the feed and for the signature.
    const QByteArray away = elsewhere.url("/feed.json").toUtf8();
    for (const QString& path : {feedPath, sigPath}) {
        // Drops the routes of the round before, so that just one of the two documents is
        // redirected each time.
        server = std::make_unique<TestServer>();
        publish(feed);
        server->route(path, {301, {}, {{"Location", away}}, Kind::whole});
        const auto redirected = makeChecker(info());
        EXPECT_EQ(run(*redirected, true).second,
                  signaturePrefix + "Máy chủ chuyển hướng tới một địa chỉ không được phép.");
        EXPECT_FALSE(redirected->available().has_value());
    }
    // A refused redirect must not even open a connection, which is stricter than ignoring the
    // answer.
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(UpdateCheckerTest, RedirectsThatAreNotFollowedSayWhy) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> redirects; // path, Location
        AppLanguage language;
        QString message;
    };
    // These addresses hold the current server's port, so this test keeps one server for all its
    // cases. A case overwrites the routes it uses, the feed path among them.
    const QByteArray loop = server->url("/loop.json").toUtf8();
    const QByteArray chainStart = server->url("/hop1").toUtf8();
    const Case cases[] = {
        {"a redirect to itself",
         {{feedPath, loop}, {"/loop.json", loop}},
         AppLanguage::en,
         "Couldn't check for updates: The server redirected too many times."},
        {"a chain longer than allowed",
         {{feedPath, chainStart},
          {"/hop1", server->url("/hop2").toUtf8()},
          {"/hop2", server->url("/hop3").toUtf8()},
          {"/hop3", server->url("/hop4").toUtf8()},
          {"/hop4", server->url("/hop5").toUtf8()},
          {"/hop5", server->url("/hop6").toUtf8()}},
         AppLanguage::vi,
         signaturePrefix + "Máy chủ chuyển hướng quá nhiều lần."},
        {"to a local file",
         {{feedPath, "file:///etc/passwd"}},
         AppLanguage::en,
         "Couldn't check for updates: The server redirected to another scheme (file), which "
         "was refused."},
        {"to a local file, in Vietnamese",
         {{feedPath, "file:///etc/passwd"}},
         AppLanguage::vi,
         signaturePrefix + "Máy chủ chuyển hướng sang giao thức khác (file) nên đã bị từ chối."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, location] : c.redirects)
            server->route(path, {302, {}, {{"Location", location}}, Kind::whole});
        // The chain takes six redirects to arrive here, at a feed that could be served. The check
        // must therefore stop because of the number of redirects and not because the end is
        // missing.
        server->route("/hop6", {200, feedOffering(10), {}, Kind::whole});
        // Chosen before the check runs, because the message is worded in the language in force
        // when it is set.
        Lang::shared().setChoice(c.language);
        const auto checker = makeChecker(info());
        EXPECT_EQ(run(*checker, true),
                  std::pair(std::optional<Available>(), std::optional(c.message)));
    }
    // Lang::shared() outlives this test, so the choice is put back for the tests that follow.
    Lang::shared().setChoice(AppLanguage::system);
}

TEST_F(UpdateCheckerTest, AnEndlessBodyIsCutOffAtTheBound) {
    server->route(feedPath, {200, {}, {}, Kind::endless});
    const auto checker = makeChecker(info());
    EXPECT_EQ(run(*checker, true).second, signaturePrefix + "Dữ liệu tải về quá lớn.");
    // Staying under the server's own cap shows that the checker broke off the transfer, not that
    // the server stopped sending.
    EXPECT_LT(server->streamed(), TestServer::streamCap);
    // An oversized feed ends the check before the signature is asked for.
    EXPECT_EQ(server->requests(), QStringList{feedPath});
}

TEST_F(UpdateCheckerTest, NotesAndMessagesInTheLanguageOfTheMoment) {
    publish(feedOffering(10));
    Lang::shared().setChoice(AppLanguage::en);
    const auto checker = makeChecker(info());
    EXPECT_EQ(run(*checker, true).first, (Available{"1.10", 10, {"Build 10"}}));
    publish(feedOffering(9));
    EXPECT_EQ(run(*checker, true).second, "You are using the latest version (1.0).");
    Lang::shared().setChoice(AppLanguage::system);
    // The message keeps the wording it was given; a later change of language does not translate it
    // again.
    EXPECT_EQ(checker->message(), "You are using the latest version (1.0).");
}

TEST_F(UpdateCheckerTest, ACheckEndsWhenItsCheckerGoesAway) {
    server->route(feedPath, {200, {}, {}, Kind::silent});
    auto checker = makeChecker(info());
    // With an hour to wait, the timeout cannot be what ends the check within this test.
    checker->setTransferTimeout(std::chrono::hours(1));
    QCoro::Task<> check = checker->check(true);
    // Waits until the request has reached the server, so that the checker is destroyed while its
    // check is waiting for a reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->requests().isEmpty(); }));
    checker.reset();
    // The task outlives the checker and must still complete; a check left suspended would never
    // become ready and the wait would fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isReady(); }));
}

} // namespace

/*
 * Runs a real server on a local socket and checks what it passes on, what it drops and how long it
 * waits. The server lives on the test's thread, so blocking clients run on another thread while
 * this one keeps turning the event loop. Requests that get through are collected by a signal spy
 * and compared with what was sent. The last two tests use the client alone.
 */
#include "app/RequestServer.h"
#include "app/RequestClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using Action = Action;

Request ask(Action action, QStringList files = {}) {
    return Request{action, std::move(files)};
}
using Outcome = RequestClient::Outcome;

// Runs `work` on another thread while this one keeps the server's event loop going.
template <typename Work> auto whileServing(Work work) {
    // The client blocks while it waits for an answer, and the server can only answer while this
    // thread handles events. On one thread the two would wait for each other.
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(0s) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

Outcome sendWhileServing(const QString& path, const Request& request) {
    return whileServing([path, request] { return RequestClient::send(path, request, 10s); });
}

// Writes raw bytes as a client would and reads whatever comes back until the server closes.
QByteArray sendRawWhileServing(const QString& path, const QByteArray& bytes) {
    return whileServing([path, bytes] {
        // The socket is created inside the work, because a QLocalSocket has to be used on the
        // thread it belongs to.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(10000))
            return QByteArray("not connected");
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
        QByteArray answer;
        // Ends when the server closes the connection or stays silent for ten seconds. What arrived
        // just before the close is still in the buffer and is read afterwards.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer + socket.readAll();
    });
}

// Puts the payload's size in front of it as a big-endian number of four bytes: the ten bytes of
// "please pin" are announced as 00 00 00 0a.
QByteArray frame(const QByteArray& payload) {
    QByteArray bytes(Request::kHeaderSize, '\0');
    qToBigEndian(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

class RequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        start(30s);
    }

    void start(std::chrono::milliseconds clientTimeout) {
        // When called again, the assignment destroys the old server first, so the new one can
        // listen on the same path. The spy is then renewed to watch the new server.
        server = std::make_unique<RequestServer>(clientTimeout);
        spy = std::make_unique<QSignalSpy>(server.get(), &RequestServer::requested);
        ASSERT_TRUE(server->listen(path));
    }

    std::vector<Request> received() {
        // The signal is queued behind the answer to the client.
        QCoreApplication::processEvents();
        std::vector<Request> requests;
        for (const QList<QVariant>& arguments : *spy)
            requests.push_back(arguments.at(0).value<Request>());
        return requests;
    }

    // Members are destroyed from the last to the first, so the spy and the server go before the
    // folder that holds their socket. The path is built from the folder and must come after it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin.socket"));
    std::unique_ptr<RequestServer> server;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(RequestServerTest, PassesEachRequestOnOnce) {
    const std::vector<Request> requests{ask(Action::newNote), ask(Action::pinClipboard),
                                        Request{Action::pinFiles, {"/tmp/a.png", "/tmp/b c.png"}}};
    for (const Request& request : requests)
        EXPECT_EQ(sendWhileServing(path, request), Outcome::Delivered);
    EXPECT_EQ(received(), requests);
}

TEST_F(RequestServerTest, SocketIsTheUsersOnly) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 077 covers the rights of the group and of others, none of which may be set.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(RequestServerTest, ReplacesALeftoverSocketFile) {
    // The server goes first, then a plain file takes its place, as something left behind at the
    // path would.
    server.reset();
    QFile leftover(path);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    start(30s);
    EXPECT_EQ(sendWhileServing(path, ask(Action::newNote)), Outcome::Delivered);
}

struct BadInput {
    const char* name;
    QByteArray bytes;
};

class RequestServerBadInput : public RequestServerTest,
                              public ::testing::WithParamInterface<BadInput> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Short, so a client that stops halfway is dropped soon.
        start(200ms);
    }
};

// An empty answer means the server closed without replying; a failed connection would give "not
// connected" instead. The good request afterwards must be the only one passed on.
TEST_P(RequestServerBadInput, IsDroppedAndTheNextClientServed) {
    EXPECT_EQ(sendRawWhileServing(path, GetParam().bytes), QByteArray());
    EXPECT_EQ(sendWhileServing(path, ask(Action::pinClipboard)), Outcome::Delivered);
    EXPECT_EQ(received(), std::vector<Request>{ask(Action::pinClipboard)});
}

QByteArray oversized() {
    // One byte above the limit, announced truthfully and sent in full, so the size alone is the
    // reason for dropping it.
    QByteArray bytes(Request::kHeaderSize, '\0');
    qToBigEndian(Request::kMaxPayload + 1, bytes.data());
    return bytes + QByteArray(Request::kMaxPayload + 1, ' ');
}

// The inputs fail at different stages: the size, the JSON, or the content. A plain text line has
// "new-" where the size belongs, which reads as 0x6e65772d. The last two stop halfway, so the
// short timeout has to end them. The names become part of the test names and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestServerBadInput,
    ::testing::Values(
        BadInput{"text_line", "new-note\n"},
        BadInput{"zero_size", QByteArray(Request::kHeaderSize, '\0')},
        BadInput{"oversized", oversized()},
        BadInput{"huge_size_announced", QByteArray(Request::kHeaderSize, '\xff')},
        BadInput{"not_json", frame("please pin")},
        BadInput{"unknown_action", frame(R"({"protocol":1,"action":"quit"})")},
        BadInput{"relative_file", frame(R"({"protocol":1,"action":"pin-file","files":["a"]})")},
        BadInput{"header_only", frame(R"({"protocol":1,"action":"new-note"})").left(4)},
        BadInput{"cut_short", frame(R"({"protocol":1,"action":"new-note"})").chopped(1)}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(RequestServerTest, IdleClientDoesNotHoldUpOthers) {
    QLocalSocket idle;
    idle.connectToServer(path);
    ASSERT_TRUE(idle.waitForConnected(10000));
    // Two bytes are less than a header, so the server has to keep waiting for this client while it
    // serves the other.
    idle.write("\0\0", 2);
    idle.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(sendWhileServing(path, ask(Action::newNote)), Outcome::Delivered);
    EXPECT_EQ(received(), std::vector<Request>{ask(Action::newNote)});
    EXPECT_EQ(idle.state(), QLocalSocket::ConnectedState);
}

TEST_F(RequestServerTest, IdleClientIsDroppedAfterTheTimeout) {
    start(100ms);
    QLocalSocket idle;
    QSignalSpy dropped(&idle, &QLocalSocket::disconnected);
    idle.connectToServer(path);
    ASSERT_TRUE(idle.waitForConnected(10000));
    EXPECT_TRUE(dropped.wait(10000));
    EXPECT_TRUE(received().empty());
}

TEST_F(RequestServerTest, SilentClientsNeverKeepARequestOut) {
    // More silent clients than the server lets wait, as a stuck or hostile process might open.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 3 * RequestServer::kMaxClients; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(path);
        ASSERT_TRUE(silent.back()->waitForConnected(10000));
        // Lets the server take in each client before the next one connects, so the order in which
        // they wait is known.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(sendWhileServing(path, ask(Action::newNote)), Outcome::Delivered);
    EXPECT_EQ(received(), std::vector<Request>{ask(Action::newNote)});

    // Each newcomer took the place of the client that had waited longest; the newest silent ones
    // still wait for their own timeout.
    const auto isOpen = [](const std::unique_ptr<QLocalSocket>& socket) {
        return socket->state() == QLocalSocket::ConnectedState;
    };
    // The real request needed a place too and pushed out one more silent client, which leaves one
    // less than the limit. With a limit of 8, 24 clients would connect and numbers 17 to 23 would
    // still be open.
    const std::ptrdiff_t stillWaiting = RequestServer::kMaxClients - 1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::count_if(silent.cbegin(), silent.cend(), isOpen) == stillWaiting; }));
    for (std::size_t i = 0; i < silent.size(); ++i)
        EXPECT_EQ(isOpen(silent[i]), i >= silent.size() - stillWaiting) << "client " << i;
}

TEST_F(RequestServerTest, SilentClientsAreDroppedAfterThreeSecondsByDefault) {
    server.reset();
    // Built without an argument, so the server's own default timeout is what is measured.
    server = std::make_unique<RequestServer>();
    ASSERT_TRUE(server->listen(path));
    QLocalSocket silent;
    QSignalSpy dropped(&silent, &QLocalSocket::disconnected);
    QElapsedTimer clock;
    // The clock starts before the connection is made, so the measured time cannot be shorter than
    // the server's wait.
    clock.start();
    silent.connectToServer(path);
    ASSERT_TRUE(silent.waitForConnected(10000));
    ASSERT_TRUE(dropped.wait(15000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 2700);
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST(RequestClientTest, TellsWhenNothingListens) {
    QTemporaryDir dir;
    EXPECT_EQ(RequestClient::send(dir.filePath(QStringLiteral("none")), ask(Action::newNote), 1s),
              Outcome::NoServer);
}

TEST(RequestClientTest, RefusesARequestTooLargeToSend) {
    Request request{Action::pinFiles, {}};
    // 300 paths of 4097 characters make more than 1.2 million characters. Nothing listens at the
    // given path either, so getting TooLarge and not NoServer shows that the size is checked
    // before connecting.
    for (int i = 0; i < 300; ++i)
        request.files << QLatin1Char('/') + QString(4096, u'x');
    EXPECT_EQ(RequestClient::send(QStringLiteral("/nonexistent"), request, 1s), Outcome::TooLarge);
}

} // namespace

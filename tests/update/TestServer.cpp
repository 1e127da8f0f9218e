/*
 * Serves canned HTTP replies to tests from the event loop of the thread that owns the server, so a
 * test must keep that loop running while it waits. A new connection is counted and its bytes go to
 * serve, which gathers the request head, records the path and looks up the reply. Whole replies
 * are written at once, while stream and trickle go on writing as signals arrive.
 */
#include "tests/update/TestServer.h"

#include <QTcpSocket>
#include <QTimer>

TestServer::TestServer(const QHostAddress& address) : m_address(address) {
    // No port is given, so the system picks a free one and url() reads it back; servers can thus
    // run side by side.
    if (!m_server.listen(address))
        qFatal("test server cannot listen: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString TestServer::url(const QString& path) const {
    return QStringLiteral("http://%1:%2%3")
        .arg(m_address.toString())
        .arg(m_server.serverPort())
        .arg(path);
}

void TestServer::route(const QString& path, Reply reply) {
    m_routes.insert(path, std::move(reply));
}

void TestServer::serve(QTcpSocket* socket) {
    // The whole request head arrives before anything is answered; a request has no body.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    // The second word of the request line is the path: "GET /a HTTP/1.1" gives "/a". A line
    // without a second word gives an empty path.
    const QString path = QString::fromLatin1(head.left(head.indexOf("\r\n")).split(' ').value(1));
    m_requests.append(path);

    const Reply reply = m_routes.value(path, Reply{404, "not found", {}, Reply::Kind::whole});
    if (reply.kind == Reply::Kind::silent)
        return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + " Test\r\n";
    answer += "Connection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    if (reply.kind == Reply::Kind::endless) {
        socket->write(answer + "\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { stream(socket); });
        stream(socket);
        return;
    }
    // HTTP allows no body with 204 or 304, so no length is announced for them.
    if (reply.status != 204 && reply.status != 304)
        answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (reply.kind == Reply::Kind::trickle) {
        socket->write(answer + "\r\n");
        trickle(socket, reply.body);
        return;
    }
    socket->write(answer + "\r\n" + reply.body);
    socket->disconnectFromHost();
}

void TestServer::stream(QTcpSocket* socket) {
    // Keeps a little queued at a time, so the count follows what the client takes.
    const QByteArray chunk(16 * 1024, 'x');
    // At most about 32 KiB wait in the socket; bytesWritten calls this again once some have gone
    // out.
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < 2 * chunk.size() && m_streamed < streamCap) {
        socket->write(chunk);
        m_streamed += chunk.size();
    }
    if (m_streamed >= streamCap)
        socket->disconnectFromHost();
}

void TestServer::trickle(QTcpSocket* socket, QByteArray body) {
    // As a child of the socket, the timer is destroyed with it and cannot fire on a dead
    // connection.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket,
            [this, socket, timer, body, sent = qsizetype(0)]() mutable {
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                socket->write(body.mid(sent++, 1));
                ++m_streamed;
                if (sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
    timer->start(trickleInterval);
}

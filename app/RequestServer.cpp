#include "app/RequestServer.h"

#include "platform/InstanceLock.h"

#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

namespace {

void drop(QLocalSocket* client) {
    client->abort();
    client->deleteLater();
}

} // namespace

RequestServer::RequestServer(std::chrono::milliseconds clientTimeout, QObject* parent)
    : QObject(parent), m_clientTimeout(clientTimeout) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &RequestServer::acceptClients);
}

QString RequestServer::socketPath() {
    return InstanceLock::runtimeDirectory() + QStringLiteral("/tavrin.socket");
}

bool RequestServer::listen(const QString& path) {
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

qsizetype RequestServer::openClients() const {
    // Accepted clients are the server's children until they are deleted; a dropped or answered
    // one no longer counts while it waits for that.
    const QList<QLocalSocket*> clients =
        m_server.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    return std::count_if(clients.cbegin(), clients.cend(), [](const QLocalSocket* client) {
        return client->state() == QLocalSocket::ConnectedState;
    });
}

void RequestServer::acceptClients() {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        if (openClients() > kMaxClients) {
            drop(client);
            continue;
        }
        client->setReadBufferSize(Request::kHeaderSize + Request::kMaxPayload);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(m_clientTimeout, client, [client] { drop(client); });
        read(client);
    }
}

void RequestServer::read(QLocalSocket* client) {
    if (client->bytesAvailable() < Request::kHeaderSize)
        return;
    const std::optional<quint32> size = Request::payloadSize(client->peek(Request::kHeaderSize));
    if (!size) {
        drop(client);
        return;
    }
    if (client->bytesAvailable() < Request::kHeaderSize + qint64(*size))
        return;
    client->skip(Request::kHeaderSize);
    const std::optional<Request> request = Request::decode(client->read(*size));
    if (!request) {
        drop(client);
        return;
    }
    // Answered and closed before the action runs: an action may open a modal dialog.
    client->disconnect(this);
    if (client->state() == QLocalSocket::ConnectedState) {
        client->write(&Request::kAccepted, 1);
        client->disconnectFromServer();
    }
    QMetaObject::invokeMethod(
        this, [this, request = *request] { emit requested(request); }, Qt::QueuedConnection);
}

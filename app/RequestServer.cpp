#include "app/RequestServer.h"

#include "app/Logging.h"
#include "platform/InstanceLock.h"

#include <QLocalSocket>
#include <QTimer>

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

void RequestServer::acceptClients() {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        m_waiting.removeIf([](const QPointer<QLocalSocket>& waiting) {
            return !waiting || waiting->state() != QLocalSocket::ConnectedState;
        });
        // A real client sends its request as it connects, so the one that has waited longest is
        // the likeliest to be silent; turning the newcomer away instead would let a few silent
        // clients keep every request out until they time out.
        if (m_waiting.size() >= kMaxClients)
            drop(m_waiting.takeFirst());
        m_waiting.append(client);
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
        qCDebug(lcApp, "a request with a wrong header was turned away");
        drop(client);
        return;
    }
    if (client->bytesAvailable() < Request::kHeaderSize + qint64(*size))
        return;
    client->skip(Request::kHeaderSize);
    const std::optional<Request> request = Request::decode(client->read(*size));
    if (!request) {
        qCDebug(lcApp, "a request that could not be read was turned away");
        drop(client);
        return;
    }
    // Answered and closed before the action runs: an action may open a modal dialog.
    m_waiting.removeOne(client);
    client->disconnect(this);
    if (client->state() == QLocalSocket::ConnectedState) {
        client->write(&Request::kAccepted, 1);
        client->disconnectFromServer();
    }
    QMetaObject::invokeMethod(
        this, [this, request = *request] { emit requested(request); }, Qt::QueuedConnection);
}

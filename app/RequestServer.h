#pragma once

#include "app/Request.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QLocalSocket;

// Takes requests from other `tavrin` processes of the same user on a local socket. A client that
// sends anything but one well-formed request, or is too slow to send it, is dropped; neither
// blocks the others. At most `kMaxClients` wait for their request at once: a newcomer beyond that
// takes the place of the one that has waited longest, so silent clients never keep a request out.
class RequestServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxClients = 8;
    static constexpr std::chrono::milliseconds kClientTimeout = std::chrono::seconds(3);

    explicit RequestServer(std::chrono::milliseconds clientTimeout = kClientTimeout,
                           QObject* parent = nullptr);

    // The per-user socket, in the runtime folder only the user can enter.
    static QString socketPath();

    // Removes whatever socket file is left at `path` before listening, so call it only while
    // holding the instance lock. Answers whether the server listens.
    [[nodiscard]] bool listen(const QString& path);

signals:
    // Emitted from the event loop, after the client was answered.
    void requested(const Request& request);

private:
    void acceptClients();
    void read(QLocalSocket* client);

    QLocalServer m_server;
    std::chrono::milliseconds m_clientTimeout;
    // Clients still to send their request, oldest first; dropped ones go at the next arrival.
    QList<QPointer<QLocalSocket>> m_waiting;
};

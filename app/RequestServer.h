#pragma once

#include "app/Request.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

class QLocalSocket;

// Takes requests from other `tavrin` processes of the same user on a local socket. A client that
// sends anything but one well-formed request, or is too slow to send it, is dropped; neither
// blocks the others.
class RequestServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxClients = 8;

    explicit RequestServer(std::chrono::milliseconds clientTimeout = std::chrono::seconds(3),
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
    qsizetype openClients() const;
    void acceptClients();
    void read(QLocalSocket* client);

    QLocalServer m_server;
    std::chrono::milliseconds m_clientTimeout;
};

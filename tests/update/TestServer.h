#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;

// A small HTTP/1.1 server on a loopback address, answering GET requests by path from a table
// of canned replies (404 for anything else) and recording what was asked.
class TestServer final : public QObject {
    Q_OBJECT

public:
    struct Reply {
        enum class Kind {
            whole,   // status line, headers and body, then close
            silent,  // accept the request and never answer
            endless, // 200 without a length, streaming until the client leaves or `streamCap`
            trickle, // the body with its length, one byte every `trickleInterval`
        };
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        Kind kind = Kind::whole;
    };

    static constexpr qint64 streamCap = 64 * 1024 * 1024;
    static constexpr std::chrono::milliseconds trickleInterval{20};

    explicit TestServer(const QHostAddress& address = QHostAddress::LocalHost);

    QString url(const QString& path) const;
    void route(const QString& path, Reply reply);
    void close() { m_server.close(); }

    // Request paths in the order they arrived, and how many connections were opened.
    const QStringList& requests() const { return m_requests; }
    int connections() const { return m_connections; }
    // Body bytes an endless or trickling reply wrote before the client left.
    qint64 streamed() const { return m_streamed; }

private:
    void serve(QTcpSocket* socket);
    void stream(QTcpSocket* socket);
    void trickle(QTcpSocket* socket, QByteArray body);

    QTcpServer m_server;
    QHostAddress m_address;
    QHash<QString, Reply> m_routes;
    QStringList m_requests;
    int m_connections = 0;
    qint64 m_streamed = 0;
};

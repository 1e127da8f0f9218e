/*
 * Delivers one request over a local socket with blocking waits, so no event loop is needed, and
 * reduces each way it can end to one outcome.
 */
#include "app/RequestClient.h"

#include <QLocalSocket>

namespace RequestClient {

Outcome send(const QString& path, const Request& request, std::chrono::milliseconds timeout) {
    const std::optional<QByteArray> frame = request.encode();
    if (!frame)
        return Outcome::TooLarge;
    QLocalSocket socket;
    socket.connectToServer(path);
    // Each wait gets the full timeout: with 1000 ms, connecting and awaiting the answer may
    // together take 2000.
    const int waitMs = int(timeout.count());
    if (!socket.waitForConnected(waitMs))
        return Outcome::NoServer;
    socket.write(*frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(waitMs))
            return Outcome::NoAnswer;
    }
    if (!socket.waitForReadyRead(waitMs))
        return Outcome::NoAnswer;
    char answer = 0;
    return socket.getChar(&answer) && answer == Request::kAccepted ? Outcome::Delivered
                                                                   : Outcome::NoAnswer;
}

} // namespace RequestClient

#pragma once

#include "system/Action.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// One action that another `tavrin` process asks of the running application.
//
// Wire form, one request per connection: a 4-byte big-endian payload size, then the payload, one
// UTF-8 JSON object
//     {"protocol": 1, "action": "pin-clipboard" | "new-note" | "pin-file" | "pin-area" | "menu" |
//     "focus-next-pin", "files": [...]}
// where "files", a non-empty list of absolute paths, is present for "pin-file" only. The server
// answers the single byte `kAccepted` once it has taken the request, then closes.
struct Request final {
    static constexpr int kProtocol = 1;
    static constexpr int kHeaderSize = 4;
    static constexpr quint32 kMaxPayload = 1024 * 1024;
    static constexpr char kAccepted = '\x06';

    Action action = Action::newNote;
    QStringList files;

    // Header and payload, or nothing when the payload would exceed `kMaxPayload`.
    [[nodiscard]] std::optional<QByteArray> encode() const;
    // The payload size a header announces, or nothing when it is zero or over the bound.
    [[nodiscard]] static std::optional<quint32> payloadSize(const QByteArray& header);
    // The request a payload holds, or nothing when it is not exactly a well-formed request.
    [[nodiscard]] static std::optional<Request> decode(const QByteArray& payload);

    friend bool operator==(const Request&, const Request&) = default;
};

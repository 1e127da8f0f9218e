/*
 * Translates a request between its struct and its wire form. The receiver has the announced size
 * judged first and then hands over that many bytes for decoding, which rejects the whole message
 * at the first thing that does not fit. Both directions share one table of action names, so a name
 * written by one side is found by the other.
 */
#include "app/Request.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <array>
#include <utility>

namespace {

// An action missing here is encoded with an empty name, which decoding refuses. The array's count
// must grow with its entries.
constexpr std::array<std::pair<Action, const char*>, 6> actionNames{{
    {Action::pinClipboard, "pin-clipboard"},
    {Action::newNote, "new-note"},
    {Action::pinFiles, "pin-file"},
    {Action::pinArea, "pin-area"},
    {Action::openMenu, "menu"},
    {Action::focusNextPin, "focus-next-pin"},
}};

std::optional<Action> actionNamed(const QString& name) {
    for (const auto& [action, text] : actionNames) {
        if (name == QLatin1String(text))
            return action;
    }
    return std::nullopt;
}

QString nameOf(Action action) {
    for (const auto& [candidate, text] : actionNames) {
        if (candidate == action)
            return QLatin1String(text);
    }
    return {};
}

bool isUsablePath(const QJsonValue& value) {
    const QString path = value.toString();
    // A relative path would be resolved against the receiver's folder instead of the sender's, and
    // a null character would cut the path short in system calls.
    return value.isString() && QDir::isAbsolutePath(path) && !path.contains(QChar(u'\0'));
}

} // namespace

std::optional<QByteArray> Request::encode() const {
    QJsonObject object{{QStringLiteral("protocol"), kProtocol},
                       {QStringLiteral("action"), nameOf(action)}};
    if (action == Action::pinFiles)
        object.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (payload.size() > qsizetype(kMaxPayload))
        return std::nullopt;
    QByteArray frame(kHeaderSize, '\0');
    // A payload of 300 bytes gets the header bytes 00 00 01 2C.
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

std::optional<quint32> Request::payloadSize(const QByteArray& header) {
    if (header.size() != kHeaderSize)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(header.constData());
    // The server's read buffer holds one header and `kMaxPayload` bytes, so a larger payload could
    // never arrive there in full.
    if (size == 0 || size > kMaxPayload)
        return std::nullopt;
    return size;
}

std::optional<Request> Request::decode(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue protocol = object.value(QStringLiteral("protocol"));
    // Compared as a double, so that a fraction such as 1.5 is not cut down to a match.
    if (!protocol.isDouble() || protocol.toDouble() != kProtocol)
        return std::nullopt;
    const std::optional<Action> action =
        actionNamed(object.value(QStringLiteral("action")).toString());
    if (!action)
        return std::nullopt;
    const bool takesFiles = *action == Action::pinFiles;
    // Keys from a newer sender would mean something this one cannot honour.
    if (object.size() != (takesFiles ? 3 : 2))
        return std::nullopt;

    Request request{*action, {}};
    if (!takesFiles)
        return request;
    // Three keys do not prove that the third is "files": a missing one reads as undefined, which
    // is not an array.
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isArray() || files.toArray().isEmpty())
        return std::nullopt;
    for (const QJsonValue& file : files.toArray()) {
        if (!isUsablePath(file))
            return std::nullopt;
        request.files << file.toString();
    }
    return request;
}

#include "update/FeedFetch.h"

#include "lang/Localize.h"
#include "update/SignalOrGone.h"
#include "update/UpdateAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// Errors that leave no usable answer even when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError) ||
           error == QNetworkReply::ProtocolFailure;
}

// Only the web's own schemes are followed; UpdateAddress decides among those.
bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// Where a redirect leads: its Location, taken relative to the address asked.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply, int status) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const QByteArray location = reply.rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    return reply.url().resolved(QUrl::fromEncoded(location));
}

QString describe(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // how Qt ends a transfer past its timeout
        return L("Máy chủ không trả lời kịp.");
    default:
        return reply.errorString();
    }
}

} // namespace

namespace FeedFetch {

namespace {

// One request whose redirect is not followed: it comes back as its target.
struct Redirect {
    QUrl target;
};
using Answer = std::variant<Response, Redirect, Failure>;

QCoro::Task<Answer> fetchOnce(QNetworkAccessManager& network, QUrl url, qint64 limit,
                              std::chrono::milliseconds timeout, QDeadlineTimer deadline) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout.count()));

    const QPointer<QNetworkReply> reply = network.get(request);
    // Qt stops reading the socket once this much waits unread.
    reply->setReadBufferSize(limit + 1);

    QByteArray body;
    std::optional<QString> refusal;
    // Ends the connections below together with this frame.
    QObject connections;
    const auto refuse = [&](const QString& why) {
        if (!refusal)
            refusal = why;
        if (reply)
            reply->abort();
    };
    const auto readAvailable = [&] {
        body += reply->read(limit + 1 - body.size());
        if (body.size() > limit)
            refuse(L("Dữ liệu tải về quá lớn."));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connections, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            refuse(L("Dữ liệu tải về quá lớn."));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &connections, readAvailable);
    // The transfer timeout restarts with every byte, so a server trickling data would otherwise
    // hold the request for as long as it likes.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &connections,
                     [&] { refuse(L("Máy chủ không trả lời kịp.")); });
    overall.start(std::max<qint64>(0, deadline.remainingTime()));

    co_await SignalOrGone(reply.data(), &QNetworkReply::finished);
    // The manager went away with its owner, who no longer waits for an answer.
    if (!reply)
        co_return Failure{};
    QObject::disconnect(reply, nullptr, &connections, nullptr);
    overall.stop();
    reply->deleteLater();
    if (!refusal && reply->error() == QNetworkReply::NoError)
        readAvailable();
    if (refusal)
        co_return Failure{*refusal};

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error()))
        co_return Failure{describe(*reply)};
    if (std::optional<QUrl> target = redirectTarget(*reply, status.toInt()))
        co_return Redirect{*target};
    co_return Response{status.toInt(), body};
}

} // namespace

QCoro::Task<Result> get(QNetworkAccessManager& network, QUrl url, qint64 limit,
                        std::chrono::milliseconds timeout, QDeadlineTimer deadline) {
    const QPointer<QNetworkAccessManager> manager(&network);
    // Redirects are followed here, so every target is checked and a loop is told as one.
    for (int redirects = 0;; ++redirects) {
        if (!manager)
            co_return Failure{};
        Answer answer = co_await fetchOnce(*manager, url, limit, timeout, deadline);
        if (auto* response = std::get_if<Response>(&answer))
            co_return std::move(*response);
        if (auto* failure = std::get_if<Failure>(&answer))
            co_return std::move(*failure);
        const QUrl target = std::get<Redirect>(answer).target;
        if (redirects == maxRedirects)
            co_return Failure{L("Máy chủ chuyển hướng quá nhiều lần.")};
        if (!isWebScheme(target))
            co_return Failure{L("Máy chủ chuyển hướng sang giao thức khác (%@) nên đã bị từ chối.",
                                target.scheme().toLower())};
        if (!UpdateAddress::isAllowed(target))
            co_return Failure{L("Máy chủ chuyển hướng tới một địa chỉ không được phép.")};
        url = target;
    }
}

} // namespace FeedFetch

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

QCoro::Task<Result> get(QNetworkAccessManager& network, QUrl url, qint64 limit,
                        std::chrono::milliseconds timeout, std::chrono::milliseconds deadline) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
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
    QObject::connect(reply, &QNetworkReply::redirected, &connections, [&](const QUrl& target) {
        if (UpdateAddress::isAllowed(target))
            emit reply->redirectAllowed();
        else
            refuse(L("Máy chủ chuyển hướng tới một địa chỉ không được phép."));
    });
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
    overall.start(deadline);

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
    co_return Response{status.toInt(), body};
}

} // namespace FeedFetch

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <variant>

class QNetworkAccessManager;

// One GET of an update document: no cache, an idle timeout and an overall deadline, TLS verified,
// every redirect target held to the update address rule, and the body read only up to a bound.
namespace FeedFetch {

inline constexpr qint64 feedLimit = 1024 * 1024;
inline constexpr qint64 signatureLimit = 4 * 1024;
inline constexpr std::chrono::milliseconds transferTimeout{15'000};
inline constexpr std::chrono::milliseconds deadline{60'000};
// Redirects followed for one document before the request counts as a loop.
inline constexpr int maxRedirects = 5;

struct Response {
    int status = 0;
    QByteArray body;
};

// The request failed in transport; the description is for the user.
struct Failure {
    QString description;
};

using Result = std::variant<Response, Failure>;

// `timeout` bounds each wait for data; when `deadline` passes the request ends, whatever it was
// doing, so one deadline can bound several requests. Either one passing is a failure. `network`
// is used only before the first suspension.
QCoro::Task<Result> get(QNetworkAccessManager& network, QUrl url, qint64 limit,
                        std::chrono::milliseconds timeout, QDeadlineTimer deadline);

} // namespace FeedFetch

/*
 * Fetches the update feed, verifies its signature, decodes it and compares the newest build with
 * the running one. A timer-driven loop and requests from the user share the same check, which
 * publishes its result through the offer, the message and their change signals. Checks are
 * coroutines that may outlive the checker, so after each wait they test a QPointer before they
 * touch a member again. An offer changes only after a verdict on the signature; failures in
 * transport leave the earlier one standing.
 */
#include "update/UpdateChecker.h"

#include "lang/Lang.h"
#include "lang/Localize.h"
#include "platform/Resources.h"
#include "update/Feed.h"
#include "update/FeedFetch.h"
#include "update/FeedSignature.h"
#include "update/Logging.h"
#include "update/SignalOrGone.h"
#include "update/UpdateAddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QTimer>

#include <charconv>

namespace {

const QString nameKey = QStringLiteral("CFBundleName");
const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString versionKey = QStringLiteral("CFBundleVersion");
const QString feedURLKey = QStringLiteral("TavUpdateFeedURL");
const QString publicKeyKey = QStringLiteral("TavUpdatePublicKey");

// An optional sign and ASCII digits, nothing else, within the signed 64-bit range.
qint64 parseBuild(const QString& text) {
    const QByteArray ascii = text.toUtf8();
    qsizetype start = 0;
    if (!ascii.isEmpty() && (ascii[0] == '+' || ascii[0] == '-'))
        start = 1;
    // Empty text or a lone sign has no digits. Here, as for all other unusable text, the result is
    // 0.
    if (start == ascii.size())
        return 0;
    for (qsizetype i = start; i < ascii.size(); ++i) {
        if (ascii[i] < '0' || ascii[i] > '9')
            return 0;
    }
    // from_chars takes a minus sign but not a plus sign.
    const char* first = ascii.constData() + (ascii[0] == '+' ? 1 : 0);
    const char* last = ascii.constData() + ascii.size();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number beyond 64 bits makes from_chars report an error and gives 0 as well: "+12" yields
    // 12, while "1.2" and "9223372036854775808" yield 0.
    return error == std::errc() && end == last ? value : 0;
}

} // namespace

// The application object must exist before the first call, because it is taken as the parent then
// and never again.
UpdateChecker& UpdateChecker::shared() {
    // Owned by the application object, so its network manager goes before Qt shuts down.
    static UpdateChecker* const instance =
        new UpdateChecker(bundleInfo(), QCoreApplication::instance());
    return *instance;
}

UpdateChecker::Info UpdateChecker::bundleInfo() {
    Info info;
    // A missing key is left out rather than stored empty, so the getters' defaults apply and
    // isTrusted can tell that no public key is set.
    for (const QString& key : {nameKey, shortVersionKey, versionKey, feedURLKey, publicKeyKey}) {
        if (std::optional<QString> value = Resources::infoString(key))
            info.insert(key, *value);
    }
    return info;
}

UpdateChecker::UpdateChecker(Info info, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_network(new QNetworkAccessManager(this)),
      m_loopTimer(new QTimer(this)), m_transferTimeout(FeedFetch::transferTimeout),
      m_deadline(FeedFetch::deadline),
      m_urlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    // The loop starts the timer anew after every check, so the interval counts from the end of one
    // check and two automatic checks never overlap.
    m_loopTimer->setSingleShot(true);
    m_loopTimer->setTimerType(Qt::VeryCoarseTimer);
}

// The network manager and the loop's timer are children, so a check or loop still waiting on
// them ends when the checker goes.
UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setAvailable(std::optional<Available> available) {
    m_available = std::move(available);
    emit availableChanged();
}

void UpdateChecker::setMessage(std::optional<QString> message) {
    m_message = std::move(message);
    emit messageChanged();
}

QString UpdateChecker::appName() const {
    return m_info.value(nameKey, QStringLiteral("Tav"));
}

// The lower-cased name selects the entry in the feed and the folder of the download page, so
// changing the bundle name changes both.
QString UpdateChecker::appID() const {
    return appName().toLower();
}

QString UpdateChecker::currentVersion() const {
    return m_info.value(shortVersionKey, QStringLiteral("0"));
}

qint64 UpdateChecker::currentBuild() const {
    return parseBuild(m_info.value(versionKey));
}

std::optional<QUrl> UpdateChecker::feedURL() const {
    return UpdateAddress::feedURL(m_info.value(feedURLKey));
}

std::optional<QUrl> UpdateChecker::downloadPageURL() const {
    const std::optional<QUrl> feed = feedURL();
    if (!feed)
        return std::nullopt;
    return UpdateAddress::downloadPageURL(*feed, appID(), currentVersion());
}

void UpdateChecker::start() {
    if (m_loop || !feedURL())
        return;
    // A QCoro task runs at once up to its first suspension, so the first check has already begun
    // when this returns.
    m_loop = runLoop(this);
}

// Static, with a QPointer in place of `this`, so that the coroutine can notice the checker's end
// after each wait.
QCoro::Task<> UpdateChecker::runLoop(QPointer<UpdateChecker> checker) {
    while (checker) {
        co_await checker->check(false);
        if (!checker)
            break;
        checker->m_loopTimer->start(checker->m_checkInterval);
        // The timeout is delivered by the event loop, so it cannot slip in between starting the
        // timer and waiting for it. If the checker is destroyed, its timer goes too, the wait ends
        // and the loop condition stops the coroutine.
        co_await SignalOrGone(checker->m_loopTimer, &QTimer::timeout);
    }
}

QCoro::Task<> UpdateChecker::check(bool manual) {
    // Without an address the check answers at once; nothing runs that the menu could show.
    const bool runs = feedURL().has_value();
    const QPointer<UpdateChecker> self(this);
    if (runs) {
        // A counter, not a flag, because a requested check may overlap an automatic one: the count
        // goes 1, 2, 1, 0 and isChecking() stays true until the last one ends.
        ++m_checksRunning;
        emit checkingChanged();
    }
    co_await runCheck(manual);
    if (self && runs) {
        --m_checksRunning;
        emit checkingChanged();
    }
}

QCoro::Task<> UpdateChecker::runCheck(bool manual) {
    const std::optional<QUrl> feed = feedURL();
    if (!feed) {
        if (manual)
            setMessage(L("Chưa cấu hình địa chỉ kiểm tra cập nhật."));
        co_return;
    }
    const QPointer<UpdateChecker> self(this);
    // Reports to the user only for a requested check and keeps the current offer. It uses the
    // checker, so after a wait it may be called only once `self` has been tested.
    const auto fail = [&](const QString& description) {
        qCDebug(lcUpdate, "cannot check %s: %s", qUtf8Printable(feed->toString()),
                qUtf8Printable(description));
        if (manual)
            setMessage(L("Không kiểm tra được cập nhật: %@", description));
    };

    // One deadline for the feed and its signature together.
    const QDeadlineTimer deadline(m_deadline);
    const FeedFetch::Result fetched = co_await FeedFetch::get(
        *m_network, *feed, FeedFetch::feedLimit, m_transferTimeout, deadline);
    if (!self)
        co_return;
    if (const auto* failure = std::get_if<FeedFetch::Failure>(&fetched)) {
        fail(failure->description);
        co_return;
    }
    const auto& response = std::get<FeedFetch::Response>(fetched);
    if (response.status != 200) {
        fail(L("Máy chủ trả lời với mã %d.", response.status));
        co_return;
    }

    // The signature is checked before decoding, so unverified bytes never reach the feed decoder.
    const Trust trust = co_await isTrusted(response.body, *feed, deadline);
    if (!self)
        co_return;
    // Failing to fetch the signature says nothing about the feed, so it counts as a failed check.
    // A missing or wrong signature, by contrast, withdraws the offer below.
    if (trust.transportError) {
        fail(*trust.transportError);
        co_return;
    }
    if (!trust.trusted) {
        qCWarning(lcUpdate, "the feed %s has no valid signature: it is ignored",
                  qUtf8Printable(feed->toString()));
        setAvailable(std::nullopt);
        if (manual)
            setMessage(L("Thông tin cập nhật không có chữ ký hợp lệ nên bị bỏ qua."));
        co_return;
    }

    const std::variant<Feed, QString> decoded = Feed::decode(response.body);
    if (!std::holds_alternative<Feed>(decoded)) {
        fail(L("Dữ liệu cập nhật không đúng định dạng."));
        co_return;
    }
    const std::optional<Feed::Version> newest = std::get<Feed>(decoded).newestVersion(appID());
    // A valid feed without an entry for this app leaves an earlier offer in place.
    if (!newest) {
        if (manual)
            setMessage(L("Không tìm thấy thông tin phiên bản."));
        co_return;
    }
    // Only the build numbers count, not the version text: running build 120, a feed with 121 is
    // offered, while 120 or 119 clears the offer.
    if (currentBuild() < newest->build) {
        setAvailable(
            Available{newest->version, newest->build, newest->notesFor(Lang::shared().code())});
        co_return;
    }
    setAvailable(std::nullopt);
    if (manual)
        setMessage(L("Bạn đang dùng bản mới nhất (%@).", currentVersion()));
}

// The parameters are taken by value so that the coroutine keeps its own copies while suspended.
// Members are used only before the wait, so no test for a destroyed checker is needed here.
QCoro::Task<UpdateChecker::Trust> UpdateChecker::isTrusted(QByteArray data, QUrl feedURL,
                                                           QDeadlineTimer deadline) {
    const auto keyText = m_info.constFind(publicKeyKey);
    if (keyText == m_info.cend())
        co_return Trust{};
    const std::optional<QByteArray> key = FeedSignature::publicKey(*keyText);
    if (!key)
        co_return Trust{};

    const FeedFetch::Result fetched =
        co_await FeedFetch::get(*m_network, UpdateAddress::signatureURL(feedURL),
                                FeedFetch::signatureLimit, m_transferTimeout, deadline);
    if (const auto* failure = std::get_if<FeedFetch::Failure>(&fetched))
        co_return Trust{false, failure->description};
    const auto& response = std::get<FeedFetch::Response>(fetched);
    // Any other status, such as 404, counts as having no signature and not as a transport error.
    if (response.status != 200)
        co_return Trust{};
    const std::optional<QByteArray> signature = FeedSignature::signature(response.body);
    co_return Trust{signature && FeedSignature::verify(data, *signature, *key), std::nullopt};
}

// Does nothing when the feed address is missing or not allowed, since the page address is derived
// from it.
void UpdateChecker::openDownloadPage() const {
    if (const std::optional<QUrl> page = downloadPageURL())
        m_urlOpener(*page);
}

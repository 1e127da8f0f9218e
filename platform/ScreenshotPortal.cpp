#include "platform/ScreenshotPortal.h"

#include "base/Image.h"

#include <QDBusConnectionInterface>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal names the request object after the caller's unique name and this token, so the
// answer can be listened for before the call returns and none is missed.
QString requestPath(const QString& token) {
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The desktop's file read as every other picture is: only a regular file is opened, and nothing
// beyond the pixel limit is decoded. Runs off the main thread.
ScreenshotPortal::Outcome readScreenshot(const QString& path) {
    const std::optional<Image> image = Image::fromFile(path);
    if (!image || !image->isValid())
        return QStringLiteral("the screenshot %1 could not be read").arg(path);
    const QSize size = image->pixelSize();
    if (qint64(size.width()) * size.height() > Image::maxPixels)
        return QStringLiteral("the screenshot %1 is larger than %2 pixels")
            .arg(path)
            .arg(Image::maxPixels);
    std::optional<QImage> pixels = image->decode();
    if (!pixels)
        return QStringLiteral("the screenshot %1 could not be read").arg(path);
    return std::move(*pixels);
}

} // namespace

ScreenshotPortal::ScreenshotPortal() = default;

bool ScreenshotPortal::isAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    return names->isServiceRegistered(Service).value() ||
           names->activatableServiceNames().value().contains(Service);
}

void ScreenshotPortal::request(std::function<void(Outcome)> done) {
    if (m_done) {
        done(QStringLiteral("a screenshot is already being chosen"));
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(QStringLiteral("no session bus"));
        return;
    }
    m_done = std::move(done);
    const QString token = QStringLiteral("tavrin%1").arg(QRandomGenerator::global()->generate());
    m_handle = requestPath(token);
    bus.connect(Service, m_handle, RequestInterface, QStringLiteral("Response"), this,
                SLOT(responded(uint, QVariantMap)));

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Screenshot"));
    call << QString() // no parent window to name
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), true},
                        {QStringLiteral("modal"), true}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    finish(reply.error().message());
                    return;
                }
                // Older portals choose the path themselves.
                const QString path = reply.value().path();
                if (path != m_handle) {
                    QDBusConnection bus = QDBusConnection::sessionBus();
                    bus.disconnect(Service, m_handle, RequestInterface, QStringLiteral("Response"),
                                   this, SLOT(responded(uint, QVariantMap)));
                    m_handle = path;
                    bus.connect(Service, m_handle, RequestInterface, QStringLiteral("Response"),
                                this, SLOT(responded(uint, QVariantMap)));
                }
            });
}

void ScreenshotPortal::responded(uint response, const QVariantMap& results) {
    if (!m_done)
        return;
    // 0 success, 1 cancelled by the user, 2 ended otherwise.
    if (response == 1) {
        finish(QImage());
        return;
    }
    if (response != 0) {
        finish(QStringLiteral("the desktop did not take the screenshot"));
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        finish(QStringLiteral("the desktop answered with no file"));
        return;
    }
    // Decoding a large picture takes a while; the request stays open meanwhile. The thread is
    // nobody's child, so it ends on its own even when the portal object has gone.
    auto outcome = std::make_shared<Outcome>();
    QThread* reader =
        QThread::create([outcome, path = uri.toLocalFile()] { *outcome = readScreenshot(path); });
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    connect(reader, &QThread::finished, this, [this, outcome] { finish(std::move(*outcome)); });
    reader->start();
}

void ScreenshotPortal::finish(Outcome outcome) {
    QDBusConnection::sessionBus().disconnect(Service, m_handle, RequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(responded(uint, QVariantMap)));
    const auto done = std::exchange(m_done, nullptr);
    if (done)
        done(std::move(outcome));
}

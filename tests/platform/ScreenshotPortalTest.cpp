/*
 * Runs ScreenshotPortal against a fake desktop portal that lives in the same process and is
 * reached over the session bus. The fake returns a request path at once and sends its Response
 * signal a little later; the outcome then reaches the callback as an image or as an error text. A
 * null image means that the user cancelled. The first test needs a bus without a portal, so the
 * second one registers the service only for its own length.
 */
#include "platform/ScreenshotPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

// Stands in for the desktop's screenshot portal on the test's own session bus: it answers
// each request on the request object the caller named, as the real portal does.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    // The next answer: 0 is success, 1 is cancelled by the user and 2 is ended otherwise. Both
    // this and the results are read when the signal is built, not when the call comes in.
    uint response = 0;
    QVariantMap results;
    // Kept from the latest call so that a test can check what was asked for.
    QVariantMap lastOptions;

public slots:
    // ExportAllSlots makes this slot a D-Bus method. Qt fills in the trailing QDBusMessage with
    // the call itself; it is not part of the method's D-Bus signature.
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options,
                               const QDBusMessage& call) {
        Q_UNUSED(parentWindow);
        lastOptions = options;
        // The caller's unique name becomes a path element without its colon and with underscores
        // for dots: ":1.42" gives "1_42". Together with the caller's own token this makes a path
        // the caller can work out, and listen on, before the call returns.
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value("handle_token").toString());
        // The answer comes after the call returned, once the user chose.
        QTimer::singleShot(10, this, [this, path] {
            // The fake is the timer's context object, so nothing is sent if it is destroyed within
            // the 10 ms.
            QDBusMessage signal =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(path);
    }
};

// Turns the callback into a return value by running the event loop until the answer comes. The
// result is empty if none came within five seconds.
std::optional<ScreenshotPortal::Outcome> ask(ScreenshotPortal& portal) {
    std::optional<ScreenshotPortal::Outcome> outcome;
    portal.request([&outcome](ScreenshotPortal::Outcome answer) { outcome = std::move(answer); });
    static_cast<void>(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 5000));
    return outcome;
}

TEST(ScreenshotPortal, WithoutAPortalTheReasonComesBack) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    EXPECT_FALSE(ScreenshotPortal::isAvailable()) << "the test's bus starts no portal";
    ScreenshotPortal portal;
    const auto outcome = ask(portal);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(std::holds_alternative<QString>(*outcome));
    EXPECT_FALSE(std::get<QString>(*outcome).isEmpty());
}

TEST(ScreenshotPortal, ThePortalsAnswerBecomesThePicture) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal fake;
    // The object is registered before the name, so whoever sees the service can already call it.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &fake,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    EXPECT_TRUE(ScreenshotPortal::isAvailable());

    QTemporaryDir folder;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // One odd pixel off the centre makes a flipped or shifted picture differ, which a plain fill
    // would not.
    picture.setPixel(3, 4, qRgb(255, 0, 0));
    const QString file = folder.filePath("shot.png");
    ASSERT_TRUE(picture.save(file));

    // A FIFO would keep a reader waiting for good; a picture beyond the pixel limit whose
    // pixels are small enough for Qt's own guard (one bit each).
    const QString fifo = folder.filePath("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder.filePath("huge.pbm");
    // A binary PBM packs eight pixels in a byte: 12000 / 8 = 1500 bytes a row, times 10001 rows,
    // is 15001500 bytes. The picture has 120012000 pixels, just over the limit of 120000000.
    QByteArray bitmap("P4\n12000 10001\n");
    bitmap.append(QByteArray(12000 / 8 * 10001, '\x55'));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bitmap), bitmap.size());
    }

    struct Case {
        const char* name;
        uint response;
        QVariantMap results;
        enum { picture, empty, error } expected;
        // Left out where the wording of the error does not matter.
        QString errorPart = {};
    };
    const Case cases[] = {
        {"chosen", 0, {{"uri", QUrl::fromLocalFile(file).toString()}}, Case::picture},
        {"cancelled by the user", 1, {}, Case::empty},
        {"ended otherwise", 2, {}, Case::error},
        {"no file in the answer", 0, {{"uri", "https://example.invalid/x.png"}}, Case::error},
        {"an unreadable file",
         0,
         {{"uri", QUrl::fromLocalFile(folder.filePath("none.png")).toString()}},
         Case::error},
        {"a FIFO",
         0,
         {{"uri", QUrl::fromLocalFile(fifo).toString()}},
         Case::error,
         "could not be read"},
        {"beyond the pixel limit",
         0,
         {{"uri", QUrl::fromLocalFile(huge).toString()}},
         Case::error,
         "larger than 120000000 pixels"},
    };
    for (const Case& c : cases) {
        // Both are set before the request goes out, as the fake reads them when it answers.
        fake.response = c.response;
        fake.results = c.results;
        ScreenshotPortal portal;
        const auto outcome = ask(portal);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(fake.lastOptions.value("interactive").toBool(), true) << c.name;
        switch (c.expected) {
        case Case::picture:
            ASSERT_TRUE(std::holds_alternative<QImage>(*outcome)) << c.name;
            // QImage's comparison also looks at the format, and a loaded PNG may come in another
            // one than it was saved from.
            EXPECT_EQ(std::get<QImage>(*outcome).convertToFormat(QImage::Format_RGB32), picture)
                << c.name;
            break;
        case Case::empty:
            ASSERT_TRUE(std::holds_alternative<QImage>(*outcome)) << c.name;
            EXPECT_TRUE(std::get<QImage>(*outcome).isNull()) << c.name;
            break;
        case Case::error:
            ASSERT_TRUE(std::holds_alternative<QString>(*outcome)) << c.name;
            EXPECT_TRUE(std::get<QString>(*outcome).contains(c.errorPart))
                << c.name << ": " << std::get<QString>(*outcome).toStdString();
            break;
        }
    }
    // Qt drops the registered object when the fake is destroyed, but the service name has to be
    // given back by hand.
    bus.unregisterService("org.freedesktop.portal.Desktop");
}

} // namespace

#include "ScreenshotPortalTest.moc"

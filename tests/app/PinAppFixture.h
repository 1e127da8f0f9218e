#pragma once

#include "app/ClosedPins.h"
#include "app/PinApp.h"
#include "app/StatusMenu.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"
#include "tests/TestImages.h"
#include "tests/TestStore.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

inline const QString validId = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");

// A picture of one colour.
inline QImage solidImage(int width, int height, QColor color = Qt::blue) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline void settle() {
    PinPicture::waitForWork();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Lets what the writer thread said and the alerts it led to arrive: each is a queued call.
inline void letQueuedCallsArrive() {
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents();
}

inline std::vector<Dialogs::Alert> alertsShown() {
    std::vector<Dialogs::Alert> alerts;
    for (const Dialogs::Shown& shown : Dialogs::takeShown())
        alerts.push_back(std::get<Dialogs::Alert>(shown));
    return alerts;
}

inline QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

inline QStringList pngFiles() {
    return QDir(PinStore::folder()).entryList(QStringList{"*.png"}, QDir::Files);
}

inline void expectFrame(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

class PinAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dialogs::takeShown();
        FileSystem::setWriteFailureForTesting(0);
        clearStoreFolder();
        Settings::remove("welcomed");
        QApplication::clipboard()->clear();
        tray.reset();
        app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
        // The tray tells what goes wrong; without a tray icon shown, through an alert.
        tray = std::make_unique<StatusMenu>(*app);
    }
    void TearDown() override {
        FileSystem::setWriteFailureForTesting(0);
        tray.reset();
        app.reset();
        settle();
        EXPECT_FALSE(Dialogs::hasQueuedAnswers()) << "a queued answer was not used";
        Dialogs::takeShown();
    }

    // Launches and lets the event loop turn until every stored pin has been reopened.
    void launchAndRestore() {
        app->launch();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    }

    // Lets the pictures arrive and everything handed to the writer reach the disk.
    void settleAll() {
        settle();
        EXPECT_TRUE(app->flushSaves());
    }

    std::vector<PinRecord> storedRecords() {
        EXPECT_TRUE(app->flushSaves());
        return PinStore::decode(FileSystem::readAll(PinStore::indexPath()).value_or("x"))
            .value_or(std::vector<PinRecord>{});
    }

    // No screens unless a test gives some: new pins go into a 1440 x 900 area.
    ScreenFrames::Layout screens;
    std::unique_ptr<PinApp> app;
    std::unique_ptr<StatusMenu> tray;
};

// Stored frames: the primary screen's visible area and a second screen to its right.
inline const QRectF primaryArea(0, 0, 1440, 900);
inline const QRectF rightArea(1440, -100, 1920, 1080);

// The pin's full picture, read back from its file when memory no longer holds it.
inline std::optional<QImage> fullPictureOf(PinWindow* pin) {
    struct Answer {
        bool done = false;
        std::optional<QImage> full;
    };
    auto answer = std::make_shared<Answer>();
    pin->picture()->withFullPicture(
        [answer](const QImage& full) {
            answer->full = full;
            answer->done = true;
        },
        [answer](const QString&) { answer->done = true; });
    static_cast<void>(QTest::qWaitFor([answer] { return answer->done; }));
    return answer->full;
}

inline bool inside(const QRectF& frame, const QRectF& area) {
    return frame.x() >= area.x() && frame.y() >= area.y() && frame.right() <= area.right() &&
           frame.bottom() <= area.bottom();
}

// A sound header that promises a picture, then damaged pixel data.
inline QByteArray damagedPng() {
    QByteArray bytes = pngBytes(solidImage(300, 200, Qt::red));
    // The first chunk after the 33 bytes of signature and header is the pixel data.
    for (int i = 45; i < 55; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}

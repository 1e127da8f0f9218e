/*
 * Stores an image pin at half its picture's size, lets a launched PinApp restore it, and compares
 * pixel by pixel what the app copies, saves and shows at actual size with the original. SetUp
 * writes the store, notes the bytes and inodes of its files and waits for the pin. The tests act
 * on that pin, then flush pending saves before checking the stored files. Most results arrive
 * later than the call that asks for them, so they are polled with qWaitFor.
 */
#include "app/PinApp.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "pins/PinEdge.h"
#include "pins/PinPicture.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"
#include "store/PinRecord.h"
#include "store/PinStore.h"
#include "tests/TestImages.h"
#include "tests/TestStore.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace {

constexpr int WaitMs = 10000;

// Both the record and the path of the picture file are made from this id, which is what ties the
// two together.
const QString pinId = QStringLiteral("6B1F3C2D-8E4A-4F5B-9C7D-1A2B3C4D5E6F");
const QSize pictureSize(800, 600);
// Where the stored pin stands, in screen pixels: at half the picture's size.
const QRect halfSizeGeometry(100, 100, 400, 300);

// A photograph's worth of detail: smooth gradients under noise that changes from one pixel to
// the next, so any resampling of the picture shows in its pixels.
QImage photo() {
    QImage image(pictureSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The noise depends only on x and y, so each run gets the same picture. The arithmetic
            // is unsigned, where overflow wraps around by definition.
            uint32_t noise =
                static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            noise ^= noise >> 13;
            noise *= 0x5bd1e995u;
            noise ^= noise >> 15;
            // Each channel stays within 255 without clamping: at x = 799 red is 799 * 192 / 800 =
            // 191 plus at most 63, so 254, and blue reaches at most 96 + 127 = 223.
            line[x] = qRgb(x * 192 / image.width() + static_cast<int>(noise & 63),
                           y * 192 / image.height() + static_cast<int>(noise >> 8 & 63),
                           96 + static_cast<int>(noise >> 16 & 127));
        }
    }
    return image;
}

// Empty when `actual` holds exactly the pixels of `expected`, alpha included; otherwise how it
// differs.
std::string difference(const std::optional<QImage>& actual, const QImage& expected) {
    std::ostringstream what;
    // Covers a missing result as well as a null image, such as a clipboard without a picture, so
    // callers can poll before there is anything to compare.
    if (!actual || actual->isNull())
        return "no picture";
    if (actual->size() != expected.size()) {
        what << "size " << actual->width() << "x" << actual->height() << " instead of "
             << expected.width() << "x" << expected.height();
        return what.str();
    }
    // One common format makes the values comparable: a picture without alpha becomes fully opaque,
    // so it equals an ARGB picture only where that one is opaque too.
    const QImage a = actual->convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            // Only the first difference is described, the rest are counted. The pixels print in
            // hex and std::dec switches back, so that twelve differences read as 12 and not as c.
            if (differing++ == 0)
                what << "first at (" << x << ", " << y << "): " << std::hex << a.pixel(x, y)
                     << " instead of " << b.pixel(x, y) << std::dec;
        }
    }
    if (differing == 0)
        return {};
    what << "; " << differing << " pixels differ";
    return what.str();
}

// An empty result makes difference() say "no picture", so a poll goes on until the file can be
// read and decoded.
std::optional<QImage> decodedFile(const QString& path) {
    const std::optional<Image> image = Image::fromFile(path);
    return image ? image->decode() : std::nullopt;
}

// Replacing a file whole gives it a new inode, even with the same bytes.
ino_t inodeOf(const QString& path) {
    // Returns 0 if the file cannot be examined, so a file that disappears also differs from the
    // inode noted earlier.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A stored image pin shown at half its picture's size, reopened by a launched PinApp on the
// real desktop: whatever it keeps in memory, what it hands over and shows at actual size is
// every pixel of the stored picture, and the stored files stay as they were.
class RestoredPictureDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs the xcb platform and an X server with a window manager";
        QScreen* screen = QGuiApplication::primaryScreen();
        // At actual size the pin reaches from (100, 100) to 900 across and 700 down, and the
        // screen grab later needs all of that area on the screen.
        ASSERT_TRUE(
            screen->availableGeometry().contains(QRect(halfSizeGeometry.topLeft(), pictureSize)))
            << "the screen has no room for the picture at its actual size";
        ASSERT_EQ(screen->devicePixelRatio(), 1.0) << "one picture pixel per screen pixel is meant";

        original = photo();
        // Shrinks the photo to 400x300 and enlarges it again, which is what would come out if only
        // the shown size were kept. If that equalled the original, the comparisons in the tests
        // would prove nothing.
        const QImage fromHalf =
            original
                .scaled(halfSizeGeometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_FALSE(difference(fromHalf, original).empty())
            << "a copy at the shown size could pass for the picture";

        // The record of shown dialogs and the clipboard outlive a single test, so leftovers could
        // be taken for this test's results.
        Dialogs::takeShown();
        QApplication::clipboard()->clear();
        clearStoreFolder();
        png = pngBytes(original);
        // Writing and saving return an error or nothing, so nullopt means success. Both files must
        // be in place before launch() restores from them.
        ASSERT_EQ(FileSystem::writeAtomically(PinStore::imagePath(pinId), png), std::nullopt);
        ASSERT_EQ(
            PinStore::save({PinRecord{pinId, Kind::image, ScreenFrames::fromQt(halfSizeGeometry),
                                      1.0, std::nullopt}}),
            std::nullopt);
        // Noted before the app starts, so a write during the restore is caught too. Comparing
        // bytes finds changed content, and comparing inodes finds a replacement with the same
        // content.
        pngInode = inodeOf(PinStore::imagePath(pinId));
        index = FileSystem::readAll(PinStore::indexPath()).value_or(QByteArray());
        indexInode = inodeOf(PinStore::indexPath());
        ASSERT_FALSE(index.isEmpty());

        // Far from the pin, so it shows no close button over the picture.
        const QPoint away = screen->geometry().topRight() + QPoint(-10, 10);
        QCursor::setPos(away);
        // The move goes through the X server, so it is confirmed before the app starts and the pin
        // appears.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == away; }, WaitMs));

        app = std::make_unique<PinApp>(WindowSystem::create());
        app->launch();
        // The order of the conditions matters: front() may only be called once there is a pin. The
        // picture is checked separately, as a pin can be there before its picture.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !app->isRestoring() && app->pins().size() == 1 &&
                       app->pins().front()->picture()->hasPicture();
            },
            WaitMs))
            << "the stored pin did not come back with its picture";
        pin = app->pins().front();
        ASSERT_TRUE(pin->isImagePin());
    }

    // GoogleTest runs this even after SetUp skipped or failed, when app may still be null;
    // resetting a null pointer does nothing.
    void TearDown() override {
        app.reset();
        // Comes after the app is gone, so the app can start no further work, and before the
        // deferred deletions are carried out. Those are sent explicitly because processEvents
        // alone does not handle them outside an event loop.
        PinPicture::waitForWork();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Dialogs::hasQueuedAnswers()) << "a queued answer was not used";
        Dialogs::takeShown();
    }

    void expectPictureFileUnchanged() {
        // An unreadable file gives an empty optional, which is unequal to the bytes and so fails
        // as well. Inside EXPECT_TRUE a mismatch prints the message and not the whole PNG.
        EXPECT_TRUE(FileSystem::readAll(PinStore::imagePath(pinId)) == png)
            << "the stored PNG changed";
        EXPECT_EQ(inodeOf(PinStore::imagePath(pinId)), pngInode) << "the PNG was written again";
    }

    QImage original;
    QByteArray png;
    ino_t pngInode = 0;
    QByteArray index;
    ino_t indexInode = 0;
    std::unique_ptr<PinApp> app;
    // Borrowed from the app, which TearDown destroys; not to be used after that.
    PinWindow* pin = nullptr;
};

TEST_F(RestoredPictureDesktop, CopyAndSaveHandOverTheWholePicture) {
    pin->copyContent();
    // Reads the clipboard anew at each poll, since the picture may arrive after copyContent() has
    // returned.
    const auto copied = [] { return QApplication::clipboard()->image(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return difference(copied(), original).empty(); }, WaitMs))
        << "copied: " << difference(copied(), original);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("saved.png"));
    // The answer has to be queued before saveImage() asks for a path; TearDown fails the test if
    // it is left unused.
    Dialogs::queueAnswer(path);
    pin->saveImage();
    // Decodes the file again at each poll, so a file that is missing or incomplete at first only
    // prolongs the wait.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return difference(decodedFile(path), original).empty(); }, WaitMs))
        << "saved: " << difference(decodedFile(path), original);
    const std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u) << "only the save panel is asked for";
    EXPECT_TRUE(std::holds_alternative<Dialogs::SaveDialog>(shown.front()));

    // Reopening, copying and saving change nothing of the pin: nothing is written to the store.
    ASSERT_TRUE(app->flushSaves());
    expectPictureFileUnchanged();
    EXPECT_TRUE(FileSystem::readAll(PinStore::indexPath()) == index) << "the index changed";
    EXPECT_EQ(inodeOf(PinStore::indexPath()), indexInode) << "the index was written again";
}

TEST_F(RestoredPictureDesktop, ActualSizeShowsEveryPixelOfThePicture) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pin, WaitMs));
    // The frame was stored through ScreenFrames::fromQt, so this also shows that it comes back as
    // the same rectangle in Qt's coordinates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->geometry() == halfSizeGeometry; }, WaitMs))
        << "restored elsewhere than stored";

    pin->actualSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->geometry().size() == pictureSize; }, WaitMs))
        << "not at the picture's size";
    // The pin's edge lines lie on its outermost pixels.
    const int edge = PinEdge::thickness;
    // With a thickness of 2, for example, this leaves 796x596 pixels starting at (2, 2). The same
    // rectangle cuts both the original and the grab, so their pixels stay aligned.
    const QRect inside = QRect(QPoint(), pictureSize).adjusted(edge, edge, -edge, -edge);
    const QImage expected = original.copy(inside);
    // Window 0 means the whole screen, so this takes what is really displayed at the pin's place
    // and not what the widget would paint. The position is read at each grab in case the pin has
    // moved.
    const auto onScreen = [&] {
        const QRect at = pin->geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
            .toImage()
            .copy(inside);
    };
    // The window can have its new size before its content is repainted, so the grab is repeated
    // until it matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return difference(onScreen(), expected).empty(); }, WaitMs))
        << "on screen: " << difference(onScreen(), expected);

    // Only the picture file is compared here: the pin has changed size, so the index may rightly
    // differ.
    ASSERT_TRUE(app->flushSaves());
    expectPictureFileUnchanged();
}

} // namespace

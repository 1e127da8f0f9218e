#include "pins/PinPicture.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "pins/PictureTurn.h"
#include "pins/PinImageView.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"
#include "tests/PictureKinds.h"
#include "tests/TestImages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString id = QStringLiteral("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// No waiting for a size to rest; packing soon after the last paint.
constexpr PinPicture::Timing quick{0ms, 50ms, 50ms};

struct Answer {
    bool done = false;
    std::optional<QImage> full;
    QString failedAt;
};

// Asks the picture for its full self without waiting for the answer.
std::shared_ptr<Answer> ask(PinPicture& picture) {
    auto answer = std::make_shared<Answer>();
    picture.withFullPicture(
        [answer](const QImage& full) {
            answer->full = full;
            answer->done = true;
        },
        [answer](const QString& path) {
            answer->failedAt = path;
            answer->done = true;
        });
    return answer;
}

std::shared_ptr<Answer> askFull(PinPicture& picture) {
    auto answer = ask(picture);
    EXPECT_TRUE(QTest::qWaitFor([answer] { return answer->done; }));
    return answer;
}

} // namespace

// A picture shown by a view of its own, as a pin shows it.
class PinPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FileSystem::createDirectory(PinStore::folder(), 0700), std::nullopt);
        static_cast<void>(FileSystem::removeItem(file));
    }
    void TearDown() override {
        view.reset();
        shown.reset();
        static_cast<void>(FileSystem::removeItem(file));
    }

    void show(std::unique_ptr<PinPicture> picture, QSize at) {
        shown = std::move(picture);
        view = std::make_unique<PinImageView>(*shown, nullptr);
        view->resize(at);
        view->show();
    }
    // A picture already in its file, shown at `at`.
    void showStored(QSize at) {
        ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
        show(PinPicture::stored(*Image::fromFile(file), id, at, nullptr, quick), at);
    }
    bool shows(QSize pixels) {
        return QTest::qWaitFor([&] { return shown->shownPicture().size() == pixels; });
    }
    // Resizes the view to a size whose copy cannot be made, and waits until that was tried.
    bool triesInVain(QSize at) {
        QSignalSpy failed(shown.get(), &PinPicture::copyFailed);
        view->resize(at);
        return failed.wait(5000);
    }

    const QImage picture = pattern({120, 80});
    const QString file = PinStore::imagePath(id);
    std::unique_ptr<PinPicture> shown;
    std::unique_ptr<PinImageView> view;
};

TEST_F(PinPictureTest, KeepsTheFullPictureOnlyUntilItsFileIsWritten) {
    show(PinPicture::pinned(Image(picture), id, nullptr, quick), {60, 40});
    ASSERT_TRUE(shows({60, 40})) << "a copy at the size shown";
    ASSERT_TRUE(shown->fullPicture());
    EXPECT_EQ(*shown->fullPicture(), picture) << "not stored yet: memory keeps it whole";

    ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
    shown->pictureStored();
    EXPECT_FALSE(shown->fullPicture()) << "only the copy stays";
    EXPECT_EQ(shown->shownPicture().size(), QSize(60, 40));

    const auto answer = askFull(*shown);
    ASSERT_TRUE(answer->full) << "read back from the file";
    EXPECT_EQ(answer->full->convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_FALSE(shown->fullPicture()) << "and not kept afterwards";
}

TEST_F(PinPictureTest, GrowingPastTheCopyReadsTheFileAndShrinkingUsesTheCopy) {
    showStored({30, 20});
    ASSERT_TRUE(shows({30, 20})) << "decoded straight to the size shown";
    EXPECT_FALSE(shown->fullPicture());

    view->resize(120, 80);
    ASSERT_TRUE(shows({120, 80}));
    ASSERT_TRUE(shown->fullPicture()) << "at its own size the copy is the picture itself";
    EXPECT_EQ(shown->fullPicture()->convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), picture)
        << "painted pixel for pixel";

    view->resize(90, 60);
    ASSERT_TRUE(shows({90, 60}));
    EXPECT_FALSE(shown->fullPicture());

    // Smaller than the copy kept: made from the copy, so the file is not needed.
    ASSERT_EQ(FileSystem::removeItem(file), std::nullopt);
    view->resize(60, 40);
    EXPECT_TRUE(shows({60, 40}));
    ASSERT_TRUE(triesInVain({100, 66}));
    EXPECT_EQ(shown->shownPicture().size(), QSize(60, 40)) << "larger needs the file";
}

TEST_F(PinPictureTest, AnUnreadableFileIsReportedAndTheCopyStays) {
    // Marked as stored, but its file is not there.
    show(PinPicture::stored(Image(picture), id, {30, 20}, nullptr, quick), {30, 20});
    ASSERT_TRUE(shows({30, 20}));
    const auto answer = askFull(*shown);
    EXPECT_FALSE(answer->full);
    EXPECT_EQ(answer->failedAt, file);

    ASSERT_TRUE(triesInVain({60, 40}));
    EXPECT_EQ(shown->shownPicture().size(), QSize(30, 20)) << "the old copy is shown, scaled";
}

TEST_F(PinPictureTest, WhatAsksBeforeThePixelsArriveGetsThemOnArrival) {
    // Encoded bytes are decoded on a worker; their pixels arrive on a later turn.
    show(PinPicture::pinned(*Image::fromData(pngBytes(picture)), id, nullptr, quick), {60, 40});
    EXPECT_FALSE(shown->hasPicture());
    const auto answer = ask(*shown);
    EXPECT_FALSE(answer->done);
    ASSERT_TRUE(QTest::qWaitFor([answer] { return answer->done; }));
    ASSERT_TRUE(answer->full);
    EXPECT_EQ(answer->full->convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_TRUE(answer->failedAt.isEmpty());
}

TEST_F(PinPictureTest, PixelsThatDoNotDecodeLoseThePicture) {
    QByteArray damaged = pngBytes(picture);
    // The first chunk after the 33 bytes of signature and header is the pixel data.
    for (int i = 45; i < 55; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    const std::optional<Image> header = Image::fromData(damaged);
    ASSERT_TRUE(header) << "the header alone reads";
    for (const bool stored : {false, true}) {
        std::unique_ptr<PinPicture> lost =
            stored ? PinPicture::stored(*header, id, {60, 40}, nullptr, quick)
                   : PinPicture::pinned(*header, id, nullptr, quick);
        QSignalSpy spy(lost.get(), &PinPicture::lost);
        EXPECT_TRUE(spy.wait(5000)) << stored;
        EXPECT_FALSE(lost->hasPicture()) << stored;
    }
}

TEST_F(PinPictureTest, ARestingPicturePacksItsCopyAndPaintsTheSameFromIt) {
    showStored({120, 80});
    ASSERT_TRUE(shows({120, 80}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isPacked(); }, 10000));
    EXPECT_TRUE(shown->hasPicture());
    EXPECT_EQ(shown->shownPicture().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), picture)
        << "a repaint unpacks it";
    EXPECT_FALSE(shown->isPacked()) << "awake while it is being painted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isPacked(); }, 10000)) << "and packed again";
    EXPECT_EQ(shown->fullPicture()->convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PinPictureTest, ClosingKeepsWhatThePinComesBackFrom) {
    // Not stored yet: the picture itself.
    auto fresh = PinPicture::pinned(Image(picture), id, nullptr, quick);
    PinPicture::Kept kept = fresh->close();
    ASSERT_TRUE(kept.picture);
    EXPECT_EQ(*kept.picture, picture);
    EXPECT_FALSE(kept.png.valid());

    // Stored: the bytes of its file, read back as it closes.
    const QByteArray bytes = pngBytes(picture);
    ASSERT_EQ(FileSystem::writeAtomically(file, bytes), std::nullopt);
    auto stored = PinPicture::stored(*Image::fromFile(file), id, {60, 40}, nullptr, quick);
    kept = stored->close();
    ASSERT_TRUE(kept.png.valid());
    EXPECT_EQ(kept.png.get(), std::optional(bytes));
    EXPECT_EQ(kept.decodedBytes, 120 * 80 * 4);
    EXPECT_FALSE(kept.picture);

    // Handed to the writer, with news of its file still to come: the bytes handed over, and the
    // file goes.
    {
        PinWriter writer;
        auto handed = PinPicture::pinned(Image(picture), id, &writer, quick);
        // Waited for without turning the event loop, so the news of the file stays queued.
        QDeadlineTimer deadline(5s);
        while (handed->isStoring() && !deadline.hasExpired())
            QThread::msleep(1);
        ASSERT_FALSE(handed->isStoring());
        ASSERT_FALSE(handed->isStored());
        kept = handed->close();
        ASSERT_TRUE(kept.png.valid());
        ASSERT_TRUE(kept.png.get());
        EXPECT_EQ(Image::fromData(*kept.png.get())->decode()->convertToFormat(QImage::Format_RGB32),
                  picture);
        EXPECT_TRUE(writer.waitUntilWritten(5s));
        EXPECT_FALSE(QFile::exists(file));
    }

    // Pixels that never arrived: nothing to come back from.
    auto coming =
        PinPicture::pinned(*Image::fromData(bytes), QStringLiteral("not-an-id"), nullptr, quick);
    EXPECT_TRUE(coming->close().isEmpty());
    PinPicture::waitForWork();
}

// Every kind of picture, on every screen scale, shown at its own size, zoomed out and zoomed in:
// decoded to the size shown, painted, packed while it rests and painted again from the packed copy.
TEST_F(PinPictureTest, EveryKindIsShownPackedAndShownAgainOnEveryScale) {
    for (const PictureKind& kind : pictureKinds) {
        for (const double scale : screenScales) {
            const Image image = Image::fromFile(picturePath(kind))->shownAt(scale);
            for (const double zoom : {1.0, 0.6, 1.3}) {
                const QString what = QStringLiteral("%1 at %2, zoomed %3")
                                         .arg(QString::fromLatin1(kind.name))
                                         .arg(scale)
                                         .arg(zoom);
                const PinImageView::Placement place = PinImageView::placement(
                    image.size() * zoom, image.size(), image.pixelSize(), scale);
                auto picture = PinPicture::stored(image, id, place.pixels, nullptr, quick);
                ASSERT_TRUE(QTest::qWaitFor([&] { return picture->hasPicture(); }))
                    << what.toStdString();
                const auto paintOnce = [&] {
                    QImage canvas((image.size() * zoom * scale).toSize() + QSize(1, 1),
                                  QImage::Format_ARGB32_Premultiplied);
                    canvas.setDevicePixelRatio(scale);
                    canvas.fill(Qt::transparent);
                    const PinPicture::Painting painting = picture->paint(place.pixels);
                    QPainter painter(&canvas);
                    painter.drawImage(place.target, painting.image);
                    return painting;
                };
                const PinPicture::Painting first = paintOnce();
                ASSERT_EQ(first.image.size(), place.pixels) << what.toStdString();
                EXPECT_FALSE(first.scaled) << what.toStdString();
                ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isPacked(); }))
                    << what.toStdString();
                const PinPicture::Painting again = paintOnce();
                EXPECT_EQ(again.image, first.image) << what.toStdString();
            }
        }
    }
}

namespace {

std::optional<QImage> storedAt(const QString& path) {
    const std::optional<Image> image = Image::fromFile(path);
    std::optional<QImage> pixels = image ? image->decode() : std::nullopt;
    if (pixels)
        *pixels = pixels->convertToFormat(QImage::Format_RGB32);
    return pixels;
}

QImage withDot(QImage image) {
    image.setPixelColor(3, 2, Qt::red);
    return image;
}

} // namespace

// Marks, turns and the marks taken off again, as the store sees them: the picture file, and the
// picture before the marks beside it, which takes the same turns and goes with the marks.
TEST_F(PinPictureTest, MarksKeepTheOriginalBesideThePictureUntilTheyAreTakenOff) {
    const QString original = PinStore::originalPath(id);
    static_cast<void>(FileSystem::removeItem(original));
    PinWriter writer;
    ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
    show(PinPicture::stored(*Image::fromFile(file), id, {120, 80}, &writer, quick), {120, 80});
    const auto settle = [&] {
        PinPicture::waitForWork();
        return writer.waitUntilWritten(5s);
    };
    int done = 0;
    const auto edit = [&](PinPicture::Change change, bool marks) {
        const int before = done;
        shown->edit(
            std::move(change), [&] { ++done; }, [](const QString&) { FAIL(); }, marks);
        return QTest::qWaitFor([&] { return done > before; }) && settle();
    };

    ASSERT_TRUE(edit(withDot, true));
    EXPECT_TRUE(shown->hasOriginal());
    EXPECT_EQ(storedAt(file), withDot(picture));
    EXPECT_EQ(storedAt(original), picture);

    // Marked again: the first picture stays the one kept.
    ASSERT_TRUE(edit([](const QImage& image) { return image.mirrored(true, false); }, true));
    EXPECT_EQ(storedAt(original), picture);

    const auto turn = [](const QImage& image) {
        return PictureTurn::turned(image, PictureTurn::Turn::clockwise);
    };
    ASSERT_TRUE(edit(turn, false));
    EXPECT_EQ(shown->pixels(), QSize(80, 120));
    EXPECT_EQ(storedAt(original), turn(picture)) << "the picture before the marks turns too";

    const PinPicture::Kept kept = [&] {
        // The same files restored, as after a restart, and the pin closed.
        auto restored = PinPicture::restored(id, 1, {80, 120}, nullptr, quick);
        EXPECT_TRUE(restored->hasOriginal());
        return restored->close();
    }();
    ASSERT_TRUE(kept.original.valid()) << "a closed pin keeps its picture before the marks";
    ASSERT_TRUE(kept.original.get());
    EXPECT_EQ(
        Image::fromData(*kept.original.get())->decode()->convertToFormat(QImage::Format_RGB32),
        turn(picture));

    bool removed = false;
    shown->removeMarks([&] { removed = true; }, [](const QString&) { FAIL(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed; }));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(shown->hasOriginal());
    EXPECT_EQ(storedAt(file), turn(picture));
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_EQ(shown->fullPicture()->convertToFormat(QImage::Format_RGB32), turn(picture));
}

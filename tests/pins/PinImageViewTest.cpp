#include "pins/PinImageView.h"
#include "base/Image.h"
#include "pins/PackedImage.h"
#include "files/FileSystem.h"
#include "store/PinStore.h"
#include "tests/TestImages.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString id = QStringLiteral("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// Every pixel its own colour, so any scaling or shift shows.
QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    }
    return image;
}

struct Answer {
    bool done = false;
    std::optional<QImage> full;
    QString failedAt;
};

// Asks the view for its full picture and waits for the answer.
std::shared_ptr<Answer> askFull(PinImageView& view) {
    auto answer = std::make_shared<Answer>();
    view.withFullPicture(
        [answer](const QImage& full) {
            answer->full = full;
            answer->done = true;
        },
        [answer](const QString& path) {
            answer->failedAt = path;
            answer->done = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([answer] { return answer->done; }));
    return answer;
}

} // namespace

TEST(PinImageViewPlacement, FitsOnTheDeviceGridAndMeetsPixelsOneForOne) {
    struct Case {
        QSizeF view;
        QSizeF picture;
        QSize pixels;
        qreal ratio;
        PinImageView::Placement expected;
        const char* name;
    };
    const Case cases[] = {
        {{400, 300}, {400, 300}, {400, 300}, 1, {{0, 0, 400, 300}, {400, 300}}, "own size"},
        {{200, 150}, {400, 300}, {400, 300}, 1, {{0, 0, 200, 150}, {200, 150}}, "shrunk"},
        {{1152, 648}, {1920, 1080}, {1920, 1080}, 1, {{0, 0, 1152, 648}, {1152, 648}}, "60 %"},
        // Window sizes are whole points: a picture half a point off stays pixel for pixel.
        {{401, 300}, {400, 300}, {400, 300}, 1, {{0, 0, 400, 300}, {400, 300}}, "a point wider"},
        {{201, 100}, {200.67, 100}, {301, 150}, 1.5, {{0, 0, 301 / 1.5, 100}, {301, 150}}, "1.5"},
        {{100, 50}, {100, 50}, {200, 100}, 2, {{0, 0, 100, 50}, {200, 100}}, "2x on 2x"},
        {{100, 50}, {100, 50}, {200, 100}, 1, {{0, 0, 100, 50}, {100, 50}}, "2x on 1x: scaled"},
        {{300, 301}, {300, 150}, {300, 150}, 2, {{0, 75.5, 300, 150}, {600, 300}}, "letterbox"},
        {{0, 0}, {10, 10}, {10, 10}, 1, {}, "nothing to place"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinImageView::placement(c.view, c.picture, c.pixels, c.ratio), c.expected)
            << c.name;
}

class PinImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FileSystem::createDirectory(PinStore::folder(), 0700), std::nullopt);
        static_cast<void>(FileSystem::removeItem(file));
    }
    void TearDown() override { static_cast<void>(FileSystem::removeItem(file)); }

    std::unique_ptr<PinImageView> makeView(QSize shownAt) {
        auto view =
            std::make_unique<PinImageView>(QSizeF(picture.size()), picture.size(), file, nullptr);
        view->resize(shownAt);
        view->show();
        return view;
    }
    bool shows(const PinImageView& view, QSize pixels) {
        return QTest::qWaitFor([&] { return view.shownPicture().size() == pixels; });
    }

    const QImage picture = pattern({120, 80});
    const QString file = PinStore::imagePath(id);
};

TEST_F(PinImageViewTest, KeepsTheFullPictureOnlyUntilItsFileIsWritten) {
    auto view = makeView({60, 40});
    view->setPicture(picture);
    ASSERT_TRUE(shows(*view, {60, 40})) << "a copy at the size shown";
    ASSERT_TRUE(view->fullPicture());
    EXPECT_EQ(*view->fullPicture(), picture) << "not stored yet: memory keeps it whole";

    ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
    view->pictureStored();
    EXPECT_FALSE(view->fullPicture()) << "only the copy stays";
    EXPECT_EQ(view->shownPicture().size(), QSize(60, 40));

    const auto answer = askFull(*view);
    ASSERT_TRUE(answer->full) << "read back from the file";
    EXPECT_EQ(answer->full->convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_FALSE(view->fullPicture()) << "and not kept afterwards";
}

TEST_F(PinImageViewTest, GrowingPastTheCopyReadsTheFileAndShrinkingUsesTheCopy) {
    ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
    auto view = makeView({30, 20});
    view->pictureStored();
    view->setShownPicture(*Image::fromFile(file)->decode({30, 20}));
    EXPECT_FALSE(view->fullPicture());

    view->resize(120, 80);
    ASSERT_TRUE(shows(*view, {120, 80}));
    ASSERT_TRUE(view->fullPicture()) << "at its own size the copy is the picture itself";
    EXPECT_EQ(view->fullPicture()->convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), picture)
        << "painted pixel for pixel";

    view->resize(90, 60);
    ASSERT_TRUE(shows(*view, {90, 60}));
    EXPECT_FALSE(view->fullPicture());

    // Smaller than the copy kept: made from the copy, so the file is not needed.
    ASSERT_EQ(FileSystem::removeItem(file), std::nullopt);
    view->resize(60, 40);
    EXPECT_TRUE(shows(*view, {60, 40}));
    view->resize(100, 66);
    QTest::qWait(400); // time for a copy to be tried
    EXPECT_EQ(view->shownPicture().size(), QSize(60, 40)) << "larger needs the file";
}

TEST_F(PinImageViewTest, AnUnreadableFileIsReportedAndTheCopyStays) {
    auto view = makeView({30, 20});
    view->pictureStored();
    view->setShownPicture(pattern({30, 20}));
    const auto answer = askFull(*view);
    EXPECT_FALSE(answer->full);
    EXPECT_EQ(answer->failedAt, file);

    view->resize(60, 40);
    QTest::qWait(400); // time for a copy to be tried
    EXPECT_EQ(view->shownPicture().size(), QSize(30, 20)) << "the old copy is shown, scaled";
}

TEST_F(PinImageViewTest, WhatAsksBeforeThePixelsArriveGetsThemOnArrival) {
    auto view = makeView({60, 40});
    EXPECT_FALSE(view->hasPicture());
    auto answer = std::make_shared<Answer>();
    view->withFullPicture([answer](const QImage& full) { answer->full = full; },
                          [answer](const QString& path) { answer->failedAt = path; });
    QTest::qWait(50);
    EXPECT_FALSE(answer->full);
    view->setPicture(picture);
    ASSERT_TRUE(answer->full);
    EXPECT_EQ(*answer->full, picture);
    EXPECT_TRUE(answer->failedAt.isEmpty());
}

TEST(PackedImageTest, GivesBackTheSamePixelsFormatAndRatio) {
    struct Case {
        const char* name;
        QImage::Format format;
        QSize size;
        qreal ratio;
    };
    const Case cases[] = {
        {"opaque", QImage::Format_RGB32, {120, 80}, 1},
        {"translucent", QImage::Format_ARGB32_Premultiplied, {33, 17}, 2},
        {"rows with padding", QImage::Format_RGB888, {31, 7}, 1.5},
        {"grey", QImage::Format_Grayscale8, {5, 3}, 1},
    };
    for (const Case& c : cases) {
        QImage image = pattern(c.size).convertToFormat(c.format);
        image.setDevicePixelRatio(c.ratio);
        const PackedImage packed = PackedImage::pack(image);
        ASSERT_FALSE(packed.isNull()) << c.name;
        EXPECT_EQ(packed.size(), c.size) << c.name;
        const QImage back = packed.unpack();
        EXPECT_EQ(back, image) << c.name;
        EXPECT_EQ(back.format(), c.format) << c.name;
        EXPECT_EQ(back.devicePixelRatio(), c.ratio) << c.name;
    }
    EXPECT_TRUE(PackedImage::pack(QImage()).isNull());
    EXPECT_TRUE(PackedImage().unpack().isNull());

    // What a screenshot mostly is: flat areas. Packed it takes a small part of its room.
    QImage flat(1152, 648, QImage::Format_RGB32);
    flat.fill(QColor(40, 44, 52));
    EXPECT_LT(PackedImage::pack(flat).byteCount(), flat.sizeInBytes() / 20);
}

TEST_F(PinImageViewTest, ARestingViewPacksItsCopyAndPaintsTheSameFromIt) {
    ASSERT_EQ(FileSystem::writeAtomically(file, pngBytes(picture)), std::nullopt);
    auto view = makeView({120, 80});
    view->pictureStored();
    view->setShownPicture(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isPacked(); }, 10000));
    EXPECT_TRUE(view->hasPicture());
    EXPECT_EQ(view->shownPicture(), picture);
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), picture)
        << "a repaint unpacks it";
    EXPECT_FALSE(view->isPacked()) << "awake while it is being painted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isPacked(); }, 10000)) << "and packed again";
    EXPECT_EQ(view->fullPicture(), picture);
}

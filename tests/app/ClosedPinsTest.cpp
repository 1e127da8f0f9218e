/*
 * Tests that closed pins are kept in memory and can be brought back. The first test fills
 * ClosedPins directly and checks what its two limits let go. The others close pins through PinApp,
 * check that records and picture files are gone, and reopen them, newest closing first. Loading
 * and saving finish later, so settleAll() or a wait stands between an action and the look at its
 * result.
 */
#include "app/ClosedPins.h"
#include "tests/app/PinAppFixture.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

TEST(ClosedPinsTest, KeepsTheNewestClosingsWithinCountAndPictureBudget) {
    // Each closing lists its pins: a picture's width in pixels (4 bytes each, one row), 0 for
    // a note. At most 3 closings and 1000 bytes of pictures are kept.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> closings;
        std::vector<QStringList> kept; // oldest first; pins named "<closing>.<pin>"
    };
    const Case cases[] = {
        {"within both limits", {{0}, {100}, {0, 50}}, {{"0.0"}, {"1.0"}, {"2.0", "2.1"}}},
        {"too many closings", {{0}, {0}, {0}, {0}}, {{"1.0"}, {"2.0"}, {"3.0"}}},
        {"exactly at the budget", {{150}, {100}, {0}}, {{"0.0"}, {"1.0"}, {"2.0"}}},
        {"over the budget: the oldest go", {{150}, {101}, {0}}, {{"1.0"}, {"2.0"}}},
        {"the newest alone over it loses its first pictures",
         {{10}, {0, 200, 100, 0}},
         {{"1.0", "1.2", "1.3"}}},
        {"one picture beyond the budget", {{300}}, {}},
    };
    // In the last two cases the newest closing is too big by itself, at 1200 bytes. Dropping its
    // 800 byte picture leaves 400, and its notes stay because they cost nothing. A lone 300 pixel
    // picture is dropped too, and no empty closing remains.
    for (const Case& c : cases) {
        ClosedPins closed(3, 1000);
        for (std::size_t i = 0; i < c.closings.size(); ++i) {
            ClosedPins::Closing closing;
            for (std::size_t j = 0; j < c.closings[i].size(); ++j) {
                ClosedPins::Pin pin;
                pin.record.id = QStringLiteral("%1.%2").arg(i).arg(j);
                // A note keeps the null image it starts with, which adds no bytes.
                if (const int width = c.closings[i][j])
                    pin.picture = QImage(width, 1, QImage::Format_RGB32);
                closing.push_back(pin);
            }
            closed.add(std::move(closing));
        }
        EXPECT_LE(closed.pictureBytes(), 1000) << c.name;
        std::vector<QStringList> kept;
        while (!closed.isEmpty()) {
            QStringList ids;
            for (const ClosedPins::Pin& pin : closed.takeNewest())
                ids << pin.record.id;
            // Closings come out newest first, so each goes in at the front to match the table's
            // oldest first order.
            kept.insert(kept.begin(), ids);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

namespace {

// Closed pins brought back by the tray.
class ClosedPinsReopenTest : public PinAppTest {};

TEST_F(ClosedPinsReopenTest, ClosedPinsComeBackOneClosingAtATime) {
    app->newNote(QStringLiteral("keep me"));
    app->pinImage(Image(solidImage(60, 40, Qt::red)));
    settleAll();
    const std::vector<PinWindow*> pins = app->pins();
    // Opacity is set in percent: 40 reads back as 0.4 from the window, give or take one step of
    // 255. It is changed before the record is taken, so reopening has to restore it as well.
    pins[0]->setOpacity(40);
    const PinRecord noteRecord = pins[0]->record();
    const PinRecord imageRecord = pins[1]->record();
    EXPECT_FALSE(app->canReopen());

    // The picture is closed before the note, so reopening has to return them the other way round.
    pins[1]->closePin();
    settleAll();
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(imageRecord.id)))
        << "closing deletes the picture at once";
    EXPECT_EQ(storedRecords(), std::vector<PinRecord>{noteRecord});
    pins[0]->closePin();
    settleAll();
    EXPECT_TRUE(storedRecords().empty());

    ASSERT_TRUE(app->canReopen());
    app->reopenClosed(); // the note, closed last
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->record(), noteRecord);
    EXPECT_NEAR(app->pins()[0]->windowOpacity(), 0.4, 1.0 / 255);
    EXPECT_EQ(app->pins()[0]->noteText(), "keep me");
    app->reopenClosed(); // then the picture
    ASSERT_EQ(app->pins().size(), 2u);
    EXPECT_EQ(app->pins()[1]->record(), imageRecord);
    // The pin is back at once but its picture arrives later, so the test waits for it before
    // reading pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->pins()[1]->picture()->hasPicture(); }));
    const std::optional<QImage> reopened = fullPictureOf(app->pins()[1]);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pixelColor(5, 5), QColor(Qt::red));
    EXPECT_FALSE(app->canReopen());
    app->reopenClosed();
    EXPECT_EQ(app->pins().size(), 2u) << "nothing left to reopen";

    settleAll();
    EXPECT_EQ(storedRecords(), (std::vector<PinRecord>{noteRecord, imageRecord}));
    const std::optional<Image> file = Image::fromFile(PinStore::imagePath(imageRecord.id));
    ASSERT_TRUE(file) << "the picture is written again";
    EXPECT_EQ(file->decode()->pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(ClosedPinsReopenTest, CloseAllComesBackAllAtOnce) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(30, 30)));
    app->newNote(QStringLiteral("b"));
    settleAll();
    const std::vector<PinRecord> before = storedRecords();
    ASSERT_EQ(before.size(), 3u);

    // closeAll() asks first, so the answer must be in the queue before the call.
    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->closeAll();
    settleAll();
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("[]"));
    EXPECT_TRUE(pngFiles().isEmpty());

    ASSERT_TRUE(app->canReopen());
    app->reopenClosed();
    ASSERT_EQ(app->pins().size(), 3u);
    settleAll();
    EXPECT_EQ(storedRecords(), before);
    // Only the second record is a picture. Its file returns under the same id, so the stored
    // record still points to it.
    EXPECT_EQ(pngFiles(), QStringList{before[1].id + ".png"});
    EXPECT_FALSE(app->canReopen());
}

TEST_F(ClosedPinsReopenTest, APictureKeptOnlyInItsFileComesBackWholeAndUnchanged) {
    // Every pixel its own colour: a picture that went through its smaller copy would show it.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 255));
    }
    const QByteArray png = pngBytes(picture);
    const QString path = PinStore::imagePath(validId);
    ASSERT_EQ(FileSystem::writeAtomically(path, png), std::nullopt);
    // The frame is 160 x 120, half the picture each way, so the copy in memory is smaller than the
    // file. The file and record must be in the store before launchAndRestore() reads them.
    const PinRecord record{validId, Kind::image, QRectF(100, 100, 160, 120), 1.0, std::nullopt};
    ASSERT_EQ(PinStore::save({record}), std::nullopt);
    Settings::set("welcomed", true);
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->pins()[0]->picture()->hasPicture(); }));
    EXPECT_FALSE(app->pins()[0]->picture()->fullPicture()) << "memory holds only the copy shown";
    EXPECT_EQ(app->pins()[0]->picture()->shownPicture().size(), QSize(160, 120));

    // The second round closes the pin reopened by the first, so it also shows that a reopened
    // picture can be closed and brought back again.
    for (const bool all : {false, true}) {
        if (all) {
            Dialogs::queueAnswer(Dialogs::Answer::first);
            app->closeAll();
            // Removes the question closeAll() showed, so the check after reopening sees only what
            // reopening itself has to tell.
            Dialogs::takeShown();
        } else {
            app->pins()[0]->closePin();
        }
        settleAll();
        // With the file gone, the full 320 x 240 picture can only come from what was kept when the
        // pin closed.
        EXPECT_FALSE(QFile::exists(path)) << all;
        EXPECT_TRUE(storedRecords().empty()) << all;

        app->reopenClosed();
        EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing to tell " << all;
        ASSERT_EQ(app->pins().size(), 1u) << all;
        EXPECT_EQ(app->pins()[0]->record(), record) << all;
        ASSERT_TRUE(QTest::qWaitFor([this] { return app->pins()[0]->picture()->hasPicture(); }))
            << all;
        const std::optional<QImage> full = fullPictureOf(app->pins()[0]);
        ASSERT_TRUE(full) << all;
        EXPECT_EQ(full->convertToFormat(QImage::Format_RGB32), picture) << all;
        settleAll();
        // Comparing bytes is stricter than comparing pixels: a file with the same picture but
        // encoded differently would fail here.
        EXPECT_EQ(FileSystem::readAll(path), png) << "the same bytes are stored again " << all;
        EXPECT_EQ(storedRecords(), std::vector<PinRecord>{record}) << all;
    }
}

} // namespace

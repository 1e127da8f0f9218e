/*
 * Drives a `PinApp` through its requests and checks where pins open, what reaches the disk, what
 * the user is told and what a new start makes of the files left. The tests share the store folder,
 * the clipboard, the settings, the forced write error and the dialog record, while `screens`
 * reaches the app through a callback. Pictures are encoded on worker threads and then handed to a
 * writer, so files are checked after `settleAll()`; alerts from the writer arrive as queued calls
 * and need the event loop or `letQueuedCallsArrive()` first. Tables of cases mostly run SetUp and
 * TearDown per row to begin from an empty store.
 */
#include "tests/app/PinAppFixture.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

TEST_F(PinAppTest, NotesCascadeFromTheTopRightOfTheScreenArea) {
    app->newNote();
    app->newNote(QStringLiteral("second"));
    app->newNote(QStringLiteral("third"));
    const auto pins = app->pins();
    ASSERT_EQ(pins.size(), 3u);
    // A note of 280 x 220 at 1120, 620 ends 40 short of the area's 1440 and 60 short of its 900.
    // Each further note steps back 24 on both axes, so the third stands at 1120 - 48 = 1072 and
    // 620 - 48 = 572.
    expectFrame(pins[0]->record().frame, QRectF(1120, 620, 280, 220));
    expectFrame(pins[2]->record().frame, QRectF(1072, 572, 280, 220));
    EXPECT_EQ(pins[0]->record().text, QString());
    EXPECT_EQ(pins[1]->record().text, QStringLiteral("second"));
    EXPECT_TRUE(PinStore::isValidID(pins[0]->record().id));
    EXPECT_EQ(pins[0]->record().id, pins[0]->record().id.toUpper());
    EXPECT_EQ(storedRecords().size(), 3u) << "every new note is saved";
    for (PinWindow* pin : pins)
        EXPECT_TRUE(pin->isVisible());
}

TEST_F(PinAppTest, ImagesAreScaledToTheScreenAreaAndCascade) {
    struct Case {
        QSize size;
        int openBefore;
        QRectF frame;
    };
    // 4000 x 3000 shrinks to 720 x 540 and is centred: (1440 - 720) / 2 = 360 and (900 - 540) / 2
    // = 180. One pin already open, even a note, shifts it by 24 to 384, 156. 100 x 2000 at a
    // height of 540 would be 27 wide and is widened to 80; 50 x 20 is raised to 80 x 60.
    const Case cases[] = {
        {{4000, 3000}, 0, {360, 180, 720, 540}},
        {{4000, 3000}, 1, {384, 156, 720, 540}},
        {{50, 20}, 0, {680, 420, 80, 60}},
        {{100, 2000}, 0, {680, 180, 80, 540}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < c.openBefore; ++i)
            app->newNote(QStringLiteral("x"));
        app->pinImage(Image(solidImage(c.size.width(), c.size.height())));
        const auto pins = app->pins();
        ASSERT_EQ(pins.size(), static_cast<size_t>(c.openBefore + 1));
        const PinRecord& record = pins.back()->record();
        expectFrame(record.frame, c.frame);
        EXPECT_EQ(record.kind, Kind::image);
        EXPECT_FALSE(record.text);
        settleAll();
        const std::optional<Image> file = Image::fromFile(PinStore::imagePath(record.id));
        ASSERT_TRUE(file) << "the PNG file is written";
        // The file keeps the picture's own pixel size; the scaling above concerns the frame alone.
        EXPECT_EQ(file->representations()[0],
                  (Image::Representation{c.size.width(), c.size.height()}));
        EXPECT_EQ(storedRecords().back(), record);
        TearDown();
    }
}

TEST_F(PinAppTest, TooLargeImageShowsTheMessageAndWritesNothing) {
    // 12000 x 10001 is 120,012,000 pixels, just over the 120 million allowed. The image is
    // described by its size alone, so the test needs no memory for that many pixels.
    app->pinImage(Image({{12000, 10001}}, QSizeF(12000, 10001)));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Tavrin");
    EXPECT_EQ(alert.detail, "Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh).");
    EXPECT_TRUE(app->pins().empty());
    settleAll();
    // A refused picture does not even lead to a save: after `settleAll()` there is still no index.
    EXPECT_FALSE(QFile::exists(PinStore::indexPath()));
    EXPECT_TRUE(pngFiles().isEmpty());
}

TEST_F(PinAppTest, HidingShowingAndClickThroughOffNeverRewriteTheIndex) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(40, 40)));
    const auto pins = app->pins();
    pins[0]->setClickThrough(true);
    pins[1]->setClickThrough(true);
    settleAll();
    // Text no save would produce: if the index is written again, the sentinel is gone.
    // `settleAll()` has to come first, or a save still under way could land on top of it and fail
    // the test for the wrong reason.
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    app->toggleHidden();
    EXPECT_TRUE(app->isHidden());
    for (PinWindow* pin : pins)
        EXPECT_FALSE(pin->isVisible());
    // A new pin is shown although the others stay hidden, and the app still counts as hidden, so
    // the next toggle shows them all instead of hiding this one.
    app->newNote(QStringLiteral("while hidden"));
    EXPECT_TRUE(app->pins().back()->isVisible());
    EXPECT_TRUE(app->isHidden());
    settleAll();
    // The new note was saved and replaced the sentinel, so it is put back before the second half.
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    app->disableClickThrough();
    for (PinWindow* pin : pins)
        EXPECT_FALSE(pin->isClickThrough());
    app->toggleHidden();
    EXPECT_FALSE(app->isHidden());
    for (PinWindow* pin : app->pins())
        EXPECT_TRUE(pin->isVisible());
    settleAll();
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("sentinel"));
}

// Focus Next Pin goes through the shown pins in the order they opened, round to the first, and
// the menu is asked of whoever shows it.
TEST_F(PinAppTest, FocusNextPinGoesRoundTheShownPinsAndTheMenuIsAskedFor) {
    app->perform(Action::focusNextPin); // no pin: nothing to do
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(40, 40)));
    app->newNote(QStringLiteral("c"));
    const std::vector<PinWindow*> pins = app->pins();
    // Gives the place of the active pin in opening order, or -1 when no pin has the keyboard.
    const auto focused = [&pins]() -> int {
        for (std::size_t i = 0; i < pins.size(); ++i) {
            if (pins[i]->isActiveWindow())
                return static_cast<int>(i);
        }
        return -1;
    };
    // The window system grants activation some time after the request, so the result is waited for
    // rather than read at once.
    const auto focusNext = [&](int expected) {
        app->perform(Action::focusNextPin);
        return QTest::qWaitFor([&] { return focused() == expected; });
    };
    ASSERT_EQ(focused(), -1);
    EXPECT_TRUE(focusNext(0)) << "none has the keyboard: the first";
    EXPECT_TRUE(focusNext(1));
    EXPECT_TRUE(focusNext(2));
    EXPECT_TRUE(focusNext(0)) << "after the last, the first";

    // Pin 0 is active here, so pin 1 would be next; being hidden, it gives its turn to pin 2.
    pins[1]->hide();
    EXPECT_TRUE(focusNext(2)) << "a hidden pin is passed over";

    QSignalSpy asked(app.get(), &PinApp::menuRequested);
    // The app emits a signal and the tray opens the menu in answer to it, so both halves are
    // checked: the signal count and the visible menu.
    app->perform(Action::openMenu);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return tray->menu()->isVisible(); }));
    EXPECT_EQ(tray->menu()->activeAction(), tray->menu()->actions().front())
        << "the keyboard starts on the first item";
    // The popup is closed so that it does not stay open into the teardown.
    tray->menu()->hide();
}

TEST_F(PinAppTest, CloseAllAsksAndClosesEverythingOnlyWhenConfirmed) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(30, 30)));
    app->pinImage(Image(solidImage(30, 30)));
    settleAll();
    ASSERT_EQ(pngFiles().size(), 2);

    // Answers follow the order of the buttons: the second is "Huỷ", which must leave the three
    // pins and both files as they were.
    Dialogs::queueAnswer(Dialogs::Answer::second);
    app->closeAll();
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Đóng tất cả 3 ghim?");
    EXPECT_EQ(alert.detail, "Ảnh và ghi chú đã ghim sẽ bị xoá. Cho đến khi thoát Tavrin, bạn có "
                            "thể mở lại chúng từ menu khay.");
    EXPECT_EQ(alert.buttons, (QStringList{"Đóng tất cả", "Huỷ"}));
    EXPECT_EQ(app->pins().size(), 3u);
    EXPECT_EQ(pngFiles().size(), 2);

    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->closeAll();
    settleAll();
    EXPECT_TRUE(app->pins().empty());
    // With no pin left the index is written as an empty list, not removed.
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("[]"));
    EXPECT_TRUE(pngFiles().isEmpty());
}

TEST_F(PinAppTest, ClosingDeletesOnlyTheImageFileOfAValidImagePin) {
    // Two files that closing must spare: "abc" belongs to an image pin but is not a valid id, and
    // `validId` is valid but belongs to a note. The last part opens an image pin under `validId`,
    // where both conditions hold and the file goes.
    for (const QString& name : {QStringLiteral("abc.png"), validId + ".png"})
        ASSERT_EQ(FileSystem::writeDirectly(PinStore::folder() + "/" + name, "png"), std::nullopt);
    app->open(PinRecord{"abc", Kind::image, QRectF(10, 10, 100, 100), 1, std::nullopt},
              solidImage(10, 10));
    app->open(PinRecord{validId, Kind::note, QRectF(10, 10, 100, 100), 1, QStringLiteral("n")},
              std::nullopt);
    settleAll();
    EXPECT_FALSE(QFile::exists(PinStore::indexPath())) << "opening does not save";
    for (PinWindow* pin : app->pins())
        pin->closePin();
    settleAll();
    EXPECT_TRUE(QFile::exists(PinStore::folder() + "/abc.png"));
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(validId)));

    app->open(PinRecord{validId, Kind::image, QRectF(10, 10, 100, 100), 1, std::nullopt},
              solidImage(10, 10));
    app->pins()[0]->closePin();
    settleAll();
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(validId)));
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("[]"));
}

TEST_F(PinAppTest, ClosingAnImagePinRightAfterPinningLeavesNoFile) {
    // Each pin is closed straight after pinning, when its picture may still be on a worker or
    // waiting for the writer. Five rounds give late work several chances to leave a file behind.
    for (int i = 0; i < 5; ++i) {
        app->pinImage(Image(solidImage(2000, 1500)));
        app->pins().back()->closePin();
    }
    settleAll();
    EXPECT_TRUE(pngFiles().isEmpty());
    // Looks for temporary files too, named like ".<id>.png.<suffix>". They begin with a dot, so
    // they are listed only with `QDir::Hidden`.
    EXPECT_TRUE(QDir(PinStore::folder())
                    .entryList(QStringList{".*.png.*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(PinAppTest, NoIndexNamesAPictureBeforeItsFileIsWritten) {
    // Every worker is held, so the new pictures cannot be encoded and handed to the writer.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // `held` counts the workers that have arrived, and `release` is what they then wait on.
    QSemaphore held, release;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&] {
            held.release();
            release.acquire();
        });
    // Goes on once every worker is known to be blocked. Without this wait a worker that had not
    // started its blocking job could still encode a picture.
    held.acquire(pool.maxThreadCount());
    // A failed assertion leaves the body early, and the workers would then wait for good on
    // semaphores that no longer exist. Declared after the semaphores, the guard runs before they
    // are destroyed.
    auto letGo = qScopeGuard([&] { release.release(pool.maxThreadCount()); });
    app->newNote(QStringLiteral("a note"));
    app->pinImage(Image(solidImage(40, 30)));
    app->pinImage(Image(solidImage(50, 20)));
    // The writer is waited for on its own while the workers are held, and the index is then read
    // directly, without the `flushSaves()` in `storedRecords()`.
    ASSERT_TRUE(app->writer().waitUntilWritten(std::chrono::seconds(5)));
    const std::vector<PinRecord> meanwhile =
        PinStore::decode(FileSystem::readAll(PinStore::indexPath()).value_or("x"))
            .value_or(std::vector<PinRecord>{});
    // A missing index is read as "x", which does not decode and gives an empty list, so a note
    // that was not saved fails here as well.
    ASSERT_EQ(meanwhile.size(), 1u) << "only the note: the pictures have no files yet";
    EXPECT_EQ(meanwhile[0].kind, Kind::note);
    EXPECT_TRUE(pngFiles().isEmpty());

    // The guard is dismissed because the permits are given out by hand here. That has to precede
    // `settleAll()`, which waits for the picture work the workers still owe.
    letGo.dismiss();
    release.release(pool.maxThreadCount());
    settleAll();
    const std::vector<PinRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 3u);
    for (const PinRecord& record : stored) {
        if (record.kind == Kind::image) {
            EXPECT_TRUE(QFile::exists(PinStore::imagePath(record.id)));
        }
    }
}

// A file manager's copy puts the files' addresses on the clipboard, with their paths as text.

TEST_F(PinAppTest, PinnedPicturesArriveAfterTheirWindowStands) {
    struct Case {
        const char* name;
        QByteArray clipboard;
        bool kept;
    };
    const QByteArray good = pngBytes(solidImage(300, 200, Qt::red));
    // Both rows carry a sound header, so the size of 300 x 200 is known and the window opens
    // before any pixel is decoded. Just the second fails later, when its pixels are.
    const Case cases[] = {{"PNG bytes", good, true}, {"damaged data", damagedPng(), false}};
    for (const Case& c : cases) {
        SetUp();
        auto* data = new QMimeData;
        data->setData("image/png", c.clipboard);
        QApplication::clipboard()->setMimeData(data);
        app->pinClipboard();
        ASSERT_EQ(app->pins().size(), 1u) << c.name;
        PinWindow* pin = app->pins()[0];
        EXPECT_TRUE(pin->isImagePin()) << c.name;
        EXPECT_TRUE(pin->isVisible()) << c.name << ": shown before its pixels";
        EXPECT_EQ(pin->record().frame.size(), QSizeF(300, 200)) << c.name;
        // Named by the index once its file is written; a picture that does not decode never is.
        EXPECT_EQ(storedRecords().size(), c.kept ? 1u : 0u) << c.name;

        settleAll();
        // In the row that is not kept the app has closed the window by now, so `pin` is not used
        // there.
        if (c.kept) {
            ASSERT_EQ(app->pins().size(), 1u) << c.name;
            EXPECT_TRUE(app->pins()[0]->picture()->hasPicture()) << c.name;
            EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(pin->record().id)), c.clipboard)
                << c.name << ": the clipboard's own PNG is stored";
            EXPECT_EQ(storedRecords().size(), 1u) << c.name;
        } else {
            EXPECT_TRUE(app->pins().empty()) << c.name;
            EXPECT_TRUE(pngFiles().isEmpty()) << c.name;
            EXPECT_TRUE(storedRecords().empty()) << c.name;
        }
        TearDown();
    }
}

// Saves made while the windows are still coming keep every record not yet open in its place.

// Hiding or closing every pin before the first windows stand also takes in those still coming.

// A stored frame off every screen: the window manager (or Tavrin) moves the window into view.
// Neither restoring nor another pin's save may write that frame, and the index is not written at
// all until someone acts on a pin.

TEST_F(PinAppTest, AFailedSaveIsToldOnceAndEverythingReachesTheDiskLater) {
    // A short interval, so that several retries fit into the waits below.
    app->writer().setRetryInterval(std::chrono::milliseconds(20));
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->newNote(QStringLiteral("typed on a full disk"));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "never told from inside a save";
    app->pinImage(Image(solidImage(30, 20)));
    settle();
    // False means that something is still unwritten; the failure is reported to the caller and
    // nothing is dropped.
    EXPECT_FALSE(app->flushSaves());

    std::vector<Dialogs::Alert> alerts;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Reading the alerts empties the record, so each poll adds what it finds to `alerts`. The
        // note and the picture both fail, yet one alert is expected.
        for (const Dialogs::Alert& alert : alertsShown())
            alerts.push_back(alert);
        return !alerts.empty();
    }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Chưa lưu được ghim");
    EXPECT_EQ(alerts[0].detail,
              "Tavrin không lưu được ghim vào " + PinStore::folder() + ": " + reason(ENOSPC) +
                  ". Các ghim vẫn ở trên màn hình, và Tavrin sẽ lưu chúng ngay khi ghi được.");
    EXPECT_FALSE(alerts[0].takeFocus) << "a note being typed keeps the focus";

    // Later changes and retries while it keeps failing say nothing more; the pins stay.
    const quint64 attempts = app->writer().attempts();
    // One more change while writes fail: 50 percent has to turn up later as an `alpha` of 0.5 in
    // the stored record.
    app->pins()[0]->setOpacity(50);
    // Three further attempts show that saving went on failing. Together with the queued calls
    // delivered next, this makes the silence below mean something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->writer().attempts() >= attempts + 3; }));
    letQueuedCallsArrive();
    EXPECT_TRUE(Dialogs::takeShown().empty());
    ASSERT_EQ(app->pins().size(), 2u);
    EXPECT_FALSE(QFile::exists(PinStore::indexPath()));
    EXPECT_TRUE(pngFiles().isEmpty());

    // Once writes work, the retry timer alone puts every record and the picture on disk.
    FileSystem::setWriteFailureForTesting(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->flushSaves(); }));
    const std::vector<PinRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text, QStringLiteral("typed on a full disk"));
    EXPECT_EQ(stored[0].alpha, 0.5);
    // The picture's file appears under the id of a pin that stayed open throughout, so the encoded
    // picture was kept through the failures.
    EXPECT_EQ(pngFiles(), QStringList{app->pins()[1]->record().id + ".png"});
    letQueuedCallsArrive();
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing is said when saving works again";

    // Failing again later is a new episode, told again.
    FileSystem::setWriteFailureForTesting(EROFS);
    // EROFS instead of ENOSPC, so the reason in the text shows that the alert belongs to this
    // failure and not to the first.
    app->newNote(QStringLiteral("b"));
    alerts.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const Dialogs::Alert& alert : alertsShown())
            alerts.push_back(alert);
        return !alerts.empty();
    }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].detail.contains(reason(EROFS))) << alerts[0].detail.toStdString();
    FileSystem::setWriteFailureForTesting(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->flushSaves(); }));
    EXPECT_EQ(storedRecords().size(), 3u);
}

TEST_F(PinAppTest, APictureNotYetWrittenStaysWholeInMemoryUntilItsFileIs) {
    // Neighbouring pixels differ, as `qRgb` keeps the low 8 bits of each value, so a copy scaled
    // down and up again would not compare equal to this picture.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 255));
    }
    FileSystem::setWriteFailureForTesting(ENOSPC);
    // The frame is half the picture's size on each side, which lets the pin show a copy of 160 x
    // 120 while the whole 320 x 240 exists just in memory.
    app->pinImage(Image(picture), QRectF(100, 100, 160, 120));
    ASSERT_TRUE(QTest::qWaitFor([] { return !alertsShown().empty(); })) << "the full disk";
    ASSERT_EQ(app->pins().size(), 1u);
    PinWindow* pin = app->pins()[0];
    ASSERT_TRUE(QTest::qWaitFor([pin] {
        return pin->picture()->shownPicture().size() == QSize(160, 120);
    })) << "shown from a smaller copy";
    ASSERT_TRUE(pin->picture()->fullPicture()) << "the only whole picture is in memory";
    EXPECT_EQ(*pin->picture()->fullPicture(), picture);

    FileSystem::setWriteFailureForTesting(0);
    // Writes work again, and the writer is asked to try now instead of waiting for its next retry.
    app->writer().retryNow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->flushSaves(); }));
    // Once the file is there the pin lets the whole picture go. `fullPictureOf()` then has to
    // fetch it from the file, which is what the last comparison is about.
    EXPECT_TRUE(QTest::qWaitFor([pin] { return !pin->picture()->fullPicture(); }))
        << "written: it may go";
    const std::optional<QImage> full = fullPictureOf(pin);
    ASSERT_TRUE(full);
    // `QImage` also compares formats, and a PNG may be read back in another one, so it is
    // converted first.
    EXPECT_EQ(full->convertToFormat(QImage::Format_RGB32), picture) << "read back from the file";
}

} // namespace

namespace {

TEST_F(PinAppTest, NewPinsGoToTheScreenUnderThePointer) {
    struct Case {
        const char* name;
        QPointF pointer;
        QRectF note;
        QRectF picture;
    };
    // The picture opens as the second pin and so one step of 24 off the centre. On the primary
    // screen (1440 - 300) / 2 + 24 = 594 and (900 - 200) / 2 - 24 = 326; on the second 1440 + 810
    // + 24 = 2274 and -100 + 440 - 24 = 316.
    const Case cases[] = {
        {"on the primary screen", {700, 450}, {1120, 620, 280, 220}, {594, 326, 300, 200}},
        {"on the second screen", {2000, 0}, {3040, 700, 280, 220}, {2274, 316, 300, 200}},
        {"between them, nearer the second",
         {1500, 950},
         {3040, 700, 280, 220},
         {2274, 316, 300, 200}},
    };
    for (const Case& c : cases) {
        // SetUp leaves `screens` alone, so a layout set before it is what the new app finds.
        screens = {{primaryArea, rightArea}, c.pointer, {}};
        SetUp();
        app->newNote();
        app->pinImage(Image(solidImage(300, 200)));
        ASSERT_EQ(app->pins().size(), 2u) << c.name;
        expectFrame(app->pins()[0]->record().frame, c.note);
        expectFrame(app->pins()[1]->record().frame, c.picture);
        TearDown();
    }
}

TEST_F(PinAppTest, FiftyNotesAllLieInsideTheAreaEachOnItsOwnStep) {
    screens = {{primaryArea}, {700, 450}, {}};
    for (int i = 0; i < 50; ++i)
        app->newNote(QStringLiteral("n"));
    const auto pins = app->pins();
    ASSERT_EQ(pins.size(), 50u);
    // A set drops duplicates, so 50 entries mean 50 different corners. Plain steps of 24 from 620
    // would leave the area at the 27th note, 620 - 26 * 24 = -4, so the cascade has to carry on
    // somewhere else.
    std::set<std::pair<double, double>> corners;
    for (PinWindow* pin : pins) {
        const QRectF frame = pin->record().frame;
        EXPECT_TRUE(inside(frame, primaryArea)) << frame.x() << ", " << frame.y();
        corners.emplace(frame.x(), frame.bottom());
    }
    EXPECT_EQ(corners.size(), 50u) << "no note on top of another";
    EXPECT_EQ(storedRecords().size(), 50u);
}

TEST_F(PinAppTest, ScreenChangesBringPinsIntoViewAndBackAgain) {
    screens = {{primaryArea, rightArea}, {700, 450}, {}};
    const QRectF left(2000, 300, 280, 220);
    const QRectF moved(2100, 200, 280, 220);
    app->open(PinRecord{validId, Kind::note, left, 1, QStringLiteral("a")}, std::nullopt);
    app->open(PinRecord{"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9", Kind::note, moved, 1,
                        QStringLiteral("b")},
              std::nullopt);
    const auto pins = app->pins();
    // Opening does not save, so the sentinel can be placed right away; it shows whether moving
    // windows for a screen change writes the index.
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    // The second screen goes (a laptop undocked).
    screens.visibleFrames = {primaryArea};
    app->screensChanged();
    // The frame is pushed just far enough to fit: x becomes 1440 - 280 = 1160, and y stays because
    // it fits already. The record keeps the old place, which is what makes the way back possible.
    EXPECT_EQ(pins[0]->geometry(), ScreenFrames::toQt({1160, 300, 280, 220}));
    EXPECT_EQ(pins[1]->geometry(), ScreenFrames::toQt({1160, 200, 280, 220}));
    EXPECT_EQ(pins[0]->record().frame, left);
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("sentinel"));

    // The user takes the second pin by its top strip and moves it while the screen is away:
    // that place is kept.
    auto* strip = pins[1]->findChild<NoteBackground*>();
    ASSERT_TRUE(strip);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(140, 10),
                      strip->mapToGlobal(QPointF(140, 10)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
    // From 1160 the move by -60 gives 1100, the x of `chosen`. This frame does go into the record,
    // unlike the one the screen change forced.
    pins[1]->move(pins[1]->pos() + QPoint(-60, 0));
    const QRectF chosen(1100, 200, 280, 220);
    // Stored once the move has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pins[1]->record().frame == chosen; }));
    EXPECT_TRUE(app->flushSaves());
    EXPECT_EQ(pins[1]->record().frame, chosen);
    ASSERT_EQ(storedRecords().size(), 2u);
    EXPECT_EQ(storedRecords()[0].frame, left) << "the other pin's stored frame is saved as it was";

    // The monitor comes back.
    screens.visibleFrames = {primaryArea, rightArea};
    app->screensChanged();
    // The first pin returns to the frame its record kept. The second stays at 1100 on the primary
    // screen, since the user's move replaced its frame on the second one.
    EXPECT_EQ(pins[0]->geometry(), ScreenFrames::toQt(left));
    EXPECT_EQ(pins[1]->geometry(), ScreenFrames::toQt(chosen));
}

} // namespace

namespace {

TEST_F(PinAppTest, NewPicturesPutOnePixelOnOneDevicePixelUnlessTheyDeclareADensity) {
    struct Case {
        const char* what;
        std::function<Image()> picture;
        qreal screenRatio; // of the screen under the pointer
        QSizeF size;
        std::optional<qreal> storedDensity;
    };
    const auto bytes = [](int w, int h, int dotsPerMeter) {
        return [=] { return *Image::fromData(pngDeclaring(solidImage(w, h), dotsPerMeter)); };
    };
    const auto pixels = [](int w, int h) { return [=] { return Image(solidImage(w, h)); }; };
    // Without a usable density the size is pixels divided by the screen's ratio: 400 / 2 = 200,
    // 300 / 1.5 = 200. A density of its own wins over the screen: 144 dpi is twice 72, so 400
    // pixels give 200 even at ratio 1, and 216 dpi is three times 72, so 600 give 200 at ratio 2.
    const Case cases[] = {
        // Clipboard bytes are stored as they came, so they declare nothing.
        {"bytes at 1", bytes(400, 200, 3780), 1.0, {400, 200}, std::nullopt},
        {"bytes at 2", bytes(400, 200, 3780), 2.0, {200, 100}, std::nullopt},
        {"bytes at 1.5", bytes(300, 150, 3780), 1.5, {200, 100}, std::nullopt},
        {"300 dpi bytes at 2", bytes(400, 200, 11811), 2.0, {200, 100}, std::nullopt},
        {"144 dpi bytes at 1", bytes(400, 200, 5669), 1.0, {200, 100}, 2.0},
        {"216 dpi bytes at 2", bytes(600, 300, 8504), 2.0, {200, 100}, 3.0},
        // Pixels Tavrin encodes itself carry the density they were pinned with.
        {"pixels at 2", pixels(400, 200), 2.0, {200, 100}, 2.0},
        {"pixels at 1.5", pixels(300, 150), 1.5, {200, 100}, std::nullopt},
        {"pixels at 1", pixels(400, 200), 1.0, {400, 200}, std::nullopt},
    };
    for (const Case& c : cases) {
        SetUp();
        // The layout may be set after SetUp here, because the app asks for it through the callback
        // when it places a pin. `devicePixelRatios` runs parallel to `visibleFrames`, so the ratio
        // under test belongs to the second screen, where the pointer is.
        screens.visibleFrames = {primaryArea, rightArea};
        screens.devicePixelRatios = {1.0, c.screenRatio};
        screens.pointer = rightArea.center();
        const Image picture = c.picture();
        app->pinImage(picture);
        ASSERT_EQ(app->pins().size(), 1u) << c.what;
        PinWindow* pin = app->pins()[0];
        EXPECT_EQ(pin->record().frame.size(), c.size) << c.what;
        EXPECT_TRUE(inside(pin->record().frame, rightArea)) << c.what;
        settleAll();
        const std::optional<QImage> full = fullPictureOf(pin);
        ASSERT_TRUE(full) << c.what;
        // The picture handed back has the same logical size as the frame, also where the file
        // declares no density.
        EXPECT_EQ(full->deviceIndependentSize(), c.size) << c.what;
        const QString path = PinStore::imagePath(pin->record().id);
        // Rows made from PNG bytes must be stored byte for byte; rows made from pixels have no
        // such bytes and skip this.
        if (const std::optional<QByteArray> clipboard = picture.pngData()) {
            EXPECT_EQ(FileSystem::readAll(path), *clipboard) << c.what;
        }
        const std::optional<Image> stored = Image::fromFile(path);
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(stored->density(), c.storedDensity) << c.what;
        TearDown();
    }
}

// A FIFO or an oversized file as Tavrin.conf: the start does not wait on it, the defaults apply
// and the user is told once, also when a choice made later cannot be kept.
TEST_F(PinAppTest, ASettingsFileLeftAloneIsToldOnceAtStart) {
    // This is the path the app itself uses, so a file already there is moved aside and put back at
    // the end. An older ".aside" is removed first because `QFile::rename` does not overwrite.
    const QString path = Settings::filePath();
    const QString aside = path + ".aside";
    QFile::remove(aside);
    const bool hadFile = QFile::rename(path, aside);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "vì đó không phải là một file thường."},
        {"10 MB",
         [&] {
             // The file says `welcomed=true` ahead of 10,485,760 bytes of filler. Had it been
             // read, no welcome would open, so the one pin expected below shows that it was not.
             ASSERT_FALSE(FileSystem::writeDirectly(path, "[General]\nwelcomed=true\n" +
                                                              QByteArray(10 << 20, ';')));
         },
         "vì file lớn hơn 1024 KB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearStoreFolder();
        c.make();
        // The app is made after the file is in place, since the test is about what a start finds
        // there.
        app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
        app->launch();
        EXPECT_EQ(app->pins().size(), 1u) << "the defaults: a first start, with its welcome";
        letQueuedCallsArrive();
        std::vector<Dialogs::Alert> alerts = alertsShown();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Không dùng được file cài đặt");
        EXPECT_TRUE(
            alerts[0].detail.startsWith("Tavrin không đọc và không ghi vào " + path + " " + c.why))
            << alerts[0].detail.toStdString();
        // The language chosen now cannot be kept either: that was said.
        Lang::shared().setChoice(AppLanguage::en);
        Lang::shared().setChoice(AppLanguage::system);
        letQueuedCallsArrive();
        EXPECT_TRUE(alertsShown().empty());
        // The welcome, once closed, does not come back at the next start although the settings
        // could not remember it.
        app->pins().front()->closePin();
        settle();
        // Puts the list without the welcome on disk before the app is replaced, so that the second
        // start finds an index in the store.
        ASSERT_TRUE(app->flushSaves());
        app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
        app->launch();
        EXPECT_TRUE(app->pins().empty());
        letQueuedCallsArrive();
        EXPECT_EQ(alertsShown().size(), 1u) << "the file left alone, told again at this start";
        app.reset();
        settle();
        // The path has to be free for the next row: `mkfifo` fails where a file exists.
        ASSERT_TRUE(QFile::remove(path));
    }
    if (hadFile) {
        ASSERT_TRUE(QFile::rename(aside, path));
    }
    app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
}

} // namespace

namespace {

TEST_F(PinAppTest, AnUnreadableIndexIsToldOnceNamingTheCopyKept) {
    // Valid JSON, but an object where the index is a list, so it is the shape and not the syntax
    // that makes it unreadable.
    const QByteArray unreadable = R"({"pins":[]})";
    ASSERT_FALSE(FileSystem::writeAtomically(PinStore::indexPath(), unreadable));
    launchAndRestore();
    letQueuedCallsArrive();
    std::vector<Dialogs::Alert> alerts = alertsShown();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].detail, "Tavrin không đọc được danh sách ghim đã lưu (" +
                                    PinStore::indexPath() +
                                    ") nên không mở lại được ghim nào. Nội dung cũ được giữ nguyên "
                                    "ở " +
                                    PinStore::rejectedIndexPath() + ".");
    ASSERT_TRUE(app->flushSaves());
    // The flush may write a new index, so the old content is looked for in the copy, at the very
    // path the alert named.
    EXPECT_EQ(FileSystem::readAll(PinStore::rejectedIndexPath()), unreadable)
        << "the file named is there";

    // The next start reads the index written since, and says nothing more.
    tray.reset();
    // `StatusMenu` was built on the old app and so went first, in the same order as in TearDown.
    app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
    launchAndRestore();
    letQueuedCallsArrive();
    EXPECT_TRUE(alertsShown().empty());
    QFile::remove(PinStore::rejectedIndexPath());
}

TEST_F(PinAppTest, TheStartRemovesTemporaryFilesAnEarlierRunLeft) {
    const QString folder = PinStore::folder() + u'/';
    // Leftovers are told by name: a dot, the target's name, another dot and six characters. In
    // `others` one suffix has five characters and one name is ordinary, so both must survive.
    const QStringList leftovers{".pins.json.Ab12Cd", "." + validId + ".png.Zz99zz"};
    const QStringList others{".pins.json.Ab12C", "notes.txt"};
    for (const QString& name : leftovers + others) {
        ASSERT_FALSE(FileSystem::writeDirectly(folder + name, "x"));
        // `setFileTime` needs an open file. All four are dated ten minutes back, those to be kept
        // as well, so that the name alone makes the difference.
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                                     QFile::FileModificationTime));
    }
    app->launch();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();
}

TEST_F(PinAppTest, FilesThatCannotBePinnedAreToldWithTheirReasons) {
    QTemporaryDir dir;
    const QByteArray png = pngBytes(solidImage(300, 200, Qt::red));
    struct Case {
        const char* name;
        QByteArray bytes; // nothing: no file at all
        const char* reason;
    };
    // The first 33 bytes of a PNG are its signature and header chunk. A file that stops there is
    // refused at once, while those below, which go on into the pixel data, open a pin first.
    const Case refusedAtOnce[] = {
        {"gone.png", {}, "không có tệp này"},
        {"empty.png", "", "tệp rỗng"},
        {"text.png", "not a picture at all\n", "đây không phải là ảnh Tavrin đọc được"},
        {"header-only.png", png.left(33), "đây không phải là ảnh Tavrin đọc được"},
    };
    QStringList files;
    QStringList expected;
    for (const Case& c : refusedAtOnce) {
        const QString path = dir.filePath(c.name);
        // `{}` gives a null byte array and "" an empty one that is not null, so the first row has
        // no file and the second a file of 0 bytes.
        if (!c.bytes.isNull()) {
            ASSERT_FALSE(FileSystem::writeDirectly(path, c.bytes));
        }
        files << path;
        expected << path + ": " + c.reason;
    }
    // Their headers read: each opens a pin, which closes once its pixels do not decode.
    const QStringList brokenPixels{dir.filePath("truncated.png"), dir.filePath("damaged.png")};
    // The closing chunk takes 12 bytes, so cutting 20 also takes 8 from what stands before it.
    ASSERT_FALSE(FileSystem::writeDirectly(brokenPixels[0], png.chopped(20)));
    ASSERT_FALSE(FileSystem::writeDirectly(brokenPixels[1], damagedPng()));
    files << brokenPixels;
    const QString good = dir.filePath("good.png");
    ASSERT_FALSE(FileSystem::writeDirectly(good, png));
    files << good;

    // Seven files are few enough to be pinned without a question, so no answer is queued.
    app->pinFiles(files);
    // The order matters: the pictures have to finish decoding before the alerts about them are
    // queued, and only then can those be delivered.
    settleAll();
    letQueuedCallsArrive();
    const std::vector<Dialogs::Alert> alerts = alertsShown();
    // One alert gathers the four files refused at once; each of the two that fail later has its
    // own.
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].detail, "Tavrin không ghim được 4 tệp:\n" + expected.join('\n'));
    // The pixels are decoded side by side: either may be told first.
    QStringList told{alerts[1].detail, alerts[2].detail};
    // Sorted, "damaged.png" comes before "truncated.png", the reverse of `brokenPixels`, hence the
    // index `1 - i`.
    told.sort();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(told[i], "Tavrin không đọc được ảnh trong " + brokenPixels[1 - i] +
                               " (dữ liệu điểm ảnh bị hỏng, không trọn vẹn, hoặc tệp đã bị xoá) "
                               "nên đã đóng ghim của ảnh.");
    ASSERT_EQ(app->pins().size(), 1u) << "the good one stays";
}

} // namespace

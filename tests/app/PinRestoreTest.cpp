/*
 * Drives the app's launch with prepared index and picture files and checks which pins reopen, in
 * what order and where. Most tests write the store first, launch, turn the event loop until the
 * restore has ended and then compare windows, settings and stored bytes. Two rules run through
 * them: pins are reopened after launch has returned, and restoring alone leaves the index as it
 * was. Other tests act in the gap between launch and the last window, when some records are still
 * waiting.
 */
#include "tests/app/PinAppFixture.h"

namespace {

class PinRestoreTest : public PinAppTest {};

// Ten stored pins, every third one a picture, each at its own place.
std::vector<PinRecord> storedMix() {
    // Indices 0, 3, 6 and 9 are pictures, which gives four pictures and six notes; the tests below
    // count on both numbers.
    std::vector<PinRecord> records;
    for (int i = 0; i < 10; ++i) {
        // The index is padded to two digits, so 3 becomes 03 and the last group of the id keeps
        // its twelve digits.
        const QString id =
            QStringLiteral("3C4D5E6F-7081-4293-A4B5-C6D7E8F9A0%1").arg(i, 2, 10, QChar('0'));
        // Each frame has its own origin, (60, 30) for index 3, so records that changed places
        // would not compare equal.
        const QRectF frame(20 * i, 10 * i, 300, 200);
        if (i % 3 == 0)
            records.push_back({id, Kind::image, frame, 1.0, std::nullopt});
        else
            records.push_back({id, Kind::note, frame, 1.0, QStringLiteral("note %1").arg(i)});
    }
    return records;
}

TEST_F(PinRestoreTest, RestoredPicturesThatDoNotDecodeAreLeftOutQuietly) {
    const QString brokenId = QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F9A0");
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":1},{"id":")" +
                             brokenId.toUtf8() +
                             R"(","kind":"image","frame":[[50,60],[300,200]],"alpha":1}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    solidImage(300, 200).save(PinStore::imagePath(validId));
    // The damaged file does exist, so this covers a picture that fails to decode, not one that is
    // missing.
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::imagePath(brokenId), damagedPng()),
              std::nullopt);
    Settings::set("welcomed", true);

    app->launch();
    EXPECT_TRUE(app->pins().empty()) << "the windows come after launch has returned";
    // The wait turns the event loop, and the restore goes on inside it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    settleAll();
    // Objects handed to deleteLater are destroyed here, before the open pins are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->record().id, validId);
    EXPECT_TRUE(app->pins()[0]->picture()->hasPicture());
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(brokenId))) << "its file is not deleted";
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index) << "restoring never saves";
}

// The index is encoded and written directly, not through a save, so the test holds the exact bytes
// to compare with at the end.
TEST_F(PinRestoreTest, LaunchReturnsBeforeThePinsAndReopensThemInIndexOrder) {
    const std::vector<PinRecord> stored = storedMix();
    const std::optional<QByteArray> index = PinStore::encode(stored);
    ASSERT_TRUE(index);
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), *index), std::nullopt);
    for (const PinRecord& record : stored) {
        if (record.kind == Kind::image) {
            ASSERT_TRUE(solidImage(300, 200).save(PinStore::imagePath(record.id)));
        }
    }
    Settings::set("welcomed", true);

    app->launch();
    EXPECT_TRUE(app->pins().empty()) << "no window before the event loop turns";
    EXPECT_TRUE(app->isRestoring());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    settleAll();
    std::vector<PinRecord> open;
    for (PinWindow* pin : app->pins()) {
        open.push_back(pin->record());
        // A note may have no picture object, so the pointer is tested first; the whole expression
        // must be true for image pins and false for notes.
        EXPECT_EQ(pin->picture() && pin->picture()->hasPicture(), pin->isImagePin())
            << pin->record().id.toStdString();
    }
    // Whole records are compared in sequence, so a wrong order, a lost pin or a changed frame
    // fails here alike.
    EXPECT_EQ(open, stored);
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), *index) << "restoring never saves";
}

TEST_F(PinRestoreTest, SavesDuringRestoreKeepTheWaitingRecordsInTheirPlaces) {
    const std::vector<PinRecord> stored = storedMix();
    ASSERT_EQ(PinStore::save(stored), std::nullopt);
    for (const PinRecord& record : stored) {
        if (record.kind == Kind::image) {
            ASSERT_TRUE(solidImage(300, 200).save(PinStore::imagePath(record.id)));
        }
    }
    Settings::set("welcomed", true);

    app->launch();
    // One turn: the first batch of windows stands, the others wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The test needs a restore caught halfway. These checks stop it if no window has opened yet or
    // if all ten have, since the saves below would then have no waiting records to keep.
    ASSERT_TRUE(app->isRestoring());
    const size_t first = app->pins().size();
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, stored.size());

    app->newNote(QStringLiteral("new"));
    const PinRecord added = app->pins().back()->record();
    std::vector<PinRecord> expected = stored;
    // The new pin belongs right after the open ones. Had three windows opened, the index would
    // hold records 0 to 2, the new note, then records 3 to 9.
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(first), added);
    EXPECT_EQ(storedRecords(), expected) << "a new pin among the open ones, the rest after it";

    app->pins()[0]->close();
    // Closing the first open pin takes stored record 0 out, so the expected list goes from eleven
    // records back to ten, with the new note one place earlier.
    expected.erase(expected.begin());
    EXPECT_EQ(storedRecords(), expected) << "a closed pin goes, the waiting ones stay";

    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    std::vector<PinRecord> open;
    for (PinWindow* pin : app->pins())
        open.push_back(pin->record());
    // The late windows must line up behind the new note, although it was opened before them.
    EXPECT_EQ(open, expected) << "the windows stand in the order the saves kept";
    settleAll();
}

TEST_F(PinRestoreTest, ActionsOnEveryPinDuringRestoreReachTheWaitingOnes) {
    const std::vector<PinRecord> stored = storedMix();
    // Each round calls SetUp and TearDown by hand, besides the calls GoogleTest makes around the
    // test, so both must bear being repeated.
    for (const bool closing : {false, true}) {
        SetUp();
        // Only the index is written. The four picture records have no file behind them, which
        // leaves the six notes to be opened.
        ASSERT_EQ(PinStore::save(stored), std::nullopt);
        Settings::set("welcomed", true);
        app->launch();
        // The event loop has not turned since launch, so the action that follows meets a restore
        // that is still under way.
        ASSERT_TRUE(app->isRestoring());
        if (closing) {
            Dialogs::queueAnswer(Dialogs::Answer::first);
            app->closeAll();
            const auto shown = Dialogs::takeShown();
            ASSERT_EQ(shown.size(), 1u);
            // The pictures were deleted by hand: the six notes open at once and are closed.
            EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).message, "Đóng tất cả 6 ghim?")
                << "every stored pin that opens is counted";
            EXPECT_TRUE(app->pins().empty());
            // Waiting for the end of the restore matters here: a record still queued after the
            // close would show up as a new window by then.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
            EXPECT_TRUE(app->pins().empty()) << "nothing comes back after the close";
            EXPECT_TRUE(storedRecords().empty());
        } else {
            app->toggleHidden();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
            // Without this check the loop below would pass with no pin to look at.
            ASSERT_FALSE(app->pins().empty());
            for (PinWindow* pin : app->pins())
                EXPECT_FALSE(pin->isVisible()) << pin->record().id.toStdString();
        }
        TearDown();
    }
}

TEST_F(PinRestoreTest, FirstLaunchGreetsWithOneSavedNote) {
    // There is no index here, and the greeting is expected as soon as launch returns, without
    // waiting for a restore.
    app->launch();
    ASSERT_EQ(app->pins().size(), 1u);
    const PinRecord& note = app->pins()[0]->record();
    EXPECT_EQ(note.text, app->welcomeText());
    expectFrame(note.frame, QRectF(1120, 620, 280, 220));
    EXPECT_TRUE(Settings::boolean("welcomed"));
    EXPECT_EQ(storedRecords(), std::vector<PinRecord>{note});
}

// Whether a user is new depends on more than the setting: three cases have it unset, yet an
// existing index is enough to hold back the welcome note. The setting must then stay unset as
// well.
TEST_F(PinRestoreTest, LaunchRestoresWhatItCanAndGreetsOnlyANewUser) {
    struct Case {
        const char* name;
        bool welcomed;
        QByteArray index;
        bool writeImage;
        size_t expectedPins;
        bool welcomedAfter;
    };
    const QByteArray image = R"({"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":0.5})";
    const QByteArray note =
        R"({"id":"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9","kind":"note","frame":[[1,2],[300,200]],"alpha":1,"text":"hi"})";
    // JSON reads \/ as a plain slash, so this id decodes to ../../x, which would lead out of the
    // picture folder if used as a file name. The record is left out and the note beside it still
    // opens.
    const QByteArray badId =
        R"({"id":"..\/..\/x","kind":"image","frame":[[1,2],[300,200]],"alpha":1})";
    const Case cases[] = {
        {"closed welcome note", true, "[]", false, 0, true},
        {"image file deleted by hand", false, "[" + image + "]", false, 0, false},
        {"carried-over store", false, "[" + image + "," + note + "]", true, 2, false},
        {"invalid image id", false, "[" + badId + "," + note + "]", false, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.welcomed)
            Settings::set("welcomed", true);
        ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), c.index), std::nullopt);
        if (c.writeImage)
            solidImage(300, 200).save(PinStore::imagePath(validId));
        launchAndRestore();
        EXPECT_EQ(app->pins().size(), c.expectedPins) << c.name;
        EXPECT_EQ(Settings::boolean("welcomed"), c.welcomedAfter) << c.name;
        settleAll();
        // The bytes must match even where records were left out, so a missing picture or a refused
        // id stays in the index.
        EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), c.index)
            << c.name << ": restoring never saves";
        for (PinWindow* pin : app->pins())
            EXPECT_NE(pin->record().text, app->welcomeText()) << c.name;
        TearDown();
        // The setting is removed by hand after each case, because the first one turns it on and
        // the others expect it to be off.
        Settings::remove("welcomed");
    }
}

// A pin's window and its stored frame may differ. The stored one is kept through moves made from
// outside and through saves caused by other pins, until someone acts on the pin itself.
TEST_F(PinRestoreTest, RestoringNeverWritesTheIndexAndOthersSaveTheStoredFrame) {
    const QString noteId = QStringLiteral("1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9");
    const QByteArray index =
        R"([{"id":")" + validId.toUtf8() +
        R"(","kind":"note","frame":[[5000,6000],[280,220]],"alpha":1,"text":"far away"},)" +
        R"({"id":")" + noteId.toUtf8() +
        R"(","kind":"note","frame":[[300,200],[280,220]],"alpha":1,"text":"near"}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    Settings::set("welcomed", true);
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 2u);
    PinWindow* far = app->pins()[0];
    PinWindow* near = app->pins()[1];
    // This moves the window directly, without any of the pin's own actions. Once the frame has
    // settled the index must still hold the old bytes.
    far->setGeometry(QRect(QPoint(60, 60), far->size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !far->frameSettling(); }));
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index);

    // Changing one pin saves the whole list. The other pin must go into it with its stored frame
    // at (5000, 6000), not with the place its window has at (60, 60).
    near->setOpacity(50);
    const std::vector<PinRecord> afterOther = storedRecords();
    ASSERT_EQ(afterOther.size(), 2u);
    EXPECT_EQ(afterOther[0].frame, QRectF(5000, 6000, 280, 220));
    EXPECT_EQ(afterOther[1].alpha, 0.5);

    // Now the change is made on the moved pin, so its present frame replaces the stored one.
    far->setOpacity(85);
    EXPECT_EQ(storedRecords()[0].frame, ScreenFrames::fromQt(QRect(60, 60, 280, 220)))
        << "acting on the pin keeps it where it now is";
}

TEST_F(PinRestoreTest, RestoredPinsKeepTheirStoredState) {
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":0.5}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    solidImage(300, 200).save(PinStore::imagePath(validId));
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 1u);
    PinWindow* pin = app->pins()[0];
    EXPECT_EQ(pin->record(),
              (PinRecord{validId, Kind::image, QRectF(5, 6, 300, 200), 0.5, std::nullopt}));
    EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(QRectF(5, 6, 300, 200)));
    // The opacity may be off by one step in 255, so an exact comparison with 0.5 would be too
    // strict.
    EXPECT_NEAR(pin->windowOpacity(), 0.5, 1.0 / 255);
}

TEST_F(PinRestoreTest, RestoredPinsOutOfReachAreShownInsideWithoutSaving) {
    screens = {{primaryArea}, {700, 450}, {}};
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[1400,300],[300,200]],"alpha":1},)"
                             R"({"id":"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9","kind":"note",)"
                             R"("frame":[[100,-200],[280,220]],"alpha":1,"text":"hi"},)"
                             R"({"id":"2B3C4D5E-6F70-4182-93A4-B5C6D7E8F9A0","kind":"note",)"
                             R"("frame":[[-100,400],[280,220]],"alpha":1,"text":"there"}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    solidImage(300, 200).save(PinStore::imagePath(validId));
    Settings::set("welcomed", true);
    launchAndRestore();
    settle();
    const auto pins = app->pins();
    ASSERT_EQ(pins.size(), 3u);
    struct Expected {
        QRectF stored;
        QRectF shown;
    };
    // The first pin would end at 1400 + 300 = 1700, so it is shown at x = 1140, where its right
    // edge is at 1440. The second moves down from y = -200 to 0. The third stays partly outside.
    const Expected expected[] = {
        {{1400, 300, 300, 200}, {1140, 300, 300, 200}},
        {{100, -200, 280, 220}, {100, 0, 280, 220}},
        {{-100, 400, 280, 220}, {-100, 400, 280, 220}}, // 180 points of it are on the screen
    };
    for (size_t i = 0; i < 3; ++i) {
        // The record keeps the stored frame while the window has the corrected one; mixing the two
        // would write the correction into the index at the next save.
        EXPECT_EQ(pins[i]->record().frame, expected[i].stored) << i;
        EXPECT_EQ(pins[i]->geometry(), ScreenFrames::toQt(expected[i].shown)) << i;
    }
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index) << "restoring never saves";

    // A new note goes where it can be seen, beside the pins shown inside.
    app->newNote();
    EXPECT_TRUE(inside(app->pins().back()->record().frame, primaryArea));
    const std::vector<PinRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].frame, expected[0].stored) << "the others keep their stored frames";
    EXPECT_EQ(stored[1].frame, expected[1].stored);
}

TEST_F(PinRestoreTest, RestoredFramesStayInPointsWhateverTheScale) {
    // Stored bytes without a density: measured against the screen the pin stands on.
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[100,100],[250,120]],"alpha":1}])";
    // The stored frame must give the same window at each ratio. Only the actual size depends on
    // it: 300 x 180 pixels are 300 x 180 points at 1.0, 150 x 90 at 2.0 and 200 x 120 at 1.5.
    for (const qreal ratio : {1.0, 2.0, 1.5}) {
        SetUp();
        screens.visibleFrames = {primaryArea};
        screens.devicePixelRatios = {ratio};
        ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
        ASSERT_TRUE(solidImage(300, 180).save(PinStore::imagePath(validId)));
        launchAndRestore();
        ASSERT_EQ(app->pins().size(), 1u);
        PinWindow* pin = app->pins()[0];
        EXPECT_EQ(pin->record().frame, QRectF(100, 100, 250, 120)) << ratio;
        EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(QRectF(100, 100, 250, 120))) << ratio;
        pin->actualSize();
        EXPECT_EQ(pin->record().frame.size(), QSizeF(300, 180) / ratio) << ratio;
        TearDown();
    }
}

TEST_F(PinRestoreTest, SpecialFilesInTheStoreNeitherHangNorCount) {
    // A FIFO opened for reading on the UI thread would hang the launch, not fail it.
    const QByteArray image = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":1}])";
    ASSERT_EQ(::mkfifo(QFile::encodeName(PinStore::indexPath()).constData(), 0600), 0);
    app->launch();
    ASSERT_EQ(app->pins().size(), 1u) << "no index: a new user is greeted";
    EXPECT_EQ(storedRecords(), std::vector<PinRecord>{app->pins()[0]->record()})
        << "a regular index replaces the FIFO";
    // The second half needs a new app and an empty store, so the fixture is taken down and set up
    // again within the test.
    TearDown();

    SetUp();
    Settings::set("welcomed", true);
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), image), std::nullopt);
    // This time the index is a regular file and the picture is the FIFO, so its record is read and
    // then passed over.
    ASSERT_EQ(::mkfifo(QFile::encodeName(PinStore::imagePath(validId)).constData(), 0600), 0);
    launchAndRestore();
    EXPECT_TRUE(app->pins().empty()) << "a picture that is not a regular file is missing";
    settleAll();
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), image);
    // The removal must succeed, which also shows that the app left the FIFO in place.
    EXPECT_TRUE(QFile::remove(PinStore::imagePath(validId)));
}

} // namespace

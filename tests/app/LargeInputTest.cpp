/*
 * Checks how pinning copes with more than fits at once: long lists of files, and text longer than
 * a note holds. The file tests queue an answer, make the request, read the dialogs recorded
 * meanwhile, then turn the event loop until `filesLeftToPin()` is 0 and compare the open pins with
 * the expected number. The dialog record is shared state: an answer has to be queued before the
 * request that asks for it, and reading the record empties it, so a later check sees just the
 * later alerts.
 */
#include "app/FileBatch.h"
#include "tests/app/PinAppFixture.h"

#include <algorithm>

namespace {

class LargeInputTest : public PinAppTest {
protected:
    // `pictures` small picture files, then `others` text files, all in `dir`.
    static QStringList makeFiles(const QTemporaryDir& dir, int pictures, int others = 0) {
        QStringList files;
        for (int i = 0; i < pictures; ++i) {
            files << dir.filePath(QStringLiteral("picture %1.png").arg(i));
            // The hue wraps after 359, the last one `fromHsv` takes. EXPECT stands here because
            // ASSERT returns no value and would not compile in a function that returns a list.
            EXPECT_TRUE(solidImage(12, 8, QColor::fromHsv(i % 360, 200, 200)).save(files.back()));
        }
        for (int i = 0; i < others; ++i) {
            files << dir.filePath(QStringLiteral("text %1.txt").arg(i));
            EXPECT_EQ(FileSystem::writeDirectly(files.back(), "not a picture"), std::nullopt);
        }
        return files;
    }

    QAction* stopItem() const {
        // The menu is refreshed first so that the text and visibility match the batch as it is
        // now. The item is found by its Vietnamese beginning, without the count, so the language
        // must be Vietnamese when this is called. A hidden item counts as none.
        tray->refresh();
        for (QAction* item : tray->menu()->actions()) {
            if (item->isVisible() && item->text().startsWith(QStringLiteral("Dừng ghim tệp")))
                return item;
        }
        return nullptr;
    }

    // True as soon as no file waits, which says nothing about pictures still being decoded or
    // written; the tests follow it with `settleAll()` before they count.
    bool batchDone() const { return app->filesLeftToPin() == 0; }
};

// Many files from one request are confirmed, then pinned a few each turn up to the limit, and
// the user is told what was not pinned.
TEST_F(LargeInputTest, ManyFilesAreConfirmedThenPinnedAFewEachTurn) {
    enum class From { arguments, clipboard, dialog };
    // The first two rows hold the threshold in place: 10 files are pinned without a question, 11
    // bring one. Text files count too, so 25 pictures with 3 text files are asked about as 28.
    const struct {
        const char* name;
        From from;
        int pictures;
        int others;
        std::optional<Dialogs::Answer> answer; // nothing: no question is asked
        qsizetype pinned;
        const char* report; // nullptr: nothing to tell
    } cases[] = {
        {"a few files", From::arguments, 10, 0, std::nullopt, 10, nullptr},
        {"many files, cancelled", From::arguments, 11, 0, Dialogs::Answer::second, 0, nullptr},
        {"many files, Esc", From::clipboard, 30, 0, Dialogs::Answer::cancelled, 0, nullptr},
        {"many files", From::arguments, 30, 0, Dialogs::Answer::first, 30, nullptr},
        {"many copied files with text files", From::clipboard, 25, 3, Dialogs::Answer::first, 25,
         "Đã ghim 25 ảnh. Không được ghim: 3 tệp không phải ảnh đọc được."},
        {"many chosen files", From::dialog, 12, 0, Dialogs::Answer::first, 12, nullptr},
        {"beyond the limit", From::arguments, 104, 2, Dialogs::Answer::first, 100,
         "Đã ghim 100 ảnh. Không được ghim: 6 tệp vượt quá giới hạn mỗi lần."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run SetUp once before the body and runs TearDown once more after
        // it; these inner calls give each row a fresh app and an empty store.
        SetUp();
        QTemporaryDir dir;
        const QStringList files = makeFiles(dir, c.pictures, c.others);
        // The files are chosen before the question about them.
        if (c.from == From::dialog)
            Dialogs::queueAnswer(files);
        // The row without a question queues nothing, because TearDown fails on an answer left
        // unused.
        if (c.answer)
            Dialogs::queueAnswer(*c.answer);
        switch (c.from) {
        case From::arguments:
            app->perform(Action::pinFiles, files);
            break;
        case From::clipboard: {
            QList<QUrl> urls;
            for (const QString& file : files)
                urls << QUrl::fromLocalFile(file);
            auto* data = new QMimeData;
            data->setUrls(urls);
            QApplication::clipboard()->setMimeData(data);
            app->pinClipboard();
            break;
        }
        case From::dialog:
            app->perform(Action::pinFiles);
            break;
        }
        std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
        // The file chooser is recorded as well, ahead of the question. Dropping it lets the checks
        // below read the question at index 0 whichever way the files came.
        if (c.from == From::dialog)
            shown.erase(shown.begin());
        if (c.answer) {
            ASSERT_EQ(shown.size(), 1u);
            const auto& question = std::get<Dialogs::Alert>(shown[0]);
            EXPECT_EQ(question.message, QStringLiteral("Ghim ảnh từ %1 tệp?").arg(files.size()));
            EXPECT_EQ(question.buttons, (QStringList{"Ghim", "Huỷ"}));
            // The number in the text is fixed, 106 - 100 = 6, so another row beyond the limit
            // would need its own wording here.
            EXPECT_EQ(question.detail.contains("nhiều nhất 100 tệp: 6 tệp sau đó"),
                      files.size() > FileBatch::maxFiles);
            // Nothing is pinned before the event loop turns: the request returns at once.
            EXPECT_TRUE(app->pins().empty());
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(qsizetype(app->pins().size()), c.pinned) << "a few are pinned at once";
        }

        // While the first pins stand, files are still waiting: the loop turns between them.
        if (c.answer == Dialogs::Answer::first) {
            // The smallest row that gets here has 12 files, so this fails if they are all pinned
            // before the wait first sees a pin.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !app->pins().empty(); }));
            EXPECT_GT(app->filesLeftToPin(), 0);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return batchDone(); }));
        settleAll();
        EXPECT_EQ(qsizetype(app->pins().size()), c.pinned);
        EXPECT_EQ(qsizetype(storedRecords().size()), c.pinned);
        const std::vector<Dialogs::Alert> told = alertsShown();
        // In the row beyond the limit the 6 are 4 pictures and 2 text files: what lies past the
        // first 100 is counted as over the limit, whatever it holds.
        if (c.report) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].detail, QString::fromUtf8(c.report));
        } else {
            EXPECT_TRUE(told.empty());
        }
        TearDown();
    }
}

// Only a few new pictures are decoded at a time, however many files wait.
TEST_F(LargeInputTest, OnlyAFewPicturesAreDecodedAtOnce) {
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        files << dir.filePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(pattern(QSize(900, 700)).save(files.back()));
    }
    std::size_t most = 0;
    QObject watcher;
    // `app` outlives this body, while the lambda writes to the local `most`. `watcher` is declared
    // after `most` and so destroyed before it, which cuts the connection in time.
    QObject::connect(app.get(), &PinApp::stateChanged, &watcher, [this, &most] {
        const std::vector<PinWindow*> pins = app->pins();
        most =
            std::max<std::size_t>(most, std::count_if(pins.begin(), pins.end(), [](PinWindow* pin) {
                                      return pin->picture()->isStoring();
                                  }));
    });
    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->pinFiles(files);
    // A full minute instead of the default five seconds, since 40 pictures of 900 x 700 have to be
    // read a few at a time.
    ASSERT_TRUE(QTest::qWaitFor([this] { return batchDone(); }, 60000));
    settleAll();
    EXPECT_EQ(app->pins().size(), 40u);
    // Shows that the watcher caught a picture at work; a count stuck at 0 would pass the upper
    // bound and prove nothing.
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 4u);
}

// The tray offers to stop, counting the files left; stopping leaves them alone. A second large
// request meanwhile is turned away with a word.
TEST_F(LargeInputTest, PinningFilesCanBeStoppedFromTheTray) {
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir, 60);
    EXPECT_EQ(stopItem(), nullptr);
    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->pinFiles(files);
    // Drops the question from the record, so that the refusal further down is the one alert found.
    Dialogs::takeShown();
    QAction* stop = stopItem();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), "Dừng ghim tệp (còn 60)");
    // `refresh()` relabels the same QAction, so `stop` stays usable across the change. Vietnamese
    // is set again afterwards because `stopItem()` searches for the Vietnamese text.
    Lang::shared().setChoice(AppLanguage::en);
    tray->refresh();
    EXPECT_EQ(stop->text(), "Stop Pinning Files (60 Left)");
    Lang::shared().setChoice(AppLanguage::vi);

    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->pins().empty(); }));
    // No answer is queued: a request made during a batch is refused before it comes to a question.
    app->pinFiles(files);
    const std::vector<Dialogs::Alert> told = alertsShown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].detail.startsWith("Tavrin vẫn đang ghim các tệp trước"));

    stop = stopItem();
    ASSERT_TRUE(stop);
    const qsizetype left = app->filesLeftToPin();
    ASSERT_GT(left, 0);
    EXPECT_EQ(stop->text(), QStringLiteral("Dừng ghim tệp (còn %1)").arg(left));
    // Counted before the stop. `settleAll()` then turns the loop, so a pin still on its way would
    // show up as a difference.
    const std::size_t pinned = app->pins().size();
    stop->trigger();
    EXPECT_EQ(app->filesLeftToPin(), 0);
    EXPECT_EQ(stopItem(), nullptr);
    settleAll();
    EXPECT_EQ(app->pins().size(), pinned);
    EXPECT_EQ(storedRecords().size(), pinned);
    EXPECT_TRUE(alertsShown().empty()) << "the user stopped it: nothing to tell";
}

// Copied text longer than a note holds pins its beginning and says so.
TEST_F(LargeInputTest, CopiedTextLongerThanANoteHoldsPinsItsBeginning) {
    // The emoji takes two UTF-16 units, and a cut at `maxLength` would fall between them. The note
    // therefore ends one unit earlier, at `maxLength - 1`, while the alert gives the whole length,
    // `maxLength + 10`.
    const QString text = QString(NoteText::maxLength - 1, u'a') + QStringLiteral("😀 and more");
    QApplication::clipboard()->setText(text);
    app->pinClipboard();
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->record().text, QString(NoteText::maxLength - 1, u'a'))
        << "a character is never cut in two";
    const std::vector<Dialogs::Alert> told = alertsShown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].detail, QStringLiteral("Văn bản vừa copy dài %1 ký tự; một ghi chú chứa "
                                             "được nhiều nhất %2 ký tự nên chỉ phần đầu được ghim.")
                                  .arg(text.size())
                                  .arg(NoteText::maxLength));
}

// A stored note longer than a note shows opens in part and read-only, and stays whole in the
// index through every save.
TEST_F(LargeInputTest, AStoredLongNoteStaysWholeInTheIndex) {
    // The tail adds 9 units past the limit, among them a line break, quotes and an emoji, which
    // have to survive being written to the index and read back.
    const QString text = QString(NoteText::maxLength, u'ệ') + QStringLiteral("\n\"end\"/😀");
    const PinRecord note{validId, Kind::note, QRectF(100, 100, 300, 200), 1.0, text};
    ASSERT_EQ(PinStore::save({note}), std::nullopt);
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 1u);
    PinWindow* pin = app->pins()[0];
    EXPECT_EQ(pin->noteText(), QString(NoteText::maxLength, u'ệ'));
    EXPECT_EQ(pin->record().text, text);
    EXPECT_TRUE(pin->noteNotice().contains(QString::number(text.size())));
    // Makes the app write the index again. Without this the file would still be the one saved
    // above, and the comparison would not test the app's own save.
    app->newNote(QStringLiteral("another"));
    settleAll();
    const std::vector<PinRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], note);
}

} // namespace

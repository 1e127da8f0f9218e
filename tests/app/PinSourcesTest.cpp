/*
 * Feeds the clipboard and the file panel into the app and checks what becomes a picture pin, what
 * becomes a note and what is refused with a message. Clipboard cases put a fresh QMimeData on the
 * clipboard, pin it, and then read the recorded dialogs and the open pins. Panel cases queue an
 * answer before pinFile is called, because the dialog takes it from the queue instead of asking
 * someone. Texts are compared word for word in the current language.
 */
#include "tests/app/PinAppFixture.h"

namespace {

class PinSourcesTest : public PinAppTest {};

// A case with a message expects one alert and no pin, and its kind is then not looked at. A case
// without one expects one pin of the given kind, with the given text if there is one.
struct ClipboardCase {
    const char* name;
    // The content comes from a function because the clipboard takes ownership of the QMimeData it
    // is given, so each case needs a new object made at its turn.
    std::function<QMimeData*()> content;
    Kind pinned;
    const char* message; // nullptr: no message
    const char* text = nullptr;
};

TEST_F(PinSourcesTest, PinningTheClipboard) {
    // Returns a function that builds the data later. It keeps just the pointer to the marker,
    // which is fine for string literals, as they last as long as the program.
    const auto withMarker = [](const char* marker) {
        return [marker] {
            auto* data = new QMimeData;
            data->setText(QStringLiteral("hunter2"));
            data->setData(QString::fromUtf8(marker), "secret");
            return data;
        };
    };
    const char* marked =
        "Nội dung trong bộ nhớ tạm được đánh dấu là bí mật (ví dụ mật khẩu) nên Tavrin không ghim.";
    // As the Vietnamese table words it for this desktop.
    const char* empty = "Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình vào bộ nhớ tạm (trên nhiều máy "
                        "là Ctrl+Print Screen) hoặc copy một ảnh rồi thử lại.";
    const std::vector<ClipboardCase> cases = {
        {"image and text",
         [] {
             auto* data = new QMimeData;
             // With both an image and a text on the clipboard, the image wins and the caption is
             // not pinned.
             data->setImageData(solidImage(20, 10));
             data->setText(QStringLiteral("caption"));
             return data;
         },
         Kind::image, nullptr},
        {"image with a marker",
         [] {
             auto* data = new QMimeData;
             data->setImageData(solidImage(20, 10));
             // The same marker refuses a text further down, but an image that carries it is pinned
             // without a message.
             data->setData("org.nspasteboard.ConcealedType", "");
             return data;
         },
         Kind::image, nullptr},
        {"spaces only",
         [] {
             auto* data = new QMimeData;
             // Spaces count as text and are kept as they are, without trimming; only a text of no
             // characters is treated like an empty clipboard.
             data->setText(QStringLiteral("   "));
             return data;
         },
         Kind::note, nullptr, "   "},
        {"transient marker", withMarker("org.nspasteboard.TransientType"), Kind::note, marked},
        {"concealed marker", withMarker("org.nspasteboard.ConcealedType"), Kind::note, marked},
        {"password manager hint", withMarker("x-kde-passwordManagerHint"), Kind::note, marked},
        {"empty text",
         [] {
             auto* data = new QMimeData;
             data->setText(QString());
             return data;
         },
         Kind::note, empty},
        {"nothing", [] { return new QMimeData; }, Kind::note, empty},
    };
    for (const ClipboardCase& c : cases) {
        // Each case gets a fixture of its own, so pins of an earlier case do not count in a later
        // one.
        SetUp();
        QApplication::clipboard()->setMimeData(c.content());
        app->pinClipboard();
        const auto shown = Dialogs::takeShown();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail, QString::fromUtf8(c.message))
                << c.name;
            EXPECT_TRUE(app->pins().empty()) << c.name;
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
            ASSERT_EQ(app->pins().size(), 1u) << c.name;
            EXPECT_EQ(app->pins()[0]->record().kind, c.pinned) << c.name;
            if (c.text) {
                EXPECT_EQ(app->pins()[0]->record().text, QString::fromUtf8(c.text)) << c.name;
            }
        }
        TearDown();
    }
}

TEST_F(PinSourcesTest, CopiedImageFilesArePinnedAsPictures) {
    QTemporaryDir dir;
    const QString red = dir.path() + "/red.png";
    const QString wide = dir.path() + "/wide image.jpg";
    const QString notes = dir.path() + "/notes.txt";
    solidImage(30, 20, Qt::red).save(red);
    solidImage(90, 30).save(wide);
    ASSERT_EQ(FileSystem::writeDirectly(notes, "just text"), std::nullopt);
    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    // Expected sizes are those of the pins, not of the files. A pin is at least 80 wide and 60
    // high: the 30 x 20 picture gives 80 x 60, and the 90 x 30 one keeps its width and gives 90 x
    // 60.
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool gnomeList;               // GNOME's own list instead of text/uri-list
        std::vector<QSizeF> pictures; // empty: the text becomes a note
    } cases[] = {
        {"pictures and a text file",
         {file(red), file(notes), file(wide)},
         false,
         {{80, 60}, {90, 60}}},
        {"one picture", {file(wide)}, false, {{90, 60}}},
        {"GNOME's list", {file(red)}, true, {{80, 60}}},
        {"a picture and a web address", {file(red), QUrl("https://example.com/a.png")}, false, {}},
        {"no picture", {file(notes)}, false, {}},
        {"a picture that is gone", {file(dir.path() + "/gone.png"), file(notes)}, false, {}},
    };
    // A text file among pictures is passed over, but a web address among them turns the whole
    // clipboard into a note, as does a list in which no picture can be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QStringList paths;
        // Builds the plain text that goes along with the list, one path or address to a line. The
        // same string is expected back when the clipboard ends up as a note.
        for (const QUrl& url : c.urls)
            paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        auto* data = new QMimeData;
        if (c.gnomeList) {
            // GNOME's format starts with the word copy, followed by one encoded URL on each line.
            QByteArray list = "copy";
            for (const QUrl& url : c.urls)
                list += "\n" + url.toEncoded();
            data->setData("x-special/gnome-copied-files", list);
        } else {
            data->setUrls(c.urls);
        }
        data->setText(paths.join(u'\n'));
        QApplication::clipboard()->setMimeData(data);
        app->pinClipboard();
        EXPECT_TRUE(Dialogs::takeShown().empty());
        const auto pins = app->pins();
        if (c.pictures.empty()) {
            ASSERT_EQ(pins.size(), 1u);
            EXPECT_EQ(pins[0]->record().kind, Kind::note);
            EXPECT_EQ(pins[0]->record().text, paths.join(u'\n'));
        } else {
            ASSERT_EQ(pins.size(), c.pictures.size());
            for (std::size_t i = 0; i < pins.size(); ++i) {
                EXPECT_EQ(pins[i]->record().kind, Kind::image);
                EXPECT_EQ(pins[i]->record().frame.size(), c.pictures[i]);
            }
            settle();
            // Saving has to be finished before the PNG files are counted, one for each picture
            // pinned.
            EXPECT_TRUE(app->flushSaves());
            EXPECT_EQ(pngFiles().size(), static_cast<qsizetype>(c.pictures.size()));
        }
        TearDown();
    }
}

TEST_F(PinSourcesTest, PinningFilesPassesOverUnreadableOnesAndSaysWhy) {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.png";
    const QString b = dir.path() + "/b.jpg";
    solidImage(30, 20).save(a);
    solidImage(40, 30).save(b);
    ASSERT_EQ(FileSystem::writeDirectly(dir.path() + "/c.png", "not an image"), std::nullopt);
    // Two readable pictures are mixed with a file that is no image and a path that does not exist,
    // so the loop must go on after each failure and collect the reasons in one alert.
    Dialogs::queueAnswer(QStringList{a, dir.path() + "/c.png", b, dir.path() + "/missing.png"});
    app->pinFile();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u) << "the panel, then what was passed over";
    EXPECT_EQ(std::get<Dialogs::Alert>(shown[1]).detail,
              "Tavrin không ghim được 2 tệp:\n" + dir.path() +
                  "/c.png: đây không phải là ảnh Tavrin đọc được\n" + dir.path() +
                  "/missing.png: không có tệp này");
    ASSERT_EQ(app->pins().size(), 2u);
    const QRectF first = app->pins()[0]->record().frame;
    const QRectF second = app->pins()[1]->record().frame;
    EXPECT_EQ(app->pins()[0]->record().frame.size(), QSizeF(80, 60));
    // Both pictures are raised to 80 x 60, so the part for half the difference in width is zero
    // and the second pin stands 24 to the right of the first.
    EXPECT_EQ(second.x() - first.x(), 24 + (80 - 80) / 2.0);

    // An empty answer stands for a cancelled panel.
    Dialogs::queueAnswer(std::monostate{});
    app->pinFile();
    EXPECT_EQ(app->pins().size(), 2u) << "a cancelled panel changes nothing";
}

TEST_F(PinSourcesTest, ThePanelsTitleAndFilterSpeakTheCurrentLanguage) {
    const std::tuple<AppLanguage, const char*, const char*> cases[] = {
        {AppLanguage::vi, "Ảnh (", "Chọn ảnh để ghim"},
        {AppLanguage::en, "Images (", "Choose Images to Pin"}};
    // The language is switched while the app is running, so title and filter must be looked up
    // when the panel opens. Cancelling each time keeps pins out of it.
    for (const auto& [language, start, title] : cases) {
        Lang::shared().setChoice(language);
        Dialogs::queueAnswer(std::monostate{});
        app->pinFile();
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        const QString filter = std::get<Dialogs::OpenDialog>(shown[0]).nameFilter;
        EXPECT_TRUE(filter.startsWith(QString::fromUtf8(start))) << filter.toStdString();
        EXPECT_TRUE(filter.contains("*.png")) << filter.toStdString();
        EXPECT_EQ(std::get<Dialogs::OpenDialog>(shown[0]).title, QString::fromUtf8(title));
    }
    // The choice is shared by all tests in the process, so it is put back at the end.
    Lang::shared().setChoice(AppLanguage::system);
}

} // namespace

#include "app/PinApp.h"
#include "base/Image.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "tests/TestImages.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString validId = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");

QImage solidImage(int width, int height, QColor color = Qt::blue) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void settle() {
    ImageFileWriter::waitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QStringList pngFiles() {
    return QDir(PinStore::folder()).entryList(QStringList{"*.png"}, QDir::Files);
}

void expectFrame(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

class PinAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dialogs::takeShown();
        QDir folder(PinStore::folder());
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(file);
        UserDefaults::remove("welcomed");
        QApplication::clipboard()->clear();
        app = std::make_unique<PinApp>(WindowSystem::create(),
                                       [] { return std::optional<QRectF>(); });
    }
    void TearDown() override {
        app.reset();
        settle();
        EXPECT_FALSE(Dialogs::hasQueuedAnswers()) << "a queued answer was not used";
        Dialogs::takeShown();
    }

    std::vector<PinRecord> storedRecords() {
        return PinStore::decode(FileSystem::readAll(PinStore::indexPath()).value_or("x"))
            .value_or(std::vector<PinRecord>{});
    }

    std::unique_ptr<PinApp> app;
};

TEST_F(PinAppTest, NotesCascadeFromTheTopRightOfTheScreenArea) {
    app->newNote();
    app->newNote(QStringLiteral("second"));
    app->newNote(QStringLiteral("third"));
    const auto pins = app->pins();
    ASSERT_EQ(pins.size(), 3u);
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
        settle();
        const std::optional<Image> file = Image::fromFile(PinStore::imagePath(record.id));
        ASSERT_TRUE(file) << "the PNG file is written";
        EXPECT_EQ(file->representations()[0],
                  (Image::Representation{c.size.width(), c.size.height()}));
        EXPECT_EQ(storedRecords().back(), record);
        TearDown();
    }
}

TEST_F(PinAppTest, TooLargeImageShowsTheMessageAndWritesNothing) {
    app->pinImage(Image({{12000, 10001}}, QSizeF(12000, 10001)));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Tavrin");
    EXPECT_EQ(alert.informative, "Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh).");
    EXPECT_TRUE(app->pins().empty());
    EXPECT_FALSE(QFile::exists(PinStore::indexPath()));
    EXPECT_TRUE(pngFiles().isEmpty());
}

TEST_F(PinAppTest, HidingShowingAndClickThroughOffNeverRewriteTheIndex) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(40, 40)));
    const auto pins = app->pins();
    pins[0]->setClickThrough(true);
    pins[1]->setClickThrough(true);
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    app->toggleHidden();
    EXPECT_TRUE(app->isHidden());
    for (PinWindow* pin : pins)
        EXPECT_FALSE(pin->isVisible());
    app->newNote(QStringLiteral("while hidden"));
    EXPECT_TRUE(app->pins().back()->isVisible());
    EXPECT_TRUE(app->isHidden());
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    app->disableClickThrough();
    for (PinWindow* pin : pins)
        EXPECT_FALSE(pin->isClickThrough());
    app->toggleHidden();
    EXPECT_FALSE(app->isHidden());
    for (PinWindow* pin : app->pins())
        EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("sentinel"));
}

TEST_F(PinAppTest, CloseAllAsksAndClosesEverythingOnlyWhenConfirmed) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(30, 30)));
    app->pinImage(Image(solidImage(30, 30)));
    settle();
    ASSERT_EQ(pngFiles().size(), 2);

    Dialogs::queueAnswer(Dialogs::firstButton + 1);
    app->closeAll();
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Đóng tất cả 3 ghim?");
    EXPECT_EQ(alert.informative, "Ảnh và ghi chú đã ghim sẽ bị xoá.");
    EXPECT_EQ(alert.buttons, (QStringList{"Đóng tất cả", "Huỷ"}));
    EXPECT_EQ(app->pins().size(), 3u);
    EXPECT_EQ(pngFiles().size(), 2);

    Dialogs::queueAnswer(Dialogs::firstButton);
    app->closeAll();
    settle();
    EXPECT_TRUE(app->pins().empty());
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("[]"));
    EXPECT_TRUE(pngFiles().isEmpty());
}

TEST_F(PinAppTest, ClosingDeletesOnlyTheImageFileOfAValidImagePin) {
    for (const QString& name : {QStringLiteral("abc.png"), validId + ".png"})
        ASSERT_EQ(FileSystem::writeDirectly(PinStore::folder() + "/" + name, "png"), std::nullopt);
    app->open(PinRecord{"abc", Kind::image, QRectF(10, 10, 100, 100), 1, std::nullopt},
              solidImage(10, 10));
    app->open(PinRecord{validId, Kind::note, QRectF(10, 10, 100, 100), 1, QStringLiteral("n")},
              std::nullopt);
    EXPECT_FALSE(QFile::exists(PinStore::indexPath())) << "opening does not save";
    for (PinWindow* pin : app->pins())
        pin->closePin();
    settle();
    EXPECT_TRUE(QFile::exists(PinStore::folder() + "/abc.png"));
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(validId)));

    app->open(PinRecord{validId, Kind::image, QRectF(10, 10, 100, 100), 1, std::nullopt},
              solidImage(10, 10));
    app->pins()[0]->closePin();
    settle();
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(validId)));
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), QByteArray("[]"));
}

TEST_F(PinAppTest, ClosingAnImagePinRightAfterPinningLeavesNoFile) {
    for (int i = 0; i < 5; ++i) {
        app->pinImage(Image(solidImage(2000, 1500)));
        app->pins().back()->closePin();
    }
    settle();
    EXPECT_TRUE(pngFiles().isEmpty());
    EXPECT_TRUE(QDir(PinStore::folder())
                    .entryList(QStringList{".*.png.*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

struct ClipboardCase {
    const char* name;
    std::function<QMimeData*()> content;
    Kind pinned;
    const char* message; // nullptr: no message
    const char* text = nullptr;
};

TEST_F(PinAppTest, PinningTheClipboard) {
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
             data->setImageData(solidImage(20, 10));
             data->setText(QStringLiteral("caption"));
             return data;
         },
         Kind::image, nullptr},
        {"image with a marker",
         [] {
             auto* data = new QMimeData;
             data->setImageData(solidImage(20, 10));
             data->setData("org.nspasteboard.ConcealedType", "");
             return data;
         },
         Kind::image, nullptr},
        {"spaces only",
         [] {
             auto* data = new QMimeData;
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
        SetUp();
        QApplication::clipboard()->setMimeData(c.content());
        app->pinClipboard();
        const auto shown = Dialogs::takeShown();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).informative, QString::fromUtf8(c.message))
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

// A sound header that promises a picture, then damaged pixel data.
QByteArray damagedPng() {
    QByteArray bytes = pngBytes(solidImage(300, 200, Qt::red));
    // The first chunk after the 33 bytes of signature and header is the pixel data.
    for (int i = 45; i < 55; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}

TEST_F(PinAppTest, PinnedPicturesArriveAfterTheirWindowStands) {
    struct Case {
        const char* name;
        QByteArray clipboard;
        bool kept;
    };
    const QByteArray good = pngBytes(solidImage(300, 200, Qt::red));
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
        EXPECT_EQ(storedRecords().size(), 1u) << c.name;

        settle();
        if (c.kept) {
            ASSERT_EQ(app->pins().size(), 1u) << c.name;
            EXPECT_TRUE(app->pins()[0]->hasPicture()) << c.name;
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

TEST_F(PinAppTest, RestoredPicturesThatDoNotDecodeAreLeftOutQuietly) {
    const QString brokenId = QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F9A0");
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":1},{"id":")" +
                             brokenId.toUtf8() +
                             R"(","kind":"image","frame":[[50,60],[300,200]],"alpha":1}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    solidImage(300, 200).save(PinStore::imagePath(validId));
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::imagePath(brokenId), damagedPng()),
              std::nullopt);
    UserDefaults::set("welcomed", true);

    app->launch();
    EXPECT_EQ(app->pins().size(), 2u) << "both stand while their pictures decode";
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->record().id, validId);
    EXPECT_TRUE(app->pins()[0]->hasPicture());
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(brokenId))) << "its file is not deleted";
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index) << "restoring never saves";
}

TEST_F(PinAppTest, PinningFilesSkipsUnreadableOnesSilently) {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.png";
    const QString b = dir.path() + "/b.jpg";
    solidImage(30, 20).save(a);
    solidImage(40, 30).save(b);
    ASSERT_EQ(FileSystem::writeDirectly(dir.path() + "/c.png", "not an image"), std::nullopt);
    Dialogs::queueAnswer(QStringList{a, dir.path() + "/c.png", b, dir.path() + "/missing.png"});
    app->pinFile();
    ASSERT_EQ(Dialogs::takeShown().size(), 1u) << "only the panel, no message";
    ASSERT_EQ(app->pins().size(), 2u);
    const QRectF first = app->pins()[0]->record().frame;
    const QRectF second = app->pins()[1]->record().frame;
    EXPECT_EQ(app->pins()[0]->record().frame.size(), QSizeF(80, 60));
    EXPECT_EQ(second.x() - first.x(), 24 + (80 - 80) / 2.0);

    Dialogs::queueAnswer(std::monostate{});
    app->pinFile();
    EXPECT_EQ(app->pins().size(), 2u) << "a cancelled panel changes nothing";
}

TEST_F(PinAppTest, ThePanelsFilterSpeaksTheCurrentLanguage) {
    const std::pair<AppLanguage, const char*> cases[] = {{AppLanguage::vi, "Ảnh ("},
                                                         {AppLanguage::en, "Images ("}};
    for (const auto& [language, start] : cases) {
        Lang::shared().setChoice(language);
        Dialogs::queueAnswer(std::monostate{});
        app->pinFile();
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        const QString filter = std::get<Dialogs::OpenPanel>(shown[0]).nameFilter;
        EXPECT_TRUE(filter.startsWith(QString::fromUtf8(start))) << filter.toStdString();
        EXPECT_TRUE(filter.contains("*.png")) << filter.toStdString();
    }
    Lang::shared().setChoice(AppLanguage::system);
}

TEST_F(PinAppTest, FirstLaunchGreetsWithOneSavedNote) {
    app->launch();
    ASSERT_EQ(app->pins().size(), 1u);
    const PinRecord& note = app->pins()[0]->record();
    EXPECT_EQ(note.text, app->welcomeText());
    expectFrame(note.frame, QRectF(1120, 620, 280, 220));
    EXPECT_TRUE(UserDefaults::boolean("welcomed"));
    EXPECT_EQ(storedRecords(), std::vector<PinRecord>{note});
}

TEST_F(PinAppTest, LaunchRestoresWhatItCanAndGreetsOnlyANewUser) {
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
            UserDefaults::set("welcomed", true);
        ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), c.index), std::nullopt);
        if (c.writeImage)
            solidImage(300, 200).save(PinStore::imagePath(validId));
        app->launch();
        EXPECT_EQ(app->pins().size(), c.expectedPins) << c.name;
        EXPECT_EQ(UserDefaults::boolean("welcomed"), c.welcomedAfter) << c.name;
        EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), c.index)
            << c.name << ": restoring never saves";
        for (PinWindow* pin : app->pins())
            EXPECT_NE(pin->record().text, app->welcomeText()) << c.name;
        TearDown();
        UserDefaults::remove("welcomed");
    }
}

TEST_F(PinAppTest, RestoredPinsKeepTheirStoredState) {
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":0.5}])";
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), index), std::nullopt);
    solidImage(300, 200).save(PinStore::imagePath(validId));
    app->launch();
    ASSERT_EQ(app->pins().size(), 1u);
    PinWindow* pin = app->pins()[0];
    EXPECT_EQ(pin->record(),
              (PinRecord{validId, Kind::image, QRectF(5, 6, 300, 200), 0.5, std::nullopt}));
    EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(QRectF(5, 6, 300, 200)));
    EXPECT_NEAR(pin->windowOpacity(), 0.5, 1.0 / 255);
}

} // namespace

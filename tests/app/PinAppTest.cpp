#include "app/PinApp.h"
#include "app/ClosedPins.h"
#include "base/Image.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "files/FileSystem.h"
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

std::vector<Dialogs::Alert> alertsShown() {
    std::vector<Dialogs::Alert> alerts;
    for (const Dialogs::Shown& shown : Dialogs::takeShown())
        alerts.push_back(std::get<Dialogs::Alert>(shown));
    return alerts;
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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
        FileSystem::setWriteFailureForTesting(0);
        clearStoreFolder();
        Settings::remove("welcomed");
        QApplication::clipboard()->clear();
        app = std::make_unique<PinApp>(WindowSystem::create(), [this] { return screens; });
    }
    void TearDown() override {
        FileSystem::setWriteFailureForTesting(0);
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
};

// Stored frames: the primary screen's visible area and a second screen to its right.
const QRectF primaryArea(0, 0, 1440, 900);
const QRectF rightArea(1440, -100, 1920, 1080);

// The pin's full picture, read back from its file when memory no longer holds it.
std::optional<QImage> fullPictureOf(PinWindow* pin) {
    struct Answer {
        bool done = false;
        std::optional<QImage> full;
    };
    auto answer = std::make_shared<Answer>();
    pin->imageView()->withFullPicture(
        [answer](const QImage& full) {
            answer->full = full;
            answer->done = true;
        },
        [answer](const QString&) { answer->done = true; });
    static_cast<void>(QTest::qWaitFor([answer] { return answer->done; }));
    return answer->full;
}

bool inside(const QRectF& frame, const QRectF& area) {
    return frame.x() >= area.x() && frame.y() >= area.y() && frame.right() <= area.right() &&
           frame.bottom() <= area.bottom();
}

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
        settleAll();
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
    EXPECT_EQ(alert.detail, "Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh).");
    EXPECT_TRUE(app->pins().empty());
    settleAll();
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
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    app->toggleHidden();
    EXPECT_TRUE(app->isHidden());
    for (PinWindow* pin : pins)
        EXPECT_FALSE(pin->isVisible());
    app->newNote(QStringLiteral("while hidden"));
    EXPECT_TRUE(app->pins().back()->isVisible());
    EXPECT_TRUE(app->isHidden());
    settleAll();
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

TEST_F(PinAppTest, CloseAllAsksAndClosesEverythingOnlyWhenConfirmed) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(30, 30)));
    app->pinImage(Image(solidImage(30, 30)));
    settleAll();
    ASSERT_EQ(pngFiles().size(), 2);

    Dialogs::queueAnswer(Dialogs::Answer::second);
    app->closeAll();
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Đóng tất cả 3 ghim?");
    EXPECT_EQ(alert.detail, "Ảnh và ghi chú đã ghim sẽ bị xoá.");
    EXPECT_EQ(alert.buttons, (QStringList{"Đóng tất cả", "Huỷ"}));
    EXPECT_EQ(app->pins().size(), 3u);
    EXPECT_EQ(pngFiles().size(), 2);

    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->closeAll();
    settleAll();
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
    for (int i = 0; i < 5; ++i) {
        app->pinImage(Image(solidImage(2000, 1500)));
        app->pins().back()->closePin();
    }
    settleAll();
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

// A file manager's copy puts the files' addresses on the clipboard, with their paths as text.
TEST_F(PinAppTest, CopiedImageFilesArePinnedAsPictures) {
    QTemporaryDir dir;
    const QString red = dir.path() + "/red.png";
    const QString wide = dir.path() + "/wide image.jpg";
    const QString notes = dir.path() + "/notes.txt";
    solidImage(30, 20, Qt::red).save(red);
    solidImage(90, 30).save(wide);
    ASSERT_EQ(FileSystem::writeDirectly(notes, "just text"), std::nullopt);
    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QStringList paths;
        for (const QUrl& url : c.urls)
            paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        auto* data = new QMimeData;
        if (c.gnomeList) {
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
            EXPECT_TRUE(app->flushSaves());
            EXPECT_EQ(pngFiles().size(), static_cast<qsizetype>(c.pictures.size()));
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

        settleAll();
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
    Settings::set("welcomed", true);

    app->launch();
    EXPECT_TRUE(app->pins().empty()) << "the windows come after launch has returned";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    settleAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->pins()[0]->record().id, validId);
    EXPECT_TRUE(app->pins()[0]->hasPicture());
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(brokenId))) << "its file is not deleted";
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index) << "restoring never saves";
}

// Ten stored pins, every third one a picture, each at its own place.
std::vector<PinRecord> storedMix() {
    std::vector<PinRecord> records;
    for (int i = 0; i < 10; ++i) {
        const QString id =
            QStringLiteral("3C4D5E6F-7081-4293-A4B5-C6D7E8F9A0%1").arg(i, 2, 10, QChar('0'));
        const QRectF frame(20 * i, 10 * i, 300, 200);
        if (i % 3 == 0)
            records.push_back({id, Kind::image, frame, 1.0, std::nullopt});
        else
            records.push_back({id, Kind::note, frame, 1.0, QStringLiteral("note %1").arg(i)});
    }
    return records;
}

TEST_F(PinAppTest, LaunchReturnsBeforeThePinsAndReopensThemInIndexOrder) {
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
        EXPECT_EQ(pin->hasPicture(), pin->isImagePin()) << pin->record().id.toStdString();
    }
    EXPECT_EQ(open, stored);
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), *index) << "restoring never saves";
}

// Saves made while the windows are still coming keep every record not yet open in its place.
TEST_F(PinAppTest, SavesDuringRestoreKeepTheWaitingRecordsInTheirPlaces) {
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
    QCoreApplication::sendPostedEvents(app.get(), QEvent::MetaCall);
    ASSERT_TRUE(app->isRestoring());
    const size_t first = app->pins().size();
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, stored.size());

    app->newNote(QStringLiteral("new"));
    const PinRecord added = app->pins().back()->record();
    std::vector<PinRecord> expected = stored;
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(first), added);
    EXPECT_EQ(storedRecords(), expected) << "a new pin among the open ones, the rest after it";

    app->pins()[0]->close();
    expected.erase(expected.begin());
    EXPECT_EQ(storedRecords(), expected) << "a closed pin goes, the waiting ones stay";

    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
    std::vector<PinRecord> open;
    for (PinWindow* pin : app->pins())
        open.push_back(pin->record());
    EXPECT_EQ(open, expected) << "the windows stand in the order the saves kept";
    settleAll();
}

// Hiding or closing every pin before the first windows stand also takes in those still coming.
TEST_F(PinAppTest, ActionsOnEveryPinDuringRestoreReachTheWaitingOnes) {
    const std::vector<PinRecord> stored = storedMix();
    for (const bool closing : {false, true}) {
        SetUp();
        ASSERT_EQ(PinStore::save(stored), std::nullopt);
        Settings::set("welcomed", true);
        app->launch();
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
            ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
            EXPECT_TRUE(app->pins().empty()) << "nothing comes back after the close";
            EXPECT_TRUE(storedRecords().empty());
        } else {
            app->toggleHidden();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !app->isRestoring(); }));
            ASSERT_FALSE(app->pins().empty());
            for (PinWindow* pin : app->pins())
                EXPECT_FALSE(pin->isVisible()) << pin->record().id.toStdString();
        }
        TearDown();
    }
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
        const QString filter = std::get<Dialogs::OpenDialog>(shown[0]).nameFilter;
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
    EXPECT_TRUE(Settings::boolean("welcomed"));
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
            Settings::set("welcomed", true);
        ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), c.index), std::nullopt);
        if (c.writeImage)
            solidImage(300, 200).save(PinStore::imagePath(validId));
        launchAndRestore();
        EXPECT_EQ(app->pins().size(), c.expectedPins) << c.name;
        EXPECT_EQ(Settings::boolean("welcomed"), c.welcomedAfter) << c.name;
        settleAll();
        EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), c.index)
            << c.name << ": restoring never saves";
        for (PinWindow* pin : app->pins())
            EXPECT_NE(pin->record().text, app->welcomeText()) << c.name;
        TearDown();
        Settings::remove("welcomed");
    }
}

// A stored frame off every screen: the window manager (or Tavrin) moves the window into view.
// Neither restoring nor another pin's save may write that frame, and the index is not written at
// all until someone acts on a pin.
TEST_F(PinAppTest, RestoringNeverWritesTheIndexAndOthersSaveTheStoredFrame) {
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
    far->setGeometry(QRect(QPoint(60, 60), far->size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !far->frameSettling(); }));
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index);

    near->setOpacity(50);
    const std::vector<PinRecord> afterOther = storedRecords();
    ASSERT_EQ(afterOther.size(), 2u);
    EXPECT_EQ(afterOther[0].frame, QRectF(5000, 6000, 280, 220));
    EXPECT_EQ(afterOther[1].alpha, 0.5);

    far->setOpacity(85);
    EXPECT_EQ(storedRecords()[0].frame, ScreenFrames::fromQt(QRect(60, 60, 280, 220)))
        << "acting on the pin keeps it where it now is";
}

TEST_F(PinAppTest, RestoredPinsKeepTheirStoredState) {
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
    EXPECT_NEAR(pin->windowOpacity(), 0.5, 1.0 / 255);
}

TEST_F(PinAppTest, AFailedSaveIsToldOnceAndEverythingReachesTheDiskLater) {
    app->writer().setRetryInterval(std::chrono::milliseconds(20));
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->newNote(QStringLiteral("typed on a full disk"));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "never told from inside a save";
    app->pinImage(Image(solidImage(30, 20)));
    settle();
    EXPECT_FALSE(app->flushSaves());

    std::vector<Dialogs::Alert> alerts;
    ASSERT_TRUE(QTest::qWaitFor([&] {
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
    app->pins()[0]->setOpacity(50);
    QTest::qWait(150);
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
    EXPECT_EQ(pngFiles(), QStringList{app->pins()[1]->record().id + ".png"});
    QTest::qWait(50);
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing is said when saving works again";

    // Failing again later is a new episode, told again.
    FileSystem::setWriteFailureForTesting(EROFS);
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

TEST_F(PinAppTest, QuittingWaitsForTheLastStateAndAsksWhenItCannotBeWritten) {
    app->newNote(QStringLiteral("a"));
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->newNote(QStringLiteral("b"));
    app->pinImage(Image(solidImage(30, 20)));
    ASSERT_TRUE(QTest::qWaitFor([] { return !alertsShown().empty(); })) << "the failure itself";
    Dialogs::queueAnswer(Dialogs::Answer::first);  // try again: it fails again
    Dialogs::queueAnswer(Dialogs::Answer::second); // quit anyway
    // Quitting ends the running event loop, as the tray's quit item does.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(QApplication::exec(), 0);
    const std::vector<Dialogs::Alert> alerts = alertsShown();
    ASSERT_EQ(alerts.size(), 2u) << "asked again after a retry that failed";
    EXPECT_EQ(alerts[0].message, "Chưa lưu được ghim");
    EXPECT_EQ(alerts[0].detail,
              "Tavrin không ghi được vào " + PinStore::folder() + ": " + reason(ENOSPC) +
                  ".\n\nNếu thoát bây giờ sẽ mất các thay đổi mới nhất của 3 ghim, 1 ảnh.");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Thử lại", "Vẫn thoát"}));
    EXPECT_EQ(app->pins().size(), 3u) << "quitting closes no pin";
    QTest::qWait(50);
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "failures while quitting are the quit alert's";
}

TEST_F(PinAppTest, ClosedPinsComeBackOneClosingAtATime) {
    app->newNote(QStringLiteral("keep me"));
    app->pinImage(Image(solidImage(60, 40, Qt::red)));
    settleAll();
    const std::vector<PinWindow*> pins = app->pins();
    pins[0]->setOpacity(40);
    const PinRecord noteRecord = pins[0]->record();
    const PinRecord imageRecord = pins[1]->record();
    EXPECT_FALSE(app->canReopen());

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->pins()[1]->hasPicture(); }));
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

TEST_F(PinAppTest, CloseAllComesBackAllAtOnce) {
    app->newNote(QStringLiteral("a"));
    app->pinImage(Image(solidImage(30, 30)));
    app->newNote(QStringLiteral("b"));
    settleAll();
    const std::vector<PinRecord> before = storedRecords();
    ASSERT_EQ(before.size(), 3u);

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
    EXPECT_EQ(pngFiles(), QStringList{before[1].id + ".png"});
    EXPECT_FALSE(app->canReopen());
}

TEST_F(PinAppTest, APictureKeptOnlyInItsFileComesBackWholeAndUnchanged) {
    // Every pixel its own colour: a picture that went through its smaller copy would show it.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 255));
    }
    const QByteArray png = pngBytes(picture);
    const QString path = PinStore::imagePath(validId);
    ASSERT_EQ(FileSystem::writeAtomically(path, png), std::nullopt);
    const PinRecord record{validId, Kind::image, QRectF(100, 100, 160, 120), 1.0, std::nullopt};
    ASSERT_EQ(PinStore::save({record}), std::nullopt);
    Settings::set("welcomed", true);
    launchAndRestore();
    ASSERT_EQ(app->pins().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->pins()[0]->hasPicture(); }));
    EXPECT_FALSE(app->pins()[0]->fullPicture()) << "memory holds only the copy shown";
    EXPECT_EQ(app->pins()[0]->imageView()->shownPicture().size(), QSize(160, 120));

    for (const bool all : {false, true}) {
        if (all) {
            Dialogs::queueAnswer(Dialogs::Answer::first);
            app->closeAll();
            Dialogs::takeShown();
        } else {
            app->pins()[0]->closePin();
        }
        settleAll();
        EXPECT_FALSE(QFile::exists(path)) << all;
        EXPECT_TRUE(storedRecords().empty()) << all;

        app->reopenClosed();
        EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing to tell " << all;
        ASSERT_EQ(app->pins().size(), 1u) << all;
        EXPECT_EQ(app->pins()[0]->record(), record) << all;
        ASSERT_TRUE(QTest::qWaitFor([this] { return app->pins()[0]->hasPicture(); })) << all;
        const std::optional<QImage> full = fullPictureOf(app->pins()[0]);
        ASSERT_TRUE(full) << all;
        EXPECT_EQ(full->convertToFormat(QImage::Format_RGB32), picture) << all;
        settleAll();
        EXPECT_EQ(FileSystem::readAll(path), png) << "the same bytes are stored again " << all;
        EXPECT_EQ(storedRecords(), std::vector<PinRecord>{record}) << all;
    }
}

TEST_F(PinAppTest, APictureNotYetWrittenStaysWholeInMemoryUntilItsFileIs) {
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 255));
    }
    FileSystem::setWriteFailureForTesting(ENOSPC);
    app->pinImage(Image(picture), QRectF(100, 100, 160, 120));
    ASSERT_TRUE(QTest::qWaitFor([] { return !alertsShown().empty(); })) << "the full disk";
    ASSERT_EQ(app->pins().size(), 1u);
    PinWindow* pin = app->pins()[0];
    ASSERT_TRUE(QTest::qWaitFor([pin] {
        return pin->imageView()->shownPicture().size() == QSize(160, 120);
    })) << "shown from a smaller copy";
    ASSERT_TRUE(pin->fullPicture()) << "the only whole picture is in memory";
    EXPECT_EQ(*pin->fullPicture(), picture);

    FileSystem::setWriteFailureForTesting(0);
    app->writer().retryNow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->flushSaves(); }));
    EXPECT_TRUE(QTest::qWaitFor([pin] { return !pin->fullPicture(); })) << "written: it may go";
    const std::optional<QImage> full = fullPictureOf(pin);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->convertToFormat(QImage::Format_RGB32), picture) << "read back from the file";
}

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
    for (const Case& c : cases) {
        ClosedPins closed(3, 1000);
        for (std::size_t i = 0; i < c.closings.size(); ++i) {
            ClosedPins::Closing closing;
            for (std::size_t j = 0; j < c.closings[i].size(); ++j) {
                ClosedPins::Pin pin;
                pin.record.id = QStringLiteral("%1.%2").arg(i).arg(j);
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
            kept.insert(kept.begin(), ids);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST_F(PinAppTest, SpecialFilesInTheStoreNeitherHangNorCount) {
    // A FIFO opened for reading on the UI thread would hang the launch, not fail it.
    const QByteArray image = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[5,6],[300,200]],"alpha":1}])";
    ASSERT_EQ(::mkfifo(QFile::encodeName(PinStore::indexPath()).constData(), 0600), 0);
    app->launch();
    ASSERT_EQ(app->pins().size(), 1u) << "no index: a new user is greeted";
    EXPECT_EQ(storedRecords(), std::vector<PinRecord>{app->pins()[0]->record()})
        << "a regular index replaces the FIFO";
    TearDown();

    SetUp();
    Settings::set("welcomed", true);
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), image), std::nullopt);
    ASSERT_EQ(::mkfifo(QFile::encodeName(PinStore::imagePath(validId)).constData(), 0600), 0);
    launchAndRestore();
    EXPECT_TRUE(app->pins().empty()) << "a picture that is not a regular file is missing";
    settleAll();
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), image);
    EXPECT_TRUE(QFile::remove(PinStore::imagePath(validId)));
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
    const Case cases[] = {
        {"on the primary screen", {700, 450}, {1120, 620, 280, 220}, {594, 326, 300, 200}},
        {"on the second screen", {2000, 0}, {3040, 700, 280, 220}, {2274, 316, 300, 200}},
        {"between them, nearer the second",
         {1500, 950},
         {3040, 700, 280, 220},
         {2274, 316, 300, 200}},
    };
    for (const Case& c : cases) {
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
    std::set<std::pair<double, double>> corners;
    for (PinWindow* pin : pins) {
        const QRectF frame = pin->record().frame;
        EXPECT_TRUE(inside(frame, primaryArea)) << frame.x() << ", " << frame.y();
        corners.emplace(frame.x(), frame.bottom());
    }
    EXPECT_EQ(corners.size(), 50u) << "no note on top of another";
    EXPECT_EQ(storedRecords().size(), 50u);
}

TEST_F(PinAppTest, RestoredPinsOutOfReachAreShownInsideWithoutSaving) {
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
    const Expected expected[] = {
        {{1400, 300, 300, 200}, {1140, 300, 300, 200}},
        {{100, -200, 280, 220}, {100, 0, 280, 220}},
        {{-100, 400, 280, 220}, {-100, 400, 280, 220}}, // 180 points of it are on the screen
    };
    for (size_t i = 0; i < 3; ++i) {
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

TEST_F(PinAppTest, ScreenChangesBringPinsIntoViewAndBackAgain) {
    screens = {{primaryArea, rightArea}, {700, 450}, {}};
    const QRectF left(2000, 300, 280, 220);
    const QRectF moved(2100, 200, 280, 220);
    app->open(PinRecord{validId, Kind::note, left, 1, QStringLiteral("a")}, std::nullopt);
    app->open(PinRecord{"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9", Kind::note, moved, 1,
                        QStringLiteral("b")},
              std::nullopt);
    const auto pins = app->pins();
    ASSERT_EQ(FileSystem::writeAtomically(PinStore::indexPath(), "sentinel"), std::nullopt);

    // The second screen goes (a laptop undocked).
    screens.visibleFrames = {primaryArea};
    app->screensChanged();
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
        EXPECT_EQ(full->deviceIndependentSize(), c.size) << c.what;
        const QString path = PinStore::imagePath(pin->record().id);
        if (const std::optional<QByteArray> clipboard = picture.pngData()) {
            EXPECT_EQ(FileSystem::readAll(path), *clipboard) << c.what;
        }
        const std::optional<Image> stored = Image::fromFile(path);
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(stored->density(), c.storedDensity) << c.what;
        TearDown();
    }
}

TEST_F(PinAppTest, RestoredFramesStayInPointsWhateverTheScale) {
    // Stored bytes without a density: measured against the screen the pin stands on.
    const QByteArray index = R"([{"id":")" + validId.toUtf8() +
                             R"(","kind":"image","frame":[[100,100],[250,120]],"alpha":1}])";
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

} // namespace

#include "pins/PinWindow.h"
#include "base/Image.h"
#include "lang/Lang.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString id = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");

class PinWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<PinWindow> makePin(std::optional<QImage> image,
                                       QRectF frame = {100, 200, 400, 300},
                                       std::optional<QString> text = std::nullopt) {
        const Kind kind = image ? Kind::image : Kind::note;
        auto pin = std::make_unique<PinWindow>(PinRecord{id, kind, frame, 1.0, text},
                                               std::move(image), *windows);
        pin->onChange = [this] { ++changes; };
        pin->showFloating();
        return pin;
    }
    void TearDown() override {
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }

    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
    int changes = 0;
};

QStringList visibleTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (action->isVisible())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return titles;
}

TEST_F(PinWindowTest, OpacityLevelsUpdateTheRecordEveryTime) {
    auto pin = makePin(std::nullopt);
    for (const int level : {30, 30, 85, 100}) {
        const int before = changes;
        pin->setOpacity(level);
        EXPECT_DOUBLE_EQ(pin->record().alpha, level / 100.0);
        EXPECT_NEAR(pin->windowOpacity(), level / 100.0, 1.0 / 255);
        EXPECT_EQ(changes, before + 1);
    }
}

TEST_F(PinWindowTest, ClickThroughAsksFirstAndCapsOpacity) {
    struct Case {
        int opacity;
        int answer;
        bool through;
        double alpha;
        int changes;
    };
    const Case cases[] = {
        {100, Dialogs::firstButton, true, 0.7, 1},
        {50, Dialogs::firstButton, true, 0.5, 0},
        {100, Dialogs::firstButton + 1, false, 1.0, 0},
    };
    for (const Case& c : cases) {
        auto pin = makePin(QImage(40, 30, QImage::Format_RGB32));
        pin->setOpacity(c.opacity);
        changes = 0;
        Dialogs::queueAnswer(c.answer);
        pin->enableClickThrough();
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        const auto& alert = std::get<Dialogs::Alert>(shown[0]);
        EXPECT_EQ(alert.message, "Cho chuột bấm xuyên qua ghim này?");
        EXPECT_EQ(alert.buttons, (QStringList{"Bật", "Huỷ"}));
        EXPECT_FALSE(alert.activate);
        EXPECT_EQ(pin->isClickThrough(), c.through);
        EXPECT_DOUBLE_EQ(pin->record().alpha, c.alpha);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(PinWindowTest, MenusFollowTheKindAndTheLanguage) {
    auto note = makePin(std::nullopt, {100, 200, 300, 200}, QStringLiteral("keep me"));
    auto image = makePin(QImage(40, 30, QImage::Format_RGB32));
    EXPECT_EQ(visibleTitles(note->makeContextMenu()),
              (QStringList{"Độ trong suốt", "Cho chuột bấm xuyên qua", "-", "Sao chép chữ", "-",
                           "Đóng ghim"}));
    EXPECT_EQ(visibleTitles(image->makeContextMenu()),
              (QStringList{"Độ trong suốt", "Cho chuột bấm xuyên qua", "Về kích thước gốc", "-",
                           "Sao chép ảnh", "Lưu ảnh…", "-", "Đóng ghim"}));
    QMenu* opacity = note->makeContextMenu()->actions()[0]->menu();
    ASSERT_TRUE(opacity);
    EXPECT_EQ(visibleTitles(opacity), (QStringList{"100%", "85%", "70%", "50%", "30%"}));
    EXPECT_EQ(note->windowTitle(), "Ghi chú");
    EXPECT_EQ(image->windowTitle(), "Ảnh ghim");

    const PinRecord before = note->record();
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_EQ(note->windowTitle(), "Ghi chú") << "the refresh comes on a later turn";
    QCoreApplication::processEvents();
    EXPECT_NE(note->windowTitle(), "Ghi chú");
    EXPECT_NE(image->windowTitle(), "Ảnh ghim");
    EXPECT_EQ(note->record(), before);
    EXPECT_EQ(note->noteText(), "keep me");
    EXPECT_EQ(changes, 0);
    Lang::shared().setChoice(AppLanguage::vi);
    QCoreApplication::processEvents();
    EXPECT_EQ(note->windowTitle(), "Ghi chú");
}

TEST_F(PinWindowTest, TypingUpdatesTheNoteRecord) {
    auto note = makePin(std::nullopt);
    EXPECT_EQ(note->noteText(), QString());
    auto* text = note->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    QTest::keyClick(text, Qt::Key_A);
    EXPECT_EQ(note->record().text, QStringLiteral("a"));
    EXPECT_EQ(changes, 1);
}

TEST_F(PinWindowTest, ActualSizeKeepsTheTopLeftCorner) {
    QImage picture(200, 100, QImage::Format_RGB32);
    auto pin = makePin(picture, {100, 500, 400, 300});
    pin->actualSize();
    EXPECT_EQ(pin->record().frame, QRectF(100, 700, 200, 100));
    EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(QRectF(100, 700, 200, 100)));
    EXPECT_EQ(changes, 1);

    QImage retina(400, 200, QImage::Format_RGB32);
    retina.setDevicePixelRatio(2);
    auto sharp = makePin(retina, {100, 500, 400, 300});
    sharp->actualSize();
    EXPECT_EQ(sharp->record().frame.size(), QSizeF(200, 100)) << "points, not pixels";
}

// Screens as stored frames: the primary one and one to its right.
const QRectF primaryArea(0, 0, 1440, 900);
const QRectF rightArea(1440, 0, 1920, 1080);

// The user presses a note's top strip to carry it, as the window manager then does.
void takeHold(PinWindow* pin) {
    auto* strip = pin->findChild<NoteBackground*>();
    ASSERT_TRUE(strip);
    const QPointF local(strip->width() / 2.0, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, strip->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
}

TEST_F(PinWindowTest, PinsOutOfReachAreShownInsideWhileTheirRecordKeepsItsFrame) {
    const QRectF stored(2000, 300, 300, 200); // on the screen to the right
    const QRectF inside(1140, 300, 300, 200);
    std::vector<QRectF> screens{primaryArea};
    auto pin = makePin(std::nullopt, stored, QStringLiteral("n"));
    pin->screenAreas = [&screens] { return screens; };
    const auto shownAt = [&pin](const QRectF& frame) {
        return pin->geometry() == ScreenFrames::toQt(frame);
    };

    pin->placeOnScreens();
    EXPECT_EQ(pin->shownFrame(), inside);
    EXPECT_TRUE(shownAt(inside));
    EXPECT_EQ(pin->record().frame, stored);
    EXPECT_EQ(changes, 0) << "Tavrin's own move is not the user's";

    // A window manager's own move while the pin settles is not stored, and is undone.
    pin->move(pin->pos() + QPoint(-300, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(inside); }));
    EXPECT_EQ(changes, 0);

    // The screen comes back; the window manager moves the pin before the news reaches it.
    screens = {primaryArea, rightArea};
    pin->move(pin->pos() + QPoint(50, 0));
    EXPECT_EQ(changes, 0);
    pin->placeOnScreens();
    EXPECT_TRUE(shownAt(stored)) << "back at its stored frame";
    EXPECT_EQ(changes, 0);

    // The user takes the pin shown inside and moves it: that place is stored and kept.
    screens = {primaryArea};
    pin->placeOnScreens();
    takeHold(pin.get());
    pin->move(pin->pos() + QPoint(-100, 50));
    const QRectF moved(1040, 250, 300, 200);
    EXPECT_EQ(pin->record().frame, moved);
    EXPECT_EQ(changes, 1);
    screens = {primaryArea, rightArea};
    pin->placeOnScreens();
    EXPECT_TRUE(shownAt(moved)) << "it stays where the user put it";
    EXPECT_EQ(changes, 1);
}

TEST_F(PinWindowTest, EditingAPinShownInsideStoresWhereItIsShown) {
    auto pin = makePin(std::nullopt, {5000, 5000, 300, 200}, QStringLiteral("n"));
    pin->screenAreas = [] { return std::vector<QRectF>{primaryArea}; };
    pin->placeOnScreens();
    EXPECT_EQ(changes, 0);
    auto* text = pin->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    QTest::keyClick(text, Qt::Key_A);
    EXPECT_EQ(pin->record().frame, QRectF(1140, 700, 300, 200));
    EXPECT_EQ(changes, 1);
}

TEST_F(PinWindowTest, ActualSizeOfALargePictureFitsItsScreenAndTogglesBack) {
    const QRectF start(100, 500, 400, 300);
    PinWindow pin(PinRecord{id, Kind::image, start, 1.0, std::nullopt}, QSizeF(2880, 1800),
                  *windows);
    pin.onChange = [this] { ++changes; };
    pin.screenAreas = [] { return std::vector<QRectF>{primaryArea, rightArea}; };
    pin.showFloating();

    pin.actualSize();
    EXPECT_EQ(pin.record().frame, primaryArea);
    EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(primaryArea));
    EXPECT_EQ(changes, 1);
    pin.actualSize();
    EXPECT_EQ(pin.record().frame, start) << "untouched since: back to where it was";
    EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(start));
    EXPECT_EQ(changes, 2);

    pin.actualSize();
    pin.move(pin.pos() + QPoint(30, 0));
    pin.actualSize();
    EXPECT_EQ(pin.record().frame, primaryArea) << "moved since: actual size again";
    EXPECT_EQ(changes, 5);
}

TEST_F(PinWindowTest, DraggingAnEdgeResizesWithTheOppositeEdgeHeld) {
    struct Case {
        const char* name;
        bool image;
        QPoint press; // in the window, from its top-left corner
        QPoint drag;  // on screen, y down
        QRectF frame;
    };
    // Stored frames have y up: the pin starts with its top edge at 500.
    const Case cases[] = {
        {"note, bottom-right corner out", false, {398, 298}, {40, 30}, {100, 170, 440, 330}},
        {"note, top edge up", false, {200, 2}, {0, -30}, {100, 200, 400, 330}},
        {"note, left edge in", false, {1, 150}, {40, 0}, {140, 200, 360, 300}},
        {"picture, left edge in", true, {1, 150}, {40, 0}, {140, 230, 360, 270}},
        {"picture, bottom edge down", true, {200, 298}, {0, 30}, {100, 170, 440, 330}},
    };
    for (const Case& c : cases) {
        changes = 0;
        auto pin = makePin(c.image ? std::optional<QImage>(QImage(400, 300, QImage::Format_RGB32))
                                   : std::nullopt);
        QWidget* surface = c.image ? static_cast<QWidget*>(pin->findChild<PinImageView*>())
                                   : pin->findChild<NoteBackground*>();
        ASSERT_TRUE(surface) << c.name;
        const QPoint from = pin->mapToGlobal(c.press);
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, surface->mapFromGlobal(QPointF(global)), QPointF(global),
                              Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(surface, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + c.drag / 2, Qt::LeftButton);
        send(QEvent::MouseMove, from + c.drag, Qt::LeftButton);
        EXPECT_EQ(changes, 0) << c.name << ": stored once, when the button goes up";
        send(QEvent::MouseButtonRelease, from + c.drag, Qt::NoButton);
        EXPECT_EQ(pin->record().frame, c.frame) << c.name;
        EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(c.frame)) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
    }
}

TEST_F(PinWindowTest, CopyPutsTheContentOnTheClipboard) {
    auto note = makePin(std::nullopt, {100, 200, 300, 200}, QString());
    QApplication::clipboard()->setText(QStringLiteral("old"));
    note->copyContent();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), QString());

    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    auto image = makePin(picture);
    image->copyContent();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PinWindowTest, SaveWritesPngOnlyWhenConfirmed) {
    QTemporaryDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto pin = makePin(picture);
    Dialogs::queueAnswer(std::monostate{});
    pin->saveImage();
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<Dialogs::SavePanel>(shown[0]).proposedName, "Ảnh ghim.png");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QString path = dir.path() + "/out.png";
    Dialogs::queueAnswer(path);
    pin->saveImage();
    Dialogs::takeShown();
    const std::optional<Image> saved = Image::fromFile(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->decode()->convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PinWindowTest, CloseReportsOnceWithoutCallbacksInstalledToo) {
    int closes = 0;
    auto pin = makePin(std::nullopt);
    pin->onClose = [&] { ++closes; };
    pin->closePin();
    pin->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(pin->isVisible());

    auto bare = std::make_unique<PinWindow>(
        PinRecord{id, Kind::note, QRectF(0, 0, 100, 100), 1, {}}, std::nullopt, *windows);
    bare->show();
    bare->setOpacity(50);
    bare->closePin();
    EXPECT_DOUBLE_EQ(bare->record().alpha, 0.5);
}

} // namespace

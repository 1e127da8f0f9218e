/*
 * Tests choosing an area of the screen, first on the picker alone and then through the whole
 * application. The picker tests build screens from generated pixels, call the picker's gesture
 * methods directly and read the result from its return values or its picked and cancelled signals.
 * The PinAreaTest fixture gives PinApp a FakeCapture, so pinArea() runs from hiding the pins to
 * storing the new one without a real screen being grabbed. Part of that work finishes after the
 * call returns, so tests that depend on it wait with picker() and settle() before they look at
 * pins or files.
 */
#include "app/AreaPicker.h"
#include "app/PinApp.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "pins/PinPicture.h"
#include "pins/PinWindow.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenFrames.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "tests/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A picture whose every pixel differs from its neighbours, so a shifted copy cannot pass.
QImage pattern(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    // Red steps by 7 a column and green by 13 a row, wrapping at 256. The seed offsets both, so
    // screens seeded 1 and 50 are 49 steps apart at the same position and cannot be mistaken for
    // each other.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed) % 256, (x + y) % 256));
    }
    return image;
}

// The geometry is in points, the image in device pixels: 100 x 100 at ratio 2 gives 200 x 200
// pixels. The image carries the ratio too, which is where expectTaken() reads it.
ScreenCapture::Shot shot(QRect geometry, qreal ratio, int seed) {
    QImage pixels =
        pattern(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio), seed);
    pixels.setDevicePixelRatio(ratio);
    return {geometry, pixels};
}

// QImage's comparison also compares the formats, so both sides are brought to RGB32 first;
// otherwise equal colours held in different formats would count as different.
bool samePixels(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

TEST(AreaPicker, AreaPixelsComeFromTheScreensItCovers) {
    const ScreenCapture::Shot left = shot(QRect(0, 0, 100, 80), 1, 1);
    const ScreenCapture::Shot right = shot(QRect(100, 0, 120, 80), 1, 50);
    const AreaPicker picker({left, right});

    const QImage inOne = picker.pixelsOf(QRect(10, 20, 30, 40));
    EXPECT_TRUE(samePixels(inOne, left.pixels.copy(10, 20, 30, 40)));

    // Across the two screens: each part from its own screen, side by side.
    const QImage across = picker.pixelsOf(QRect(90, 10, 30, 20));
    // The area covers x 90 to 119 and the right screen starts at 100, so 10 columns come from the
    // left screen and 20 from the right one, counted from that screen's own column 0.
    ASSERT_EQ(across.size(), QSize(30, 20));
    EXPECT_TRUE(samePixels(across.copy(0, 0, 10, 20), left.pixels.copy(90, 10, 10, 20)));
    EXPECT_TRUE(samePixels(across.copy(10, 0, 20, 20), right.pixels.copy(0, 10, 20, 20)));
}

TEST(AreaPicker, ScaledScreensGiveDevicePixels) {
    const ScreenCapture::Shot scaled = shot(QRect(0, 0, 100, 100), 2, 3);
    const AreaPicker picker({scaled});
    // The area is given in points. At ratio 2 its corner (10, 15) is device pixel (20, 30) and its
    // size 20 x 25 becomes 40 x 50.
    const QImage pixels = picker.pixelsOf(QRect(10, 15, 20, 25));
    EXPECT_EQ(pixels.devicePixelRatio(), 2);
    EXPECT_TRUE(samePixels(pixels, scaled.pixels.copy(20, 30, 40, 50)));
}

TEST(AreaPicker, ReleaseTakesTheDraggedAreaAndEverythingElseCancels) {
    struct Case {
        const char* name;
        std::function<void(AreaPicker&)> act;
        std::optional<QRect> picked;
    };
    const std::vector<Case> cases{
        {"drag down and right",
         [](AreaPicker& p) {
             p.press({10, 10});
             p.drag({30, 20});
             p.release({40, 30});
         },
         QRect(10, 10, 30, 20)},
        {"drag up and left",
         [](AreaPicker& p) {
             p.press({40, 30});
             // The release lies above and left of the press. The area still has a positive size,
             // from the smaller corner (10, 10), with 40 - 10 = 30 by 30 - 10 = 20.
             p.release({10, 10});
         },
         QRect(10, 10, 30, 20)},
        {"a click chooses nothing",
         [](AreaPicker& p) {
             p.press({10, 10});
             p.release({10, 10});
         },
         std::nullopt},
        {"cancel during a drag",
         [](AreaPicker& p) {
             p.press({10, 10});
             p.drag({50, 50});
             p.cancel();
             // The button still comes up after a cancel. This release must neither pick the area
             // nor cancel a second time, which the count of exactly one cancelled signal checks.
             p.release({50, 50});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        AreaPicker picker({shot(QRect(0, 0, 100, 80), 1, 1)});
        picker.show();
        // The spies are connected before the gesture runs, since the signals are counted as soon
        // as it returns.
        QSignalSpy picked(&picker, &AreaPicker::picked);
        QSignalSpy cancelled(&picker, &AreaPicker::cancelled);
        c.act(picker);
        if (c.picked) {
            ASSERT_EQ(picked.size(), 1) << c.name;
            EXPECT_EQ(picked[0][0].toRect(), *c.picked) << c.name;
            EXPECT_EQ(cancelled.size(), 0) << c.name;
        } else {
            EXPECT_EQ(picked.size(), 0) << c.name;
            EXPECT_EQ(cancelled.size(), 1) << c.name;
        }
    }
}

// What the picker takes for a gesture over given screens and windows (device pixels, frontmost
// first): the area in device pixels, or nothing when it cancelled.
struct Gesture {
    const char* name;
    std::vector<ScreenCapture::Shot> screens;
    std::vector<QRect> windows;
    std::function<void(AreaPicker&)> act;
    std::optional<QRect> taken;
};

// Runs one gesture on a fresh picker and checks the two arguments of picked: the area in points
// and its picture. The expected pixels are cut from the first screen alone, so a case should take
// an area on that screen.
void expectTaken(const Gesture& g) {
    AreaPicker picker(g.screens, g.windows);
    picker.show();
    QSignalSpy picked(&picker, &AreaPicker::picked);
    QSignalSpy cancelled(&picker, &AreaPicker::cancelled);
    g.act(picker);
    if (!g.taken) {
        EXPECT_EQ(picked.size(), 0) << g.name;
        EXPECT_EQ(cancelled.size(), 1) << g.name;
        return;
    }
    ASSERT_EQ(picked.size(), 1) << g.name;
    const QImage pixels = picked[0][1].value<QImage>();
    // Checked against the picker's own cut here and against the screen's image below, so a mistake
    // shared by picked and devicePixelsOf() still shows.
    EXPECT_TRUE(samePixels(pixels, picker.devicePixelsOf(*g.taken))) << g.name;
    // One picture pixel for each device pixel, the screen's own.
    const ScreenCapture::Shot& screen = g.screens.front();
    // A screen's image starts at its own corner, so the area is moved from desktop coordinates to
    // that corner before the copy.
    EXPECT_TRUE(
        samePixels(pixels, screen.pixels.copy(g.taken->translated(-screen.geometry.topLeft()))))
        << g.name;
    const qreal ratio = screen.pixels.devicePixelRatio();
    // Device pixels become points by dividing the offset within the screen and rounding. At ratio
    // 2, (41, 33) with size 57 x 21 gives 20.5, 16.5 and 28.5 x 10.5, so the expected area is (21,
    // 17) with size 29 x 11. The picture keeps the exact device pixels all the same.
    EXPECT_EQ(
        picked[0][0].toRect(),
        QRect(screen.geometry.topLeft() +
                  ((QPointF(g.taken->topLeft() - screen.geometry.topLeft())) / ratio).toPoint(),
              (QSizeF(g.taken->size()) / ratio).toSize()))
        << g.name;
}

TEST(AreaPicker, AClickTakesTheWindowUnderThePointer) {
    // Frontmost first. The first two overlap, so (60, 50) lies in both and the order decides,
    // while (30, 30) lies in the second alone. The third runs to x 350, past the right edge of the
    // 300 pixel wide screen.
    const std::vector<QRect> windows{QRect(50, 40, 100, 60), QRect(20, 20, 100, 100),
                                     QRect(150, 100, 200, 50)};
    const ScreenCapture::Shot plain = shot(QRect(0, 0, 300, 200), 1, 2);
    const ScreenCapture::Shot scaled = shot(QRect(0, 0, 150, 100), 2, 4);
    const std::vector<Gesture> cases{
        {"the front one of two",
         {plain},
         windows,
         [](AreaPicker& p) {
             p.press({60, 50});
             p.release({60, 50});
         },
         windows[0]},
        {"the one behind where the front one ends",
         {plain},
         windows,
         [](AreaPicker& p) {
             p.press({30, 30});
             p.release({30, 30});
         },
         windows[1]},
        {"a click that wobbles a little",
         {plain},
         windows,
         [](AreaPicker& p) {
             p.press({30, 30});
             p.drag({32, 31});
             // The pointer ends 3 right and 2 down of the press, which still counts as a click and
             // takes the window, not a 3 x 2 area.
             p.release({33, 32});
         },
         windows[1]},
        {"only the part on the screen",
         {plain},
         windows,
         [](AreaPicker& p) {
             p.press({200, 120});
             p.release({200, 120});
         },
         QRect(150, 100, 150, 50)},
        {"outside every window nothing",
         {plain},
         windows,
         [](AreaPicker& p) {
             p.press({250, 20});
             p.release({250, 20});
         },
         std::nullopt},
        {"on a scaled screen to the device pixel",
         {scaled},
         {QRect(41, 33, 57, 21)},
         [](AreaPicker& p) {
             // The gesture is in points and the windows are in device pixels: (30, 20) is device
             // pixel (60, 40), inside the window. Its odd edges fall between points, so an area
             // rounded to whole points would miss them.
             p.press({30, 20});
             p.release({30, 20});
         },
         QRect(41, 33, 57, 21)},
    };
    for (const Gesture& g : cases)
        expectTaken(g);
}

TEST(AreaPicker, KeysPlaceTheCornersToThePixel) {
    const ScreenCapture::Shot plain = shot(QRect(0, 0, 300, 200), 1, 6);
    const ScreenCapture::Shot scaled = shot(QRect(0, 0, 150, 100), 2, 8);
    const std::vector<Gesture> cases{
        {"the end corner, one and ten pixels at a time",
         {plain},
         {},
         [](AreaPicker& p) {
             p.press({10, 10});
             p.drag({50, 40});
             // The nudges move the end corner from (50, 40) to (51, 50), so the area from (10, 10)
             // is 41 x 40. The release comes at the corner the nudges reached and so must not
             // change it.
             p.nudge({1, 0});
             p.nudge({0, 10});
             p.nudge({-1, 0});
             p.nudge({1, 0});
             p.release({51, 50});
         },
         QRect(10, 10, 41, 40)},
        {"a click nudged apart is a drag",
         {plain},
         {QRect(0, 0, 300, 200)},
         [](AreaPicker& p) {
             p.press({10, 10});
             // Three nudges bring the corner to (13, 13), about as far as the wobbling click
             // above, but keys are deliberate and make it an area. The window covers the whole
             // screen, so taking this for a click would give 300 x 200.
             for (int i = 0; i < 3; ++i)
                 p.nudge({1, 1});
             p.release({13, 13});
         },
         QRect(10, 10, 3, 3)},
        {"held Space moves the whole area",
         {plain},
         {},
         [](AreaPicker& p) {
             p.press({10, 10});
             p.drag({40, 30});
             // The area is 30 x 20 at this point. While held, the drag shifts it by (20, 5) and
             // the nudge by one more pixel, to (31, 15) with its size unchanged. After letting go,
             // the drag to (61, 45) moves only the end corner again, which gives 30 x 30.
             p.holdArea(true);
             p.drag({60, 35});
             p.nudge({1, 0});
             p.holdArea(false);
             p.drag({61, 45});
             p.release({61, 45});
         },
         QRect(31, 15, 30, 30)},
        {"one device pixel on a scaled screen",
         {scaled},
         {},
         [](AreaPicker& p) {
             p.press({10, 10});
             p.drag({40, 30});
             // A nudge is one device pixel, half a point here. The end corner goes from device
             // pixel (80, 60) to (81, 59), which is (40.5, 29.5) in points, and the area from (20,
             // 20) is 61 x 39.
             p.nudge({1, 0});
             p.nudge({0, -1});
             p.release(QPointF(40.5, 29.5));
         },
         QRect(20, 20, 61, 39)},
    };
    for (const Gesture& g : cases)
        expectTaken(g);
}

// A step of the pointer repaints what it changes, with the pixels a scaled screen rounds to, and
// leaves the rest of the cover alone.
TEST(AreaPicker, AStepRepaintsWhatItChangesOnly) {
    using Parts = AreaCover::Parts;
    const QRect instructions(700, 16, 500, 30);
    const QRect magnifier(320, 320, 120, 160);
    // The empty first two parts, the area and its size label, stand for a picker with no drag yet.
    const Parts resting{{}, {}, instructions, magnifier};
    // The magnifier follows the pointer, from x 320 to 420 here, so its old place has to be
    // repainted as well as the new one. The first step below checks a point in each: (330, 330)
    // and (430, 330).
    Parts grown{{100, 100, 300, 200}, {100, 70, 60, 24}, instructions, {420, 320, 120, 160}};
    Parts moved = grown;
    // Half points put the new edges between whole points. The old and new areas overlap, and (250,
    // 200) lies well inside both, so its pixels do not change and must be left alone.
    moved.area = {150.5, 120.5, 300, 200};
    moved.sizeLabel = {150.5, 90.5, 60, 24};
    Parts pointerOnly = grown;
    // Moved by one point: column 420 is only in the old place and column 540 only in the new one.
    pointerOnly.magnifier = {421, 320, 120, 160};
    Parts lineDown = resting;
    lineDown.instructions.moveBottom(1064);
    // 300.67 is device pixel 451 divided by 1.5. The right edge lies at 500.67, between points 500
    // and 501, so both must be repainted when the window grows to 540.67, or a piece of the old
    // outline would stay.
    Parts overWindow{{300.67, 200.67, 200, 100}, {300.67, 170.67, 60, 24}, instructions, magnifier};
    Parts windowGrown = overWindow;
    windowGrown.area = {300.67, 200.67, 240, 100};
    const struct {
        const char* what;
        Parts before, after;
        std::vector<QPoint> repainted, leftAlone;
    } steps[] = {
        {"a drag starts: the area, its outline and size come",
         resting,
         grown,
         {{250, 200}, {100, 100}, {399, 299}, {120, 80}, {330, 330}, {430, 330}},
         {{1000, 600}, {50, 50}}},
        {"the area moves: the old outline and size go, the new come",
         grown,
         moved,
         {{100, 150}, {120, 80}, {449, 319}, {170, 100}, {399, 299}},
         {{250, 200}, {1000, 600}}},
        {"the area stays: only the magnifier is painted again",
         grown,
         pointerOnly,
         {{420, 330}, {540, 479}},
         {{250, 200}, {100, 100}, {120, 80}, {800, 30}}},
        {"the line moves out of the pointer's way",
         resting,
         lineDown,
         {{800, 30}, {800, 1050}},
         {{1000, 600}}},
        {"an edge between points, on a screen scaled by 1.5, is repainted on both sides",
         overWindow,
         windowGrown,
         {{500, 250}, {501, 250}, {530, 250}},
         {{400, 250}}},
    };
    for (const auto& step : steps) {
        // The region comes from the two layouts alone, so no picker or window is needed. Points
        // are tested rather than exact rectangles, which leaves the outline's width and margins
        // free to change.
        const QRegion region = AreaCover::changed(step.before, step.after);
        for (const QPoint& point : step.repainted)
            EXPECT_TRUE(region.contains(point))
                << step.what << ": " << point.x() << "," << point.y();
        for (const QPoint& point : step.leftAlone)
            EXPECT_FALSE(region.contains(point))
                << step.what << ": " << point.x() << "," << point.y();
    }
}

TEST(AreaPicker, CCopiesTheColourUnderThePointer) {
    ScreenCapture::Shot screen = shot(QRect(0, 0, 100, 80), 1, 3);
    screen.pixels.setPixel(37, 21, qRgb(0x1a, 0x2b, 0xfe));
    AreaPicker picker({screen});
    picker.show();
    // No button is pressed: the pointer's place counts, not an area. The drag stops one pixel
    // short and the nudge lands on (37, 21), so the colour read has to follow the keys too.
    picker.drag({36, 21});
    picker.nudge({1, 0});
    ASSERT_EQ(picker.colourAtPointer(), QStringLiteral("#1A2BFE"));
    picker.copyColour();
    const Clipboard::Reading copied = Clipboard::read();
    ASSERT_TRUE(std::holds_alternative<Clipboard::Contents>(copied));
    EXPECT_EQ(std::get<Clipboard::Contents>(copied).text, QStringLiteral("#1A2BFE"));
    EXPECT_EQ(picker.copiedColour(), QStringLiteral("#1A2BFE")) << "the overlay says so";
    // The copied colour was that of the old place. Any move to another pixel has to clear it, or
    // the notice would stand beside a different colour.
    picker.drag({38, 21});
    EXPECT_TRUE(picker.copiedColour().isEmpty()) << "until the pointer moves on";
}

// Hands out prepared screens and notes whether any pin was on screen when they were taken.
class FakeCapture final : public ScreenCapture {
public:
    // Takes the address of the fixture's pointer rather than the application itself, and follows
    // it only when the screens are grabbed.
    FakeCapture(std::vector<Shot> shots, const PinApp* const* app)
        : m_shots(std::move(shots)), m_app(app) {}
    bool canGrabScreens() const override { return grabs; }
    bool canChoose() const override { return chooses; }
    std::vector<Shot> grabScreens() override {
        // Visibility is looked at before the screens are handed out, the moment a real grab would
        // happen. One visible pin in any grab keeps the flag set.
        for (const PinWindow* pin : (*m_app)->pins())
            pinShownWhenGrabbed = pinShownWhenGrabbed || pin->isVisible();
        ++grabCount;
        return m_shots;
    }
    // Answers before it returns, so a test can check the alert or the new pin directly after
    // pinArea().
    void choose(std::function<void(Outcome)> done) override { done(chosen); }

    bool grabs = true;
    bool chooses = true;
    // Decides how choose() ends: a text is an error, a null image means the user cancelled, and
    // any other image is what was chosen.
    Outcome chosen = QStringLiteral("no portal");
    bool pinShownWhenGrabbed = false;
    int grabCount = 0;

private:
    std::vector<Shot> m_shots;
    const PinApp* const* m_app;
};

class PinAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoreFolder();
        Settings::set("welcomed", true);
        app =
            std::make_unique<PinApp>(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
        // Set before any grab, since the fake follows this pointer to find the pins.
        rawApp = app.get();
        auto fake =
            std::make_unique<FakeCapture>(std::vector<ScreenCapture::Shot>{screen}, &rawApp);
        // The application takes ownership on the next line. This pointer stays for the tests to
        // set answers and read counts, and is valid only as long as the application keeps the
        // fake.
        capture = fake.get();
        app->setScreenCapture(std::move(fake));
    }
    void TearDown() override {
        // Pending work and saves finish while the application still exists; only then is it
        // destroyed. An answer left in the queue would reply to a question in a later test, so it
        // fails this one, and takeShown() empties the list of dialogs shown.
        settle();
        app.reset();
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }
    void settle() {
        PinPicture::waitForWork();
        // processEvents() does not carry out deleteLater() on its own, so deferred deletions are
        // sent explicitly. Saves are flushed last, when the work that may cause them has been
        // handled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (app) {
            EXPECT_TRUE(app->flushSaves());
        }
    }
    // Waits for the picker that pinArea() opens after hiding the pins.
    AreaPicker* picker() {
        // After two seconds without a picker this records a failure and returns null, so callers
        // assert on the result before using it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return app->areaPicker() != nullptr; }, 2000));
        return app->areaPicker();
    }
    QStringList pngFiles() const {
        return QDir(PinStore::folder()).entryList(QStringList{"*.png"}, QDir::Files);
    }

    // The fake gets a copy of this screen, so its pixels are what a pinned area is compared with.
    const ScreenCapture::Shot screen = shot(QRect(0, 0, 400, 300), 1, 9);
    std::unique_ptr<PinApp> app;
    const PinApp* rawApp = nullptr;
    FakeCapture* capture = nullptr;
};

TEST_F(PinAreaTest, TheChosenAreaBecomesAPinExactlyWhereItWas) {
    app->newNote(QStringLiteral("in the way"));
    app->pinArea();
    AreaPicker* chooser = picker();
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(capture->pinShownWhenGrabbed) << "pins are left out of the picture";
    // From (50, 60) to (250, 160) is an area of 200 x 100 at ratio 1, so the pin's frame and the
    // stored picture have the same size.
    chooser->press({50, 60});
    chooser->release({250, 160});
    settle();

    // The note comes first and the new picture second, in the order they were pinned.
    ASSERT_EQ(app->pins().size(), 2u);
    EXPECT_TRUE(app->pins()[0]->isVisible()) << "the hidden pins come back";
    const PinWindow* pin = app->pins()[1];
    EXPECT_EQ(pin->record().frame, ScreenFrames::fromQt(QRect(50, 60, 200, 100)));
    const QStringList files = pngFiles();
    ASSERT_EQ(files.size(), 1);
    const QImage stored(PinStore::folder() + "/" + files[0]);
    EXPECT_TRUE(samePixels(stored, screen.pixels.copy(50, 60, 200, 100)));
    EXPECT_EQ(PinStore::load().size(), 2u);
}

TEST_F(PinAreaTest, CancellingLeavesNoPinNoRecordAndNoFile) {
    app->newNote(QStringLiteral("stays"));
    settle();
    const std::vector<PinRecord> before = PinStore::load();
    ASSERT_EQ(before.size(), 1u);
    // Both ways out are tried in turn on the same application, so the second round also shows that
    // a cancelled choice does not block the next one.
    for (const bool byRelease : {false, true}) {
        app->pinArea();
        AreaPicker* chooser = picker();
        ASSERT_TRUE(chooser);
        if (byRelease) {
            chooser->press({5, 5});
            chooser->release({5, 5});
        } else {
            chooser->cancel();
        }
        settle();
        EXPECT_EQ(app->areaPicker(), nullptr);
        EXPECT_EQ(app->pins().size(), 1u);
        EXPECT_TRUE(app->pins()[0]->isVisible());
        EXPECT_TRUE(pngFiles().isEmpty());
        // The whole records are compared, so hiding the note and showing it again must not change
        // its stored frame or anything else.
        EXPECT_EQ(PinStore::load(), before);
    }
}

TEST_F(PinAreaTest, AskingAgainWhileTheScreensAreBeingTakenBringsEveryPinBack) {
    app->newNote(QStringLiteral("stays"));
    settle();
    // Two requests within the moment the pins take to leave the screen.
    app->pinArea();
    // A single grab for the two calls shows that the second request did not start a round of its
    // own.
    app->pinArea();
    AreaPicker* chooser = picker();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(capture->grabCount, 1) << "one area at a time";
    chooser->cancel();
    settle();
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_TRUE(app->pins()[0]->isVisible()) << "the hidden pin comes back";
}

TEST_F(PinAreaTest, WithoutAScreenshotServiceTheUserIsToldWhatIsMissing) {
    // With neither way to get a picture, the alert is up when pinArea() returns, so nothing has to
    // be waited for.
    capture->grabs = false;
    capture->chooses = false;
    app->pinArea();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const QString text = std::get<Dialogs::Alert>(shown[0]).detail;
    EXPECT_TRUE(text.contains("xdg-desktop-portal")) << text.toStdString();
    EXPECT_FALSE(text.contains("no portal")) << "no raw error from the bus";
    EXPECT_TRUE(app->pins().empty());
}

TEST_F(PinAreaTest, WithoutScreenAccessTheDesktopChoosesOrTheUserIsTold) {
    // Grabbing is off but choosing still works, so pinArea() turns to choose(). The three parts go
    // through its outcomes in turn: an error is shown, a cancel passes silently and a picture
    // becomes a pin.
    capture->grabs = false;
    app->pinArea();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(std::get<Dialogs::Alert>(shown[0]).detail.contains("no portal"));
    EXPECT_TRUE(app->pins().empty());

    capture->chosen = QImage(); // the user cancelled in the desktop's chooser
    app->pinArea();
    EXPECT_TRUE(app->pins().empty());
    EXPECT_TRUE(Dialogs::takeShown().empty());

    capture->chosen = pattern(64, 48, 5);
    app->pinArea();
    settle();
    ASSERT_EQ(app->pins().size(), 1u);
    EXPECT_TRUE(app->pins()[0]->isImagePin());
    // Holds for all three requests: the screens are not grabbed when the capture says it cannot.
    EXPECT_EQ(capture->grabCount, 0);
}

} // namespace

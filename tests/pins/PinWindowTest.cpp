/*
 * Drives real pin windows through opacity, click-through, painting, menus, text entry, placement,
 * folding, copying, saving and drops, then compares the window with its stored record. Two frames
 * are in play throughout: the window's geometry, in Qt's coordinates with y down, and the record's
 * frame, with y up, joined by ScreenFrames. A geometry change may first settle and is stored
 * afterwards, so tests either wait or call settleNow before counting saves. Dialog answers are
 * queued before the action that asks, and the dialogs shown are collected after it.
 */
#include "pins/PinWindow.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "lang/Lang.h"
#include "pins/FoldedStrip.h"
#include "pins/NoteText.h"
#include "pins/PinGeometry.h"
#include "pins/WheelGesture.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"
#include "tests/TestImages.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const QString id = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");

// The window manager's side as a pin sees it: whether the user is at the pin while its frame
// changes, and the proportions the pin asked to keep.
class FakeWindows final : public WindowSystem {
public:
    void makeFloating(QWidget*) override {}
    // The set holds just the windows that are switched on, so isClickThrough is a lookup and a
    // window never mentioned counts as off.
    void setClickThrough(QWidget* window, bool enabled) override {
        if (enabled)
            through.insert(window);
        else
            through.erase(window);
    }
    bool isClickThrough(const QWidget* window) const override { return through.count(window) != 0; }
    void setAspectRatio(QWidget* window, QSizeF ratio) override { aspects[window] = ratio; }
    bool userIsHandling(const QWidget*) const override { return userAtPin; }
    // Both containers are keyed by address, so an entry left behind could be mistaken for a later
    // window at the same address.
    void forget(QWidget* window) override {
        through.erase(window);
        aspects.erase(window);
    }

    // Set by a test before it changes a pin's geometry, to say whether the change counts as the
    // user's.
    bool userAtPin = false;
    std::set<const QWidget*> through;
    // The last proportions asked for per window; a window with no entry has asked for none.
    std::map<const QWidget*, QSizeF> aspects;
};

// Runs the event loop until the pin reports nothing pending, for at most ten settle times, and
// returns false if it is still settling then. Callers assert on the result, so a stuck pin fails
// there and not in a later comparison.
bool settled(const PinWindow& pin) {
    return QTest::qWaitFor([&] { return !pin.frameSettling(); }, PinWindow::settleMs * 10);
}

// A pointer event at `global` on the screen, seen from `target` where it stood at `origin`.
void sendMouse(QWidget* target, QEvent::Type type, QPoint origin, QPoint global,
               Qt::MouseButtons buttons) {
    // The origin is where the target stood when the drag began. It is not updated as the window
    // moves, so the global position is the one that tells where the pointer is.
    const QPointF local(global - origin);
    // A move names no button of its own, as Qt has it, and the held ones come in `buttons`; a
    // press or release names the left button.
    QMouseEvent event(type, local, QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QApplication::sendEvent(target, &event);
}

class PinWindowTest : public ::testing::Test {
protected:
    // Builds a pin, counts its changes and shows it. The counter is hooked up before showing, so a
    // change reported by the showing itself would be counted too.
    std::unique_ptr<PinWindow> makePin(std::optional<QImage> image,
                                       QRectF frame = {100, 200, 400, 300},
                                       std::optional<QString> text = std::nullopt) {
        // Read before the image is moved from in the next statement.
        const Kind kind = image ? Kind::image : Kind::note;
        auto pin = std::make_unique<PinWindow>(PinRecord{id, kind, frame, 1.0, text},
                                               std::move(image), *windows);
        pin->onChange = [this] { ++changes; };
        pin->showFloating();
        return pin;
    }
    void TearDown() override {
        // An answer still queued means that a dialog the test expected never asked for it. The
        // dialogs shown are then dropped, so that they do not turn up in the next test.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }

    // Pins take this by reference. It belongs to the fixture, so it outlives the pins that are
    // local to a test's body.
    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
    int changes = 0;
};

// Lists a menu as the user would see it: hidden actions are left out and a separator becomes "-",
// so one comparison covers items, order and grouping.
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
    // 30 comes twice on purpose: choosing the level the pin already has still reports a change.
    for (const int level : {30, 30, 85, 100}) {
        const int before = changes;
        pin->setOpacity(level);
        EXPECT_DOUBLE_EQ(pin->record().alpha, level / 100.0);
        // The window's own opacity may be off by one step in 255, while the record has to hold the
        // level itself.
        EXPECT_NEAR(pin->windowOpacity(), level / 100.0, 1.0 / 255);
        EXPECT_EQ(changes, before + 1);
    }
}

TEST_F(PinWindowTest, ClickThroughAsksFirstAndCapsOpacity) {
    struct Case {
        int opacity;
        Dialogs::Answer answer;
        bool through;
        double alpha;
        int changes;
    };
    // Accepting at 100% lowers the pin to 70% and reports one change. At 50% it is under that cap
    // already, so nothing is lowered or reported. Refusing leaves both the opacity and the clicks
    // as they were.
    const Case cases[] = {
        {100, Dialogs::Answer::first, true, 0.7, 1},
        {50, Dialogs::Answer::first, true, 0.5, 0},
        {100, Dialogs::Answer::second, false, 1.0, 0},
    };
    for (const Case& c : cases) {
        auto pin = makePin(QImage(40, 30, QImage::Format_RGB32));
        pin->setOpacity(c.opacity);
        // Setting the starting opacity has itself reported a change, so the count starts again
        // here.
        changes = 0;
        // The question is answered from the queue while enableClickThrough runs, so the answer has
        // to be there first.
        Dialogs::queueAnswer(c.answer);
        pin->enableClickThrough();
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        const auto& alert = std::get<Dialogs::Alert>(shown[0]);
        EXPECT_EQ(alert.message, "Cho chuột bấm xuyên qua ghim này?");
        EXPECT_EQ(alert.buttons, (QStringList{"Bật", "Huỷ"}));
        EXPECT_EQ(pin->isClickThrough(), c.through);
        EXPECT_DOUBLE_EQ(pin->record().alpha, c.alpha);
        EXPECT_EQ(changes, c.changes);
    }
}

// The pointer resting on the pin shows its close button; a pin that lets clicks through could
// never take that click, so it shows none, also when the button was already up.
TEST_F(PinWindowTest, AClickThroughPinShowsNoControls) {
    auto pin = makePin(QImage(40, 30, QImage::Format_RGB32));
    auto* closeButton = pin->findChild<QToolButton*>();
    ASSERT_TRUE(closeButton);
    const auto hover = [&] {
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(120, 120));
        QApplication::sendEvent(pin.get(), &enter);
    };
    // The steps share one pin and build on each other: the second needs the button left up by the
    // first, and the third needs click-through still on.
    const struct {
        const char* step;
        std::function<void()> act;
        bool shown;
    } steps[] = {
        {"hovered", hover, true},
        {"click-through switched on under the pointer", [&] { pin->setClickThrough(true); }, false},
        {"hovered while clicks pass through", hover, false},
        {"click-through off and hovered again",
         [&] {
             // Switching click-through off is followed by a new enter event, as the button is
             // expected after the pointer comes in again.
             pin->setClickThrough(false);
             hover();
         },
         true},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(closeButton->isVisible(), s.shown) << s.step;
    }
}

// A white picture over a white window, or two notes, must not merge: a dark line and a light one,
// each one device pixel wide, run just inside the pin, whose window keeps its frame.
TEST_F(PinWindowTest, EveryPinHasAThinTwoToneEdgeInsideItsFrame) {
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(200, 150, QImage::Format_RGB32);
    black.fill(Qt::black);
    const struct {
        const char* name;
        std::optional<QImage> image;
        QColor inside;
        qreal ratio;
    } cases[] = {
        {"white picture", white, Qt::white, 1},
        {"black picture", black, Qt::black, 1},
        {"white picture on a doubled screen", white, Qt::white, 2},
        {"note", std::nullopt, PinWindow::noteColor, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF frame(100, 200, 200, 150);
        auto pin = makePin(c.image, frame);
        EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(frame)) << "the edge adds nothing outside";
        // The target is sized in device pixels: on a doubled screen a 200 by 150 pin gives a 400
        // by 300 image. With the ratio set on the image, the pin still paints in its own units.
        QImage shot(pin->size() * c.ratio, QImage::Format_RGB32);
        shot.setDevicePixelRatio(c.ratio);
        // None of the cases uses magenta, so a pixel that the pin leaves unpainted cannot pass for
        // an edge or for content.
        shot.fill(Qt::magenta);
        pin->render(&shot);
        const QRgb inside = c.inside.rgb();
        // Last valid indexes, not sizes: 199 and 149 at ratio 1, 399 and 299 at ratio 2.
        const int right = shot.width() - 1;
        const int bottom = shot.height() - 1;
        // The outer line, then the inner one, on every side and at the corners, whatever the
        // pin shows.
        const QPoint outer[] = {{0, 0},          {right, bottom},     {right / 2, 0},
                                {0, bottom / 2}, {right, bottom / 2}, {right / 2, bottom}};
        const QPoint inner[] = {{1, 1},          {right - 1, bottom - 1}, {right / 2, 1},
                                {1, bottom / 2}, {right - 1, bottom / 2}, {right / 2, bottom - 1}};
        for (const QPoint point : outer)
            EXPECT_EQ(shot.pixelColor(point), PinEdge::darkLine) << point.x() << "," << point.y();
        for (const QPoint point : inner)
            EXPECT_EQ(shot.pixelColor(point), PinEdge::lightLine) << point.x() << "," << point.y();
        // Two device pixels in, the pin's own colour again.
        EXPECT_EQ(shot.pixel(2, bottom / 2), inside);
        // On the bottom side the outer line is at `bottom` and the inner one at `bottom - 1`, so
        // `bottom - 2` is the first row of content.
        EXPECT_EQ(shot.pixel(right / 2, bottom - 2), inside);
    }
}

// The pin that has the keyboard shows it with a ring in the highlight colour just inside its edge,
// two pixels wide on any screen; the others do not.
TEST_F(PinWindowTest, ThePinWithTheKeyboardShowsARingInsideItsEdge) {
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    const struct {
        const char* name;
        std::optional<QImage> image;
        QColor inside;
        qreal ratio;
    } cases[] = {
        {"white picture", white, Qt::white, 1},
        {"white picture on a doubled screen", white, Qt::white, 2},
        {"note", std::nullopt, PinWindow::noteColor, 1},
    };
    // Paints the pin into an image at the given ratio and returns eight pixels inwards from the
    // left edge. The ring takes up to four of them, so the edge may be three at most for the pixel
    // after the ring to stay within the row.
    const auto rowAt = [](PinWindow& pin, qreal ratio) {
        QImage shot(pin.size() * ratio, QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::magenta);
        pin.render(&shot);
        // The middle row from the left edge inwards, in device pixels.
        std::vector<QRgb> row;
        for (int x = 0; x < 8; ++x)
            row.push_back(shot.pixel(x, shot.height() / 2));
        return row;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pin = makePin(c.image, QRectF(100, 200, 200, 150));
        // Starts at x 400, clear of the first pin, which ends at 300. It is there to take the
        // keyboard away.
        auto other = makePin(std::nullopt, QRectF(400, 200, 200, 150));
        // The Active group is named outright, because the pin does not have the keyboard yet when
        // its palette is read.
        const QRgb highlight = pin->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb inside = c.inside.rgb();
        // In device pixels: 2 at ratio 1 and 4 at ratio 2, the same width to the eye.
        const int ring = static_cast<int>(2 * c.ratio);

        pin->takeFocus();
        // Activation goes through the window system and comes later than the request, so painting
        // at once could miss the ring.
        ASSERT_TRUE(QTest::qWaitForWindowActive(pin.get()));
        std::vector<QRgb> row = rowAt(*pin, c.ratio);
        const int edge = PinEdge::thickness;
        for (int x = 0; x < edge; ++x)
            EXPECT_NE(row[x], highlight) << "the edge stays outermost at " << x;
        for (int x = edge; x < edge + ring; ++x)
            EXPECT_EQ(row[x], highlight) << "no ring at " << x;
        EXPECT_EQ(row[edge + ring], inside) << "the ring is no wider";

        other->takeFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
        // The first pin is painted again after losing the keyboard; the pixel that was the ring's
        // first must be content now.
        row = rowAt(*pin, c.ratio);
        EXPECT_EQ(row[edge], inside) << "the ring goes with the keyboard";
        EXPECT_EQ(rowAt(*other, 1)[edge], highlight);
    }
}

TEST_F(PinWindowTest, MenusFollowTheKindAndTheLanguage) {
    auto note = makePin(std::nullopt, {100, 200, 300, 200}, QStringLiteral("keep me"));
    auto image = makePin(QImage(40, 30, QImage::Format_RGB32));
    // The whole list is compared, so an item that belongs to pictures, such as rotating or saving,
    // would fail the note's menu by merely being visible.
    EXPECT_EQ(visibleTitles(note->makeContextMenu()),
              (QStringList{"Độ đậm", "Cho chuột bấm xuyên qua", "-", "Sao chép chữ", "-", "Thu gọn",
                           "-", "Đóng ghim"}));
    EXPECT_EQ(visibleTitles(image->makeContextMenu()),
              (QStringList{"Độ đậm", "Cho chuột bấm xuyên qua", "Về kích thước gốc", "-",
                           "Sao chép ảnh", "Lưu ảnh…", "-", "Xoay phải", "Xoay trái", "Lật ngang",
                           "Lật dọc", "Vẽ lên ảnh…", "Xoá nét vẽ", "-", "Thu gọn", "Sao chép chữ",
                           "-", "Đóng ghim"}));
    // The opacity submenu is found by position, as the first entry; moving it in the menu breaks
    // this and the opacity menu test.
    QMenu* opacity = note->makeContextMenu()->actions()[0]->menu();
    ASSERT_TRUE(opacity);
    EXPECT_EQ(visibleTitles(opacity),
              (QStringList{"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}));
    EXPECT_EQ(note->windowTitle(), "Ghi chú");
    EXPECT_EQ(image->windowTitle(), "Ảnh ghim");

    // A language change may touch titles but not content: the record, the text and the count of
    // changes are held against this copy.
    const PinRecord before = note->record();
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_EQ(note->windowTitle(), "Ghi chú") << "the refresh comes on a later turn";
    QCoreApplication::processEvents();
    EXPECT_NE(note->windowTitle(), "Ghi chú");
    EXPECT_NE(image->windowTitle(), "Ảnh ghim");
    EXPECT_EQ(note->record(), before);
    EXPECT_EQ(note->noteText(), "keep me");
    EXPECT_EQ(changes, 0);
    // This fixture's TearDown leaves the language alone, so the test puts it back itself.
    Lang::shared().setChoice(AppLanguage::vi);
    QCoreApplication::processEvents();
    EXPECT_EQ(note->windowTitle(), "Ghi chú");
}

// The menu offers the levels the wheel steps through, and ticks the one the pin has.
TEST_F(PinWindowTest, TheOpacityMenuTicksTheCurrentLevelOfTheWheelsSteps) {
    auto pin = makePin(std::nullopt);
    QMenu* opacity = pin->makeContextMenu()->actions()[0]->menu();
    ASSERT_TRUE(opacity);
    QStringList wheelLevels;
    // Steps down from 100 until a step gives the same level again. `last` starts at 0 so that the
    // first pass runs; each pass saves the level and then lowers it: 100, 90 and so on to 20,
    // where a further step stays at 20 and ends the loop.
    for (int level = 100, last = 0; level != last;
         last = level, level = WheelGesture::steppedOpacity(level / 100.0, -1))
        wheelLevels << QString::number(level) + u'%';
    EXPECT_EQ(visibleTitles(opacity), wheelLevels);

    // Returns a list and not one title, so two ticks at once, or none, show up in the comparison.
    const auto ticked = [opacity] {
        QStringList on;
        for (QAction* item : opacity->actions()) {
            EXPECT_TRUE(item->isCheckable());
            if (item->isChecked())
                on << item->text();
        }
        return on;
    };
    EXPECT_EQ(ticked(), QStringList{"100%"});
    // Index 3 is 70%, counting 100%, 90% and 80% before it.
    opacity->actions()[3]->trigger();
    EXPECT_DOUBLE_EQ(pin->record().alpha, 0.7);
    EXPECT_EQ(ticked(), QStringList{"70%"}) << "one level at a time";

    // Changed elsewhere (the wheel): the tick follows when the menu opens.
    pin->setOpacity(WheelGesture::steppedOpacity(pin->record().alpha, -2));
    // Sent by hand as opening the menu would send it. Two steps down from 70% make 50%, and the
    // ticks are brought up to date on this signal.
    emit opacity->aboutToShow();
    EXPECT_EQ(ticked(), QStringList{"50%"});
    pin->setOpacity(85); // a level kept from an older version matches none
    emit opacity->aboutToShow();
    EXPECT_TRUE(ticked().isEmpty());

    Lang::shared().setChoice(AppLanguage::en);
    // The menu is asked for again after the switch and is in English at once, without a turn of
    // the event loop.
    EXPECT_EQ(pin->makeContextMenu()->actions()[0]->text(), "Opacity");
    Lang::shared().setChoice(AppLanguage::vi);
}

// A note's text grows and shrinks with the desktop's text size, also while it is open, and is
// 15 pixels at the usual 10 points and 96 dots an inch.
TEST_F(PinWindowTest, NoteTextFollowsTheDesktopsTextSize) {
    // The application font belongs to the whole process, so it is kept here and put back at the
    // end.
    const QFont original = QApplication::font();
    // A positive point size wins; otherwise the pixel size is used, which is why the pixel case
    // passes -1 points. Each font starts from the original, so cases do not add up.
    const auto desktopFont = [&original](double points, int pixels) {
        QFont font = original;
        if (points > 0)
            font.setPointSizeF(points);
        else
            font.setPixelSize(pixels);
        return font;
    };
    // The note's text is 1.125 times the desktop's: 10 points give 11.25, which at 96 dots an inch
    // is 11.25 × 96 / 72 = 15 pixels, and 16 pixels give 18. Qt reports -1 for the unit a font was
    // not set in, so each case expects one real size and one -1.
    const struct {
        const char* name;
        QFont general;
        double points; // of the note's text, or
        int pixels;    // where the desktop gives pixels
    } cases[] = {
        {"the usual 10 points", desktopFont(10, 0), 11.25, -1},
        {"small", desktopFont(8, 0), 9, -1},
        {"large", desktopFont(20, 0), 22.5, -1},
        {"in pixels", desktopFont(-1, 16), -1, 18},
    };
    // Made before the first font change and kept through all cases, so it shows that an open note
    // follows as well as a new one.
    auto open = makePin(std::nullopt, {100, 200, 300, 200}, QStringLiteral("open all along"));
    auto* openText = open->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(openText);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setFont(c.general);
        // The news reaches open windows on a later turn.
        QCoreApplication::processEvents();
        auto note = makePin(std::nullopt, {100, 200, 300, 200}, QStringLiteral("n"));
        // The new note and the one open all along must agree in each case.
        for (QPlainTextEdit* text : {note->findChild<QPlainTextEdit*>(), openText}) {
            ASSERT_TRUE(text);
            EXPECT_DOUBLE_EQ(text->font().pointSizeF(), c.points);
            EXPECT_EQ(text->font().pixelSize(), c.pixels);
        }
    }
    QApplication::setFont(original);
    QCoreApplication::processEvents();
}

TEST_F(PinWindowTest, TypingUpdatesTheNoteRecord) {
    auto note = makePin(std::nullopt);
    // A note whose record has no text reads as an empty string.
    EXPECT_EQ(note->noteText(), QString());
    auto* text = note->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    QTest::keyClick(text, Qt::Key_A);
    EXPECT_EQ(note->record().text, QStringLiteral("a"));
    // One key press is one change, reported at once without settling.
    EXPECT_EQ(changes, 1);
}

// Typing, pasting and composing stop where a note is full, and the user is told; a character is
// never cut in two.
TEST_F(PinWindowTest, ANoteTakesNoMoreThanItHolds) {
    // These three return the action instead of running it, so that the table can hold inputs of
    // different kinds and run them later on each case's own editor.
    const auto paste = [](const QString& text) {
        return [text](QPlainTextEdit* edit) {
            QApplication::clipboard()->setText(text);
            edit->paste();
        };
    };
    const auto type = [](Qt::Key key) {
        return [key](QPlainTextEdit* edit) { QTest::keyClick(edit, key); };
    };
    const auto compose = [](const QString& text) {
        return [text](QPlainTextEdit* edit) {
            // A commit string is how an input method hands over a finished word; it reaches the
            // editor without key presses, so the limit has to hold on this path too.
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(edit, &event);
        };
    };
    // With room for 3, pasting "123456" keeps "123" and tells the user. A full note with 4
    // characters selected takes "wxyz" whole, since the selection makes the room. "a😀" is three
    // UTF-16 units, so with room for 2 a plain cut would leave half the emoji; "a" alone goes in.
    const struct {
        const char* name;
        qsizetype room;     // what the note can still take
        qsizetype selected; // characters selected at the end of the text, replaced by the input
        std::function<void(QPlainTextEdit*)> input;
        QString added;
        bool told;
    } cases[] = {
        {"a key with room", 1, 0, type(Qt::Key_B), "b", false},
        {"a key when full", 0, 0, type(Qt::Key_B), "", true},
        {"Enter when full", 0, 0, type(Qt::Key_Return), "", true},
        {"Backspace when full", 0, 1, type(Qt::Key_Backspace), "", false},
        {"a paste that fits", 5, 0, paste("12345"), "12345", false},
        {"a paste beyond", 3, 0, paste("123456"), "123", true},
        {"a paste over a selection", 0, 4, paste("wxyz"), "wxyz", false},
        {"a paste ending in half a character", 2, 0, paste("a😀"), "a", true},
        {"a composed word beyond", 2, 0, compose("ngày"), "ng", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filler that leaves just `room` units free below the limit.
        const QString before(NoteText::maxLength - c.room, u'x');
        auto note = makePin(std::nullopt, {100, 200, 300, 200}, before);
        auto* edit = note->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(edit);
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        // Moving left from the end with the anchor kept selects the last `selected` characters;
        // with 0 the cursor simply stays at the end.
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(c.selected));
        edit->setTextCursor(cursor);
        c.input(edit);
        // What stood before the selection survives untouched and the part that fitted follows it;
        // nothing else may be lost when input is cut or refused.
        EXPECT_EQ(note->record().text.value_or(before),
                  before.left(before.size() - c.selected) + c.added);
        EXPECT_LE(note->noteText().size(), NoteText::maxLength);
        // Gives a notice that comes on a later turn the chance to appear before the dialogs are
        // counted.
        QCoreApplication::processEvents();
        const std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail,
                      QStringLiteral("Một ghi chú chứa được nhiều nhất %1 ký tự: phần vượt quá "
                                     "không được thêm vào.")
                          .arg(NoteText::maxLength));
        }
    }
}

// A stored note longer than a note shows opens read-only with its beginning and a notice, and
// its record and copy keep the whole text.
TEST_F(PinWindowTest, ALongStoredNoteIsShownInPartAndKeptWhole) {
    // The limit itself still fits and stays editable; one unit more makes the note read-only. In
    // the last case the emoji's two units would fall on either side of the limit, so the part
    // shown ends one unit short of it.
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"as long as a note holds", QString(NoteText::maxLength, u'a'),
         QString(NoteText::maxLength, u'a')},
        {"one more", QString(NoteText::maxLength + 1, u'a'), QString(NoteText::maxLength, u'a')},
        {"a character across the end", QString(NoteText::maxLength - 1, u'a') + "😀b",
         QString(NoteText::maxLength - 1, u'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makePin(std::nullopt, {100, 200, 300, 200}, c.text);
        auto* edit = note->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(edit);
        EXPECT_EQ(note->noteText(), c.shown);
        // Follows from the table: a shown text shorter than the stored one means that the note is
        // open in part.
        const bool inPart = c.shown.size() < c.text.size();
        EXPECT_EQ(edit->isReadOnly(), inPart);
        EXPECT_EQ(note->noteNotice().isEmpty(), !inPart);
        if (inPart) {
            EXPECT_TRUE(note->noteNotice().startsWith(
                QStringLiteral("Chỉ đọc: ghi chú này dài %1 ký tự").arg(c.text.size())));
            EXPECT_EQ(edit->accessibleDescription(), note->noteNotice());
        }
        edit->setFocus();
        // Goes to the end, deletes and types. A note open in part must ignore this, while one that
        // is exactly full may change.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_B);
        if (inPart) {
            EXPECT_EQ(note->record().text, c.text) << "nothing is typed into it";
        }
        // Emptied first, so the text found afterwards can only come from copyContent. It is held
        // against the record, not against the part on display.
        QApplication::clipboard()->clear();
        note->copyContent();
        EXPECT_EQ(QApplication::clipboard()->text(), note->record().text.value_or(QString()));
        QCoreApplication::processEvents();
        // Discards whatever the typing above may have brought up, before the next case.
        Dialogs::takeShown();
    }
}

TEST_F(PinWindowTest, ActualSizeKeepsTheTopLeftCorner) {
    QImage picture(200, 100, QImage::Format_RGB32);
    auto pin = makePin(picture, {100, 500, 400, 300});
    pin->actualSize();
    // With y up, the top edge is at 500 + 300 = 800. A height of 100 under the same top puts the
    // frame's y at 700.
    EXPECT_EQ(pin->record().frame, QRectF(100, 700, 200, 100));
    EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(QRectF(100, 700, 200, 100)));
    EXPECT_EQ(changes, 1);

    QImage retina(400, 200, QImage::Format_RGB32);
    // 400 by 200 pixels at a ratio of 2 make 200 by 100 points.
    retina.setDevicePixelRatio(2);
    auto sharp = makePin(retina, {100, 500, 400, 300});
    sharp->actualSize();
    EXPECT_EQ(sharp->record().frame.size(), QSizeF(200, 100)) << "points, not pixels";
}

// Screens as stored frames: the primary one and one to its right.
const QRectF primaryArea(0, 0, 1440, 900);
const QRectF rightArea(1440, 0, 1920, 1080);

// The user presses a note's top strip or a picture to carry it, as the window manager then does.
void takeHold(PinWindow* pin) {
    // Finds the part that can be held: the background in a note, the view in a picture. Just the
    // press is sent; the caller then moves the window itself, and that move is to count as the
    // user's.
    QWidget* strip = pin->findChild<NoteBackground*>();
    if (!strip)
        strip = pin->findChild<PinImageView*>();
    ASSERT_TRUE(strip);
    const QPointF local(strip->width() / 2.0, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, strip->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
}

TEST_F(PinWindowTest, PinsOutOfReachAreShownInsideWhileTheirRecordKeepsItsFrame) {
    const QRectF stored(2000, 300, 300, 200); // on the screen to the right
    // The stored frame begins right of the primary screen, which ends at 1440, so the pin is shown
    // at 1440 - 300 = 1140. Its height on the screen was fine and stays.
    const QRectF inside(1140, 300, 300, 200);
    std::vector<QRectF> screens{primaryArea};
    auto pin = makePin(std::nullopt, stored, QStringLiteral("n"));
    // Captured by reference, so assigning to `screens` plugs a screen in or out; the pin acts on
    // it when placeOnScreens is called.
    pin->screenAreas = [&screens] { return screens; };
    const auto shownAt = [&pin](const QRectF& frame) {
        return pin->geometry() == ScreenFrames::toQt(frame);
    };

    pin->placeOnScreens();
    EXPECT_EQ(pin->shownFrame(), inside);
    EXPECT_TRUE(shownAt(inside));
    // Where the pin is shown and where it is stored differ from here on. The record has to keep
    // the old place, or the pin could not go back when its screen returns.
    EXPECT_EQ(pin->record().frame, stored);
    EXPECT_EQ(changes, 0) << "Tavrin's own move is not the user's";

    // A window manager's own move while the pin settles is not stored, and is undone.
    pin->move(pin->pos() + QPoint(-300, 0));
    // Nobody has taken hold of the pin, so its return is waited for and nothing is stored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(inside); }));
    EXPECT_EQ(changes, 0);

    // The screen comes back; the window manager moves the pin before the news reaches it.
    screens = {primaryArea, rightArea};
    // Moved while the screens have changed but placeOnScreens has not run yet; the stray position
    // must not be taken for the user's.
    pin->move(pin->pos() + QPoint(50, 0));
    EXPECT_EQ(changes, 0);
    pin->placeOnScreens();
    EXPECT_TRUE(shownAt(stored)) << "back at its stored frame";
    EXPECT_EQ(changes, 0);

    // The user takes the pin shown inside and moves it: that place is stored and kept.
    screens = {primaryArea};
    pin->placeOnScreens();
    // The press is what sets the next move apart from the window manager's moves above, which went
    // unsaved.
    takeHold(pin.get());
    pin->move(pin->pos() + QPoint(-100, 50));
    // 1140 - 100 = 1040. The move is 50 down on the screen, which lowers the stored y from 300 to
    // 250.
    const QRectF moved(1040, 250, 300, 200);
    // Stored once the move has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pin->record().frame == moved; }));
    EXPECT_EQ(pin->record().frame, moved);
    EXPECT_EQ(changes, 1);
    // The second screen is back, yet the pin stays, because the record now holds the user's place
    // and no longer the one on that screen.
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
    // Shown in the top right corner of the primary area: 1440 - 300 = 1140 and 900 - 200 = 700.
    // Typing stores this frame along with the text, as a single change.
    EXPECT_EQ(pin->record().frame, QRectF(1140, 700, 300, 200));
    EXPECT_EQ(changes, 1);
}

TEST_F(PinWindowTest, ActualSizeOfALargePictureFitsItsScreenAndTogglesBack) {
    const QRectF start(100, 500, 400, 300);
    // 2880 by 1800 is twice the primary area both ways, so fitting the picture to the screen fills
    // it exactly.
    PinWindow pin(PinRecord{id, Kind::image, start, 1.0, std::nullopt},
                  PinPicture::pinned(Image({{2880, 1800}}, QSizeF(2880, 1800)), id, nullptr),
                  *windows);
    pin.onChange = [this] { ++changes; };
    // The start frame lies on the primary screen, so that one sets the limit although the other is
    // larger.
    pin.screenAreas = [] { return std::vector<QRectF>{primaryArea, rightArea}; };
    pin.showFloating();

    pin.actualSize();
    EXPECT_EQ(pin.record().frame, primaryArea);
    EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(primaryArea));
    EXPECT_EQ(changes, 1);
    // The second call undoes the first, as the frame has not been touched in between. Both calls
    // count as changes.
    pin.actualSize();
    EXPECT_EQ(pin.record().frame, start) << "untouched since: back to where it was";
    EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(start));
    EXPECT_EQ(changes, 2);

    pin.actualSize();
    takeHold(&pin);
    pin.move(pin.pos() + QPoint(30, 0));
    // The third actual size made the count 3; the drag adds one more once it has settled. Because
    // of that move the next call fits the picture again instead of going back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 4; }));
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
    // Worked through for a pin at (100, 200) of 400 by 300: pulling the corner by (40, 30) gives
    // 440 by 330, and the bottom goes to 170 under a top held at 500. A picture keeps 4:3, so
    // moving its left edge in by 40 makes it 360 by 270, and its y becomes 230.
    for (const Case& c : cases) {
        changes = 0;
        auto pin = makePin(c.image ? std::optional<QImage>(QImage(400, 300, QImage::Format_RGB32))
                                   : std::nullopt);
        // Events go to the child that covers the pin, as a real press would.
        QWidget* surface = c.image ? static_cast<QWidget*>(pin->findChild<PinImageView*>())
                                   : pin->findChild<NoteBackground*>();
        ASSERT_TRUE(surface) << c.name;
        // Taken once in screen coordinates, before the resize moves the window's corner.
        const QPoint from = pin->mapToGlobal(c.press);
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            // Mapped anew for each event, because dragging the left or top edge moves the surface
            // under the pointer.
            QMouseEvent event(type, surface->mapFromGlobal(QPointF(global)), QPointF(global),
                              Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(surface, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // A stop halfway, then the full distance. The result must match the total drag, so a
        // resize that added both moves together would come out too large.
        send(QEvent::MouseMove, from + c.drag / 2, Qt::LeftButton);
        send(QEvent::MouseMove, from + c.drag, Qt::LeftButton);
        EXPECT_EQ(changes, 0) << c.name << ": stored once, when the button goes up";
        send(QEvent::MouseButtonRelease, from + c.drag, Qt::NoButton);
        EXPECT_EQ(pin->record().frame, c.frame) << c.name;
        EXPECT_EQ(pin->geometry(), ScreenFrames::toQt(c.frame)) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
    }
}

// What the window manager does to a pin's frame (simulated here by setting the window's geometry
// as its notifications would) reaches the record only when the user was at the pin, and then once,
// after the change has settled.
TEST_F(PinWindowTest, FrameChangesAreSavedOnceSettledAndOnlyWhenTheUserMadeThem) {
    // The stored frame and the picture are both 2:1, which the expected sizes below rest on.
    const QRectF stored(100, 500, 400, 200);
    const QRect start = ScreenFrames::toQt(stored);
    QImage picture(200, 100, QImage::Format_RGB32);
    const struct {
        const char* name;
        std::optional<QImage> image;
        bool userAtPin;
        std::vector<QRect> frames; // as the window manager gives them, one after the other
        QRect expected;            // the window's frame once settled
        bool saved;
    } cases[] = {
        {"a keyboard resize of a note",
         std::nullopt,
         true,
         {start.adjusted(0, 0, 10, 10), start.adjusted(0, 0, 20, 20), start.adjusted(0, 0, 30, 30)},
         start.adjusted(0, 0, 30, 30),
         true},
        {"the window manager moving a note on its own",
         std::nullopt,
         false,
         {start.translated(-90, 40)},
         start.translated(-90, 40),
         false},
        {"a resize of a picture that keeps its proportions",
         picture,
         true,
         {QRect(start.topLeft(), QSize(500, 250))},
         QRect(start.topLeft(), QSize(500, 250)),
         true},
        {"a tiling action that stretches a picture",
         picture,
         true,
         {QRect(start.topLeft(), QSize(500, 600))},
         QRect(start.topLeft(), QSize(500, 250)),
         true},
        {"the window manager squeezing a picture on its own",
         picture,
         false,
         {QRect(start.topLeft(), QSize(300, 300))},
         QRect(start.topLeft(), QSize(300, 300)),
         false},
    };
    // A user's stretch to 500 by 600 is brought back to 500 by 250 at the same top left corner and
    // saved. When the window manager squeezes the picture by itself, the pin is left at 300 by 300
    // and the record keeps its old frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the pin, so it is destroyed after it; the pin holds on to it by
        // reference.
        FakeWindows fake;
        const Kind kind = c.image ? Kind::image : Kind::note;
        PinWindow pin(PinRecord{id, kind, stored, 1.0, std::nullopt}, c.image, fake);
        int saves = 0;
        pin.onChange = [&] { ++saves; };
        pin.showFloating();
        // Showing the pin may start a settling period of its own; it has to be over before the
        // changes under test begin.
        ASSERT_TRUE(settled(pin));
        // Set after the pin has settled, so nothing from showing it is put down to the user.
        fake.userAtPin = c.userAtPin;
        for (const QRect& frame : c.frames)
            pin.setGeometry(frame);
        EXPECT_EQ(saves, 0) << "saved before the change settled";
        ASSERT_TRUE(settled(pin));
        EXPECT_EQ(pin.geometry(), c.expected);
        // The note's three resizes in a row make one save, not three.
        EXPECT_EQ(saves, c.saved ? 1 : 0);
        EXPECT_EQ(pin.record().frame, c.saved ? ScreenFrames::fromQt(c.expected) : stored);
    }
}

// A pin restored where the window manager will not leave it keeps its stored frame through every
// save until the user acts on that pin; then the frame it has is the one kept.
TEST_F(PinWindowTest, AFrameNotTheUsersIsKeptUntilTheUserActsOnThePin) {
    FakeWindows fake;
    const QRectF stored(-2000, 300, 280, 220);
    PinWindow pin(PinRecord{id, Kind::note, stored, 1.0, QStringLiteral("n")}, std::nullopt, fake);
    int saves = 0;
    pin.onChange = [&] { ++saves; };
    pin.showFloating();
    const QRect intoView(40, 40, 280, 220);
    // Stands for a window manager that brings the pin into view; `userAtPin` is still false, so
    // the stored frame is kept.
    pin.setGeometry(intoView);
    ASSERT_TRUE(settled(pin));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(pin.record().frame, stored);

    pin.setOpacity(85);
    EXPECT_EQ(saves, 1);
    // Changing the opacity makes the pin the user's again: one save takes both the new opacity and
    // the frame it is shown at.
    EXPECT_EQ(pin.record().frame, ScreenFrames::fromQt(intoView));
    EXPECT_DOUBLE_EQ(pin.record().alpha, 0.85);
}

// Quitting right after the user moved a pin keeps that move: what is settling is stored at once.
TEST_F(PinWindowTest, AChangeStillSettlingIsStoredWhenAskedAtOnce) {
    FakeWindows fake;
    const QRectF stored(100, 500, 280, 220);
    PinWindow pin(PinRecord{id, Kind::note, stored, 1.0, QStringLiteral("n")}, std::nullopt, fake);
    int saves = 0;
    pin.onChange = [&] { ++saves; };
    pin.showFloating();
    ASSERT_TRUE(settled(pin));
    fake.userAtPin = true;
    const QRect moved = ScreenFrames::toQt(stored).translated(70, 30);
    pin.setGeometry(moved);
    EXPECT_EQ(saves, 0);
    // Stores the pending move without waiting for the settle time to pass.
    pin.settleNow();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(pin.record().frame, ScreenFrames::fromQt(moved));
    // With nothing pending, a further call must not report a change, so it can be repeated freely.
    pin.settleNow();
    EXPECT_EQ(saves, 1) << "nothing more to store";
}

// Dragging the picture moves the pin, by the window manager where it can; here the pointer is
// followed. The move is saved once, when it has settled.
TEST_F(PinWindowTest, ADragIsSavedOnceItSettles) {
    FakeWindows fake;
    const QRectF stored(100, 500, 300, 150);
    PinWindow pin(PinRecord{id, Kind::image, stored, 1.0, std::nullopt},
                  QImage(200, 100, QImage::Format_RGB32), fake);
    int saves = 0;
    pin.onChange = [&] { ++saves; };
    pin.showFloating();
    auto* view = pin.findChild<PinImageView*>();
    ASSERT_TRUE(view);
    // Where the view stood before the drag; it stays fixed for the events below while the pin
    // moves away from it.
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const QPoint press = origin + QPoint(50, 50);
    // The fake still says that the user is not at the pin, so the press and the moves alone must
    // make this the user's change.
    sendMouse(view, QEvent::MouseButtonPress, origin, press, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(view, QEvent::MouseMove, origin, press + QPoint(10, 5) * step, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, origin, press + QPoint(40, 20), Qt::NoButton);
    const QRect moved = ScreenFrames::toQt(stored).translated(40, 20);
    // Four steps of (10, 5) add up to (40, 20). The window has followed already, while the save
    // waits until it has settled.
    EXPECT_EQ(pin.geometry(), moved);
    EXPECT_EQ(saves, 0) << "saved at every step of the move";
    ASSERT_TRUE(settled(pin));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(pin.record().frame, ScreenFrames::fromQt(moved));
}

TEST_F(PinWindowTest, ImagePinsAskTheWindowManagerToKeepTheirProportions) {
    FakeWindows fake;
    QImage retina(400, 100, QImage::Format_RGB32);
    retina.setDevicePixelRatio(2);
    // A frame the window can have: one under the minimum size cannot keep the proportions.
    PinWindow image(PinRecord{id, Kind::image, {0, 0, 400, 100}, 1.0, std::nullopt}, retina, fake);
    PinWindow note(PinRecord{id, Kind::note, {0, 0, 200, 50}, 1.0, std::nullopt}, std::nullopt,
                   fake);
    // The proportions are in points: 400 by 100 pixels at a ratio of 2 give 200 by 50. Comparing
    // the whole map also shows that the note asked for nothing.
    EXPECT_EQ(fake.aspects, (std::map<const QWidget*, QSizeF>{{&image, QSizeF(200, 50)}}));
}

// A thin screen area: the window cannot be lower than the minimum, so the frame grows around the
// picture, is stored as shown, and asks for no proportions until it has the picture's.
TEST_F(PinWindowTest, AFrameUnderTheMinimumGrowsAroundThePictureAndIsStoredAsShown) {
    FakeWindows fake;
    PinWindow pin(PinRecord{id, Kind::image, {100, 500, 200, 30}, 1.0, std::nullopt},
                  QImage(200, 30, QImage::Format_RGB32), fake);
    // The height grows from 30 to 60 around the same middle: 500 + 15 = 515, less half of 60, is
    // 485. The width is unchanged.
    const QRectF grown(100, 485, 200, 60);
    EXPECT_EQ(pin.record().frame, grown);
    EXPECT_EQ(pin.shownFrame(), grown);
    EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(grown));
    // Asking for 200:30 now would contradict a window that is 200 by 60.
    EXPECT_TRUE(fake.aspects.empty());
    pin.showFloating();
    // A window manager gives it the picture's proportions: from now on they are kept.
    pin.setGeometry(QRect(pin.geometry().topLeft(), QSize(400, 60)));
    // 400 by 60 is the same shape as 200 by 30, so the request is made as soon as the window has
    // that size.
    EXPECT_EQ(fake.aspects, (std::map<const QWidget*, QSizeF>{{&pin, QSizeF(200, 30)}}));
}

TEST(PinWindowRules, KeepingRatioFitsTheLargestFrameFromTheTopLeft) {
    // The limits behind the two minimum cases below. 100 by 100 at 3:1 would be 33 high, so the
    // height becomes 60 and the width 180; at 1:3 it would be 33 wide, so the width becomes 80 and
    // the height 240.
    const QSize minimum(80, 60);
    const struct {
        QRect frame;
        QSizeF picture;
        QRect expected;
    } cases[] = {
        {{10, 20, 400, 200}, {200, 100}, {10, 20, 400, 200}}, // already right
        {{10, 20, 401, 200}, {200, 100}, {10, 20, 401, 200}}, // within a pixel
        {{10, 20, 400, 400}, {200, 100}, {10, 20, 400, 200}}, // too tall
        {{10, 20, 900, 300}, {200, 100}, {10, 20, 600, 300}}, // too wide
        {{0, 0, 100, 100}, {300, 100}, {0, 0, 180, 60}},      // no lower than the minimum
        {{0, 0, 100, 100}, {100, 300}, {0, 0, 80, 240}},      // no narrower than the minimum
        {{5, 5, 300, 300}, {}, {5, 5, 300, 300}},             // a note has no proportions
    };
    // The top left corner is never moved. 401 by 200 is one pixel off 2:1 and is left alone, so
    // rounding does not cause a correction; an empty picture size returns the frame as it came.
    for (const auto& c : cases)
        EXPECT_EQ(PinWindow::keepingRatio(c.frame, c.picture, minimum), c.expected)
            << c.frame.width() << "x" << c.frame.height();
}

TEST_F(PinWindowTest, CopyPutsTheContentOnTheClipboard) {
    auto note = makePin(std::nullopt, {100, 200, 300, 200}, QString());
    // Something to be replaced: copying an empty note must put empty text on the clipboard, not
    // leave the old text there.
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
    // Converted because the clipboard may hand the picture back in another pixel format, which
    // would make equal pictures compare as different.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PinWindowTest, SaveWritesPngOnlyWhenConfirmed) {
    QTemporaryDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto pin = makePin(picture);
    // An empty answer stands for a dialog that was cancelled.
    Dialogs::queueAnswer(std::monostate{});
    pin->saveImage();
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<Dialogs::SaveDialog>(shown[0]).proposedName, "Ảnh ghim.png");
    EXPECT_EQ(std::get<Dialogs::SaveDialog>(shown[0]).title, "Lưu ảnh ghim");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QString path = dir.path() + "/out.png";
    // The path is the answer this time, so the same call writes the file there.
    Dialogs::queueAnswer(path);
    pin->saveImage();
    Dialogs::takeShown();
    const std::optional<Image> saved = Image::fromFile(path);
    ASSERT_TRUE(saved);
    // PNG loses nothing, so the pixels read back must equal the ones pinned, once both are in the
    // same format.
    EXPECT_EQ(saved->decode()->convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PinWindowTest, CloseReportsOnceWithoutCallbacksInstalledToo) {
    int closes = 0;
    auto pin = makePin(std::nullopt);
    pin->onClose = [&] { ++closes; };
    pin->closePin();
    // The pin is closed already; closing the window again must not report a second time.
    pin->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(pin->isVisible());

    // No callbacks are set on this pin, so changing its opacity and closing it must work with
    // nobody listening.
    auto bare = std::make_unique<PinWindow>(
        PinRecord{id, Kind::note, QRectF(0, 0, 100, 100), 1, {}}, std::nullopt, *windows);
    bare->show();
    bare->setOpacity(50);
    bare->closePin();
    EXPECT_DOUBLE_EQ(bare->record().alpha, 0.5);
}

} // namespace

// Ctrl+M, the menu's item and Shift with a double click fold a pin to a strip at its top-left
// corner and back. The stored frame stays; moving the strip moves the frame with it.
TEST_F(PinWindowTest, APinFoldsToAStripAndBackWithoutChangingItsStoredFrame) {
    enum class By { key, menu, shiftDoubleClick };
    struct Case {
        const char* name;
        bool image;
        By by;
    };
    const Case cases[] = {
        {"picture by key", true, By::key},
        {"picture by menu", true, By::menu},
        {"picture by Shift+double-click", true, By::shiftDoubleClick},
        {"note by key", false, By::key},
        {"note by Shift+double-click", false, By::shiftDoubleClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindows fake;
        // 400 by 300 has the proportions of the 800 by 600 picture, so the frame itself gives the
        // pin no reason to correct its shape.
        const QRectF stored(100, 400, 400, 300);
        const std::optional<QImage> picture =
            c.image ? std::optional<QImage>(QImage(800, 600, QImage::Format_RGB32)) : std::nullopt;
        PinWindow pin(
            PinRecord{id, c.image ? Kind::image : Kind::note, stored, 1.0,
                      c.image ? std::nullopt : std::optional<QString>("First line\nmore")},
            picture, fake);
        int saves = 0;
        pin.onChange = [&] { ++saves; };
        pin.showFloating();
        ASSERT_TRUE(settled(pin));
        // Folds or unfolds in the way the case names. The widget passed in is the one on show at
        // the time, as a double click has to land on it: the content first, the strip on the way
        // back.
        const auto fold = [&](QWidget* shown) {
            switch (c.by) {
            case By::key:
                QTest::keyClick(&pin, Qt::Key_M, Qt::ControlModifier);
                break;
            case By::menu:
                for (QAction* item : pin.makeContextMenu()->actions()) {
                    // The item is found by its title, which has to read the same while the pin is
                    // folded, since the same loop unfolds it again.
                    if (item->text() == "Thu gọn")
                        item->trigger();
                }
                break;
            case By::shiftDoubleClick: {
                QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10),
                                  QPointF(shown->mapToGlobal(QPoint(10, 10))), Qt::LeftButton,
                                  Qt::LeftButton, Qt::ShiftModifier);
                QApplication::sendEvent(shown, &click);
                break;
            }
            }
        };
        QWidget* content =
            c.image ? static_cast<QWidget*>(pin.imageView()) : pin.findChild<NoteBackground*>();
        ASSERT_TRUE(content);
        // The strip is there before the first fold; folding shows it and hides the content.
        auto* strip = pin.findChild<FoldedStrip*>();
        ASSERT_TRUE(strip);
        // Kept from before the fold, to check both the suffix it gains and its return to the plain
        // name.
        const QString name = pin.accessibleName();

        fold(content);
        EXPECT_TRUE(pin.isFolded());
        // Computed with the pin's own geometry rule, so this checks that the pin applies it. A
        // note passes an empty size, having no picture.
        const QRectF folded =
            PinGeometry::foldedFrame(stored, picture ? QSizeF(800, 600) : QSizeF());
        EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(folded));
        EXPECT_TRUE(strip->isVisible());
        EXPECT_FALSE(content->isVisible());
        EXPECT_EQ(pin.accessibleName(), name + " (đã thu gọn)");
        EXPECT_EQ(pin.record().frame, stored);
        // Brings out anything still pending, so a count of 0 means that nothing was waiting to be
        // saved.
        pin.settleNow();
        EXPECT_EQ(saves, 0) << "folding stores nothing";

        // Moved as the user moves it: ten pixels right.
        QTest::keyClick(&pin, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(folded).translated(10, 0));
        pin.settleNow();
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(pin.record().frame, stored.translated(10, 0)) << "the frame moves with the strip";

        fold(strip);
        EXPECT_FALSE(pin.isFolded());
        // Unfolds to the full size at the moved place, not at the one it was folded from.
        EXPECT_EQ(pin.geometry(), ScreenFrames::toQt(stored.translated(10, 0)));
        EXPECT_TRUE(content->isVisible());
        EXPECT_EQ(pin.accessibleName(), name);
        pin.settleNow();
        // Still the one save from the move: unfolding, like folding, stores nothing.
        EXPECT_EQ(saves, 1);
    }
}

// Ctrl+Shift+C and the menu's "Copy Text" read the picture's text onto the clipboard and say how
// much was copied; a picture without text or a read over its deadline leaves the clipboard.
TEST_F(PinWindowTest, CopyTextReadsThePicturesTextOntoTheClipboard) {
    struct Case {
        const char* name;
        QImage picture;
        std::chrono::milliseconds deadline;
        QString clipboard;
        QString told;
    };
    const QImage words = textPicture({"Meeting at noon"});
    // Plain white, so there is no text to find and the notice must say so.
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const Case cases[] = {
        // Long enough for a machine under load.
        {"text", words, std::chrono::minutes(10), "Meeting at noon",
         "Đã chép 15 ký tự chữ trong ảnh."},
        {"no text", blank, std::chrono::minutes(10), "old",
         "Không thấy chữ nào trong ảnh; bộ nhớ tạm không đổi."},
        {"over the deadline", words, std::chrono::milliseconds(0), "old",
         "Đọc chữ trong ảnh lâu quá 0 giây nên đã dừng; bộ nhớ tạm không đổi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker: the cases that copy nothing expect to find it still there.
        QApplication::clipboard()->setText(QStringLiteral("old"));
        auto pin = makePin(c.picture);
        // Set before the key press that starts the read, as the read runs under it. With 0
        // milliseconds the time is up at once, which gives the deadline notice without a slow
        // picture.
        pin->textReadDeadline = c.deadline;
        // Listening starts before the read does, so the signal cannot be missed.
        QSignalSpy done(pin.get(), &PinWindow::pictureTextRead);
        QTest::keyClick(pin.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(pin->isReadingText());
        // The read finishes on a later turn. This wait is the test's own limit, apart from the
        // pin's deadline.
        ASSERT_TRUE(done.wait(60'000));
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail, c.told);
    }
}

TEST_F(PinWindowTest, APinTakesDropsButLeavesTextOverANotesTextToTheNote) {
    auto note = makePin(std::nullopt, {100, 200, 300, 200}, QStringLiteral("n"));
    std::vector<QStringList> dropped;
    // Keeps the list of formats, not the data itself, which belongs to whoever drops it.
    note->onDrop = [&](const QMimeData& data) { dropped.push_back(data.formats()); };
    auto* text = note->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    // Sends the enter before the drop, as a drag does, and returns whether the drop was accepted.
    const auto drop = [](QWidget* target, QMimeData& data) {
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent release(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &release);
        return release.isAccepted();
    };
    QMimeData words;
    words.setText(QStringLiteral("dropped"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    EXPECT_TRUE(drop(note.get(), words));
    // A text edit gets its drops on its viewport, so that is where a drop over the note's text
    // arrives.
    EXPECT_TRUE(drop(text->viewport(), files));
    ASSERT_EQ(dropped.size(), 2u) << "text on the pin and files on its text are the pin's";
    drop(text->viewport(), words);
    // The count is still 2, so the pin's own handler was not called for this drop.
    EXPECT_EQ(dropped.size(), 2u) << "text dropped on the note's text is the note's";
}

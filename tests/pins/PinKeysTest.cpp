/*
 * Sends real key events to image and note pins and checks the window, the stored record, the
 * clipboard, the dialogs and the popup menu afterwards. A table drives the main test: each row
 * gets a fresh pin, one key and one expected effect, and the effects a row does not name are
 * checked to be absent. The fixture owns the window system and the counters that the pins'
 * callbacks raise. A pin has to be settled and active before its key is sent, or the checks would
 * mix the key's effect with that of showing the window. Two further tests cover Space and Enter
 * around the close button, and the menu made on first use.
 */
#include "pins/PinKeys.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString id = QStringLiteral("5D0C7A41-2B3E-4F60-8A9B-C1D2E3F40516");
const QString noteWords = QStringLiteral("note text");

class PinKeysTest : public ::testing::Test {
protected:
    // An image pin gets pixels and no text, a note gets text and no pixels. Both start from the
    // same 200 by 150 frame, the picture's own size, so worked sizes hold for either kind.
    std::unique_ptr<PinWindow> makePin(Kind kind) {
        std::optional<QImage> image;
        if (kind == Kind::image) {
            image = QImage(200, 150, QImage::Format_RGB32);
            image->fill(Qt::darkGreen);
            // One red pixel in the top-left corner of a green picture marks its orientation, so a
            // turn or a flip shows by where that pixel ends up.
            image->setPixelColor(0, 0, Qt::red);
        }
        auto pin = std::make_unique<PinWindow>(
            PinRecord{id,
                      kind,
                      {100, 200, 200, 150},
                      1.0,
                      kind == Kind::note ? std::optional(noteWords) : std::nullopt},
            std::move(image), *windows);
        // The callbacks write to the fixture's counters, so a pin has to be destroyed before the
        // fixture is. The tests keep their pins in local variables for that.
        pin->onChange = [this] { ++changes; };
        pin->onClose = [this] { ++closes; };
        pin->showFloating();
        return pin;
    }
    // The widget a real key reaches once the user clicked the pin: the focused one, else the pin.
    static QWidget* focusedAfterClick(PinWindow& pin) {
        // Activation is asynchronous: before the window is active the application may report no
        // focus widget, and the key would be sent to the wrong place.
        pin.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pin));
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : &pin;
    }
    void TearDown() override {
        // A queued answer still here means that a dialog the test expected never asked for it. The
        // dialogs shown are then drained so that the next test starts with an empty list.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // Each pin is built with a reference to this object, so it has to outlive them all.
    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
    int changes = 0;
    int closes = 0;
};

// Turns the event loop until the frame is at rest, for at most ten times the settling time. The
// result is false on a timeout, which callers assert on.
bool settled(const PinWindow& pin) {
    return QTest::qWaitFor([&] { return !pin.frameSettling(); }, PinWindow::settleMs * 10);
}

// Picks the branch of checks for a row. The values without a branch of their own, such as copied
// or menu, share the last one, where the frame must stay as it was.
enum class Effect {
    nothing,
    closed,
    copied,
    saveAsked,
    moved,
    zoomed,
    menu,
    folded,
    readText,
    turned
};

// Every key a focused pin takes, with what it does, and keys it leaves alone: a note keeps its
// editing keys.
TEST_F(PinKeysTest, KeysOnAFocusedPinActOnIt) {
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    const auto keypad = Qt::KeypadModifier;
    // The offset counts only for moves, the notches only for zooms, the corner and quarter only
    // for turns. The last two have defaults so that other rows can leave them out.
    const struct {
        const char* name;
        Kind kind;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Effect effect;
        QPoint offset; // a move, y down
        int notches;   // a zoom
        // A turn: where the picture's top-left pixel went, and whether the pin turned with it.
        QPoint corner = {};
        bool quarter = false;
    } cases[] = {
        {"image: R", Kind::image, Qt::Key_R, {}, Effect::turned, {}, 0, {149, 0}, true},
        {"image: Shift+R", Kind::image, Qt::Key_R, shift, Effect::turned, {}, 0, {0, 199}, true},
        {"image: H", Kind::image, Qt::Key_H, {}, Effect::turned, {}, 0, {199, 0}, false},
        {"image: V", Kind::image, Qt::Key_V, {}, Effect::turned, {}, 0, {0, 149}, false},
        {"image: Ctrl+R", Kind::image, Qt::Key_R, ctrl, Effect::nothing, {}, 0},
        {"image: Esc", Kind::image, Qt::Key_Escape, {}, Effect::closed, {}, 0},
        {"image: Ctrl+W", Kind::image, Qt::Key_W, ctrl, Effect::closed, {}, 0},
        {"image: Ctrl+C", Kind::image, Qt::Key_C, ctrl, Effect::copied, {}, 0},
        {"image: Ctrl+S", Kind::image, Qt::Key_S, ctrl, Effect::saveAsked, {}, 0},
        {"image: Left", Kind::image, Qt::Key_Left, {}, Effect::moved, {-1, 0}, 0},
        {"image: Right", Kind::image, Qt::Key_Right, {}, Effect::moved, {1, 0}, 0},
        {"image: Up", Kind::image, Qt::Key_Up, {}, Effect::moved, {0, -1}, 0},
        {"image: Down", Kind::image, Qt::Key_Down, {}, Effect::moved, {0, 1}, 0},
        {"image: Shift+Left", Kind::image, Qt::Key_Left, shift, Effect::moved, {-10, 0}, 0},
        {"image: Shift+Down", Kind::image, Qt::Key_Down, shift, Effect::moved, {0, 10}, 0},
        {"image: keypad Up", Kind::image, Qt::Key_Up, keypad, Effect::moved, {0, -1}, 0},
        {"image: Alt+Right", Kind::image, Qt::Key_Right, alt, Effect::moved, {1, 0}, 0},
        {"image: +", Kind::image, Qt::Key_Plus, shift, Effect::zoomed, {}, 1},
        {"image: =", Kind::image, Qt::Key_Equal, {}, Effect::zoomed, {}, 1},
        {"image: keypad +", Kind::image, Qt::Key_Plus, keypad, Effect::zoomed, {}, 1},
        {"image: -", Kind::image, Qt::Key_Minus, {}, Effect::zoomed, {}, -1},
        {"image: keypad -", Kind::image, Qt::Key_Minus, keypad, Effect::zoomed, {}, -1},
        {"image: Menu", Kind::image, Qt::Key_Menu, {}, Effect::menu, {}, 0},
        {"image: Shift+F10", Kind::image, Qt::Key_F10, shift, Effect::menu, {}, 0},
        {"image: Ctrl+M", Kind::image, Qt::Key_M, ctrl, Effect::folded, {}, 0},
        {"image: Ctrl+Shift+C", Kind::image, Qt::Key_C, ctrl | shift, Effect::readText, {}, 0},
        {"image: Ctrl+Left", Kind::image, Qt::Key_Left, ctrl, Effect::nothing, {}, 0},
        {"image: A", Kind::image, Qt::Key_A, {}, Effect::nothing, {}, 0},
        {"note: Ctrl+W", Kind::note, Qt::Key_W, ctrl, Effect::closed, {}, 0},
        {"note: Alt+Left", Kind::note, Qt::Key_Left, alt, Effect::moved, {-1, 0}, 0},
        {"note: Alt+Up", Kind::note, Qt::Key_Up, alt, Effect::moved, {0, -1}, 0},
        {"note: Alt+Shift+Right",
         Kind::note,
         Qt::Key_Right,
         alt | shift,
         Effect::moved,
         {10, 0},
         0},
        {"note: Alt+Shift+Down", Kind::note, Qt::Key_Down, alt | shift, Effect::moved, {0, 10}, 0},
        {"note: Menu", Kind::note, Qt::Key_Menu, {}, Effect::menu, {}, 0},
        {"note: Shift+F10", Kind::note, Qt::Key_F10, shift, Effect::menu, {}, 0},
        {"note: Ctrl+M", Kind::note, Qt::Key_M, ctrl, Effect::folded, {}, 0},
        {"note: Esc, for an input method", Kind::note, Qt::Key_Escape, {}, Effect::nothing, {}, 0},
        {"note: Left moves the text cursor", Kind::note, Qt::Key_Left, {}, Effect::nothing, {}, 0},
        {"note: Shift+Left selects", Kind::note, Qt::Key_Left, shift, Effect::nothing, {}, 0},
        {"note: Ctrl+C copies the selection", Kind::note, Qt::Key_C, ctrl, Effect::nothing, {}, 0},
        {"note: + is typed", Kind::note, Qt::Key_Plus, shift, Effect::nothing, {}, 0},
        {"note: R is typed", Kind::note, Qt::Key_R, {}, Effect::nothing, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before the pin is made, so a change reported merely by showing or settling it
        // would fail the row too.
        changes = 0;
        closes = 0;
        auto pin = makePin(c.kind);
        ASSERT_TRUE(settled(*pin));
        QWidget* target = focusedAfterClick(*pin);
        const QRect before = pin->geometry();
        const PinRecord stored = pin->record();
        // A known text, so that any key that touches the clipboard without being meant to is
        // noticed.
        QApplication::clipboard()->setText(QStringLiteral("old"));
        if (c.effect == Effect::saveAsked)
            Dialogs::queueAnswer(std::monostate{});

        // Long enough for a machine under load.
        pin->textReadDeadline = std::chrono::minutes(10);
        // Connected before the key is sent, so the signal cannot be missed however soon it comes.
        QSignalSpy textRead(pin.get(), &PinWindow::pictureTextRead);
        QTest::keyClick(target, c.key, c.modifiers);
        // Checked before the event loop turns again: reading has started but its result cannot
        // have been delivered yet.
        EXPECT_EQ(pin->isReadingText(), c.effect == Effect::readText);
        if (c.effect == Effect::readText) {
            EXPECT_TRUE(textRead.wait(60'000));
        }

        EXPECT_EQ(closes, c.effect == Effect::closed ? 1 : 0);
        EXPECT_EQ(pin->isVisible(), c.effect != Effect::closed);
        if (c.effect == Effect::copied) {
            // Pixel (5, 5) lies away from the red corner, so it has the fill colour.
            EXPECT_EQ(QApplication::clipboard()->image().pixelColor(5, 5), QColor(Qt::darkGreen));
        } else {
            EXPECT_EQ(QApplication::clipboard()->text(), "old");
        }
        const std::vector<Dialogs::Shown> shown = Dialogs::takeShown();
        // Saving shows its dialog. Reading text shows one alert, because a plain green picture has
        // no words in it.
        EXPECT_EQ(shown.size(),
                  c.effect == Effect::saveAsked || c.effect == Effect::readText ? 1u : 0u);
        if (!shown.empty() && c.effect == Effect::saveAsked) {
            EXPECT_TRUE(std::holds_alternative<Dialogs::SaveDialog>(shown[0]));
        }
        if (!shown.empty() && c.effect == Effect::readText) {
            EXPECT_EQ(std::get<Dialogs::Alert>(shown[0]).detail,
                      "Không thấy chữ nào trong ảnh; bộ nhớ tạm không đổi.");
        }
        EXPECT_EQ(pin->isFolded(), c.effect == Effect::folded);

        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Checked both ways: a key meant for something else must not open a menu either.
        EXPECT_EQ(menu != nullptr, c.effect == Effect::menu);
        if (menu) {
            // At the pin, wherever the pointer was.
            EXPECT_TRUE(pin->geometry().contains(menu->pos())) << menu->pos().x();
            menu->close();
        }

        if (c.effect == Effect::moved) {
            // The window moves at once, while the record follows only after settling. Shift+Left,
            // for example, shifts the frame by 10 to the left and keeps its size.
            EXPECT_EQ(pin->geometry(), before.translated(c.offset));
            EXPECT_EQ(changes, 0) << "stored once the move settles, as after a drag";
            ASSERT_TRUE(settled(*pin));
            EXPECT_EQ(pin->record().frame, ScreenFrames::fromQt(before.translated(c.offset)));
            EXPECT_EQ(changes, 1);
        } else if (c.effect == Effect::zoomed) {
            // By the wheel's step, around the pin's middle.
            const double scale = std::pow(1.1, c.notches);
            // One notch up takes 200 by 150 to 220 by 165; one down gives about 181.8 by 136.4,
            // hence the tolerance of one for whole-number geometry. Unlike a move, a zoom is
            // stored without waiting.
            const QRect after = pin->geometry();
            EXPECT_NEAR(after.width(), before.width() * scale, 1);
            EXPECT_NEAR(after.height(), before.height() * scale, 1);
            EXPECT_NEAR(after.center().x(), before.center().x(), 1);
            EXPECT_NEAR(after.center().y(), before.center().y(), 1);
            EXPECT_EQ(pin->record().frame, ScreenFrames::fromQt(after));
            EXPECT_EQ(changes, 1);
        } else if (c.effect == Effect::folded) {
            // Folding shortens the window from its top-left corner, but the record keeps the
            // unfolded frame, so there is no change to store.
            EXPECT_LT(pin->geometry().height(), before.height());
            EXPECT_EQ(pin->geometry().topLeft(), before.topLeft());
            EXPECT_EQ(pin->record().frame, stored.frame);
            EXPECT_EQ(changes, 0);
        } else if (c.effect == Effect::turned) {
            const std::optional<QImage> picture = pin->picture()->fullPicture();
            ASSERT_TRUE(picture);
            // Clockwise, the 200 by 150 picture becomes 150 by 200 and its top-left pixel lands at
            // (149, 0). Mirrored by H it keeps its size and the pixel lands at (199, 0).
            EXPECT_EQ(picture->pixelColor(c.corner), QColor(Qt::red));
            const QRect after = pin->geometry();
            EXPECT_EQ(after.size(), c.quarter ? before.size().transposed() : before.size());
            EXPECT_NEAR(after.center().x(), before.center().x(), 1);
            EXPECT_NEAR(after.center().y(), before.center().y(), 1);
            EXPECT_EQ(pin->record().frame, ScreenFrames::fromQt(after));
            EXPECT_EQ(changes, 1);
        } else if (c.effect != Effect::closed) {
            EXPECT_EQ(pin->geometry(), before);
            EXPECT_FALSE(pin->frameSettling());
            EXPECT_EQ(pin->record().frame, stored.frame);
            // Only the two keys typed into a note alter what is stored, its text, so only they
            // report a change.
            EXPECT_EQ(changes, c.kind == Kind::note && (c.key == Qt::Key_Plus || c.key == Qt::Key_R)
                                   ? 1
                                   : 0);
        }
        if (c.kind == Kind::note && c.key != Qt::Key_Plus && c.key != Qt::Key_R) {
            EXPECT_EQ(pin->record().text, noteWords) << "a key of the pin types nothing";
        }
    }
}

// The pointer rested on the image pin, which showed its ✕, and left: Space and Enter, which would
// press a focused button, leave the pin open and as it was.
TEST_F(PinKeysTest, SpaceAndEnterLeaveAnImagePinAsItWas) {
    auto pin = makePin(Kind::image);
    ASSERT_TRUE(settled(*pin));
    auto* closeButton = pin->findChild<QToolButton*>();
    ASSERT_TRUE(closeButton);
    EXPECT_EQ(closeButton->focusPolicy(), Qt::NoFocus);
    // The enter event is sent by hand, near the right end of the pin's top edge, so the test does
    // not depend on where the real pointer is.
    QEnterEvent enter(QPointF(190, 10), QPointF(190, 10),
                      QPointF(pin->mapToGlobal(QPoint(190, 10))));
    QApplication::sendEvent(pin.get(), &enter);
    ASSERT_TRUE(closeButton->isVisible());
    // Focus is taken while the button is still visible, the moment at which it could have received
    // it, and only then does the pointer leave.
    QWidget* target = focusedAfterClick(*pin);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pin.get(), &leave);
    const QRect before = pin->geometry();
    const PinRecord stored = pin->record();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // The focus is looked up again for each key, as a real key press would go to whichever
        // widget has it by then.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, key);
        EXPECT_TRUE(pin->isVisible()) << key;
    }
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(pin->geometry(), before);
    EXPECT_EQ(pin->record(), stored);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(Dialogs::takeShown().empty());
}

} // namespace

// A launch restoring many pins makes none of their menus; the Menu key makes the pin's, and after
// a change of language it comes again in the new one.
TEST_F(PinKeysTest, APinsMenuIsMadeWhenFirstOpenedAndFollowsTheLanguage) {
    for (const Kind kind : {Kind::image, Kind::note}) {
        SCOPED_TRACE(kind == Kind::image ? "image" : "note");
        auto pin = makePin(kind);
        ASSERT_TRUE(settled(*pin));
        EXPECT_TRUE(pin->findChildren<QMenu*>().isEmpty());
        QWidget* target = focusedAfterClick(*pin);
        // Opens the menu by key, copies its first entry's text and closes it again. The result is
        // an empty string if no menu came up.
        const auto openedTitle = [&] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target,
                            Qt::Key_Menu);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const QString title = menu ? menu->actions().value(0)->text() : QString();
            if (menu)
                menu->close();
            return title;
        };
        EXPECT_EQ(openedTitle(), "Độ đậm");
        Lang::shared().setChoice(AppLanguage::en);
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions pending, so they are delivered explicitly. A
        // menu retired by the language change is then gone before the key asks for one again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(openedTitle(), "Opacity");
        // The language is shared by the whole process: the next kind of pin, and other tests that
        // compare Vietnamese text, need it back.
        Lang::shared().setChoice(AppLanguage::vi);
        QCoreApplication::processEvents();
    }
}

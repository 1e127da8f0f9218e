/*
 * Turns key presses on a pin into calls on its window. The choice is made in step from the key
 * combination and the kind of pin alone; eventFilter asks it, carries out the command and swallows
 * the press, while unmapped presses go on to the widget. The constructor installs no filter, so
 * watch must be called for a widget before its keys count. The text in listing is written
 * separately from step, so a changed binding has to be changed in both.
 */
#include "pins/PinKeys.h"

#include "lang/Localize.h"
#include "pins/PinWindow.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// One pixel per press, ten with Shift.
constexpr int fineStep = 1;
constexpr int coarseStep = 10;

// Here y grows downward, unlike in PinGeometry, so Up is negative.
std::optional<QPoint> direction(int key) {
    switch (key) {
    case Qt::Key_Left:
        return QPoint(-1, 0);
    case Qt::Key_Right:
        return QPoint(1, 0);
    case Qt::Key_Up:
        return QPoint(0, -1);
    case Qt::Key_Down:
        return QPoint(0, 1);
    default:
        return std::nullopt;
    }
}

QString keyText(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

// Writes out a combination with the letter A and cuts that letter off again, which leaves the
// names and their separators. Without modifiers the prefix stays empty.
QString arrowsWith(Qt::KeyboardModifiers modifiers) {
    // The modifiers' names as the platform writes them, "Ctrl+Alt+" and the like.
    const QString prefix =
        modifiers ? keyText(QKeyCombination(modifiers, Qt::Key_A)).chopped(1) : QString();
    return prefix + QStringLiteral("← ↑ → ↓");
}

} // namespace

std::optional<PinKeys::Step> PinKeys::step(QKeyCombination keys, Kind kind) {
    const int key = keys.key();
    // The keypad's keys count as the main keyboard's.
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers() & ~Qt::KeypadModifier;
    const bool image = kind == Kind::image;
    if (const std::optional<QPoint> towards = direction(key)) {
        // Shift only chooses the distance, so it is taken off before the other modifiers are
        // tested: Alt+Shift+Left gives (-1, 0) * 10 = (-10, 0) on both kinds of pin.
        const Qt::KeyboardModifiers withoutShift = modifiers & ~Qt::ShiftModifier;
        const int distance = (modifiers & Qt::ShiftModifier) ? coarseStep : fineStep;
        // On a note, arrows without Alt find no step and so still reach the widget that has the
        // keyboard.
        if (withoutShift == Qt::AltModifier || (image && withoutShift == Qt::NoModifier))
            return Step{Command::move, *towards * distance};
        return std::nullopt;
    }
    // Menu, close and fold work on both kinds of pin, so they have to stay above the early return
    // for notes.
    if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier))
        return Step{Command::menu, {}};
    if (key == Qt::Key_W && modifiers == Qt::ControlModifier)
        return Step{Command::close, {}};
    if (key == Qt::Key_M && modifiers == Qt::ControlModifier)
        return Step{Command::fold, {}};
    // The bindings below are for picture pins alone. On a note these presses are passed on, so
    // letters such as R, H, V and M can still be typed.
    if (!image)
        return std::nullopt;
    // Modifiers are compared as a whole, not bit by bit, so Ctrl+C does not match here and
    // Ctrl+Shift+C does not match the plain copy below, whatever the order of the tests.
    if (key == Qt::Key_C && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return Step{Command::copyText, {}};
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return Step{Command::close, {}};
    if (key == Qt::Key_C && modifiers == Qt::ControlModifier)
        return Step{Command::copy, {}};
    if (key == Qt::Key_S && modifiers == Qt::ControlModifier)
        return Step{Command::save, {}};
    // "+" takes Shift on many layouts; "=" shares its key.
    if ((key == Qt::Key_Plus && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) ||
        (key == Qt::Key_Equal && modifiers == Qt::NoModifier))
        return Step{Command::zoomIn, {}};
    if (key == Qt::Key_Minus && modifiers == Qt::NoModifier)
        return Step{Command::zoomOut, {}};
    if (key == Qt::Key_R && modifiers == Qt::NoModifier)
        return Step{Command::turnClockwise, {}};
    if (key == Qt::Key_R && modifiers == Qt::ShiftModifier)
        return Step{Command::turnCounterClockwise, {}};
    if (key == Qt::Key_H && modifiers == Qt::NoModifier)
        return Step{Command::mirrorLeftRight, {}};
    if (key == Qt::Key_V && modifiers == Qt::NoModifier)
        return Step{Command::mirrorTopBottom, {}};
    if (key == Qt::Key_M && modifiers == Qt::NoModifier)
        return Step{Command::markUp, {}};
    if (key == Qt::Key_M && modifiers == Qt::ShiftModifier)
        return Step{Command::removeMarks, {}};
    return std::nullopt;
}

std::vector<PinKeys::Listed> PinKeys::listing(Kind kind) {
    const QString menu = keyText(Qt::Key_Menu) + QStringLiteral(", ") +
                         keyText(QKeyCombination(Qt::ShiftModifier, Qt::Key_F10));
    const QString closeKeys = keyText(QKeyCombination(Qt::ControlModifier, Qt::Key_W));
    const QString foldKeys = keyText(QKeyCombination(Qt::ControlModifier, Qt::Key_M));
    if (kind == Kind::note)
        return {
            {closeKeys, L("Đóng ghim")},
            {arrowsWith(Qt::AltModifier), L("Dời ghim 1 điểm ảnh")},
            {arrowsWith(Qt::AltModifier | Qt::ShiftModifier), L("Dời ghim 10 điểm ảnh")},
            {foldKeys, L("Thu gọn hoặc mở lại ghim")},
            {menu, L("Mở menu của ghim")},
        };
    // The zoom keys and arrows are literal signs; the other keys go through keyText and so appear
    // under the platform's own names.
    return {
        {keyText(Qt::Key_Escape) + QStringLiteral(", ") + closeKeys, L("Đóng ghim")},
        {keyText(QKeyCombination(Qt::ControlModifier, Qt::Key_C)), L("Sao chép ảnh")},
        {keyText(QKeyCombination(Qt::ControlModifier, Qt::Key_S)), L("Lưu ảnh…")},
        {arrowsWith({}) + QStringLiteral(", ") + arrowsWith(Qt::AltModifier),
         L("Dời ghim 1 điểm ảnh")},
        {arrowsWith(Qt::ShiftModifier), L("Dời ghim 10 điểm ảnh")},
        {QStringLiteral("+ ="), L("Phóng to ảnh")},
        {QStringLiteral("−"), L("Thu nhỏ ảnh")},
        {foldKeys, L("Thu gọn hoặc mở lại ghim")},
        {keyText(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)),
         L("Sao chép chữ trong ảnh")},
        {keyText(Qt::Key_R), L("Xoay phải")},
        {keyText(QKeyCombination(Qt::ShiftModifier, Qt::Key_R)), L("Xoay trái")},
        {keyText(Qt::Key_H), L("Lật ngang")},
        {keyText(Qt::Key_V), L("Lật dọc")},
        {keyText(Qt::Key_M), L("Vẽ lên ảnh…")},
        {keyText(QKeyCombination(Qt::ShiftModifier, Qt::Key_M)), L("Xoá nét vẽ")},
        {menu, L("Mở menu của ghim")},
    };
}

// As a child of the window this object is deleted with it at the latest, which keeps the stored
// reference from outliving the window.
PinKeys::PinKeys(PinWindow& window) : QObject(&window), m_window(window) {}

void PinKeys::watch(QWidget* widget) {
    widget->installEventFilter(this);
}

bool PinKeys::eventFilter(QObject*, QEvent* event) {
    // Context menu events made by the mouse are passed on, so a right click stays with the widget.
    if (event->type() == QEvent::ContextMenu) {
        // The Menu key, as the windowing system reports it: at the pin, wherever the pointer is.
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
            return false;
        m_window.showMenuAtPin();
        return true;
    }
    // Auto-repeat arrives as further KeyPress events and is not filtered out, so holding an arrow
    // key keeps moving the pin.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    // The kind is asked for at each press, so the same filter serves notes and pictures.
    const std::optional<Step> found =
        step(press->keyCombination(), m_window.isImagePin() ? Kind::image : Kind::note);
    if (!found)
        return false;
    // There is no default branch, so a compiler that checks switches over enums can report a
    // command that has no case here.
    switch (found->command) {
    case Command::close:
        m_window.closePin();
        break;
    case Command::copy:
        m_window.copyContent();
        break;
    case Command::save:
        m_window.saveImage();
        break;
    case Command::move:
        m_window.moveBy(found->offset);
        break;
    case Command::zoomIn:
        // A key press has no pointer position to zoom about, so the window's centre is given. The
        // conversion to QRectF comes first because QRect::center() works in whole pixels: for a
        // width of 100 from 0 it gives 49, QRectF gives 50.
        m_window.zoom(1, QRectF(m_window.geometry()).center());
        break;
    case Command::zoomOut:
        m_window.zoom(-1, QRectF(m_window.geometry()).center());
        break;
    case Command::menu:
        m_window.showMenuAtPin();
        break;
    case Command::fold:
        m_window.toggleFold();
        break;
    case Command::copyText:
        m_window.copyPictureText();
        break;
    case Command::turnClockwise:
        m_window.turnPicture(PictureTurn::Turn::clockwise);
        break;
    case Command::turnCounterClockwise:
        m_window.turnPicture(PictureTurn::Turn::counterClockwise);
        break;
    case Command::mirrorLeftRight:
        m_window.turnPicture(PictureTurn::Turn::mirrorLeftRight);
        break;
    case Command::mirrorTopBottom:
        m_window.turnPicture(PictureTurn::Turn::mirrorTopBottom);
        break;
    case Command::markUp:
        m_window.markUp();
        break;
    case Command::removeMarks:
        m_window.removeMarks();
        break;
    }
    // Stops the press here; otherwise the watched widget would handle the same key a second time.
    return true;
}

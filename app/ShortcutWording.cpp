#include "app/ShortcutWording.h"

#include "lang/Localize.h"
#include "system/ShortcutText.h"

namespace ShortcutWording {

QString title(ShortcutAction action) {
    return action == ShortcutAction::pinClipboard ? L("Ghim ảnh vừa copy") : L("Ghi chú nổi mới");
}

QString command(ShortcutAction action) {
    return action == ShortcutAction::pinClipboard ? QStringLiteral("tavrin --pin-clipboard")
                                                  : QStringLiteral("tavrin --new-note");
}

QString refusal(Shortcuts::Refusal refusal, QKeyCombination keys, ShortcutAction action) {
    const QString shown = ShortcutText::display(keys);
    switch (refusal) {
    case Shortcuts::Refusal::heldElsewhere:
        return L("%@ đang được một chương trình khác dùng.", shown);
    case Shortcuts::Refusal::usedForOtherAction: {
        const ShortcutAction other = action == ShortcutAction::pinClipboard
                                         ? ShortcutAction::newNote
                                         : ShortcutAction::pinClipboard;
        return L("%@ đã dùng cho “%@”.", shown, title(other));
    }
    case Shortcuts::Refusal::noSuchKey:
        return L("Bàn phím này không có phím cho %@.", shown);
    case Shortcuts::Refusal::needsModifier:
        return L("Phím tắt cần có Ctrl, Alt hoặc Super.");
    case Shortcuts::Refusal::unavailable:
        break;
    }
    return L("Ở đây Tavrin không nhận được phím tắt nào (cần X11).");
}

} // namespace ShortcutWording

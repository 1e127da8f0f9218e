#include "app/ShortcutWording.h"

#include "lang/Localize.h"
#include "system/ShortcutText.h"

namespace ShortcutWording {

QString title(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::pinClipboard:
        return L("Ghim ảnh vừa copy");
    case ShortcutAction::pinArea:
        return L("Ghim vùng màn hình");
    case ShortcutAction::newNote:
        break;
    }
    return L("Ghi chú nổi mới");
}

QString command(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::pinClipboard:
        return QStringLiteral("tavrin --pin-clipboard");
    case ShortcutAction::pinArea:
        return QStringLiteral("tavrin --pin-area");
    case ShortcutAction::newNote:
        break;
    }
    return QStringLiteral("tavrin --new-note");
}

QString refusal(Shortcuts::Refusal refusal, QKeyCombination keys,
                std::optional<ShortcutAction> other) {
    const QString shown = ShortcutText::display(keys);
    switch (refusal) {
    case Shortcuts::Refusal::heldElsewhere:
        return L("%@ đang được một chương trình khác dùng.", shown);
    case Shortcuts::Refusal::usedForOtherAction:
        // Only refused when another action has the combination.
        return L("%@ đã dùng cho “%@”.", shown,
                 title(other.value_or(ShortcutAction::pinClipboard)));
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

/*
 * Puts hot keys into words: titles and commands of actions, reasons for a refusal, the welcome
 * text and a notice about choices that do not work. The welcome texts are written with the default
 * combinations, and a shared helper gathers what has to replace them. The notice is built from the
 * titles, commands and refusal sentences. It alone has a memory, two lists in the settings that
 * keep a problem from being told twice.
 */
#include "app/ShortcutWording.h"

#include "lang/Localize.h"
#include "platform/Settings.h"
#include "system/ShortcutText.h"

#include <QStringList>
#include <vector>

namespace {

// The combinations another program held when Tavrin last said so, each said once.
const QString toldHeldKey = QStringLiteral("shortcuts/toldHeldElsewhere");
// The stored choices refused by the rules of the Keyboard Shortcuts window, as "newNote=A",
// each said once.
const QString toldRefusedKey = QStringLiteral("shortcuts/toldRefused");

} // namespace

namespace ShortcutWording {

// The sentences below quote these titles, so an action used there needs a case of its own: an
// empty title would leave a gap in the quotation.
QString title(Action action) {
    switch (action) {
    case Action::pinClipboard:
        return L("Ghim ảnh vừa copy");
    case Action::pinArea:
        return L("Ghim vùng màn hình");
    case Action::newNote:
        return L("Ghi chú nổi mới");
    case Action::openMenu:
        return L("Mở menu Tavrin");
    case Action::focusNextPin:
        return L("Chọn ghim kế tiếp");
    case Action::pinFiles:
        return L("Ghim ảnh từ file…");
    default:
        return {}; // the other items' titles follow the state of the pins
    }
}

// Commands do not pass through `L`, since they are typed as they stand in every language.
QString command(Action action) {
    switch (action) {
    case Action::pinClipboard:
        return QStringLiteral("tavrin --pin-clipboard");
    case Action::pinArea:
        return QStringLiteral("tavrin --pin-area");
    case Action::newNote:
        return QStringLiteral("tavrin --new-note");
    case Action::openMenu:
        return QStringLiteral("tavrin --menu");
    case Action::focusNextPin:
        return QStringLiteral("tavrin --focus-next-pin");
    case Action::pinFiles:
        return QStringLiteral("tavrin --pin-file");
    default:
        return {}; // the tray alone offers the others
    }
}

QString desktopFailure(ShortcutsPortal::Failure failure) {
    switch (failure) {
    case ShortcutsPortal::Failure::absent:
        return L("Màn hình nền không có dịch vụ phím tắt chung (xdg-desktop-portal).");
    case ShortcutsPortal::Failure::unsupported:
        return L("Dịch vụ cổng của màn hình nền không hỗ trợ phím tắt chung.");
    case ShortcutsPortal::Failure::refused:
        return L("Màn hình nền từ chối gán phím tắt cho Tavrin.");
    case ShortcutsPortal::Failure::dismissed:
        return L("Yêu cầu gán phím tắt cho Tavrin đã bị từ chối trên màn hình nền.");
    // Leaves the switch to share the return below, which thereby also answers a value outside the
    // list.
    case ShortcutsPortal::Failure::stopped:
        break;
    }
    return L("Dịch vụ phím tắt của màn hình nền đã dừng; Tavrin sẽ gán lại phím khi dịch vụ chạy "
             "lại.");
}

QString refusal(Shortcuts::Refusal refusal, QKeyCombination keys, std::optional<Action> other) {
    const QString shown = ShortcutText::display(keys);
    switch (refusal) {
    case Shortcuts::Refusal::heldElsewhere:
        return L("%@ đang được một chương trình khác dùng.", shown);
    case Shortcuts::Refusal::usedForOtherAction:
        // Only refused when another action has the combination.
        return L("%@ đã dùng cho “%@”.", shown, title(other.value_or(Action::pinClipboard)));
    case Shortcuts::Refusal::noSuchKey:
        return L("Bàn phím này không có phím cho %@.", shown);
    // The rule is spelled out for the user here, so a change in which combinations are accepted
    // needs this sentence changed as well.
    case Shortcuts::Refusal::belongsToApplications:
        return L("%@ là phím của các ứng dụng. Phím tắt chung của Tavrin cần có Super, hoặc cả "
                 "Ctrl và Alt, hoặc là Print, Pause, F13–F24.",
                 shown);
    case Shortcuts::Refusal::unavailable:
        break;
    }
    return L("Ở đây Tavrin không nhận được phím tắt nào (cần X11).");
}

QString withKeysInForce(const Shortcuts& shortcuts, const QString& text,
                        const std::function<QString(Action)>& lineWithout) {
    // Gathered first and handed over in one call. If two actions have swapped their combinations,
    // replacing one in a call of its own and then the other would change the first result again.
    std::vector<ShortcutText::Replacement> replacements;
    for (const Action action : Shortcuts::actions) {
        // The default is the text to look for, because the texts were written with it; a changed
        // default therefore has to be changed in the welcome texts too.
        const std::optional<QKeyCombination> fallback = Shortcuts::defaultKeys(action);
        if (!fallback)
            continue; // no text names a combination the action does not have at first
        const std::optional<QKeyCombination> keys = shortcuts.inForce(action);
        // With no combination in force the second member stays empty instead of becoming an empty
        // string, which keeps "no key" distinct. The line for that case is built either way.
        replacements.push_back({ShortcutText::display(*fallback),
                                keys ? std::optional(ShortcutText::display(*keys)) : std::nullopt,
                                lineWithout(action)});
    }
    return ShortcutText::withKeysInForce(text, replacements);
}

QString welcomeText(const Shortcuts& shortcuts, bool trayPresent) {
    // With a tray the menu is reached by its icon, so that text leaves out the menu's combination;
    // the other one lists it, since the menu is also where Tavrin is quit.
    if (trayPresent) {
        return withKeysInForce(
            shortcuts,
            L("Chào bạn 👋 Menu ở ghim đỏ 📌 trong khay.\n\nCtrl+Alt+P  Ghim ảnh vừa copy\n"
              "Ctrl+Alt+S  Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú nổi mới\nChuột phải  Độ đậm, "
              "đóng ghim"),
            [](Action action) { return L("Menu khay › %@", title(action)); });
    }
    // Without a combination in force an action's line names its command.
    return withKeysInForce(
        shortcuts,
        L("Chào bạn 👋 Không có khay hệ thống; dùng phím tắt hoặc lệnh:\n\n"
          "Ctrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú "
          "nổi mới\nCtrl+Alt+M  Menu Tavrin, Thoát\nChuột phải  Độ đậm, đóng ghim\ntavrin --help  "
          "Các lệnh khác"),
        [](Action action) {
            // Called for each action that has a default combination, even one the text does not
            // mention. The last branch words a new note, so another action added to the text needs
            // its own case.
            switch (action) {
            case Action::pinClipboard:
                return L("tavrin --pin-clipboard  Ghim ảnh");
            case Action::pinArea:
                return L("tavrin --pin-area  Ghim vùng");
            case Action::openMenu:
                return L("tavrin --menu  Menu Tavrin, Thoát");
            default:
                return L("tavrin --new-note  Ghi chú mới");
            }
        });
}

namespace {

// What still does the work of an action whose hot key is missing, and where to choose another.
QString stillWorks(Action action) {
    // The menu is not an item of itself, so its icon is named here instead of a tray item.
    if (action == Action::openMenu)
        return L("Biểu tượng trong khay và lệnh %@ vẫn mở được menu Tavrin; có thể chọn tổ hợp "
                 "khác trong “Phím tắt…”.",
                 command(action));
    return L("Mục đó trong menu khay và lệnh %@ vẫn làm được việc này; có thể chọn tổ hợp khác "
             "trong “Phím tắt…”.",
             command(action));
}

} // namespace

// Taking the notice marks it as told: the lists are saved before the text is returned, so a caller
// that drops the result loses the news. With nothing changed, the next call returns nothing.
std::optional<QString> takeRefusalNotice(const Shortcuts& shortcuts) {
    QStringList toldHeld = Settings::stringList(toldHeldKey).value_or(QStringList());
    QStringList toldRefused = Settings::stringList(toldRefusedKey).value_or(QStringList());
    QStringList paragraphs;
    bool heldNews = false;
    bool refusedNews = false;
    // A stored choice the window would refuse, or no combination at all, written into the file by
    // hand or by another version: said once for each text.
    const auto refusedNow = [&](Action action, const QString& stored) {
        // A settings key ending in "/newNote" with the stored text "A" gives "newNote=A". The same
        // text on another action, or another text on this one, makes a new entry and is told
        // again.
        const QString told = Shortcuts::settingsKey(action).section(u'/', -1) + u'=' + stored;
        if (toldRefused.contains(told))
            return false;
        // Recorded while answering, so a second question about the same choice in this run already
        // gets false.
        toldRefused << told;
        refusedNews = true;
        return true;
    };
    for (const Action action : Shortcuts::actions) {
        // Handled first because the steps below need a combination, and text that cannot be read
        // as one offers none to display or compare.
        if (const std::optional<QString> unreadable = shortcuts.unreadable(action)) {
            if (refusedNow(action, *unreadable))
                paragraphs << L("Phím tắt “%@” lưu cho “%@” không phải là một tổ hợp phím nên "
                                "việc này chưa có phím tắt. %@",
                                *unreadable, title(action), stillWorks(action));
            continue;
        }
        const std::optional<QKeyCombination> keys = shortcuts.chosen(action);
        const std::optional<Shortcuts::Refusal> why = shortcuts.refusal(action);
        // `unavailable` means that no hot key can be received at all, which says nothing about
        // this choice, so it is not reported action by action.
        if (!keys || !why || *why == Shortcuts::Refusal::unavailable)
            continue;
        // The settings spelling is compared with the remembered list and stored in it; the display
        // spelling only goes into the sentences.
        const QString setting = ShortcutText::setting(*keys);
        const QString shown = ShortcutText::display(*keys);
        // Remembered by the combination alone: moved to another action while still held elsewhere,
        // it is not told again. A choice refused for another reason is remembered together with
        // its action.
        if (*why == Shortcuts::Refusal::heldElsewhere) {
            if (toldHeld.contains(setting))
                continue;
            toldHeld << setting;
            heldNews = true;
            // The other branch names the tray item itself, because nothing earlier in that
            // paragraph says which action is meant, and "that item" from `stillWorks` would point
            // to nothing.
            if (action == Action::openMenu)
                paragraphs << L("%@ đang được một chương trình khác dùng nên Tavrin không nhận "
                                "phím tắt này. %@",
                                shown, stillWorks(action));
            else
                paragraphs << L("%@ đang được một chương trình khác dùng nên Tavrin không nhận "
                                "phím tắt này. Mục “%@” trong menu khay và lệnh %@ vẫn làm được "
                                "việc đó; có thể chọn tổ hợp khác trong “Phím tắt…”.",
                                shown, title(action), command(action));
            continue;
        }
        // The action returned by `actionWith` matters for `usedForOtherAction` only, where the
        // sentence names who has the combination.
        if (refusedNow(action, setting))
            paragraphs << L("Phím tắt %@ lưu cho “%@” không dùng được: %@ %@", shown, title(action),
                            refusal(*why, *keys, shortcuts.actionWith(*keys, action)),
                            stillWorks(action));
    }
    // Each flag is raised together with a paragraph, so leaving here never skips an entry that
    // should be saved.
    if (paragraphs.isEmpty())
        return std::nullopt;
    // A list is written only when it has grown, so an unchanged one causes no write to the
    // settings.
    if (heldNews)
        Settings::set(toldHeldKey, toldHeld);
    if (refusedNews)
        Settings::set(toldRefusedKey, toldRefused);
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace ShortcutWording

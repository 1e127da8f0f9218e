#pragma once

#include "system/Shortcuts.h"

#include <QKeyCombination>
#include <QString>

#include <functional>
#include <optional>

// What the user reads about the hot keys: the actions by their tray item, their command lines,
// and why a combination cannot be had.
namespace ShortcutWording {

// The tray menu item that does the action.
QString title(Action action);
// The command line that does the action, for example "tavrin --new-note".
QString command(Action action);
// Why `keys` cannot serve `action`, in a sentence.
// `other` is the action that already has the combination, for usedForOtherAction.
// Why the desktop does not run Tavrin's actions from its own keys, in plain words.
QString desktopFailure(ShortcutsPortal::Failure failure);
QString refusal(Shortcuts::Refusal refusal, QKeyCombination keys, std::optional<Action> other);

// `text`, as looked up, naming the combinations in force instead of the default ones; a line
// that names one without a combination in force becomes `lineWithout(action)`.
QString withKeysInForce(const Shortcuts& shortcuts, const QString& text,
                        const std::function<QString(Action)>& lineWithout);
// The welcome note's text, naming the hot keys in force. Without a tray it points to the keys
// and the command lines instead of the tray's menu.
QString welcomeText(const Shortcuts& shortcuts, bool trayPresent = true);
// What to say of the chosen combinations that are not held: those another program holds, stored
// ones the Keyboard Shortcuts window would refuse (an application's, no such key, the same as
// another action's) and stored texts that name no combination. Each is said once for good: from
// now on it counts as told. Nothing when there is nothing new to say.
[[nodiscard]] std::optional<QString> takeRefusalNotice(const Shortcuts& shortcuts);

} // namespace ShortcutWording

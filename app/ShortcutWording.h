#pragma once

#include "system/Shortcuts.h"

#include <QKeyCombination>
#include <QString>

// What the user reads about the hot keys: the actions by their tray item, their command lines,
// and why a combination cannot be had.
namespace ShortcutWording {

// The tray menu item that does the action.
QString title(ShortcutAction action);
// The command line that does the action, for example "tavrin --new-note".
QString command(ShortcutAction action);
// Why `keys` cannot serve `action`, in a sentence.
// `other` is the action that already has the combination, for usedForOtherAction.
QString refusal(Shortcuts::Refusal refusal, QKeyCombination keys,
                std::optional<ShortcutAction> other);

} // namespace ShortcutWording

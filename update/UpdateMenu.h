#pragma once

#include <QAction>
#include <QCoro/QCoroTask>
#include <QPointer>

class QMenu;
class UpdateChecker;

// The update items of the tray menu: the offer of a newer build, when there is one, and a
// check on request whose outcome is shown in an alert. Without a feed address neither is shown;
// while a check runs the check item says so and cannot be chosen.
namespace UpdateMenu {

// The update items of one menu.
struct Items {
    QPointer<QAction> offer; // shown only while there is an offer
    QPointer<QAction> check; // shown only with a feed address
};

// Appends the items for the shared checker at the end of `menu`, without separators.
Items addItems(QMenu* menu);
Items addItems(QMenu* menu, UpdateChecker& checker);
// Brings the items up to date in place, so an open menu keeps its items where they are: the
// offer's title and whether it is shown, the titles in the current language.
void refreshItems(const Items& items, UpdateChecker& checker);

// The check item's action: a requested check, then an alert with the offer (which wins over
// the check's own message) or with the message; the message is consumed either way.
QCoro::Task<> check(UpdateChecker& checker);

} // namespace UpdateMenu

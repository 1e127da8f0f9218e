#pragma once

#include <QCoro/QCoroTask>

class QMenu;
class UpdateChecker;

// The update items of the tray menu: the offer of a newer build, when there is one, and a
// check on request whose outcome is shown in an alert.
namespace UpdateMenu {

// Appends the items for the shared checker at the end of `menu`, without separators.
void addItems(QMenu* menu);
void addItems(QMenu* menu, UpdateChecker& checker);

// The check item's action: a requested check, then an alert with the offer (which wins over
// the check's own message) or with the message; the message is consumed either way.
QCoro::Task<> check(UpdateChecker& checker);

} // namespace UpdateMenu

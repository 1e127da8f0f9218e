#pragma once

#include <QString>

#include <optional>

// Starting the application when the user logs in, through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/tavrin.desktop. Nothing is kept: every call reads the file again.
namespace LoginItem {

QString entryPath();

// True exactly when the entry exists, is Tavrin's (it carries Tavrin's marker or its Exec
// starts a program named tavrin) and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false).
bool isEnabled();

// true writes an entry for the running program, replacing one that is switched off; false
// removes an enabled entry and is done when none is. Nothing on success, otherwise the system's
// error text. An entry starting another program is left alone, and enabling then fails.
std::optional<QString> set(bool enabled);

} // namespace LoginItem

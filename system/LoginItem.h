#pragma once

#include <QString>

#include <optional>

// Starting the application when the user logs in, through the platform's autostart
// registration (an XDG autostart entry on Linux). Nothing is kept: every call asks again.
namespace LoginItem {

QString entryPath();

bool isEnabled();

// true registers the running program, replacing a registration that is switched off; false
// removes an enabled one and is done when none is. Nothing on success, otherwise why not, in the
// current language (with the system's own error text where the system failed). A registration
// starting another program is left alone, and enabling then fails.
[[nodiscard]] std::optional<QString> set(bool enabled);

} // namespace LoginItem

#pragma once

#include <QString>

#include <optional>

// Tells the user that a choice of theirs (the language, a hot key) did not reach the settings
// file, so it will be gone at the next start. Every write of a user's choice reports its outcome
// here; the alert comes once, on a later turn of the event loop, and again only after a choice
// was written since.
namespace SettingsAlert {

void report(const std::optional<QString>& writeError);
// At start: when the settings file is one Tavrin leaves alone (not a regular file, or too large),
// says so once, on a later turn; the choices lost with it count as told.
void tellUnusableFile();

} // namespace SettingsAlert

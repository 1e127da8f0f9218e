#pragma once

#include <QString>

#include <optional>

// Tells the user that a choice of theirs (the language, a hot key) did not reach the settings
// file, so it will be gone at the next start. Every write of a user's choice reports its outcome
// here; the alert comes once, on a later turn of the event loop, and again only after a choice
// was written since.
namespace SettingsAlert {

void report(const std::optional<QString>& writeError);

} // namespace SettingsAlert

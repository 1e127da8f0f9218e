#pragma once

#include <QString>

#include <optional>

namespace DisplayServer {

// Picks the X11 platform plugin unless the user chose one, since floating above other windows
// and global key grabs need X11 (XWayland under a Wayland session).
void preferX11();

// Whether the desktop session is a Wayland one (Tavrin itself then runs through XWayland).
bool isWaylandSession();

// Why no display can be used, or nothing when the chosen platform can start.
std::optional<QString> unavailableReason();

} // namespace DisplayServer

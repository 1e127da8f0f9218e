#pragma once

#include <QString>

#include <optional>

namespace DisplayServer {

// Picks the X11 platform plugin unless the user chose one, since floating above other windows
// and global key grabs need X11 (XWayland under a Wayland session).
void preferX11();

// Why no display can be used, or nothing when the chosen platform can start.
std::optional<QString> unavailableReason();

// Whether the desktop session is a Wayland one, where Tavrin runs through XWayland and an X11
// key grab only sees keys while an X11 window has the focus. Read from the environment anew on
// every call.
bool isWaylandSession();

} // namespace DisplayServer

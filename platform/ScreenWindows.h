#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

// The windows the screens show and the pointer over them, in device pixels of the whole desktop
// (where X11 places windows). Where the platform cannot tell (the offscreen platform of tests, a
// native Wayland session) there are no windows and the pointer stays.
namespace ScreenWindows {

// The areas of the top-level windows as drawn, each with the frame its window manager gives it,
// frontmost first. Windows that asked the window manager to leave them alone (menus, tooltips,
// covers over the screens) are left out, and so are the windows in `leftOut` with their frames.
[[nodiscard]] std::vector<QRect> frontToBack(const std::vector<WId>& leftOut);

// The device pixel under the pointer, or nothing where the platform cannot tell.
[[nodiscard]] std::optional<QPoint> pointer();
// Puts the pointer on the device pixel `pixel`.
void movePointer(QPoint pixel);

} // namespace ScreenWindows

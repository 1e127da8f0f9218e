/*
 * Steers Qt towards X11 and tells whether a display can be reached, working from environment
 * variables and a short trial connection. preferX11() matters only before the application object
 * is created, because Qt reads QT_QPA_PLATFORM then.
 */
#include "platform/DisplayServer.h"

#include <xcb/xcb.h>

namespace DisplayServer {

void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

std::optional<QString> unavailableReason() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Another platform needs no X display. An unset variable still goes through the display check.
    if (!platform.isEmpty() && !platform.startsWith(u"xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral(
            "no X11 display: DISPLAY is not set; start Tavrin inside a desktop session");
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect returns an object even on failure, so it is released either way, after the error
    // is read.
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("cannot open the X11 display \"%1\"")
            .arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}

bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
}

} // namespace DisplayServer

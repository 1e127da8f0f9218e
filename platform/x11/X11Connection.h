#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The running application's connection to the X server, or nothing when it does not run on X11
// (no application yet, the offscreen platform of tests, a native Wayland session).
inline xcb_connection_t* x11Connection() {
    if (qGuiApp == nullptr)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Replies and errors from xcb are malloc'd and owned by the caller.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

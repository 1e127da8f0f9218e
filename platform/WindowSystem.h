#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QWidget;

// Window states Qt does not offer. One backend per windowing system; on a platform the backend
// cannot serve (the offscreen platform of tests, for example) every call does nothing.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The backend chosen at build time for the running platform.
    static std::unique_ptr<WindowSystem> create();

    // Keeps `window` above other applications' windows, on every virtual desktop, out of the
    // taskbar and pager. Call after every show: window managers drop states on unmap.
    virtual void makeFloating(QWidget* window) = 0;

    // Lets pointer input pass through `window` and its window-manager frames to what lies below,
    // or restores normal input. Stays in force across hide and show until switched off.
    virtual void setClickThrough(QWidget* window, bool enabled) = 0;
    virtual bool isClickThrough(const QWidget* window) const = 0;

    // Asks the window manager to keep `window`'s width to height at `ratio` when it resizes the
    // window (the aspect fields of its size hints); an empty ratio lifts the request. Stays in
    // force when Qt rewrites the size hints.
    virtual void setAspectRatio(QWidget* window, QSizeF ratio) = 0;

    // Whether the user is at `window` right now: the pointer is over it while it has the keyboard
    // focus (window managers focus the window they move or resize for the user), or a pointer
    // button or a key is held while either is so. A frame the window manager gives the window
    // meanwhile is the user's doing (a drag, a keyboard resize, a tiling key); any other is the
    // window manager's own. False where the backend cannot tell.
    virtual bool userIsHandling(const QWidget* window) const = 0;

    // Gives `window` the keyboard itself as soon as it is on the screen, besides asking the
    // window manager, which may be busy with many other windows opening: keys typed once it
    // shows reach it. A window shown without activation is no longer kept from the keyboard.
    // Nothing where the backend cannot.
    virtual void focusOnceShown(QWidget* window) { static_cast<void>(window); }

    // Forgets a window that is about to be destroyed.
    virtual void forget(QWidget* window) = 0;
};

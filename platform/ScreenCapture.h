#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Pictures of what the screens show. An X11 session lets Tavrin freeze every screen itself;
// under Wayland only the desktop's screenshot portal may look at other programs' windows, and it
// lets the user choose the area in its own interface.
class ScreenCapture {
public:
    // One screen as it showed: its geometry in Qt's coordinates and its pixels at device
    // resolution (the picture's device pixel ratio says how many per point).
    struct Shot {
        QRect geometry;
        QImage pixels;
    };
    // The picture the user chose in the desktop's own interface (empty when the user
    // cancelled), or why none came.
    using Outcome = std::variant<QImage, QString>;

    virtual ~ScreenCapture() = default;

    // The backend for the running session.
    static std::unique_ptr<ScreenCapture> create();

    // Whether grabScreens() can see other programs; otherwise choose() must be used.
    virtual bool canGrabScreens() const = 0;
    // Every screen as it shows now; empty when nothing could be grabbed.
    [[nodiscard]] virtual std::vector<Shot> grabScreens() = 0;
    // Whether the desktop offers to choose an area at all (a screenshot portal is there).
    virtual bool canChoose() const { return true; }
    // Asks the desktop to let the user choose an area; `done` runs later on the UI thread, once,
    // unless the capture object is gone by then.
    virtual void choose(std::function<void(Outcome)> done) = 0;
};

/*
 * Picks the way to picture the screens for the running session and wraps both ways behind one
 * interface. On X11 the screens are grabbed at once in the caller's thread; under Wayland grabbing
 * gives nothing and the choice is handed to the screenshot portal.
 */
#include "platform/ScreenCapture.h"

#include "platform/DisplayServer.h"
#include "platform/ScreenshotPortal.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

// Reads the screens straight from the X server (also through XWayland, where it sees only X11
// windows, which is why a Wayland session goes through the portal).
class X11ScreenCapture final : public ScreenCapture {
public:
    bool canGrabScreens() const override { return true; }

    std::vector<Shot> grabScreens() override {
        std::vector<Shot> shots;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QPixmap pixmap = screen->grabWindow(0);
            // A screen that gives no picture is skipped, so the list can be shorter than the
            // screens and must be matched by geometry, not by index.
            if (pixmap.isNull())
                continue;
            QImage pixels = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
            pixels.setDevicePixelRatio(screen->devicePixelRatio());
            shots.push_back({screen->geometry(), std::move(pixels)});
        }
        return shots;
    }

    void choose(std::function<void(Outcome)> done) override {
        done(QStringLiteral("the area is chosen in Tavrin's own window on X11"));
    }
};

class PortalScreenCapture final : public ScreenCapture {
public:
    bool canGrabScreens() const override { return false; }
    std::vector<Shot> grabScreens() override { return {}; }
    bool canChoose() const override { return ScreenshotPortal::isAvailable(); }
    void choose(std::function<void(Outcome)> done) override { m_portal.request(std::move(done)); }

private:
    // Held by value, so a request still open ends with this object and its callback never runs.
    ScreenshotPortal m_portal;
};

} // namespace

std::unique_ptr<ScreenCapture> ScreenCapture::create() {
    if (DisplayServer::isWaylandSession())
        return std::make_unique<PortalScreenCapture>();
    return std::make_unique<X11ScreenCapture>();
}

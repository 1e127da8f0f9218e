#include "platform/ScreenFrames.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

QRect primaryGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

namespace ScreenFrames {

QRect toQt(const QRectF& frame, const QRect& primary) {
    const auto round = [](qreal value) { return static_cast<int>(std::lround(value)); };
    const qreal bottom = primary.y() + primary.height();
    return QRect(round(primary.x() + frame.x()), round(bottom - frame.y() - frame.height()),
                 round(frame.width()), round(frame.height()));
}

QRectF fromQt(const QRect& geometry, const QRect& primary) {
    const qreal bottom = primary.y() + primary.height();
    return QRectF(geometry.x() - primary.x(), bottom - geometry.y() - geometry.height(),
                  geometry.width(), geometry.height());
}

QRect toQt(const QRectF& frame) {
    return toQt(frame, primaryGeometry());
}

QRectF fromQt(const QRect& geometry) {
    return fromQt(geometry, primaryGeometry());
}

std::optional<QRectF> mainVisibleFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return fromQt(screen->availableGeometry(), screen->geometry());
}

} // namespace ScreenFrames

/*
 * Converts between stored frames and Qt's coordinates by flipping y about the primary screen's
 * lower edge, and describes the screens in stored coordinates. The overloads without a primary
 * rectangle look up the current one and pass it on. watch() reports changes, after which a caller
 * can take a new currentLayout().
 */
#include "platform/ScreenFrames.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

QRect primaryGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle makes the flip turn about y = 0.
    return screen ? screen->geometry() : QRect();
}

} // namespace

namespace ScreenFrames {

QRect toQt(const QRectF& frame, const QRect& primary) {
    const auto round = [](qreal value) { return static_cast<int>(std::lround(value)); };
    // Not QRect::bottom(), which is one less than y plus height. With a primary screen of 1920 by
    // 1080 at the origin, a stored frame at (100, 50) sized 200 by 300 lands at y = 1080 - 50 -
    // 300 = 730.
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

QPointF fromQt(const QPoint& pixel, const QRect& primary) {
    const qreal bottom = primary.y() + primary.height();
    // Half a pixel reaches the centre: on a screen 1080 high at the origin, pixel (0, 0) becomes
    // (0.5, 1079.5).
    return QPointF(pixel.x() + 0.5 - primary.x(), bottom - pixel.y() - 0.5);
}

QPointF fromQt(const QPoint& pixel) {
    return fromQt(pixel, primaryGeometry());
}

qreal Layout::ratioOf(const std::optional<QRectF>& area) const {
    // The ratio list may be shorter than the frames, so only indexes found in both are read.
    // Without an area the loop does not run and the answer is 1.
    const size_t count = std::min(visibleFrames.size(), devicePixelRatios.size());
    for (size_t i = 0; area && i < count; ++i) {
        if (visibleFrames[i] == *area)
            return devicePixelRatios[i];
    }
    return 1.0;
}

Layout currentLayout() {
    Layout layout;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return layout;
    // One origin serves all the frames and the pointer, so they agree with each other.
    const QRect origin = primary->geometry();
    layout.visibleFrames.push_back(fromQt(primary->availableGeometry(), origin));
    layout.devicePixelRatios.push_back(primary->devicePixelRatio());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            layout.visibleFrames.push_back(fromQt(screen->availableGeometry(), origin));
            layout.devicePixelRatios.push_back(screen->devicePixelRatio());
        }
    }
    layout.pointer = fromQt(QCursor::pos(), origin);
    return layout;
}

void watch(QObject* context, std::function<void()> changed) {
    // Screens report their changes before every window has heard of them: the callback runs
    // once they have.
    const auto later = [context = QPointer<QObject>(context), changed = std::move(changed)] {
        // The queued call is dropped if `context` dies before its turn. Each signal queues its own
        // call, so one change of a screen can run `changed` more than once.
        if (context)
            QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
    };
    const auto follow = [context, later](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, later);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, later);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context,
                     [follow, later](QScreen* screen) {
                         // A screen that comes later needs its own connections, or its later
                         // changes of size would go unheard.
                         follow(screen);
                         later();
                     });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, later);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context, later);
}

} // namespace ScreenFrames

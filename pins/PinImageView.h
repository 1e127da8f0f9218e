#pragma once

#include "pins/PinSurface.h"

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class PinPicture;

// Paints an image pin's picture to fill the view (whose proportions follow the picture), pixel
// for pixel where the copy made for the size shown has arrived, scaled meanwhile.
class PinImageView final : public PinSurface {
    Q_OBJECT

public:
    // Where the picture goes in the view and how many device pixels it covers there.
    struct Placement {
        QRectF target; // in points
        QSize pixels;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    // The picture (`picture` points, `pixels` device pixels in full) fitted into a view of `view`
    // points on a screen of `ratio` device pixels per point, on the device pixel grid. One that
    // misses the size where its pixels meet the screen's one for one by at most half a point
    // (window sizes are whole points) takes that size, so it is drawn pixel for pixel. A picture
    // smaller than the minimum frame both ways stands at its own size in it, centred.
    static Placement placement(QSizeF view, QSizeF picture, QSize pixels, qreal ratio);

    // Without pixels yet the view shows a dark placeholder until they come.
    PinImageView(PinPicture& picture, QWidget* parent);
    const PinPicture* picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<PinPicture> m_picture;
};

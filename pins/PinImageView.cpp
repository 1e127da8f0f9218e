#include "pins/PinImageView.h"

#include "pins/PinGeometry.h"
#include "pins/PinPicture.h"

#include <QPainter>

#include <cmath>

PinImageView::Placement PinImageView::placement(QSizeF view, QSizeF picture, QSize pixels,
                                                qreal ratio) {
    if (view.isEmpty() || picture.isEmpty() || pixels.isEmpty() || ratio <= 0)
        return {};
    const QSizeF own = QSizeF(pixels) / ratio;
    QSizeF size = picture.scaled(view, Qt::KeepAspectRatio);
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= 0.5 + 1e-9; };
    // Only the minimum size makes a frame larger than a small picture both ways: the picture is
    // not enlarged to fill it, so it stays as and where it was pinned.
    const QSizeF minimum = PinGeometry::minimumSize;
    if (view.width() < minimum.width() + 0.5 && view.height() < minimum.height() + 0.5 &&
        size.width() > picture.width())
        size = picture;
    QSize covered;
    const auto nearOwn = [&](QSizeF candidate) {
        return near(candidate.width(), own.width()) && near(candidate.height(), own.height());
    };
    // Fitting a view a fraction of a point off in both directions may take more than half a
    // point off one side: the view itself is compared too.
    if (nearOwn(size) || nearOwn(view)) {
        covered = pixels;
    } else {
        covered = QSize(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                        std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    }
    size = QSizeF(covered) / ratio;
    // Centred on the device pixel grid; a picture a fraction of a point larger than the view
    // (window sizes are whole points) keeps its top-left corner in the view's.
    const auto onGrid = [ratio](qreal spare) {
        return std::max(0.0, std::floor(spare * ratio / 2) / ratio);
    };
    return {QRectF(onGrid(view.width() - size.width()), onGrid(view.height() - size.height()),
                   size.width(), size.height()),
            covered};
}

PinImageView::PinImageView(PinPicture& picture, QWidget* parent)
    : PinSurface(parent), m_picture(&picture) {
    connect(&picture, &PinPicture::changed, this, qOverload<>(&QWidget::update));
}

const PinPicture* PinImageView::picture() const {
    return m_picture;
}

void PinImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_picture)
        return;
    const Placement place =
        placement(QSizeF(size()), m_picture->size(), m_picture->pixels(), devicePixelRatioF());
    const PinPicture::Painting painting = m_picture->paint(place.pixels);
    painter.fillRect(rect(), painting.image.isNull() ? QColor(40, 40, 40) : QColor(Qt::black));
    if (painting.image.isNull())
        return;
    if (painting.scaled)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place.target, painting.image);
}

#pragma once

#include "pins/PackedImage.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The picture of an image pin, drawn to fill the window (whose proportions follow the image).
// Memory keeps a copy of the picture at the device size it is shown at, painted as it is; the
// full picture stays only until its PNG file is stored, and is read back from that file on a
// worker thread when something needs it whole or larger than the copy. A copy of another size
// is shown scaled while the right one is being made. While the view rests its copy is kept packed:
// the window's own buffer already holds what is on screen.
class PinImageView final : public QWidget {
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
    // (window sizes are whole points) takes that size, so it is drawn pixel for pixel.
    static Placement placement(QSizeF view, QSizeF picture, QSize pixels, qreal ratio);

    // `picture` in points, `pixels` its full size, `storedAt` the PNG file it is kept in. Without
    // pixels the view shows a dark placeholder until they come.
    PinImageView(QSizeF picture, QSize pixels, QString storedAt, QWidget* parent);

    // The full picture arrived; it stays in memory until pictureStored().
    void setPicture(QImage full);
    // A copy made for the size shown, with the full picture already in its file.
    void setShownPicture(QImage shown);
    // The file now holds the picture: memory need not.
    void pictureStored();

    bool hasPicture() const { return m_full || !m_shown.isNull() || !m_packed.isNull(); }
    bool isStored() const { return m_stored; }
    // The full picture's size in pixels.
    QSize pixels() const { return m_pixels; }
    // The full picture, when memory holds it.
    std::optional<QImage> fullPicture() const;
    // What is painted: the copy for the size shown once it has been made.
    QImage shownPicture() const;
    // The copy is packed while the view rests.
    bool isPacked() const { return m_shown.isNull() && !m_packed.isNull(); }
    // Hands the full picture to `use`: at once when memory holds it, otherwise on a later turn
    // once it has been read back from its file or has arrived; `failed` hears the file that
    // could not be read.
    void withFullPicture(std::function<void(const QImage&)> use,
                         std::function<void(const QString&)> failed);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Starts making the copy for `pixels` once the view has rested at that size.
    void wantShown(QSize pixels);
    void makeShown();
    void shownMade(quint64 request, std::optional<QImage> shown);
    // The full picture goes once the file holds it and the copy stands in for it.
    void releaseFull();
    void handOutFull();
    // Device pixels per point of the full picture as the pin shows it.
    qreal pictureRatio() const;
    // A new copy to paint; the packed one no longer matches it.
    void setShown(QImage shown);
    // Packs the copy once the view has rested.
    void rest();

    QSizeF m_picture;
    QSize m_pixels;
    QString m_storedAt;
    bool m_stored = false;
    std::optional<QImage> m_full;
    QImage m_shown;
    PackedImage m_packed; // m_shown, or what it was before it was let go
    QTimer m_idle;
    QSize m_wanted;
    quint64 m_request = 0;
    QTimer m_rest;
    // What waits for pixels still on their way from the decoder.
    std::vector<std::function<void(const QImage&)>> m_waitingForFull;
};

#include "pins/PinImageView.h"

#include "base/Image.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <cstdio>

namespace {

// How long the view must keep a size before a copy is made for it: a drag or a zoom passes
// through many sizes.
constexpr int restMs = 150;

// How long a view goes unpainted before its copy is packed.
constexpr int idleMs = 2000;

// Runs `work` on a worker thread and hands its result to `done` on the UI thread, unless
// `receiver` is gone by then.
template <typename Result>
void inBackground(QObject* receiver, std::function<Result()> work,
                  std::function<void(Result)> done) {
    QThreadPool::globalInstance()->start([receiver = QPointer<QObject>(receiver),
                                          work = std::move(work),
                                          done = std::move(done)]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            qApp,
            [receiver = std::move(receiver), done = std::move(done),
             result = std::move(result)]() mutable {
                if (receiver)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// The stored picture at `size` device pixels, or whole when that is empty.
std::optional<QImage> readStored(const QString& path, QSize size) {
    const std::optional<Image> image = Image::fromFile(path);
    return image ? image->decode(size) : std::nullopt;
}

} // namespace

PinImageView::Placement PinImageView::placement(QSizeF view, QSizeF picture, QSize pixels,
                                                qreal ratio) {
    if (view.isEmpty() || picture.isEmpty() || pixels.isEmpty() || ratio <= 0)
        return {};
    const QSizeF own = QSizeF(pixels) / ratio;
    QSizeF size = picture.scaled(view, Qt::KeepAspectRatio);
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= 0.5 + 1e-9; };
    QSize covered;
    if (near(size.width(), own.width()) && near(size.height(), own.height())) {
        covered = pixels;
    } else {
        covered = QSize(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                        std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    }
    size = QSizeF(covered) / ratio;
    const auto onGrid = [ratio](qreal spare) { return std::floor(spare * ratio / 2) / ratio; };
    return {QRectF(onGrid(view.width() - size.width()), onGrid(view.height() - size.height()),
                   size.width(), size.height()),
            covered};
}

PinImageView::PinImageView(QSizeF picture, QSize pixels, QString storedAt, QWidget* parent)
    : QWidget(parent), m_picture(picture), m_pixels(pixels), m_storedAt(std::move(storedAt)) {
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMs);
    connect(&m_rest, &QTimer::timeout, this, &PinImageView::makeShown);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, &PinImageView::rest);
}

QImage PinImageView::shownPicture() const {
    if (!m_shown.isNull())
        return m_shown;
    if (m_full)
        return *m_full;
    return m_packed.unpack();
}

void PinImageView::setShown(QImage shown) {
    m_shown = std::move(shown);
    m_packed = PackedImage();
}

void PinImageView::rest() {
    if (m_full || m_shown.isNull())
        return;
    if (!m_packed.isNull()) {
        m_shown = QImage(); // unpacked for a repaint: the packed copy still matches
        return;
    }
    inBackground<PackedImage>(
        this, [shown = m_shown] { return PackedImage::pack(shown); },
        [this, key = m_shown.cacheKey()](PackedImage packed) {
            // A copy made or painted meanwhile keeps the view awake.
            if (m_shown.cacheKey() != key || m_idle.isActive() || packed.isNull())
                return;
            m_packed = std::move(packed);
            m_shown = QImage();
        });
}

void PinImageView::setPicture(QImage full) {
    m_full = std::move(full);
    setShown(QImage());
    m_wanted = QSize();
    ++m_request; // a copy being made from the file is no longer needed
    update();
    handOutFull();
}

void PinImageView::handOutFull() {
    const std::optional<QImage> full = fullPicture();
    if (!full)
        return;
    for (const auto& use : std::exchange(m_waitingForFull, {}))
        use(*full);
}

void PinImageView::setShownPicture(QImage shown) {
    setShown(std::move(shown));
    m_wanted = m_shown.size();
    ++m_request;
    update();
    handOutFull();
    releaseFull();
}

void PinImageView::pictureStored() {
    m_stored = true;
    releaseFull();
}

void PinImageView::releaseFull() {
    if (!m_full || !m_stored || m_shown.isNull())
        return;
    m_full.reset();
    m_idle.start();
}

std::optional<QImage> PinImageView::fullPicture() const {
    if (m_full)
        return m_full;
    QImage full = shownPicture();
    if (full.isNull() || full.size() != m_pixels)
        return std::nullopt;
    full.setDevicePixelRatio(pictureRatio());
    return full;
}

qreal PinImageView::pictureRatio() const {
    return m_pixels.width() / m_picture.width();
}

void PinImageView::withFullPicture(std::function<void(const QImage&)> use,
                                   std::function<void(const QString&)> failed) {
    if (const std::optional<QImage> full = fullPicture()) {
        use(*full);
        return;
    }
    if (!m_stored) {
        // The pixels are still on their way from the decoder.
        m_waitingForFull.push_back(std::move(use));
        return;
    }
    inBackground<std::optional<QImage>>(
        this,
        [path = m_storedAt, ratio = pictureRatio()] {
            std::optional<QImage> full = readStored(path, QSize());
            if (full)
                full->setDevicePixelRatio(ratio);
            return full;
        },
        [use = std::move(use), failed = std::move(failed),
         path = m_storedAt](std::optional<QImage> full) {
            if (full)
                use(*full);
            else
                failed(path);
        });
}

void PinImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_shown.isNull() && !m_full)
        m_shown = m_packed.unpack();
    if (!m_shown.isNull() && !m_full)
        m_idle.start();
    // A copy, not a reference: asking for another size may let the full picture go.
    const QImage shown = m_shown.isNull() && m_full ? *m_full : m_shown;
    painter.fillRect(rect(), shown.isNull() ? QColor(40, 40, 40) : QColor(Qt::black));
    if (shown.isNull())
        return;
    const Placement place = placement(QSizeF(size()), m_picture, m_pixels, devicePixelRatioF());
    if (shown.size() != place.pixels || m_shown.isNull()) {
        wantShown(place.pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(place.target, shown);
}

void PinImageView::wantShown(QSize pixels) {
    if (m_full && m_full->size() == pixels) {
        setShown(*m_full); // the same pixels, shared
        m_wanted = pixels;
        ++m_request;
        releaseFull();
        return;
    }
    // Asked for already: being made, or its making failed and is not tried again at this size.
    if (pixels == m_wanted || pixels.isEmpty())
        return;
    m_wanted = pixels;
    m_rest.start();
}

void PinImageView::makeShown() {
    const QSize pixels = m_wanted;
    const quint64 request = ++m_request;
    std::function<std::optional<QImage>()> work;
    const QImage current = m_full ? QImage() : shownPicture();
    if (m_full) {
        work = [full = *m_full, pixels] { return Image(full).decode(pixels); };
    } else if (!current.isNull() && pixels.width() <= current.width() &&
               pixels.height() <= current.height()) {
        // Smaller than the copy kept: made from it, without reading the file.
        work = [current, pixels] { return Image(current).decode(pixels); };
    } else if (m_stored) {
        work = [path = m_storedAt, pixels] { return readStored(path, pixels); };
    } else {
        return;
    }
    inBackground<std::optional<QImage>>(
        this, std::move(work),
        [this, request](std::optional<QImage> shown) { shownMade(request, std::move(shown)); });
}

void PinImageView::shownMade(quint64 request, std::optional<QImage> shown) {
    if (request != m_request)
        return; // a newer size or picture came meanwhile
    if (!shown) {
        // The copy already shown stays, scaled; nothing of the pin is lost.
        std::fprintf(stderr, "tavrin: cannot read the picture %s back\n", qPrintable(m_storedAt));
        return;
    }
    setShown(std::move(*shown));
    update();
    releaseFull();
}

void PinImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

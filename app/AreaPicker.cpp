#include "app/AreaPicker.h"

#include "lang/Localize.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

const QColor dimming(0, 0, 0, 110);
const QColor outline(255, 255, 255, 230);

QRect spanned(const QPoint& a, const QPoint& b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

} // namespace

AreaCover::AreaCover(AreaPicker& picker, const ScreenCapture::Shot& shot)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::Tool),
      m_picker(picker), m_pixels(shot.pixels) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(L("Ghim vùng màn hình"));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setGeometry(shot.geometry);
}

void AreaCover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect whole = rect();
    painter.drawImage(whole, m_pixels);
    const std::optional<QRect> chosen = m_picker.selection();
    const QRect local = chosen ? chosen->translated(-geometry().topLeft()) : QRect();
    const QRect inside = local.intersected(whole);
    // Dim everything but the area being chosen, which shows as it is.
    const QRegion dimmed = QRegion(whole).subtracted(QRegion(inside));
    for (const QRect& part : dimmed)
        painter.fillRect(part, dimming);
    if (inside.isEmpty())
        return;
    painter.setPen(QPen(outline, 0));
    painter.drawRect(QRectF(local).adjusted(0.5, 0.5, -0.5, -0.5));

    // The size the pin will have, in device pixels, beside the area.
    const qreal ratio = m_pixels.devicePixelRatio();
    const QString size = QStringLiteral("%1 × %2")
                             .arg(qRound(local.width() * ratio))
                             .arg(qRound(local.height() * ratio));
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QRect text = painter.fontMetrics().boundingRect(size).adjusted(-6, -3, 6, 3);
    QRect label(local.bottomRight() + QPoint(8, 8), text.size());
    // Kept on the screen near the area's corner.
    if (label.right() > whole.right())
        label.moveRight(local.right() - 8);
    if (label.bottom() > whole.bottom())
        label.moveBottom(local.bottom() - 8);
    painter.fillRect(label, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, size);
}

void AreaCover::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        m_picker.cancel();
    else if (event->button() == Qt::LeftButton)
        m_picker.press(event->globalPosition().toPoint());
}

void AreaCover::mouseMoveEvent(QMouseEvent* event) {
    m_picker.drag(event->globalPosition().toPoint());
}

void AreaCover::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_picker.release(event->globalPosition().toPoint());
}

void AreaCover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        m_picker.cancel();
}

AreaPicker::AreaPicker(std::vector<ScreenCapture::Shot> shots) : m_shots(std::move(shots)) {}

AreaPicker::~AreaPicker() {
    for (const auto& cover : m_covers)
        cover->releaseKeyboard();
}

void AreaPicker::show() {
    for (const ScreenCapture::Shot& shot : m_shots) {
        auto cover = std::make_unique<AreaCover>(*this, shot);
        cover->show();
        cover->raise();
        m_covers.push_back(std::move(cover));
    }
    if (m_covers.empty()) {
        cancel();
        return;
    }
    // Override-redirect covers get no focus from the window manager: Esc needs the keyboard.
    m_covers.front()->activateWindow();
    m_covers.front()->grabKeyboard();
}

std::optional<QRect> AreaPicker::selection() const {
    if (!m_start)
        return std::nullopt;
    return spanned(*m_start, m_end);
}

QImage AreaPicker::pixelsOf(const QRect& area) const {
    // The finest screen the area touches decides the resolution.
    qreal ratio = 0;
    for (const ScreenCapture::Shot& shot : m_shots) {
        if (shot.geometry.intersects(area))
            ratio = std::max(ratio, shot.pixels.devicePixelRatio());
    }
    if (ratio <= 0 || area.isEmpty())
        return {};
    QImage pixels(qRound(area.width() * ratio), qRound(area.height() * ratio),
                  QImage::Format_RGB32);
    pixels.fill(Qt::black);
    QPainter painter(&pixels);
    for (const ScreenCapture::Shot& shot : m_shots) {
        const QRect part = shot.geometry.intersected(area);
        if (part.isEmpty())
            continue;
        const qreal own = shot.pixels.devicePixelRatio();
        const QRect from((part.topLeft() - shot.geometry.topLeft()) * own, part.size() * own);
        const QRect to((part.topLeft() - area.topLeft()) * ratio, part.size() * ratio);
        QImage piece = shot.pixels.copy(from);
        piece.setDevicePixelRatio(1);
        if (piece.size() == to.size())
            painter.drawImage(to.topLeft(), piece); // pixel for pixel
        else
            painter.drawImage(
                to, piece.scaled(to.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter.end();
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

void AreaPicker::press(const QPoint& global) {
    if (m_done)
        return;
    m_start = global;
    m_end = global;
    repaintCovers();
}

void AreaPicker::drag(const QPoint& global) {
    if (m_done || !m_start)
        return;
    m_end = global;
    repaintCovers();
}

void AreaPicker::release(const QPoint& global) {
    if (m_done || !m_start)
        return;
    m_end = global;
    const QRect area = spanned(*m_start, m_end);
    // A click without a drag chooses nothing.
    if (area.width() < 2 || area.height() < 2) {
        cancel();
        return;
    }
    const QImage pixels = pixelsOf(area);
    finish();
    if (pixels.isNull())
        emit cancelled();
    else
        emit picked(area, pixels);
}

void AreaPicker::cancel() {
    if (m_done)
        return;
    finish();
    emit cancelled();
}

void AreaPicker::finish() {
    m_done = true;
    for (const auto& cover : m_covers) {
        cover->releaseKeyboard();
        cover->hide();
    }
}

void AreaPicker::repaintCovers() {
    for (const auto& cover : m_covers)
        cover->update();
}

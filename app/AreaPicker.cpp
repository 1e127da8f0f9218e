/*
 * Lets an area be chosen over frozen pictures of the screens. AreaPicker holds the shared state
 * (pointer, both corners of a drag, last copied colour) in device pixels of the desktop, while
 * each AreaCover shows one screen, passes mouse and key events to the picker and draws from its
 * state. When the pointer or the area changes, the picker asks the covers to refresh, and each
 * repaints just what differs from its last layout. take() and cancel() both end through finish(),
 * whose m_done flag makes later presses, moves and releases do nothing.
 */
#include "app/AreaPicker.h"

#include "lang/Localize.h"
#include "platform/Clipboard.h"
#include "platform/ScreenWindows.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor dimming(0, 0, 0, 110);
const QColor outline(255, 255, 255, 230);
const QColor label(0, 0, 0, 190);
// A press and release this close together (in device pixels) make a click.
constexpr int ClickWobble = 3;
// The magnifier: an odd number of pixels a side, so one lies in the middle, each this big.
constexpr int MagnifiedPixels = 15;
// The magnified square is 15 × 8 = 120 points a side.
constexpr int MagnifiedSize = 8;
constexpr int MagnifierGap = 20;
// The texts' sizes, in pixels.
constexpr int LabelPixels = 13;
constexpr int InstructionPixels = 15;

// Gives the same rectangle whichever way the drag went. The size is the plain difference, so the
// far row and column are left out: (10,10) to (14,12) gives 4 × 2, and a press without a move
// gives an empty 0 × 0.
QRect spanned(const QPoint& a, const QPoint& b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

// The corner is Qt's and the size is in device pixels: a screen of 1920 × 1080 points at the
// origin with a ratio of 2 covers 3840 × 2160 here.
QRect screenPixels(const ScreenCapture::Shot& shot) {
    return QRect(shot.geometry.topLeft(), shot.pixels.size());
}

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

QString sizeText(const QRect& area) {
    return QStringLiteral("%1 × %2").arg(area.width()).arg(area.height());
}

QString instructions() {
    return L("Kéo để chọn vùng hoặc bấm vào một cửa sổ · Phím mũi tên: từng điểm ảnh · C: copy "
             "màu · Esc: hủy");
}

// A part's place with room to paint it again: its lines reach a point past its box, and on a
// scaled screen a box in whole points rounds to device pixels up to one off.
constexpr int RepaintMargin = 2;

// An empty part has to stay empty: growing a null rectangle by the margin would ask for a 4 × 4
// spot in the corner.
QRect repaintBox(const QRectF& part) {
    if (part.isEmpty())
        return {};
    return part.toAlignedRect().adjusted(-RepaintMargin, -RepaintMargin, RepaintMargin,
                                         RepaintMargin);
}

} // namespace

QRegion AreaCover::changed(const Parts& before, const Parts& after) {
    QRegion region;
    if (before.area != after.area) {
        // The dimming changes where one area has a pixel and the other has not; each outline
        // lies on its area's edge, and the size beside it changes with the area.
        const auto edge = [](const QRectF& area) {
            // Leaves a frame around the edge. An area of 100 × 50 at (10,10) gives an outer box of
            // 104 × 54 at (8,8) less an inner one of 96 × 46 at (12,12). An area too small to have
            // an inside is repainted whole.
            const QRect inner = area.toAlignedRect().adjusted(RepaintMargin, RepaintMargin,
                                                              -RepaintMargin, -RepaintMargin);
            return QRegion(repaintBox(area)).subtracted(QRegion(inner));
        };
        // Widening the area by 10 points repaints that strip and the two edges, not the whole
        // screen.
        region += QRegion(before.area.toAlignedRect()).xored(QRegion(after.area.toAlignedRect()));
        region += edge(before.area);
        region += edge(after.area);
        region += repaintBox(before.sizeLabel);
        region += repaintBox(after.sizeLabel);
    }
    if (before.instructions != after.instructions) {
        region += repaintBox(before.instructions);
        region += repaintBox(after.instructions);
    }
    // It shows other pixels with every step of the pointer.
    region += repaintBox(before.magnifier);
    region += repaintBox(after.magnifier);
    return region;
}

AreaCover::AreaCover(AreaPicker& picker, const ScreenCapture::Shot& shot)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::Tool),
      m_picker(picker), m_pixels(shot.pixels), m_devicePixels(screenPixels(shot)) {
    // The picker owns the covers through unique_ptr, so Qt must not delete one when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(L("Ghim vùng màn hình"));
    setCursor(Qt::CrossCursor);
    // Without tracking, moves arrive only while a button is down, and the magnifier and the window
    // outline would stand still before a press.
    setMouseTracking(true);
    setGeometry(shot.geometry);
}

// m_shown has to move on with each update: a comparison with an older layout would leave parts of
// the last one on the screen.
void AreaCover::refresh() {
    const Parts now = parts();
    update(changed(m_shown, now));
    m_shown = now;
}

// On a screen at (1920,0) with a ratio of 2, the pixels (2120,100) 300 × 200 become (100,50) 150 ×
// 100. The result may reach past the cover when the area spans screens.
QRectF AreaCover::local(const QRect& pixels) const {
    const qreal ratio = m_pixels.devicePixelRatio();
    return QRectF(QPointF(pixels.topLeft() - m_devicePixels.topLeft()) / ratio,
                  QSizeF(pixels.size()) / ratio);
}

// Right after a press the area is 0 × 0 and intersects nothing, so no outline or size shows until
// the pointer moves.
std::optional<QRect> AreaCover::areaHere() const {
    const std::optional<QRect> area = m_picker.area();
    return area && area->intersects(m_devicePixels) ? area : std::nullopt;
}

std::optional<QPoint> AreaCover::pointerHere() const {
    const std::optional<QPoint> pointer = m_picker.pointer();
    return pointer && m_devicePixels.contains(*pointer) ? pointer : std::nullopt;
}

// The note about copying wins over the live colour until pointTo() sees the pointer on another
// pixel and clears it.
QString AreaCover::colourLine() const {
    const QString copied = m_picker.copiedColour();
    return copied.isEmpty() ? m_picker.colourAtPointer().value_or(QString())
                            : L("Đã copy %@", copied);
}

// Uses the same box methods as the painting. If the two disagreed, refresh() would miss pixels
// that paintEvent() draws.
AreaCover::Parts AreaCover::parts() const {
    Parts parts;
    if (const std::optional<QRect> area = areaHere()) {
        parts.area = local(*area);
        parts.sizeLabel = sizeBox(*area);
    }
    parts.instructions = instructionsBox();
    if (const std::optional<QPoint> pointer = pointerHere())
        parts.magnifier = magnifierBox(*pointer);
    return parts;
}

QRectF AreaCover::sizeBox(const QRect& area) const {
    // Above the area's first corner: the magnifier keeps to the pointer's side of the corner it
    // moves.
    const QRectF whole = rect();
    const QRectF shown = local(area);
    const QRect text = QFontMetrics(sized(font(), LabelPixels), this)
                           .boundingRect(sizeText(area))
                           .adjusted(-6, -3, 6, 3);
    QRectF box(QPointF(shown.left(), shown.top() - text.height() - 6), QSizeF(text.size()));
    // Kept on the screen: inside the area's top where there is no room above it.
    if (box.top() < whole.top())
        box.moveTop(shown.top() + 6);
    if (box.left() < whole.left())
        box.moveLeft(whole.left() + 6);
    if (box.right() > whole.right())
        box.moveRight(whole.right() - 6);
    return box;
}

QRect AreaCover::instructionsBox() const {
    QRect box = QFontMetrics(sized(font(), InstructionPixels), this)
                    .boundingRect(instructions())
                    .adjusted(-12, -6, 12, 6);
    box.moveCenter(QPoint(width() / 2, 16 + box.height() / 2));
    // Out of the way of the pointer, which may want what lies under it.
    const std::optional<QPoint> pointer = pointerHere();
    // Applies on the cover that holds the pointer; on the others the line stays at the top. The 40
    // points of room move it away before the pointer reaches it.
    if (pointer && local(QRect(*pointer, QSize(1, 1))).y() < box.bottom() + 40)
        box.moveBottom(height() - 16);
    return box;
}

// The width follows the colour line, so the box can grow when a colour is copied; changed()
// repaints both the old and the new box. With a text line of 16 the height is 120 + 32 + 12 = 164.
QRect AreaCover::magnifierBox(QPoint pointer) const {
    const QFontMetrics metrics(sized(font(), LabelPixels), this);
    const int line = metrics.height();
    const int side = MagnifiedPixels * MagnifiedSize;
    const int textWidth = std::max(metrics.horizontalAdvance(colourLine()) + line + 16, side);
    QRect box(0, 0, textWidth, side + 2 * line + 12);
    // Below and right of the pointer, flipped to the other side where the screen ends.
    const QPointF at = local(QRect(pointer, QSize(1, 1))).center();
    box.moveTopLeft(QPoint(qRound(at.x()) + MagnifierGap, qRound(at.y()) + MagnifierGap));
    // On a screen 1920 wide with the pointer at 1900, a box of 120 would start at 1920, so its
    // right edge moves to 1880 instead.
    if (box.right() > width())
        box.moveRight(qRound(at.x()) - MagnifierGap);
    if (box.bottom() > height())
        box.moveBottom(qRound(at.y()) - MagnifierGap);
    return box;
}

void AreaCover::paintEvent(QPaintEvent*) {
    // The painter keeps to the parts asked to be painted again.
    QPainter painter(this);
    // The layers build up in this order: the picture, the dimming with the area's outline and
    // size, the instructions, and the magnifier on top.
    painter.drawImage(rect(), m_pixels);
    paintArea(painter, areaHere());
    paintInstructions(painter);
    if (const std::optional<QPoint> pointer = pointerHere())
        paintMagnifier(painter, *pointer);
}

void AreaCover::paintArea(QPainter& painter, const std::optional<QRect>& area) const {
    // Dim everything but the area, which shows as it is.
    const QRectF whole = rect();
    const QRectF inside = area ? local(*area).intersected(whole) : QRectF();
    QPainterPath dimmed;
    // Odd-even filling makes the hole: the area lies in two rectangles and stays clear, its
    // surroundings lie in one and are dimmed.
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(whole);
    if (!inside.isEmpty())
        dimmed.addRect(inside);
    painter.fillPath(dimmed, dimming);
    if (inside.isEmpty())
        return;
    // A pen of width 0 is one device pixel wide at any scale.
    painter.setPen(QPen(outline, 0));
    // Drawn from the whole area, not the clipped part, so an area across two screens gets no line
    // where they meet.
    painter.drawRect(local(*area).adjusted(0.5, 0.5, -0.5, -0.5));

    const QRectF tag = sizeBox(*area);
    painter.fillRect(tag, label);
    painter.setFont(sized(font(), LabelPixels));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, sizeText(*area));
}

void AreaCover::paintInstructions(QPainter& painter) const {
    const QRect box = instructionsBox();
    painter.setPen(Qt::NoPen);
    painter.setBrush(label);
    painter.drawRoundedRect(box, 6, 6);
    painter.setFont(sized(font(), InstructionPixels));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, instructions());
}

void AreaCover::paintMagnifier(QPainter& painter, QPoint pointer) const {
    const QPoint own = pointer - m_devicePixels.topLeft();
    const int half = MagnifiedPixels / 2;
    // The copy may reach past the picture, where QImage fills in zeros. The pixel under the
    // pointer therefore stays in the middle even at the screen's edge.
    QImage around = m_pixels.copy(own.x() - half, own.y() - half, MagnifiedPixels, MagnifiedPixels);
    around.setDevicePixelRatio(1);

    const QString position = QStringLiteral("%1, %2").arg(pointer.x()).arg(pointer.y());
    painter.setFont(sized(font(), LabelPixels));
    const int line = painter.fontMetrics().height();
    const int side = MagnifiedPixels * MagnifiedSize;
    // The same box that parts() reports for repainting, so nothing is drawn outside it but the
    // thin edge, which the repaint margin covers.
    const QRect box = magnifierBox(pointer);

    painter.setPen(Qt::NoPen);
    painter.fillRect(box, label);
    // A light edge sets it apart from dark pixels around.
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(-1, -1, 0, 0));
    const QRect zoomed(box.topLeft(), QSize(side, side));
    painter.drawImage(zoomed, around);
    // A crosshair through the pixel under the pointer, the pixel itself framed.
    const QRect middle(zoomed.topLeft() + QPoint(half, half) * MagnifiedSize,
                       QSize(MagnifiedSize, MagnifiedSize));
    // The middle pixel starts 7 × 8 = 56 points in from the corner. Both bands are painted before
    // its frame, so they do not tint it.
    painter.fillRect(QRect(zoomed.left(), middle.top(), side, MagnifiedSize),
                     QColor(255, 255, 255, 60));
    painter.fillRect(QRect(middle.left(), zoomed.top(), MagnifiedSize, side),
                     QColor(255, 255, 255, 60));
    painter.setBrush(Qt::NoBrush);
    // A black ring just outside the pixel and a white one on its border keep the frame visible on
    // dark and light colours. The adjustments differ because drawRect() with a 1-wide pen reaches
    // one point past the right and bottom of its rectangle.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(middle.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(middle.adjusted(0, 0, -1, -1));

    painter.setPen(Qt::white);
    const QRect first(box.left() + 6, zoomed.bottom() + 5, box.width() - 12, line);
    painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, position);
    const QRect swatch(first.left(), first.bottom() + 3, line - 2, line - 2);
    // Without a colour the swatch is left out, but the text keeps its place.
    if (const std::optional<QString> name = m_picker.colourAtPointer()) {
        painter.fillRect(swatch, QColor(*name));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(swatch);
    }
    painter.drawText(QRect(swatch.right() + 6, first.bottom() + 2, box.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, colourLine());
}

void AreaCover::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        m_picker.cancel();
    else if (event->button() == Qt::LeftButton)
        m_picker.press(event->globalPosition());
}

void AreaCover::mouseMoveEvent(QMouseEvent* event) {
    // Sent with or without the button down; the picker tells a drag from a plain move by whether
    // it has a start. Global positions are used because the pressed cover keeps getting the moves
    // after the pointer has gone to another screen.
    m_picker.drag(event->globalPosition());
}

void AreaCover::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_picker.release(event->globalPosition());
}

void AreaCover::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Escape:
        m_picker.cancel();
        break;
    case Qt::Key_Left:
        m_picker.nudge({-step, 0});
        break;
    case Qt::Key_Right:
        m_picker.nudge({step, 0});
        break;
    case Qt::Key_Up:
        m_picker.nudge({0, -step});
        break;
    case Qt::Key_Down:
        m_picker.nudge({0, step});
        break;
    case Qt::Key_C:
        m_picker.copyColour();
        break;
    case Qt::Key_Space:
        // Key repeat sends this again while Space is held, which changes nothing.
        m_picker.holdArea(true);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AreaCover::keyReleaseEvent(QKeyEvent* event) {
    // Key repeat also sends releases; taking those as real would let go of the area while the key
    // is still down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        m_picker.holdArea(false);
    else
        QWidget::keyReleaseEvent(event);
}

AreaPicker::AreaPicker(std::vector<ScreenCapture::Shot> shots, std::vector<QRect> windows)
    : m_shots(std::move(shots)) {
    // Only the parts on the screens can be taken.
    for (const QRect& window : windows) {
        // Joins the window's visible pieces into their bounding rectangle: a window 200 wide at x
        // = -50 on a screen that starts at 0 keeps 150. Windows off the screens are dropped and
        // the front-to-back order is kept, which area() relies on.
        QRect shown;
        for (const ScreenCapture::Shot& shot : m_shots)
            shown |= window.intersected(screenPixels(shot));
        if (!shown.isEmpty())
            m_windows.push_back(shown);
    }
}

// The picker may be destroyed without finish() having run, and the keyboard grab must not outlast
// the choice. Releasing it on a cover that does not hold it does nothing.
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
    // With no screens there is nothing to click or press Esc on, so the choice ends here instead
    // of waiting for input.
    if (m_covers.empty()) {
        cancel();
        return;
    }
    // A pointer already set by an event is kept. Otherwise the device position is preferred, since
    // Qt's whole points cannot name each pixel of a scaled screen.
    if (!m_pointer) {
        const std::optional<QPoint> pointer = ScreenWindows::pointer();
        m_pointer = pointer ? *pointer : toDevice(QCursor::pos());
    }
    repaintCovers();
    // Override-redirect covers get no focus from the window manager: the keys need the keyboard.
    m_covers.front()->activateWindow();
    // One cover takes the keys for all the screens; the handlers act on the shared picker, so it
    // does not matter where the pointer is.
    m_covers.front()->grabKeyboard();
}

std::optional<QRect> AreaPicker::area() const {
    if (m_start)
        return spanned(*m_start, m_end);
    if (!m_pointer)
        return std::nullopt;
    // The list runs frontmost first, so the first hit is the window on top at that pixel.
    const auto under = std::find_if(m_windows.begin(), m_windows.end(),
                                    [this](const QRect& w) { return w.contains(*m_pointer); });
    return under == m_windows.end() ? std::nullopt : std::optional<QRect>(*under);
}

std::optional<QString> AreaPicker::colourAtPointer() const {
    if (!m_pointer)
        return std::nullopt;
    const ScreenCapture::Shot* shot = shotAt(*m_pointer);
    if (shot == nullptr)
        return std::nullopt;
    const QPoint own = *m_pointer - shot->geometry.topLeft();
    // shotAt() falls back to the first screen for a pixel that lies on none, so the position can
    // be outside that picture and has to be checked before it is read.
    if (!shot->pixels.valid(own))
        return std::nullopt;
    return QColor(shot->pixels.pixel(own)).name(QColor::HexRgb).toUpper();
}

// Returns null only when there are no shots; a pixel in a gap between screens gets the first one.
const ScreenCapture::Shot* AreaPicker::shotAt(QPoint pixel) const {
    for (const ScreenCapture::Shot& shot : m_shots) {
        if (screenPixels(shot).contains(pixel))
            return &shot;
    }
    return m_shots.empty() ? nullptr : &m_shots.front();
}

// The distance from the screen's corner is scaled and the corner itself stays: with a screen at
// (1920,0) and a ratio of 1.5, the point (2020,100) becomes (2070,150). A point on no screen is
// just rounded.
QPoint AreaPicker::toDevice(const QPointF& global) const {
    const auto on = std::find_if(m_shots.begin(), m_shots.end(), [&](const auto& shot) {
        return QRectF(shot.geometry).contains(global);
    });
    if (on == m_shots.end())
        return global.toPoint();
    const QPointF origin = on->geometry.topLeft();
    return (origin + (global - origin) * on->pixels.devicePixelRatio()).toPoint();
}

// The reverse of toDevice(), with the screen at the top-left corner setting the scale for the
// whole rectangle. It rounds to whole points, so 301 pixels at a ratio of 2 become 151 points
// while the picture keeps its 301 pixels.
QRect AreaPicker::toGlobal(const QRect& pixels) const {
    const ScreenCapture::Shot* shot = shotAt(pixels.topLeft());
    if (shot == nullptr)
        return pixels;
    const QPointF origin = shot->geometry.topLeft();
    const qreal ratio = shot->pixels.devicePixelRatio();
    return QRect((origin + (QPointF(pixels.topLeft()) - origin) / ratio).toPoint(),
                 (QSizeF(pixels.size()) / ratio).toSize());
}

QImage AreaPicker::pixelsOf(const QRect& area) const {
    const ScreenCapture::Shot* shot = shotAt(toDevice(area.topLeft()));
    if (shot == nullptr)
        return {};
    const qreal ratio = shot->pixels.devicePixelRatio();
    return devicePixelsOf(QRect(toDevice(area.topLeft()), (QSizeF(area.size()) * ratio).toSize()));
}

QImage AreaPicker::devicePixelsOf(const QRect& area) const {
    // The finest screen the area touches gives the picture its scale.
    qreal ratio = 0;
    for (const ScreenCapture::Shot& shot : m_shots) {
        if (screenPixels(shot).intersects(area))
            ratio = std::max(ratio, shot.pixels.devicePixelRatio());
    }
    // An area that touches no screen leaves the ratio at 0 and gives a null picture, which take()
    // turns into a cancel.
    if (ratio <= 0 || area.isEmpty())
        return {};
    QImage pixels(area.size(), QImage::Format_RGB32);
    // Where the area covers a gap between screens, the picture stays black.
    pixels.fill(Qt::black);
    QPainter painter(&pixels);
    for (const ScreenCapture::Shot& shot : m_shots) {
        const QRect screen = screenPixels(shot);
        const QRect part = screen.intersected(area);
        if (part.isEmpty())
            continue;
        QImage piece = shot.pixels.copy(part.translated(-screen.topLeft()));
        // With its own ratio of 2, a piece 200 pixels wide would be drawn 100 wide; a ratio of 1
        // keeps the copy one for one.
        piece.setDevicePixelRatio(1);
        painter.drawImage(part.topLeft() - area.topLeft(), piece);
    }
    // The ratio is set after the painting has ended, so the pieces above are placed in plain
    // pixels.
    painter.end();
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

void AreaPicker::press(const QPointF& global) {
    if (m_done)
        return;
    m_pointer = toDevice(global);
    m_start = m_pointer;
    m_end = *m_pointer;
    // Each press starts as a click, until pointTo() or nudge() makes it a drag.
    m_dragged = false;
    repaintCovers();
}

void AreaPicker::drag(const QPointF& global) {
    if (m_done)
        return;
    pointTo(toDevice(global));
}

void AreaPicker::pointTo(QPoint pixel) {
    if (pixel != m_pointer)
        m_copied.clear();
    // Taken before m_pointer changes, since a held area moves by the pointer's step, not to its
    // position.
    const QPoint moved = m_pointer ? pixel - *m_pointer : QPoint();
    m_pointer = pixel;
    if (m_start) {
        // Both corners move together, so the size stays: (10,10)-(50,40) moved by 5 to the right
        // becomes (15,10)-(55,40).
        if (m_areaHeld) {
            *m_start += moved;
            m_end += moved;
        } else {
            m_end = pixel;
        }
        const QPoint span = m_end - *m_start;
        // Once set, this stays for the rest of the press, so dragging out and back is still a
        // drag. A span of 3 pixels is a click and one of 4 a drag; moving with the area held
        // counts as a drag whatever its span.
        m_dragged = m_dragged || m_areaHeld || std::abs(span.x()) > ClickWobble ||
                    std::abs(span.y()) > ClickWobble;
    }
    repaintCovers();
}

void AreaPicker::release(const QPointF& global) {
    if (m_done || !m_start)
        return;
    // The release position counts as the last move, so the area ends where the button came up.
    pointTo(toDevice(global));
    if (m_dragged) {
        const QRect dragged = spanned(*m_start, m_end);
        // A drag from (100,100) to (300,101) is 1 pixel high and is given up rather than taken as
        // a sliver.
        if (dragged.width() < 2 || dragged.height() < 2)
            cancel();
        else
            take(dragged);
        return;
    }
    // A click takes the window under the pointer; on none it chooses nothing.
    m_start.reset();
    // With the start cleared, area() looks for a window under the pointer instead of returning the
    // few pixels of wobble.
    if (const std::optional<QRect> window = area())
        take(*window);
    else
        cancel();
}

void AreaPicker::nudge(QPoint step) {
    if (m_done || !m_pointer)
        return;
    QRect desktop;
    for (const ScreenCapture::Shot& shot : m_shots)
        desktop |= screenPixels(shot);
    // The limit is the bounding rectangle of the screens, and right() and bottom() name its last
    // pixels, so the pointer can reach the edge but not pass it. With screens of unequal size it
    // may enter a gap.
    const QPoint to(std::clamp(m_pointer->x() + step.x(), desktop.left(), desktop.right()),
                    std::clamp(m_pointer->y() + step.y(), desktop.top(), desktop.bottom()));
    // A step by key is deliberate, so even one pixel makes a drag where the mouse would need four.
    if (m_start)
        m_dragged = true;
    pointTo(to);
    // The real pointer follows, so the next mouse move goes on from here instead of jumping back.
    ScreenWindows::movePointer(to);
}

// Takes effect on the next move while an area is being dragged; without a start, pointTo() does
// not look at it.
void AreaPicker::holdArea(bool held) {
    m_areaHeld = held;
}

void AreaPicker::copyColour() {
    const std::optional<QString> colour = colourAtPointer();
    if (m_done || !colour)
        return;
    Clipboard::writeString(*colour);
    m_copied = *colour;
    repaintCovers();
}

// The picture and the frame are worked out first and the signal goes last, when the covers are
// hidden and m_done is set, so a receiver finds the choice already over.
void AreaPicker::take(const QRect& pixels) {
    const QImage picture = devicePixelsOf(pixels);
    const QRect global = toGlobal(pixels);
    finish();
    if (picture.isNull())
        emit cancelled();
    else
        emit picked(global, picture);
}

// A second call does nothing, so cancelled is not emitted again after the choice has ended.
void AreaPicker::cancel() {
    if (m_done)
        return;
    finish();
    emit cancelled();
}

// The covers are hidden, not destroyed, because this can run inside the event handler of one of
// them.
void AreaPicker::finish() {
    m_done = true;
    for (const auto& cover : m_covers) {
        cover->releaseKeyboard();
        cover->hide();
    }
}

void AreaPicker::repaintCovers() {
    for (const auto& cover : m_covers)
        cover->refresh();
}

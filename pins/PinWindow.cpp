#include "pins/PinWindow.h"

#include "pins/WheelGesture.h"

#include "base/Image.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/CursorBlinkTimeout.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "files/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

constexpr int opacityLevels[] = {100, 85, 70, 50, 30};
// Insets of a note's text: 10 points at the sides, 26 at top and bottom. The outer part is
// background (the top part is the strip that moves the pin), the inner part the text margin.
constexpr int noteDocumentMargin = 6;
constexpr QMargins noteMargins{10 - noteDocumentMargin, 26 - noteDocumentMargin,
                               10 - noteDocumentMargin, 26 - noteDocumentMargin};

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = ((edges & Qt::LeftEdge) && (edges & Qt::TopEdge)) ||
                                  ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge));
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

const QColor PinWindow::noteColor = QColor::fromRgbF(1.0f, 0.95f, 0.62f, 1.0f);

NoteBackground::NoteBackground(const QColor& color, QWidget* parent)
    : QWidget(parent), m_color(color) {}

void NoteBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}

// Grey at half strength shows against white, black and the note's yellow alike.
const QColor PinEdge::color = QColor(128, 128, 128, 140);

PinEdge::PinEdge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PinEdge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn in device pixels, whatever the scale of the screen or image painted on: the
    // painter's device transform holds that scale.
    const qreal scale = painter.deviceTransform().m11();
    const qreal ratio = scale > 0 ? scale : 1;
    painter.scale(1 / ratio, 1 / ratio);
    const int w = static_cast<int>(std::lround(width() * ratio));
    const int h = static_cast<int>(std::lround(height() * ratio));
    if (w < 2 || h < 2)
        return;
    // Four strips that do not overlap, so the corners are no darker than the sides.
    painter.fillRect(QRect(0, 0, w, 1), color);
    painter.fillRect(QRect(0, h - 1, w, 1), color);
    painter.fillRect(QRect(0, 1, 1, h - 2), color);
    painter.fillRect(QRect(w - 1, 1, 1, h - 2), color);
}

PinWindow::PinWindow(const PinRecord& record, const Image& picture, WindowSystem& windows)
    : PinWindow(record, picture.size(), picture.pixelSize(), windows) {}

PinWindow::PinWindow(const PinRecord& record, std::optional<QImage> image, WindowSystem& windows)
    : PinWindow(record, image ? image->deviceIndependentSize() : QSizeF(),
                image ? image->size() : QSize(), windows) {
    if (image)
        setPicture(std::move(*image));
}

PinWindow::PinWindow(const PinRecord& record, QSizeF pictureSize, QSize picturePixels,
                     WindowSystem& windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenAreas([] { return ScreenFrames::currentLayout().visibleFrames; }), m_record(record),
      m_pictureSize(pictureSize), m_shownFrame(record.frame), m_windows(windows) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(minimumPinSize);
    setGeometry(ScreenFrames::toQt(m_shownFrame));
    m_settling.setSingleShot(true);
    m_settling.setInterval(1000);
    connect(&m_settling, &QTimer::timeout, this, &PinWindow::placeAtShownFrame);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &PinWindow::frameSettled);
    if (isImagePin())
        m_windows.setAspectRatio(this, m_pictureSize);
    setWindowOpacity(m_record.alpha);
    setMouseTracking(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (isImagePin()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        // No path is ever formed from an identifier that is not a UUID.
        const QString file =
            PinStore::isValidID(m_record.id) ? PinStore::imagePath(m_record.id) : QString();
        auto* view = new PinImageView(m_pictureSize, picturePixels, file, this);
        connect(view, &PinImageView::doubleClicked, this, &PinWindow::actualSize);
        layout->addWidget(view);
        m_imageView = view;
        watch(view);
    } else {
        auto* background = new NoteBackground(noteColor, this);
        auto* inner = new QVBoxLayout(background);
        inner->setContentsMargins(noteMargins);
        auto* text = new QPlainTextEdit(background);
        text->setFrameShape(QFrame::NoFrame);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, noteColor);
        palette.setColor(QPalette::Window, noteColor);
        palette.setColor(QPalette::Text, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
        text->setPalette(palette);
        QFont font = QApplication::font();
        font.setPixelSize(15);
        text->setFont(font);
        text->document()->setDocumentMargin(noteDocumentMargin);
        text->setPlainText(m_record.text.value_or(QString()));
        text->setContextMenuPolicy(Qt::NoContextMenu);
        connect(text, &QPlainTextEdit::textChanged, this, [this] {
            m_record.text = m_textView->toPlainText();
            changed();
        });
        // A focused note left alone stops blinking, so it costs no wakeups.
        new CursorBlinkTimeout(text);
        inner->addWidget(text);
        layout->addWidget(background);
        m_textView = text;
        watch(background);
        watch(text->viewport());
    }

    m_edge = new PinEdge(this);
    m_edge->setGeometry(rect());
    m_edge->raise();

    m_closeButton = new QToolButton(this);
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setCursor(Qt::ArrowCursor);
    m_closeButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 10px; color: white;"
                       " background: rgba(0, 0, 0, 140); font-size: 11px; }"
                       "QToolButton:hover { background: rgba(200, 40, 40, 220); }"));
    m_closeButton->hide();
    connect(m_closeButton, &QToolButton::clicked, this, &PinWindow::closePin);

    applyLanguage();
    QPointer<PinWindow> self(this);
    Lang::shared().subscribe(this, [self, skip = true](AppLanguage) mutable {
        // The first value is the current one; later ones arrive before they are stored, so the
        // texts are refreshed on a later turn of the event loop.
        if (std::exchange(skip, false) || !self)
            return;
        QMetaObject::invokeMethod(self, &PinWindow::applyLanguage, Qt::QueuedConnection);
    });
}

PinWindow::~PinWindow() {
    m_windows.forget(this);
}

void PinWindow::watch(QWidget* widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void PinWindow::showFloating() {
    show();
    raise();
    m_windows.makeFloating(this);
}

void PinWindow::takeFocus() {
    activateWindow();
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

bool PinWindow::isClickThrough() const {
    return m_windows.isClickThrough(this);
}

void PinWindow::setClickThrough(bool ignore) {
    m_windows.setClickThrough(this, ignore);
    // Nothing on a pin that lets clicks through can be clicked, so it shows no controls.
    if (ignore)
        m_closeButton->hide();
    emit clickThroughChanged();
}

QString PinWindow::noteText() const {
    return m_textView ? m_textView->toPlainText() : QString();
}

void PinWindow::applyLanguage() {
    setWindowTitle(isImagePin() ? L("Ảnh ghim") : L("Ghi chú"));
    if (m_textView)
        m_textView->setAccessibleName(L("Ghi chú"));
    if (m_menu)
        m_menu->deleteLater();
    if (m_textMenu)
        m_textMenu->deleteLater();
    m_menu = makeContextMenu();
    if (m_textView)
        m_textMenu = makeContextMenu();
}

QMenu* PinWindow::makeContextMenu() {
    auto* menu = new QMenu(this);
    QMenu* opacity = menu->addMenu(L("Độ trong suốt"));
    for (const int level : opacityLevels) {
        QAction* item = opacity->addAction(QString::number(level) + u'%');
        item->setData(level);
        connect(item, &QAction::triggered, this, [this, level] { setOpacity(level); });
    }
    menu->addAction(L("Cho chuột bấm xuyên qua"), this, &PinWindow::enableClickThrough);
    menu->addAction(L("Về kích thước gốc"), this, &PinWindow::actualSize)->setVisible(isImagePin());
    menu->addSeparator();
    menu->addAction(isImagePin() ? L("Sao chép ảnh") : L("Sao chép chữ"), this,
                    &PinWindow::copyContent);
    menu->addAction(L("Lưu ảnh…"), this, &PinWindow::saveImage)->setVisible(isImagePin());
    menu->addSeparator();
    menu->addAction(L("Đóng ghim"), this, &PinWindow::closePin);
    return menu;
}

void PinWindow::setOpacity(int percent) {
    // The window keeps its opacity in 8 bits; the record keeps the exact level.
    setWindowOpacity(percent / 100.0);
    m_record.alpha = percent / 100.0;
    changed();
}

void PinWindow::enableClickThrough() {
    Dialogs::Alert alert;
    alert.message = L("Cho chuột bấm xuyên qua ghim này?");
    alert.detail = L("Bạn sẽ bấm được vào cửa sổ phía dưới ghim. Để tắt, bấm biểu tượng 📌 trên "
                     "thanh menu > “Tắt bấm xuyên qua cho mọi ghim”.");
    alert.buttons = {L("Bật"), L("Huỷ")};
    if (Dialogs::runAlert(alert) != Dialogs::Answer::first)
        return;
    setClickThrough(true);
    if (windowOpacity() > 0.7) {
        setWindowOpacity(0.7);
        m_record.alpha = 0.7;
        changed();
    }
}

void PinWindow::setPicture(QImage image) {
    if (m_imageView)
        m_imageView->setPicture(std::move(image));
}

void PinWindow::setShownPicture(QImage shown) {
    if (m_imageView)
        m_imageView->setShownPicture(std::move(shown));
}

void PinWindow::pictureStored() {
    if (m_imageView)
        m_imageView->pictureStored();
}

std::optional<QImage> PinWindow::fullPicture() const {
    return m_imageView ? m_imageView->fullPicture() : std::nullopt;
}

void PinWindow::pictureUnreadable(const QString& path) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail = L("Không đọc lại được ảnh của ghim từ %@.", path);
    static_cast<void>(Dialogs::runAlert(alert));
}

void PinWindow::actualSize() {
    if (!isImagePin())
        return;
    const PinGeometry::ActualSizeStep step = PinGeometry::toggleActualSize(
        m_shownFrame, m_pictureSize, screenAreas ? screenAreas() : std::vector<QRectF>(),
        m_actualSizeSwitch);
    m_actualSizeSwitch = step.last;
    if (step.frame == m_shownFrame)
        return;
    placeAt(step.frame);
    changed();
}

void PinWindow::placeOnScreens() {
    placeAtShownFrame();
    m_settling.start();
}

void PinWindow::placeAtShownFrame() {
    m_placedFor = screenAreas ? screenAreas() : std::vector<QRectF>();
    placeAt(PinGeometry::shownFrame(m_record.frame, *m_placedFor));
}

void PinWindow::placeAt(const QRectF& frame) {
    m_shownFrame = frame;
    const QRect geometry = ScreenFrames::toQt(frame);
    if (this->geometry() != geometry)
        setGeometry(geometry);
}

void PinWindow::copyContent() {
    if (!isImagePin()) {
        Clipboard::writeString(noteText());
        return;
    }
    // The view hands the picture only while it lives, and it lives no longer than this window.
    m_imageView->withFullPicture([](const QImage& full) { Clipboard::writeImage(full); },
                                 [this](const QString& path) { pictureUnreadable(path); });
}

void PinWindow::saveImage() {
    if (!isImagePin())
        return;
    Dialogs::SaveDialog panel;
    panel.proposedName = L("Ảnh ghim") + QStringLiteral(".png");
    panel.nameFilter = QStringLiteral("PNG (*.png)");
    const std::optional<QString> path = Dialogs::runSaveDialog(panel);
    if (!path)
        return;
    m_imageView->withFullPicture(
        [path = *path](const QImage& full) {
            const std::optional<QByteArray> png = Image::encodePng(full);
            std::optional<QString> error =
                png ? FileSystem::writeDirectly(path, *png)
                    : std::optional<QString>(QStringLiteral("the picture could not be encoded"));
            if (!error)
                return;
            Dialogs::Alert alert;
            alert.message = QStringLiteral("Tavrin");
            alert.detail = L("Không lưu được ảnh: %@", *error);
            static_cast<void>(Dialogs::runAlert(alert));
        },
        [this](const QString& unreadable) { pictureUnreadable(unreadable); });
}

void PinWindow::closePin() {
    close();
}

void PinWindow::changed() {
    // Until the user acts on the pin, a frame the window manager gave it on its own stays
    // unsaved; from now on the frame it has is the one kept.
    if (!m_resizeEdges && isVisible() && geometry() != ScreenFrames::toQt(m_shownFrame))
        m_shownFrame = ScreenFrames::fromQt(geometry());
    m_record.frame = m_shownFrame;
    if (onChange)
        onChange();
}

void PinWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (std::exchange(m_closing, true))
        return;
    if (onClose)
        onClose();
}

void PinWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameChanged();
}

void PinWindow::frameChanged() {
    // A resize by the pin's own edges is saved when the button is released; a window where
    // Tavrin placed it has not been moved.
    if (m_resizeEdges || geometry() == ScreenFrames::toQt(m_shownFrame))
        return;
    // Window managers move windows of their own accord when screens change, even before the
    // news reaches us, and as a window is first shown: the pin is placed again instead.
    if (m_settling.isActive() || (m_placedFor && screenAreas && screenAreas() != *m_placedFor))
        return;
    // Once the user is seen at the pin during a change, the whole change is theirs.
    if (!m_userFrameChange)
        m_userFrameChange = m_windows.userIsHandling(this);
    m_settleTimer.start();
}

void PinWindow::settleNow() {
    if (!m_settleTimer.isActive())
        return;
    m_settleTimer.stop();
    frameSettled();
}

void PinWindow::frameSettled() {
    if (!std::exchange(m_userFrameChange, false))
        return;
    // A window manager that resized the picture out of its proportions (a tiling action, or one
    // that ignores the size hints) is corrected; a frame that only moved is left as it is.
    const QRect current = geometry();
    if (isImagePin() && current.size() != ScreenFrames::toQt(m_shownFrame).size()) {
        const QRect fitted = keepingRatio(current, m_pictureSize, minimumPinSize);
        if (fitted != current && current != m_correctedFrom) {
            m_correctedFrom = current;
            setGeometry(fitted);
            // The correction's own notifications would start another settling.
            m_settleTimer.stop();
            m_userFrameChange = false;
        }
    }
    storeFrame();
}

void PinWindow::storeFrame() {
    // Compared in whole pixels: a stored frame in fractions of a point is not rewritten where the
    // window has not moved.
    if (geometry() == ScreenFrames::toQt(m_shownFrame) &&
        ScreenFrames::toQt(m_record.frame) == geometry())
        return;
    m_shownFrame = ScreenFrames::fromQt(geometry());
    changed();
}
QRect PinWindow::keepingRatio(const QRect& frame, QSizeF picture, QSize minimum) {
    if (picture.isEmpty() || frame.isEmpty())
        return frame;
    const double aspect = picture.width() / picture.height();
    const int heightForWidth = static_cast<int>(std::lround(frame.width() / aspect));
    const int widthForHeight = static_cast<int>(std::lround(frame.height() * aspect));
    if (std::abs(heightForWidth - frame.height()) <= 1 ||
        std::abs(widthForHeight - frame.width()) <= 1)
        return frame;
    QSize size = heightForWidth <= frame.height() ? QSize(frame.width(), heightForWidth)
                                                  : QSize(widthForHeight, frame.height());
    if (size.width() < minimum.width())
        size = QSize(minimum.width(), static_cast<int>(std::lround(minimum.width() / aspect)));
    if (size.height() < minimum.height())
        size = QSize(static_cast<int>(std::lround(minimum.height() * aspect)), minimum.height());
    return QRect(frame.topLeft(), size);
}

void PinWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_windows.makeFloating(this);
}

void PinWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (isClickThrough())
        return;
    m_closeButton->show();
    m_closeButton->raise();
}

void PinWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_closeButton->hide();
}

void PinWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_closeButton->move(width() - m_closeButton->width() - 4, 4);
    m_edge->setGeometry(rect());
    frameChanged();
}

Qt::Edges PinWindow::edgesAt(const QPoint& globalPos) const {
    return PinGeometry::edgesAt(ScreenFrames::fromQt(geometry()), ScreenFrames::fromQt(globalPos));
}

void PinWindow::showContextMenu(const QPoint& globalPos) {
    QMenu* menu = (m_textView && m_textView->viewport()->underMouse()) ? m_textMenu : m_menu;
    if (menu)
        menu->popup(globalPos);
}

bool PinWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool isText = m_textView && watched == m_textView->viewport();
    switch (event->type()) {
    case QEvent::ContextMenu: {
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        // The user's hand is on the pin: whatever moves it now is the user's doing.
        m_settling.stop();
        m_resizeEdges = edgesAt(global);
        m_resizeStart = global;
        m_resizeFrom = geometry();
        m_movedBySystem = false;
        if (m_resizeEdges) {
            widget->grabMouse();
            return true;
        }
        if (isText)
            return false; // the text view handles its own presses
        // Pressing the picture or the background moves the pin: the window manager carries it
        // from this very press, often telling the new frame only once the button is up; where it
        // cannot, the pointer is followed here. Either way the move is the user's.
        m_userFrameChange = true;
        m_movedBySystem = windowHandle() && windowHandle()->startSystemMove();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (m_resizeEdges) {
            const QPointF delta =
                ScreenFrames::fromQt(global) - ScreenFrames::fromQt(m_resizeStart);
            const QRectF frame = PinGeometry::resized(
                ScreenFrames::fromQt(m_resizeFrom), m_resizeEdges, delta,
                isImagePin() ? std::optional<QSizeF>(m_pictureSize) : std::nullopt);
            setGeometry(ScreenFrames::toQt(frame));
            return true;
        }
        if (!(mouse->buttons() & Qt::LeftButton)) {
            // The pointer moves freely again: a press that moved nothing is over.
            if (!m_settleTimer.isActive())
                m_userFrameChange = false;
            const Qt::Edges edges = edgesAt(global);
            if (edges)
                widget->setCursor(cursorFor(edges));
            else if (isText)
                widget->setCursor(Qt::IBeamCursor);
            else
                widget->unsetCursor();
            return false;
        }
        if (isText)
            return false;
        if (!m_movedBySystem) {
            m_userFrameChange = true;
            move(m_resizeFrom.topLeft() + (global - m_resizeStart));
        }
        return true;
    }
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent*>(event), isText);
    case QEvent::MouseButtonRelease: {
        if (!m_resizeEdges)
            return false;
        widget->releaseMouse();
        m_resizeEdges = {};
        storeFrame();
        return true;
    }
    default:
        return false;
    }
}

bool PinWindow::wheel(QWheelEvent* event, bool overText) {
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // Also over a note's text, whose own Ctrl+wheel would change the font size.
        const int steps = WheelGesture::notches(m_fadeRemainder, delta);
        if (steps != 0) {
            const int percent = WheelGesture::steppedOpacity(m_record.alpha, steps);
            if (percent != qRound(m_record.alpha * 100))
                setOpacity(percent);
        }
        return true;
    }
    if (overText || !isImagePin())
        return false; // a note's text scrolls as usual
    const int steps = WheelGesture::notches(m_zoomRemainder, delta);
    if (steps == 0)
        return true;
    const QScreen* shown = screen();
    const QRectF bounds = shown ? QRectF(shown->availableGeometry()) : QRectF();
    const QRect zoomed = WheelGesture::zoomedFrame(QRectF(geometry()), event->globalPosition(),
                                                   steps, QSizeF(minimumPinSize), bounds)
                             .toRect();
    if (zoomed != geometry()) {
        placeAt(ScreenFrames::fromQt(zoomed));
        changed();
    }
    return true;
}

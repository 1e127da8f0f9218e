#include "pins/PinWindow.h"

#include "pins/WheelGesture.h"

#include "base/Image.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/CursorBlinkTimeout.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"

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

PinImageView::PinImageView(std::optional<QImage> image, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)) {}

void PinImageView::setPicture(QImage image) {
    m_image = std::move(image);
    update();
}

void PinImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_image ? QColor(Qt::black) : QColor(40, 40, 40));
    if (!m_image)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = m_image->deviceIndependentSize();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter.drawImage(target, *m_image);
}

void PinImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

PinWindow::PinWindow(const PinRecord& record, QSizeF pictureSize, WindowSystem& windows)
    : PinWindow(record, std::optional<QImage>(), pictureSize, windows) {}

PinWindow::PinWindow(const PinRecord& record, std::optional<QImage> image, WindowSystem& windows)
    : PinWindow(record, image, image ? image->deviceIndependentSize() : QSizeF(), windows) {}

PinWindow::PinWindow(const PinRecord& record, std::optional<QImage> image, QSizeF pictureSize,
                     WindowSystem& windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenAreas([] { return ScreenFrames::currentLayout().visibleFrames; }), m_record(record),
      m_image(std::move(image)), m_pictureSize(pictureSize), m_shownFrame(record.frame),
      m_windows(windows) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(minimumPinSize);
    setGeometry(ScreenFrames::toQt(m_shownFrame));
    m_settling.setSingleShot(true);
    m_settling.setInterval(1000);
    connect(&m_settling, &QTimer::timeout, this, &PinWindow::placeAtShownFrame);
    setWindowOpacity(m_record.alpha);
    setMouseTracking(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (isImagePin()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        auto* view = new PinImageView(m_image, this);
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
    alert.informative =
        L("Bạn sẽ bấm được vào cửa sổ phía dưới ghim. Để tắt, bấm biểu tượng 📌 trên "
          "thanh menu > “Tắt bấm xuyên qua cho mọi ghim”.");
    alert.buttons = {L("Bật"), L("Huỷ")};
    alert.activate = false;
    if (Dialogs::runAlert(alert) != Dialogs::firstButton)
        return;
    setClickThrough(true);
    if (windowOpacity() > 0.7) {
        setWindowOpacity(0.7);
        m_record.alpha = 0.7;
        changed();
    }
}

void PinWindow::setPicture(QImage image) {
    m_image = image;
    if (m_imageView)
        m_imageView->setPicture(std::move(image));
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
    if (m_image)
        Clipboard::writeImage(*m_image);
    else if (!isImagePin())
        Clipboard::writeString(noteText());
}

void PinWindow::saveImage() {
    if (!m_image)
        return;
    const std::optional<QByteArray> png = Image::encodePng(*m_image);
    if (!png)
        return;
    Dialogs::SavePanel panel;
    panel.proposedName = L("Ảnh ghim") + QStringLiteral(".png");
    panel.nameFilter = QStringLiteral("PNG (*.png)");
    const std::optional<QString> path = Dialogs::runSavePanel(panel);
    if (!path)
        return;
    if (const std::optional<QString> error = FileSystem::writeDirectly(*path, *png)) {
        Dialogs::Alert alert;
        alert.message = QStringLiteral("Tavrin");
        alert.informative = L("Không lưu được ảnh: %@", *error);
        static_cast<void>(Dialogs::runAlert(alert));
    }
}

void PinWindow::closePin() {
    close();
}

void PinWindow::changed() {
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
    // A resize writes the record once, when it ends; a window where Tavrin placed it has not
    // been moved by the user.
    if (m_resizeEdges || geometry() == ScreenFrames::toQt(m_shownFrame))
        return;
    // Window managers move windows of their own accord when screens change, even before the
    // news reaches us, and as a window is first shown: the pin is placed again instead.
    if (m_settling.isActive() || (m_placedFor && screenAreas && screenAreas() != *m_placedFor))
        return;
    m_shownFrame = ScreenFrames::fromQt(geometry());
    changed();
}

void PinWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_windows.makeFloating(this);
}

void PinWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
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
        // from this very press; where it cannot, the pointer is followed here.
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
        if (!m_movedBySystem)
            move(m_resizeFrom.topLeft() + (global - m_resizeStart));
        return true;
    }
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent*>(event), isText);
    case QEvent::MouseButtonRelease: {
        if (!m_resizeEdges)
            return false;
        widget->releaseMouse();
        m_resizeEdges = {};
        if (geometry() != ScreenFrames::toQt(m_shownFrame)) {
            m_shownFrame = ScreenFrames::fromQt(geometry());
            changed();
        }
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

#include "pins/PinWindow.h"

#include "base/Image.h"
#include "files/FileSystem.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/FoldedStrip.h"
#include "pins/MarkUp.h"
#include "pins/PinCloseButton.h"
#include "pins/PinDrop.h"
#include "pins/WheelGesture.h"
#include "platform/AccessibleRole.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {} // namespace

const QColor PinWindow::noteColor = QColor::fromRgbF(1.0f, 0.95f, 0.62f, 1.0f);

PinWindow::PinWindow(const PinRecord& record, std::optional<QImage> image, WindowSystem& windows)
    : PinWindow(record,
                image ? PinPicture::pinned(Image(std::move(*image)), record.id, nullptr) : nullptr,
                windows) {}

PinWindow::PinWindow(const PinRecord& record, std::unique_ptr<PinPicture> picture,
                     WindowSystem& windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenAreas([] { return ScreenFrames::currentLayout().visibleFrames; }), m_record(record),
      m_picture(std::move(picture)), m_pictureSize(m_picture ? m_picture->size() : QSizeF()),
      m_windows(windows) {
    // A frame under the minimum size, as a thin screen area gives, is stored as it is shown.
    m_record.frame = PinGeometry::grownToMinimum(m_record.frame);
    m_shownFrame = m_record.frame;
    setAttribute(Qt::WA_ShowWithoutActivating);
    AccessibleRole::set(*this, QAccessible::Window);
    setMinimumSize(minimumPinSize);
    setFrame(ScreenFrames::toQt(m_shownFrame));
    m_settling.setSingleShot(true);
    m_settling.setInterval(1000);
    connect(&m_settling, &QTimer::timeout, this, &PinWindow::placeAtShownFrame);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &PinWindow::frameSettled);
    setWindowOpacity(m_record.alpha);
    setMouseTracking(true);
    m_pointer = new PinPointer(*this);
    m_keys = new PinKeys(*this);
    m_keys->watch(this);
    auto* drop = new PinDrop(*this, [this](const QMimeData& data) {
        if (onDrop)
            onDrop(data);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (isImagePin()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        auto* view = new PinImageView(*m_picture, this);
        AccessibleRole::set(*view, QAccessible::Graphic);
        connect(view, &PinImageView::doubleClicked, this, &PinWindow::actualSize);
        layout->addWidget(view);
        m_imageView = view;
        m_pointer->watch(view);
        // A click gives the pin itself the keyboard: its keys are the pin's.
        setFocusPolicy(Qt::StrongFocus);
    } else {
        // A longer text from the index stays whole in the record and is shown in part.
        const QString stored = m_record.text.value_or(QString());
        m_noteInPart = stored.size() > NoteText::maxLength;
        auto* background = new NoteBackground(
            noteColor, m_noteInPart ? NoteText::leftPart(stored, NoteText::maxLength) : stored,
            this);
        NoteText* text = background->text();
        connect(text, &QPlainTextEdit::textChanged, this, [this] {
            m_record.text = m_textView->toPlainText();
            nameForScreenReaders();
            changed();
        });
        // Told on a later turn, once the key or the paste has been handled.
        connect(text, &NoteText::refused, this, &PinWindow::tellNoteFull, Qt::QueuedConnection);
        layout->addWidget(background);
        m_textView = text;
        m_note = background;
        m_pointer->watch(background);
        m_pointer->watch(text->viewport(), true);
        m_keys->watch(text);
        drop->watchText(text->viewport());
    }

    m_strip = new FoldedStrip(this);
    m_strip->hide();
    connect(m_strip, &FoldedStrip::doubleClicked, this, &PinWindow::toggleFold);
    layout->addWidget(m_strip);
    m_pointer->watch(m_strip);
    m_keys->watch(m_strip);

    m_edge = new PinEdge(this);
    m_edge->setGeometry(rect());
    m_edge->raise();

    m_closeButton = new PinCloseButton(this);
    // Shown only under the pointer: with the keyboard, Space or Enter would close the pin unseen.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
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
    if (m_textReader)
        m_textReader->stop();
    m_windows.forget(this);
}

void PinWindow::showFloating() {
    show();
    raise();
    m_windows.makeFloating(this);
}

void PinWindow::announceOpening() {
    AccessibleRole::announce(*this, L("Ghim mới: %@", accessibleName()));
}

void PinWindow::takeFocus() {
    // Keys typed the moment it shows must not go to another window while the window manager
    // gets round to the activation.
    m_windows.focusOnceShown(this);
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

void PinWindow::nameForScreenReaders() {
    QString name;
    if (isImagePin()) {
        const QSize size = m_pictureSize.toSize();
        name = L("Ảnh ghim, %d × %d", static_cast<qint64>(size.width()),
                 static_cast<qint64>(size.height()));
    } else {
        const QString firstLine = noteText().section(u'\n', 0, 0).trimmed();
        name = firstLine.isEmpty() ? L("Ghi chú") : L("Ghi chú: %@", firstLine);
    }
    if (m_folded)
        name = L("%@ (đã thu gọn)", name);
    if (accessibleName() != name)
        setAccessibleName(name);
}

void PinWindow::applyLanguage() {
    setWindowTitle(isImagePin() ? L("Ảnh ghim") : L("Ghi chú"));
    nameForScreenReaders();
    m_closeButton->setAccessibleName(L("Đóng ghim"));
    if (m_imageView) {
        const QSize size = m_pictureSize.toSize();
        m_imageView->setAccessibleName(L("Ảnh, %d × %d điểm ảnh", static_cast<qint64>(size.width()),
                                         static_cast<qint64>(size.height())));
    }
    if (m_textView)
        m_textView->setAccessibleName(L("Ghi chú"));
    if (m_noteInPart)
        m_note->showInPart(L(
            "Chỉ đọc: ghi chú này dài %d ký tự, quá %d ký tự một ghi chú hiện được, nên chỉ "
            "hiện phần đầu. Tavrin vẫn giữ nguyên toàn bộ ghi chú; “Sao chép chữ” chép cả ghi chú.",
            static_cast<qint64>(m_record.text->size()), static_cast<qint64>(NoteText::maxLength)));
    // The menus are made again, in the new language, when next opened.
    for (QPointer<QMenu>* menu : {&m_menu, &m_textMenu}) {
        if (*menu)
            (*menu)->deleteLater();
        *menu = nullptr;
    }
}

QMenu* PinWindow::makeContextMenu() {
    auto* menu = new QMenu(this);
    // The levels the Ctrl+wheel steps through, the current one ticked.
    QMenu* opacity = menu->addMenu(L("Độ đậm"));
    auto* levels = new QActionGroup(opacity);
    levels->setExclusive(true);
    for (int level = WheelGesture::maxOpacity; level >= WheelGesture::minOpacity;
         level -= WheelGesture::opacityStep) {
        QAction* item = opacity->addAction(QString::number(level) + u'%');
        levels->addAction(item);
        item->setCheckable(true);
        item->setData(level);
        connect(item, &QAction::triggered, this, [this, level] { setOpacity(level); });
    }
    // The menu is kept between openings; the wheel may have changed the level since.
    const auto tickCurrent = [this, levels] {
        const int current = qRound(m_record.alpha * 100);
        for (QAction* item : levels->actions())
            item->setChecked(item->data().toInt() == current);
    };
    tickCurrent();
    connect(opacity, &QMenu::aboutToShow, levels, tickCurrent);
    menu->addAction(L("Cho chuột bấm xuyên qua"), this, &PinWindow::enableClickThrough);
    menu->addAction(L("Về kích thước gốc"), this, &PinWindow::actualSize)->setVisible(isImagePin());
    menu->addSeparator();
    // The keys that do the same on the pin are shown beside (PinKeys); Ctrl+C in a note copies
    // its selection, not the whole note.
    QAction* copy = menu->addAction(isImagePin() ? L("Sao chép ảnh") : L("Sao chép chữ"), this,
                                    &PinWindow::copyContent);
    QAction* save = menu->addAction(L("Lưu ảnh…"), this, &PinWindow::saveImage);
    save->setVisible(isImagePin());
    if (isImagePin())
        addPictureActions(*menu);
    menu->addSeparator();
    // Folding and reading the picture's text.
    QAction* fold = menu->addAction(L("Thu gọn"), this, &PinWindow::toggleFold);
    fold->setCheckable(true);
    fold->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(menu, &QMenu::aboutToShow, fold, [this, fold] { fold->setChecked(m_folded); });
    QAction* copyText = menu->addAction(L("Sao chép chữ"), this, &PinWindow::copyPictureText);
    copyText->setVisible(isImagePin());
    copyText->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    menu->addSeparator();
    QAction* close = menu->addAction(L("Đóng ghim"), this, &PinWindow::closePin);
    if (isImagePin()) {
        copy->setShortcut(QKeySequence::Copy);
        save->setShortcut(QKeySequence::Save);
        close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    } else {
        close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    }
    return menu;
}

void PinWindow::addPictureActions(QMenu& menu) {
    menu.addSeparator();
    using PictureTurn::Turn;
    const struct {
        QString name;
        Turn turn;
        QKeySequence keys;
    } turns[] = {
        {L("Xoay phải"), Turn::clockwise, QKeySequence(Qt::Key_R)},
        {L("Xoay trái"), Turn::counterClockwise, QKeySequence(Qt::SHIFT | Qt::Key_R)},
        {L("Lật ngang"), Turn::mirrorLeftRight, QKeySequence(Qt::Key_H)},
        {L("Lật dọc"), Turn::mirrorTopBottom, QKeySequence(Qt::Key_V)},
    };
    for (const auto& item : turns) {
        menu.addAction(item.name, this, [this, turn = item.turn] { turnPicture(turn); })
            ->setShortcut(item.keys);
    }
    menu.addAction(L("Vẽ lên ảnh…"), this, &PinWindow::markUp)->setShortcut(Qt::Key_M);
    QAction* unmark = menu.addAction(L("Xoá nét vẽ"), this, &PinWindow::removeMarks);
    unmark->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_M));
    unmark->setEnabled(m_picture->hasOriginal());
    connect(&menu, &QMenu::aboutToShow, unmark,
            [this, unmark] { unmark->setEnabled(m_picture && m_picture->hasOriginal()); });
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

void PinWindow::pictureUnreadable(const QString& path) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail = L("Không đọc lại được ảnh của ghim từ %@.", path);
    static_cast<void>(Dialogs::runAlert(alert));
}

void PinWindow::actualSize() {
    if (!isImagePin() || m_folded)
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

void PinWindow::turnPicture(PictureTurn::Turn turn) {
    // The marks being drawn stand on the picture as it is.
    if (!isImagePin() || m_markUp)
        return;
    auto [done, failed] = editReplies(PictureTurn::exchangesSides(turn));
    m_picture->edit([turn](const QImage& picture) { return PictureTurn::turned(picture, turn); },
                    std::move(done), std::move(failed));
}

PinWindow::EditReplies PinWindow::editReplies(bool exchangesSides) {
    QPointer<PinWindow> self(this);
    return {[self, exchangesSides] {
                if (self)
                    self->pictureReplaced(exchangesSides);
            },
            [self](const QString& path) {
                if (self)
                    self->pictureUnreadable(path);
            }};
}

void PinWindow::markUp() {
    if (!isImagePin() || m_markUp || !m_picture->hasPicture())
        return;
    m_closeButton->hide();
    auto* markUp = new MarkUp(*m_picture, *m_imageView, *this);
    m_markUp = markUp;
    QPointer<PinWindow> self(this);
    markUp->onLeave = [self] {
        if (self && self->m_markUp)
            self->m_markUp->deleteLater();
    };
    markUp->onDone = [self](std::vector<Marks::Mark> marks) {
        if (!self)
            return;
        self->m_markUp->deleteLater();
        if (marks.empty())
            return;
        auto [done, failed] = self->editReplies(false);
        self->m_picture->edit([marks = std::move(marks)](
                                  const QImage& picture) { return Marks::marked(picture, marks); },
                              std::move(done), std::move(failed), true);
    };
    activateWindow();
}

void PinWindow::removeMarks() {
    if (!isImagePin() || m_markUp || !m_picture->hasOriginal())
        return;
    auto [done, failed] = editReplies(false);
    m_picture->removeMarks(std::move(done), std::move(failed));
}

void PinWindow::pictureReplaced(bool exchangedSides) {
    m_pictureSize = m_picture->size();
    m_actualSizeSwitch.reset();
    if (exchangedSides)
        placeAt(PinGeometry::turnedFrame(m_shownFrame,
                                         screenAreas ? screenAreas() : std::vector<QRectF>()));
    applyLanguage();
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
    const QRect geometry = shownGeometry();
    if (this->geometry() != geometry)
        setFrame(geometry);
}

void PinWindow::setFrame(const QRect& geometry) {
    // The window manager applies the proportions it was asked to keep to this very change.
    keepProportions(geometry.size());
    setGeometry(geometry);
}

void PinWindow::keepProportions(QSize size) {
    // A strip keeps the size it was given.
    if (!isImagePin() || m_folded)
        return;
    const std::optional<QSizeF> hint = PinGeometry::aspectHint(QSizeF(size), m_pictureSize);
    if (hint == m_aspectHint)
        return;
    m_aspectHint = hint;
    m_windows.setAspectRatio(this, hint.value_or(QSizeF()));
}

void PinWindow::copyContent() {
    if (!isImagePin()) {
        // The whole note, also when only its beginning is shown.
        Clipboard::writeString(m_record.text.value_or(QString()));
        return;
    }
    // The picture hands itself out only while it lives, and it lives no longer than this window.
    m_picture->withFullPicture([](const QImage& full) { Clipboard::writeImage(full); },
                               [this](const QString& path) { pictureUnreadable(path); });
}

void PinWindow::saveImage() {
    if (!isImagePin())
        return;
    Dialogs::SaveDialog panel;
    panel.proposedName = L("Ảnh ghim") + QStringLiteral(".png");
    panel.nameFilter = QStringLiteral("PNG (*.png)");
    panel.title = L("Lưu ảnh ghim");
    const std::optional<QString> path = Dialogs::runSaveDialog(panel);
    if (!path)
        return;
    m_picture->withFullPicture(
        [path = *path](const QImage& full) {
            const std::optional<QByteArray> png = Image::encodePng(full);
            std::optional<QString> error = png ? FileSystem::writeDirectly(path, *png)
                                               : std::optional<QString>(L("không mã hoá được ảnh"));
            if (!error)
                return;
            Dialogs::Alert alert;
            alert.message = QStringLiteral("Tavrin");
            alert.detail = L("Không lưu được ảnh: %@", *error);
            static_cast<void>(Dialogs::runAlert(alert));
        },
        [this](const QString& unreadable) { pictureUnreadable(unreadable); });
}

void PinWindow::tellNoteFull() {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail =
        L("Một ghi chú chứa được nhiều nhất %d ký tự: phần vượt quá không được thêm vào.",
          static_cast<qint64>(NoteText::maxLength));
    static_cast<void>(Dialogs::runAlert(alert));
}

void PinWindow::closePin() {
    close();
}

void PinWindow::changed() {
    // Until the user acts on the pin, a frame the window manager gave it on its own stays
    // unsaved; from now on the frame it has is the one kept.
    if (!m_pointer->isResizing() && isVisible() && geometry() != shownGeometry())
        m_shownFrame = frameAt(geometry());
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
    if (m_pointer->isResizing() || geometry() == shownGeometry())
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
    if (isImagePin() && !m_folded && current.size() != ScreenFrames::toQt(m_shownFrame).size()) {
        const QRect fitted = keepingRatio(current, m_pictureSize, minimumPinSize);
        if (fitted != current && current != m_correctedFrom) {
            m_correctedFrom = current;
            setFrame(fitted);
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
    if (geometry() == shownGeometry() &&
        ScreenFrames::toQt(m_record.frame) == ScreenFrames::toQt(m_shownFrame))
        return;
    m_shownFrame = frameAt(geometry());
    changed();
}

QRect PinWindow::shownGeometry() const {
    return ScreenFrames::toQt(m_folded ? PinGeometry::foldedFrame(m_shownFrame, m_pictureSize)
                                       : m_shownFrame);
}

QRectF PinWindow::frameAt(const QRect& geometry) const {
    const QRectF frame = ScreenFrames::fromQt(geometry);
    return m_folded ? PinGeometry::unfoldedFrame(m_shownFrame, frame) : frame;
}

void PinWindow::toggleFold() {
    // A move still settling belongs to the shape the pin has now.
    settleNow();
    m_folded = !m_folded;
    QWidget* content = m_imageView ? static_cast<QWidget*>(m_imageView) : m_note.data();
    const bool focused =
        isActiveWindow() &&
        (hasFocus() || (m_textView && m_textView->hasFocus()) || m_strip->hasFocus());
    if (m_folded) {
        if (m_imageView)
            m_strip->showThumbnail(m_imageView->grab());
        else
            m_strip->showLine(noteText().section(u'\n', 0, 0).trimmed(), noteColor);
        content->hide();
        m_strip->show();
        setMinimumSize(1, 1);
        m_aspectHint.reset();
        m_windows.setAspectRatio(this, QSizeF());
        setFrame(shownGeometry());
        if (focused)
            m_strip->setFocus(Qt::OtherFocusReason);
    } else {
        m_strip->hide();
        content->show();
        setFrame(shownGeometry());
        setMinimumSize(minimumPinSize);
        if (focused)
            takeFocus();
    }
    raise();
    m_edge->raise();
    nameForScreenReaders();
}

void PinWindow::copyPictureText() {
    if (!isImagePin() || m_textReader)
        return;
    m_picture->withFullPicture([this](const QImage& full) { readPictureText(full); },
                               [this](const QString& path) { pictureUnreadable(path); });
}

void PinWindow::readPictureText(const QImage& picture) {
    if (m_textReader)
        return;
    auto reader = std::make_shared<PictureText>(textReadDeadline);
    m_textReader = reader;
    const QPointer<PinWindow> self(this);
    QThreadPool::globalInstance()->start([reader, picture, self] {
        const PictureText::Result result = reader->read(picture);
        // Back on the UI thread, unless the pin has gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self)
                    self->pictureTextDone(result);
            },
            Qt::QueuedConnection);
    });
}

void PinWindow::pictureTextDone(const PictureText::Result& result) {
    m_textReader.reset();
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    if (const auto* text = std::get_if<QString>(&result); text && !text->isEmpty()) {
        Clipboard::writeString(*text);
        alert.detail = LN("Đã chép %d ký tự chữ trong ảnh.", static_cast<qint64>(text->size()));
    } else if (text) {
        alert.detail = L("Không thấy chữ nào trong ảnh; bộ nhớ tạm không đổi.");
    } else {
        switch (std::get<PictureText::Failure>(result)) {
        case PictureText::Failure::timedOut:
            alert.detail =
                L("Đọc chữ trong ảnh lâu quá %d giây nên đã dừng; bộ nhớ tạm không đổi.",
                  static_cast<qint64>(
                      std::chrono::duration_cast<std::chrono::seconds>(textReadDeadline).count()));
            break;
        case PictureText::Failure::noLanguageData:
            alert.detail = L("Không đọc được chữ trong ảnh: cần cài Tesseract cùng dữ liệu tiếng "
                             "Anh và tiếng Việt (gói tesseract-ocr-eng và tesseract-ocr-vie).");
            break;
        case PictureText::Failure::stopped:
        case PictureText::Failure::emptyPicture:
            alert.detail = L("Không thấy chữ nào trong ảnh; bộ nhớ tạm không đổi.");
            break;
        }
    }
    static_cast<void>(Dialogs::runAlert(alert));
    emit pictureTextRead();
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
    // A frame the window manager gave keeps its own proportions from now on.
    keepProportions(size());
    frameChanged();
}

QMenu* PinWindow::contextMenu(bool overText) {
    // Made on first use: a launch restoring many pins opens none of them.
    QPointer<QMenu>& menu = overText && m_textView ? m_textMenu : m_menu;
    if (!menu)
        menu = makeContextMenu();
    return menu;
}

void PinWindow::showContextMenu(const QPoint& globalPos) {
    contextMenu(m_textView && m_textView->viewport()->underMouse())->popup(globalPos);
}

void PinWindow::showMenuAtPin() {
    QMenu* menu = contextMenu(false);
    // The Menu key comes both as a key and, from the windowing system, as a menu request.
    if (menu->isVisible())
        return;
    menu->popup(mapToGlobal(QPoint(12, 12)));
}

void PinWindow::moveBy(QPoint offset) {
    m_settling.stop();
    m_userFrameChange = true;
    move(geometry().topLeft() + offset);
}

void PinWindow::zoom(int notches, QPointF anchor) {
    if (!isImagePin() || m_folded || notches == 0)
        return;
    const QScreen* shown = screen();
    const QRectF bounds = shown ? QRectF(shown->availableGeometry()) : QRectF();
    const QRect zoomed = WheelGesture::zoomedFrame(QRectF(geometry()), anchor, notches,
                                                   QSizeF(minimumPinSize), bounds)
                             .toRect();
    if (zoomed == geometry())
        return;
    placeAt(ScreenFrames::fromQt(zoomed));
    changed();
}

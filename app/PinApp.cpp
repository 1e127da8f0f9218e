#include "app/PinApp.h"

#include "app/AreaPicker.h"
#include "app/ShortcutWording.h"
#include "base/Image.h"
#include "base/Uuid.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/PinGeometry.h"
#include "pins/PinImageView.h"
#include "pins/PinWindow.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/DisplayServer.h"
#include "files/FileSystem.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenFrames.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"
#include "system/ShortcutText.h"
#include "update/UpdateChecker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {

const QRectF fallbackScreenArea(0, 0, 1440, 900);

// The device pixel ratio of the screen with the visible area `area`; 1 when none has it.
qreal ratioOf(const ScreenFrames::Layout& layout, const std::optional<QRectF>& area) {
    const size_t count = std::min(layout.visibleFrames.size(), layout.devicePixelRatios.size());
    for (size_t i = 0; area && i < count; ++i) {
        if (layout.visibleFrames[i] == *area)
            return layout.devicePixelRatios[i];
    }
    return 1.0;
}

// How long quitting waits for the last state to reach the disk before asking.
constexpr std::chrono::milliseconds quitWait(3000);

// The combinations another program held when Tavrin last said so, each said once.
const QString toldHeldKey = QStringLiteral("shortcuts/toldHeldElsewhere");

// Every format the installed image plugins can read.
QString imageNameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return L("Ảnh (%@)", patterns.join(u' '));
}

} // namespace

PinApp::PinApp(std::unique_ptr<WindowSystem> windows, Screens screens)
    : m_windows(std::move(windows)),
      m_screens(screens ? std::move(screens) : &ScreenFrames::currentLayout),
      m_writer(std::make_unique<PinWriter>()) {
    m_capture = ScreenCapture::create();
    const QPointer<PinApp> self(this);
    m_shortcuts = std::make_unique<Shortcuts>([self](ShortcutAction action) {
        if (!self)
            return;
        switch (action) {
        case ShortcutAction::pinClipboard:
            self->pinClipboard();
            break;
        case ShortcutAction::pinArea:
            self->pinArea();
            break;
        case ShortcutAction::newNote:
            self->newNote();
            break;
        }
    });
    connect(m_shortcuts.get(), &Shortcuts::changed, this, &PinApp::stateChanged);
    qApp->installEventFilter(this);
    ScreenFrames::watch(this, [this] { screensChanged(); });
    // Emitted on the writer thread: both arrive here on a later turn of the event loop.
    connect(m_writer.get(), &PinWriter::failed, this, &PinApp::savingFailed);
    connect(m_writer.get(), &PinWriter::pictureWritten, this, &PinApp::pictureWritten);
}

bool PinApp::eventFilter(QObject* watched, QEvent* event) {
    // Qt answers a request to quit by closing every window first, and closing a pin deletes it:
    // quitting ends the event loop directly instead, leaving every pin where it is kept.
    // The last changes may still be on their way to the disk: quitting waits for them.
    if (watched == qApp && event->type() == QEvent::Quit) {
        if (!m_quitting && finishSaving())
            QCoreApplication::exit(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

PinApp::~PinApp() {
    // No worker may hand a picture to the writer once it is gone, and the last changes get
    // their chance to reach the disk.
    ImageFileWriter::waitForAll();
    static_cast<void>(m_writer->waitUntilWritten(quitWait));
    // Windows go before the window system they were registered with, also those whose
    // deferred deletion has not run yet.
    m_pins.clear();
    for (const QPointer<PinWindow>& window : m_leaving)
        delete window.data();
}

std::vector<PinWindow*> PinApp::pins() const {
    std::vector<PinWindow*> list;
    list.reserve(m_pins.size());
    for (const auto& pin : m_pins)
        list.push_back(pin.get());
    return list;
}

QString PinApp::welcomeText() const {
    return withKeysInForce(
        L("Chào bạn 👋\n\nBấm biểu tượng 📌 trên thanh menu để ghim ảnh hoặc tạo ghi chú.\n\n⌃⌥P  "
          "Ghim ảnh vừa copy / chụp màn hình\n⌃⌥T  Ghi chú nổi mới\n\nBấm chuột phải vào ghim để "
          "chỉnh độ trong suốt hoặc đóng."),
        [](ShortcutAction action) { return L("Menu khay › %@", ShortcutWording::title(action)); });
}

QString PinApp::withKeysInForce(const QString& text,
                                const std::function<QString(ShortcutAction)>& lineWithout) const {
    std::vector<ShortcutText::Replacement> replacements;
    for (const ShortcutAction action : Shortcuts::actions) {
        const std::optional<QKeyCombination> keys = m_shortcuts->inForce(action);
        replacements.push_back({ShortcutText::display(Shortcuts::defaultKeys(action)),
                                keys ? std::optional(ShortcutText::display(*keys)) : std::nullopt,
                                lineWithout(action)});
    }
    return ShortcutText::withKeysInForce(text, replacements);
}

void PinApp::launch() {
    UpdateChecker& updates = UpdateChecker::shared();
    updates.start();
    registerHotKeys();
    // Only the index is read now: the pins are reopened after the tray has shown, and every
    // save until then keeps the records still waiting.
    const std::vector<PinRecord> stored = PinStore::load();
    m_waiting.clear();
    for (size_t place = 0; place < stored.size(); ++place)
        m_waiting.push_back({place, stored[place], std::nullopt, false, std::nullopt});
    m_restoring = !m_waiting.empty();
    if (m_restoring)
        QMetaObject::invokeMethod(this, &PinApp::restorePins, Qt::QueuedConnection);

    // On a later turn, after the requests from outside are taken: the alert waits for an answer.
    QMetaObject::invokeMethod(this, &PinApp::tellHeldElsewhere, Qt::QueuedConnection);

    if (!stored.empty() || Settings::boolean(QStringLiteral("welcomed")))
        return;
    Settings::set(QStringLiteral("welcomed"), true);
    newNote(welcomeText());
}

void PinApp::registerHotKeys() {
    m_shortcuts->takeAll();
}

void PinApp::tellHeldElsewhere() {
    QStringList told = Settings::stringList(toldHeldKey).value_or(QStringList());
    QStringList paragraphs;
    for (const ShortcutAction action : Shortcuts::actions) {
        const std::optional<QKeyCombination> keys = m_shortcuts->chosen(action);
        if (!keys || m_shortcuts->refusal(action) != Shortcuts::Refusal::heldElsewhere)
            continue;
        const QString setting = ShortcutText::setting(*keys);
        if (told.contains(setting))
            continue;
        told << setting;
        paragraphs << L("%@ đang được một chương trình khác dùng nên Tavrin không nhận phím tắt "
                        "này. Mục “%@” trong menu khay và lệnh %@ vẫn làm được việc đó; có thể "
                        "chọn tổ hợp khác trong “Phím tắt…”.",
                        ShortcutText::display(*keys), ShortcutWording::title(action),
                        ShortcutWording::command(action));
    }
    if (paragraphs.isEmpty())
        return;
    Settings::set(toldHeldKey, told);
    showMessage(paragraphs.join(QStringLiteral("\n\n")));
}

bool PinApp::hasClickThroughPin() const {
    return std::any_of(m_pins.begin(), m_pins.end(),
                       [](const auto& pin) { return pin->isClickThrough(); });
}

void PinApp::restorePins() {
    ImageFileWriter::leaveACoreFree(true);
    startDecoding();
    restoreBatch();
}

void PinApp::startDecoding() {
    if (m_decodingStarted)
        return;
    m_decodingStarted = true;
    const ScreenFrames::Layout layout = m_screens();
    // The last records stand on top: their pictures are decoded first.
    for (auto waiting = m_waiting.rbegin(); waiting != m_waiting.rend(); ++waiting) {
        const PinRecord& record = waiting->record;
        // No path is ever formed from an identifier that is not a UUID.
        if (record.kind != Kind::image || !PinStore::isValidID(record.id))
            continue;
        std::optional<Image> image = Image::fromFile(PinStore::imagePath(record.id));
        if (!image || PinStore::isTooLarge(*image))
            continue;
        // The stored frame stays; a picture without a density of its own is measured against
        // the screen it stands on, as it was when pinned.
        const qreal ratio =
            ratioOf(layout, PinGeometry::screenOf(record.frame, layout.visibleFrames));
        waiting->image = image->shownAt(ratio);
        // Straight to the size shown: the full picture stays in its file until it is needed.
        const QSizeF shown = PinGeometry::shownFrame(record.frame, layout.visibleFrames).size();
        const QSize pixels = PinImageView::placement(shown, waiting->image->size(),
                                                     waiting->image->pixelSize(), ratio)
                                 .pixels;
        ImageFileWriter::decode(*waiting->image, pixels, deliveryFor(record.id, Arrival::restored));
    }
}

void PinApp::restoreBatch() {
    // A few windows a turn keep the tray and the pins already open answering.
    constexpr size_t batch = 4;
    openWaiting(batch);
    if (!m_waiting.empty()) {
        QMetaObject::invokeMethod(this, &PinApp::restoreBatch, Qt::QueuedConnection);
        return;
    }
    m_restoring = false;
    m_restoredPlaces.clear();
    // Every window stands: the pictures still waiting may have every core.
    ImageFileWriter::leaveACoreFree(false);
}

void PinApp::openWaiting(size_t count) {
    size_t opened = 0;
    while (!m_waiting.empty() && opened < count) {
        Waiting waiting = std::move(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
        const PinRecord& record = waiting.record;
        std::unique_ptr<PinWindow> window;
        if (record.kind == Kind::note) {
            window = std::make_unique<PinWindow>(record, std::nullopt, *m_windows);
        } else if (waiting.image && !(waiting.decoded && !waiting.pixels)) {
            // The window stands at once and the picture follows when the pool has decoded it;
            // one that does not decode is left out like any unrestorable record.
            window = std::make_unique<PinWindow>(record, *waiting.image, *m_windows);
            window->pictureStored();
            if (waiting.pixels)
                window->setShownPicture(std::move(*waiting.pixels));
        }
        if (!window)
            continue;
        m_restoredPlaces[window.get()] = waiting.place;
        PinWindow* raw = window.get();
        adopt(std::move(window));
        // Pins hidden from the tray while restoring stay hidden, those still coming too.
        if (m_hidden)
            raw->hide();
        ++opened;
    }
}

void PinApp::open(const PinRecord& record, std::optional<QImage> image) {
    adopt(std::make_unique<PinWindow>(record, std::move(image), *m_windows));
}

void PinApp::adopt(std::unique_ptr<PinWindow> window) {
    PinWindow* raw = window.get();
    const QPointer<PinApp> self(this);
    const QPointer<PinWindow> weakWindow(raw);
    raw->onChange = [self] {
        if (self)
            self->save();
    };
    raw->onClose = [self, weakWindow] {
        if (self && weakWindow)
            self->closed(weakWindow);
    };
    connect(raw, &PinWindow::clickThroughChanged, this, &PinApp::stateChanged);
    raw->screenAreas = [self] {
        return self ? self->m_screens().visibleFrames : std::vector<QRectF>();
    };
    raw->placeOnScreens();
    m_pins.push_back(std::move(window));
    emit stateChanged();
    raw->showFloating();
    const PinRecord& record = raw->record();
    if (record.kind == Kind::note && record.text.value_or(QString()).isEmpty()) {
        raw->takeFocus();
    }
}

ImageFileWriter::Delivery PinApp::deliveryFor(const QString& id, Arrival arrival) {
    // Runs on a worker thread: the pixels travel to the UI thread, where the controller may be
    // gone by the time they arrive.
    return [self = QPointer<PinApp>(this), id, arrival](std::optional<QImage> pixels) {
        QMetaObject::invokeMethod(
            qApp,
            [self, id, arrival, pixels = std::move(pixels)]() mutable {
                if (self)
                    self->pictureDecoded(id, std::move(pixels), arrival);
            },
            Qt::QueuedConnection);
    };
}

void PinApp::pictureDecoded(const QString& id, std::optional<QImage> pixels, Arrival arrival) {
    const auto found = std::find_if(m_pins.begin(), m_pins.end(), [&id](const auto& pin) {
        return pin->record().id == id && pin->isImagePin() && !pin->hasPicture();
    });
    if (found == m_pins.end()) {
        // A stored picture may come before its window; otherwise the pin closed while decoding.
        const auto waiting =
            std::find_if(m_waiting.begin(), m_waiting.end(), [&id](const auto& entry) {
                return entry.record.id == id && entry.image && !entry.decoded;
            });
        if (arrival == Arrival::restored && waiting != m_waiting.end()) {
            waiting->decoded = true;
            waiting->pixels = std::move(pixels);
        }
        return;
    }
    if (pixels) {
        if (arrival == Arrival::restored)
            (*found)->setShownPicture(std::move(*pixels));
        else
            (*found)->setPicture(std::move(*pixels));
        return;
    }
    if (arrival == Arrival::pinned) {
        // Nothing usable came from the clipboard or file: the pin goes as if it had been closed.
        (*found)->close();
        return;
    }
    // A stored picture that does not decode is left out like any unrestorable record: its file
    // stays and the index drops it at the next save.
    dismiss(found);
}

void PinApp::dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin) {
    std::erase_if(m_leaving, [](const QPointer<PinWindow>& window) { return !window; });
    PinWindow* window = pin->release();
    m_restoredPlaces.erase(window);
    m_pins.erase(pin);
    emit stateChanged();
    m_leaving.emplace_back(window);
    window->deleteLater();
}

void PinApp::closed(PinWindow* window) {
    const auto found = std::find_if(m_pins.begin(), m_pins.end(),
                                    [window](const auto& pin) { return pin.get() == window; });
    if (found == m_pins.end())
        return;
    const PinRecord record = window->record();
    const bool stored = window->isPictureStored();
    // Kept in memory to come back on request: a note, the bytes of the file an image pin's
    // picture was stored in (it comes back from them unchanged), or a picture not stored yet; an
    // image pin whose picture never arrived has nothing to show.
    std::optional<ClosedPins::Pin> kept;
    if (record.kind == Kind::note)
        kept = ClosedPins::Pin{record, std::nullopt};
    else if (stored && PinStore::isValidID(record.id))
        kept = ClosedPins::Pin{record, std::nullopt, takeStoredPicture(record.id),
                               window->picturePixels().width() *
                                   qint64(window->picturePixels().height()) * 4};
    else if (std::optional<QImage> full = window->fullPicture())
        kept = ClosedPins::Pin{record, std::move(full)};
    // A file being read back goes once it has been read.
    const bool readingBack = kept && kept->png.valid();
    if (kept) {
        if (m_closingAll)
            m_closingAll->push_back(std::move(*kept));
        else
            m_closedPins.add({std::move(*kept)});
    }
    // The window is inside its own close handling: it is destroyed once that has returned.
    dismiss(found);

    if (record.kind == Kind::image && PinStore::isValidID(record.id)) {
        if (const auto pending = m_pendingWrites.extract(record.id))
            pending.mapped()->cancel();
        if (!readingBack)
            m_writer->removePicture(record.id);
    }
    save();
}

std::shared_future<std::optional<QByteArray>> PinApp::takeStoredPicture(const QString& id) {
    auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
    std::shared_future<std::optional<QByteArray>> bytes = promise->get_future().share();
    // The controller waits for every worker before the writer goes.
    QThreadPool::globalInstance()->start([promise, id, writer = m_writer.get()] {
        std::optional<QByteArray> png = FileSystem::readAll(PinStore::imagePath(id));
        // Removed before the bytes are handed out: a pin reopened from them stores its file
        // again after this.
        writer->removePicture(id);
        promise->set_value(std::move(png));
    });
    return bytes;
}

void PinApp::save() {
    // While restoring, the records still waiting keep their places among the open pins: before
    // the first pin that came later in the index, the rest at the end.
    std::vector<PinRecord> records;
    records.reserve(m_pins.size() + m_waiting.size());
    auto waiting = m_waiting.begin();
    for (const auto& pin : m_pins) {
        if (const auto place = m_restoredPlaces.find(pin.get()); place != m_restoredPlaces.end())
            for (; waiting != m_waiting.end() && waiting->place < place->second; ++waiting)
                records.push_back(waiting->record);
        records.push_back(pin->record());
    }
    for (; waiting != m_waiting.end(); ++waiting)
        records.push_back(waiting->record);
    m_writer->setRecords(std::move(records));
}

bool PinApp::flushSaves(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    if (!ImageFileWriter::waitForAll(deadline))
        return false;
    return m_writer->waitUntilWritten(std::chrono::milliseconds(deadline.remainingTime()));
}

void PinApp::setTrayIcon(QSystemTrayIcon* icon) {
    m_trayIcon = icon;
}

ImageFileWriter::Store PinApp::storeFor(const QString& id) {
    // Runs on a worker thread; the controller waits for every worker before the writer goes.
    return
        [writer = m_writer.get(), id](QByteArray png) { writer->addPicture(id, std::move(png)); };
}

void PinApp::pictureWritten(const QString& id) {
    for (const auto& pin : m_pins) {
        if (pin->record().id == id)
            pin->pictureStored();
    }
}

void PinApp::savingFailed(const QString& error) {
    // Writing may work again by now, and while quitting the quit alert says what is at stake.
    if (!m_writer->error() || m_quitting)
        return;
    const QString folder = PinStore::folder();
    std::fprintf(stderr, "tavrin: cannot save the pins in %s: %s\n", qPrintable(folder),
                 qPrintable(error));
    const QString title = L("Chưa lưu được ghim");
    const QString text = L("Tavrin không lưu được ghim vào %@: %@. Các ghim vẫn ở trên màn hình, "
                           "và Tavrin sẽ lưu chúng ngay khi ghi được.",
                           folder, error);
    if (m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::supportsMessages()) {
        m_trayIcon->showMessage(title, text, QSystemTrayIcon::Warning);
        return;
    }
    // A modal alert never comes from inside a save, and leaves the focus on a note being typed.
    QMetaObject::invokeMethod(
        this,
        [title, text] {
            Dialogs::Alert alert;
            alert.message = title;
            alert.detail = text;
            alert.takeFocus = false;
            static_cast<void>(Dialogs::runAlert(alert));
        },
        Qt::QueuedConnection);
}

bool PinApp::finishSaving() {
    m_quitting = true;
    // A move or resize still settling is the user's last word on that pin.
    for (const auto& pin : m_pins)
        pin->settleNow();
    for (;;) {
        const QDeadlineTimer deadline(quitWait);
        // Pictures still being decoded for restored pins hold nothing that could be lost.
        static_cast<void>(ImageFileWriter::waitForAll(deadline));
        const auto encoding =
            std::count_if(m_pendingWrites.begin(), m_pendingWrites.end(),
                          [](const auto& entry) { return !entry.second->finished(); });
        if (encoding == 0 &&
            m_writer->waitUntilWritten(std::chrono::milliseconds(deadline.remainingTime())))
            return true;
        Dialogs::Alert alert;
        alert.message = L("Chưa lưu được ghim");
        alert.detail = unsavedText(static_cast<int>(encoding));
        alert.buttons = {L("Thử lại"), L("Vẫn thoát")};
        if (Dialogs::runAlert(alert) != Dialogs::Answer::first)
            return true;
        m_writer->retryNow();
    }
}

QString PinApp::unsavedText(int encoding) const {
    const PinWriter::Backlog backlog = m_writer->backlog();
    QStringList lost;
    if (backlog.index && !m_pins.empty())
        lost << LN("các thay đổi mới nhất của %d ghim", static_cast<qint64>(m_pins.size()));
    if (const int pictures = backlog.pictures + encoding; pictures > 0)
        lost << LN("%d ảnh", pictures);
    const QString what =
        lost.isEmpty() ? L("các thay đổi mới nhất") : lost.join(QStringLiteral(", "));
    const QString folder = PinStore::folder();
    if (const std::optional<QString> error = m_writer->error())
        return L("Tavrin không ghi được vào %@: %@.\n\nNếu thoát bây giờ sẽ mất %@.", folder,
                 *error, what);
    return L("Tavrin chưa ghi xong vào %@.\n\nNếu thoát bây giờ sẽ mất %@.", folder, what);
}

QRectF PinApp::screenArea() const {
    const ScreenFrames::Layout layout = m_screens();
    return PinGeometry::screenFor(layout.pointer, layout.visibleFrames)
        .value_or(fallbackScreenArea);
}

std::vector<QRectF> PinApp::openFrames() const {
    std::vector<QRectF> frames;
    frames.reserve(m_pins.size());
    for (const auto& pin : m_pins)
        frames.push_back(pin->shownFrame());
    return frames;
}

void PinApp::screensChanged() {
    for (const auto& pin : m_pins)
        pin->placeOnScreens();
}

void PinApp::newNote(const QString& text) {
    const QRectF frame = PinGeometry::newNoteFrame(screenArea(), openFrames());
    open(PinRecord{Uuid::newString(), Kind::note, frame, 1.0, text}, std::nullopt);
    save();
}

void PinApp::pinImage(const Image& picture, std::optional<QRectF> at) {
    if (PinStore::isTooLarge(picture)) {
        showMessage(L("Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh)."));
        return;
    }
    if (!picture.isValid())
        return;
    const QString id = Uuid::newString();

    // A picture without a density puts one pixel on one device pixel of the screen it opens on.
    const ScreenFrames::Layout layout = m_screens();
    const std::optional<QRectF> screen =
        at ? PinGeometry::screenOf(*at, layout.visibleFrames)
           : PinGeometry::screenFor(layout.pointer, layout.visibleFrames);
    const Image image = picture.shownAt(ratioOf(layout, screen));
    const QRectF frame = at ? *at
                            : PinGeometry::newImageFrame(
                                  image.size(), screen.value_or(fallbackScreenArea), openFrames());
    const PinRecord record{id, Kind::image, frame, 1.0, std::nullopt};

    // Finished writes need no tracking; keep the map to the ones still running.
    std::erase_if(m_pendingWrites, [](const auto& entry) { return entry.second->finished(); });
    if (image.isDecoded()) {
        std::optional<QImage> pixels = image.decode();
        m_pendingWrites.emplace(id, ImageFileWriter::start(image, storeFor(id), {}));
        open(record, std::move(pixels));
    } else {
        // Decoding a large picture takes a while: its window stands at once, in its final shape.
        adopt(std::make_unique<PinWindow>(record, image, *m_windows));
        m_pendingWrites.emplace(
            id, ImageFileWriter::start(image, storeFor(id), deliveryFor(id, Arrival::pinned)));
    }
    save();
}

void PinApp::toggleHidden() {
    m_hidden = !m_hidden;
    emit stateChanged();
    for (const auto& pin : m_pins) {
        if (m_hidden)
            pin->hide();
        else
            pin->showFloating();
    }
}

void PinApp::disableClickThrough() {
    for (const auto& pin : m_pins)
        pin->setClickThrough(false);
}

void PinApp::closeAll() {
    // Every stored pin counts, also those whose windows have not come yet.
    if (m_restoring) {
        startDecoding();
        openWaiting(m_waiting.size());
    }
    Dialogs::Alert alert;
    alert.message = LN("Đóng tất cả %d ghim?", static_cast<qint64>(m_pins.size()));
    alert.detail = L("Ảnh và ghi chú đã ghim sẽ bị xoá.");
    alert.buttons = {L("Đóng tất cả"), L("Huỷ")};
    if (Dialogs::runAlert(alert) != Dialogs::Answer::first)
        return;
    m_closingAll.emplace();
    for (PinWindow* pin : pins())
        pin->close();
    m_closedPins.add(std::move(*m_closingAll));
    m_closingAll.reset();
    emit stateChanged();
}

void PinApp::reopenClosed() {
    ClosedPins::Closing closing = m_closedPins.takeNewest();
    if (closing.empty())
        return;
    std::erase_if(m_pendingWrites, [](const auto& entry) { return entry.second->finished(); });
    for (ClosedPins::Pin& pin : closing) {
        if (pin.png.valid()) {
            reopenStored(pin.record, pin.png.get());
            continue;
        }
        if (pin.picture) {
            // Its file was deleted on close: the picture is stored again.
            m_pendingWrites.insert_or_assign(
                pin.record.id,
                ImageFileWriter::start(Image(*pin.picture), storeFor(pin.record.id), {}));
        }
        open(pin.record, std::move(pin.picture));
    }
    save();
    emit stateChanged();
}

void PinApp::reopenStored(const PinRecord& record, const std::optional<QByteArray>& png) {
    std::optional<Image> picture = png ? Image::fromData(*png) : std::nullopt;
    if (!picture || !picture->isValid()) {
        showMessage(L("Không đọc lại được ảnh của ghim từ %@.", PinStore::imagePath(record.id)));
        return;
    }
    const ScreenFrames::Layout layout = m_screens();
    const Image image = picture->shownAt(
        ratioOf(layout, PinGeometry::screenOf(record.frame, layout.visibleFrames)));
    // The same bytes go back into the file; the window stands at once and the pixels follow.
    adopt(std::make_unique<PinWindow>(record, image, *m_windows));
    m_pendingWrites.insert_or_assign(
        record.id, ImageFileWriter::start(image, storeFor(record.id),
                                          deliveryFor(record.id, Arrival::pinned)));
}

void PinApp::showMessage(const QString& message) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail = message;
    Dialogs::runAlert(alert);
}

std::optional<std::vector<Image>> PinApp::imagesAmongFiles(const QList<QUrl>& urls) {
    std::vector<Image> images;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        if (std::optional<Image> image = Image::fromFile(url.toLocalFile()))
            images.push_back(std::move(*image));
    }
    if (images.empty())
        return std::nullopt;
    return images;
}

void PinApp::pinClipboard() {
    if (const std::optional<Image> image = Clipboard::readImage(); image && image->isValid()) {
        pinImage(*image);
        return;
    }
    // Image files copied in a file manager arrive as their addresses: they are pinned as the
    // open panel would pin them, and only a list that holds no local picture stays text.
    if (const std::optional<std::vector<Image>> images = imagesAmongFiles(Clipboard::readUrls())) {
        for (const Image& image : *images)
            pinImage(image);
        return;
    }
    if (const std::optional<QString> text = Clipboard::readString(); text && !text->isEmpty()) {
        if (Clipboard::isMarkedSecret()) {
            showMessage(L("Nội dung trong bộ nhớ tạm được đánh dấu là bí mật (ví dụ mật khẩu) "
                          "nên Tavrin không ghim."));
            return;
        }
        newNote(*text);
        return;
    }
    showMessage(L("Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình bằng ⌃⇧⌘4 (chụp vào bộ nhớ tạm) hoặc "
                  "copy một ảnh rồi thử lại."));
}

void PinApp::pinFile() {
    Dialogs::OpenDialog panel;
    panel.nameFilter = imageNameFilter();
    panel.multipleSelection = true;
    const std::optional<QStringList> files = Dialogs::runOpenDialog(panel);
    if (files)
        pinFiles(*files);
}

void PinApp::pinFiles(const QStringList& files) {
    for (const QString& file : files) {
        if (const std::optional<Image> image = Image::fromFile(file))
            pinImage(*image);
    }
}

void PinApp::setScreenCapture(std::unique_ptr<ScreenCapture> capture) {
    m_capture = std::move(capture);
}

void PinApp::pinArea() {
    if (m_areaPicker)
        return; // one area at a time
    if (!m_capture->canGrabScreens()) {
        // The desktop shows its own chooser and hands back the picture.
        m_capture->choose([self = QPointer<PinApp>(this)](ScreenCapture::Outcome outcome) {
            if (!self)
                return;
            if (const QString* error = std::get_if<QString>(&outcome)) {
                self->showMessage(L(
                    "Không chụp được màn hình: máy tính không trả lời yêu cầu chụp (%@).", *error));
                return;
            }
            const QImage& picture = std::get<QImage>(outcome);
            if (!picture.isNull())
                self->pinImage(Image(picture));
        });
        return;
    }
    // Pins are left out of the picture: a pin of a pin only confuses.
    m_hiddenForCapture.clear();
    for (const auto& pin : m_pins) {
        if (pin->isVisible()) {
            pin->hide();
            m_hiddenForCapture.emplace_back(pin.get());
        }
    }
    // A compositor may still show a window for a frame after it went.
    QTimer::singleShot(m_hiddenForCapture.empty() ? 0 : 120, this, &PinApp::chooseArea);
}

void PinApp::chooseArea() {
    std::vector<ScreenCapture::Shot> shots = m_capture->grabScreens();
    if (shots.empty()) {
        areaChosen(std::nullopt);
        showMessage(L("Không chụp được màn hình."));
        return;
    }
    m_areaPicker = std::make_unique<AreaPicker>(std::move(shots));
    connect(m_areaPicker.get(), &AreaPicker::picked, this,
            [this](QRect area, QImage pixels) { areaChosen(std::pair(area, std::move(pixels))); });
    connect(m_areaPicker.get(), &AreaPicker::cancelled, this, [this] { areaChosen(std::nullopt); });
    m_areaPicker->show();
}

void PinApp::areaChosen(std::optional<std::pair<QRect, QImage>> chosen) {
    // The picker emitted from inside its own handling: it goes on a later turn.
    if (m_areaPicker)
        m_areaPicker.release()->deleteLater();
    for (const QPointer<PinWindow>& pin : std::exchange(m_hiddenForCapture, {})) {
        if (pin && !m_hidden)
            pin->showFloating();
    }
    if (chosen)
        pinImage(Image(chosen->second), ScreenFrames::fromQt(chosen->first));
}

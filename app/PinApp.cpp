#include "app/PinApp.h"

#include "app/ShortcutWording.h"
#include "base/Image.h"
#include "base/Uuid.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/PinWindow.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "system/ShortcutText.h"
#include "update/UpdateChecker.h"

#include <QApplication>
#include <QImageReader>

#include <algorithm>

namespace {

const QRectF fallbackScreenArea(0, 0, 1440, 900);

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

PinApp::PinApp(std::unique_ptr<WindowSystem> windows, VisibleFrame visibleFrame)
    : m_windows(std::move(windows)),
      m_visibleFrame(visibleFrame ? std::move(visibleFrame) : &ScreenFrames::mainVisibleFrame) {
    const QPointer<PinApp> self(this);
    m_shortcuts = std::make_unique<Shortcuts>([self](ShortcutAction action) {
        if (!self)
            return;
        if (action == ShortcutAction::pinClipboard)
            self->pinClipboard();
        else
            self->newNote();
    });
    connect(m_shortcuts.get(), &Shortcuts::changed, this, &PinApp::stateChanged);
    qApp->installEventFilter(this);
}

bool PinApp::eventFilter(QObject* watched, QEvent* event) {
    // Qt answers a request to quit by closing every window first, and closing a pin deletes it:
    // quitting ends the event loop directly instead, leaving every pin where it is kept.
    if (watched == qApp && event->type() == QEvent::Quit) {
        QCoreApplication::exit(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

PinApp::~PinApp() {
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
    restorePins();

    // On a later turn, after the requests from outside are taken: the alert waits for an answer.
    QMetaObject::invokeMethod(this, &PinApp::tellHeldElsewhere, Qt::QueuedConnection);

    if (!PinStore::load().empty() || UserDefaults::boolean(QStringLiteral("welcomed")))
        return;
    UserDefaults::set(QStringLiteral("welcomed"), true);
    newNote(welcomeText());
}

void PinApp::registerHotKeys() {
    m_shortcuts->takeAll();
}

void PinApp::tellHeldElsewhere() {
    QStringList told = UserDefaults::stringList(toldHeldKey).value_or(QStringList());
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
    UserDefaults::set(toldHeldKey, told);
    showMessage(paragraphs.join(QStringLiteral("\n\n")));
}

bool PinApp::hasClickThroughPin() const {
    return std::any_of(m_pins.begin(), m_pins.end(),
                       [](const auto& pin) { return pin->isClickThrough(); });
}

void PinApp::restorePins() {
    for (const PinRecord& record : PinStore::load()) {
        if (record.kind == Kind::note) {
            open(record, std::nullopt);
            continue;
        }
        // No path is ever formed from an identifier that is not a UUID.
        if (!PinStore::isValidID(record.id))
            continue;
        const std::optional<Image> image = Image::fromFile(PinStore::imagePath(record.id));
        if (!image || PinStore::isTooLarge(*image))
            continue;
        // The windows stand at once and the pictures follow as the pool decodes them; the
        // index never loses a pin whose picture is still on its way.
        adopt(std::make_unique<PinWindow>(record, image->size(), *m_windows));
        ImageFileWriter::decode(*image, deliveryFor(record.id, Arrival::restored));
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
    if (found == m_pins.end())
        return; // closed while decoding
    if (pixels) {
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
    // The window is inside its own close handling: it is destroyed once that has returned.
    dismiss(found);

    const PinRecord& record = window->record();
    if (record.kind == Kind::image && PinStore::isValidID(record.id)) {
        if (const auto pending = m_pendingWrites.extract(record.id))
            pending.mapped()->cancelAndRemove();
        else // a leftover picture only takes room
            static_cast<void>(FileSystem::removeItem(PinStore::imagePath(record.id)));
    }
    save();
}

void PinApp::save() {
    std::vector<PinRecord> records;
    records.reserve(m_pins.size());
    for (const auto& pin : m_pins)
        records.push_back(pin->record());
    // A failed save leaves the previous index; the next change writes every record again.
    static_cast<void>(PinStore::save(records));
}

QRectF PinApp::screenArea() const {
    return m_visibleFrame().value_or(fallbackScreenArea);
}

void PinApp::newNote(const QString& text) {
    const QRectF area = screenArea();
    const double n = static_cast<double>(m_pins.size());
    const QRectF frame(area.right() - 320 - 24 * n, area.bottom() - 280 - 24 * n, 280, 220);
    open(PinRecord{Uuid::newString(), Kind::note, frame, 1.0, text}, std::nullopt);
    save();
}

void PinApp::pinImage(const Image& image) {
    if (PinStore::isTooLarge(image)) {
        showMessage(L("Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh)."));
        return;
    }
    if (!image.isValid())
        return;
    const QString id = Uuid::newString();

    const QRectF area = screenArea();
    const double w = image.size().width();
    const double h = image.size().height();
    double s = 0.6 * area.width() / w < 1 ? 0.6 * area.width() / w : 1;
    s = 0.6 * area.height() / h < s ? 0.6 * area.height() / h : s;
    const double width = std::max(80.0, w * s);
    const double height = std::max(60.0, h * s);
    const double n = static_cast<double>(m_pins.size());
    const QRectF frame(area.center().x() - width / 2 + 24 * n,
                       area.center().y() - height / 2 - 24 * n, width, height);
    const PinRecord record{id, Kind::image, frame, 1.0, std::nullopt};

    // Finished writes need no tracking; keep the map to the ones still running.
    std::erase_if(m_pendingWrites, [](const auto& entry) { return entry.second->finished(); });
    if (image.isDecoded()) {
        std::optional<QImage> pixels = image.decode();
        m_pendingWrites.emplace(id, ImageFileWriter::start(image, PinStore::imagePath(id), {}));
        open(record, std::move(pixels));
    } else {
        // Decoding a large picture takes a while: its window stands at once, in its final shape.
        adopt(std::make_unique<PinWindow>(record, image.size(), *m_windows));
        m_pendingWrites.emplace(id, ImageFileWriter::start(image, PinStore::imagePath(id),
                                                           deliveryFor(id, Arrival::pinned)));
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
    Dialogs::Alert alert;
    alert.message = LN("Đóng tất cả %d ghim?", static_cast<qint64>(m_pins.size()));
    alert.informative = L("Ảnh và ghi chú đã ghim sẽ bị xoá.");
    alert.buttons = {L("Đóng tất cả"), L("Huỷ")};
    if (Dialogs::runAlert(alert) != Dialogs::firstButton)
        return;
    for (PinWindow* pin : pins())
        pin->close();
}

void PinApp::showMessage(const QString& message) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.informative = message;
    Dialogs::runAlert(alert);
}

void PinApp::pinClipboard() {
    if (const std::optional<Image> image = Clipboard::readImage(); image && image->isValid()) {
        pinImage(*image);
        return;
    }
    if (const std::optional<QString> text = Clipboard::readString(); text && !text->isEmpty()) {
        for (const QString& type : Clipboard::types()) {
            if (type == Clipboard::concealedType || type == Clipboard::transientType) {
                showMessage(L("Nội dung trong bộ nhớ tạm được đánh dấu là bí mật (ví dụ mật khẩu) "
                              "nên Tavrin không ghim."));
                return;
            }
        }
        newNote(*text);
        return;
    }
    showMessage(L("Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình bằng ⌃⇧⌘4 (chụp vào bộ nhớ tạm) hoặc "
                  "copy một ảnh rồi thử lại."));
}

void PinApp::pinFile() {
    Dialogs::OpenPanel panel;
    panel.nameFilter = imageNameFilter();
    panel.multipleSelection = true;
    const std::optional<QStringList> files = Dialogs::runOpenPanel(panel);
    if (files)
        pinFiles(*files);
}

void PinApp::pinFiles(const QStringList& files) {
    for (const QString& file : files) {
        if (const std::optional<Image> image = Image::fromFile(file))
            pinImage(*image);
    }
}

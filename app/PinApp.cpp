#include "app/PinApp.h"

#include "base/Image.h"
#include "base/Uuid.h"
#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/PinGeometry.h"
#include "pins/PinWindow.h"
#include "platform/Bundle.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ScreenFrames.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "system/AppInfo.h"
#include "system/LoginItem.h"
#include "update/UpdateChecker.h"
#include "update/UpdateMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

const QRectF fallbackScreenArea(0, 0, 1440, 900);

QIcon pinIcon() {
    const std::optional<QString> path =
        Bundle::resourcePath(QStringLiteral("tavrin"), QStringLiteral("svg"));
    return path ? QIcon(*path) : QIcon::fromTheme(QStringLiteral("pin"));
}

// Every format the installed image plugins can read.
QString imageNameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1)").arg(patterns.join(u' '));
}

} // namespace

PinApp::PinApp(std::unique_ptr<WindowSystem> windows, Screens screens)
    : m_windows(std::move(windows)),
      m_screens(screens ? std::move(screens) : &ScreenFrames::currentLayout) {
    qApp->installEventFilter(this);
    ScreenFrames::watch(this, [this] { screensChanged(); });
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

QString PinApp::welcomeText() {
    return L(
        "Chào bạn 👋\n\nBấm biểu tượng 📌 trên thanh menu để ghim ảnh hoặc tạo ghi chú.\n\n⌃⌥P  "
        "Ghim ảnh vừa copy / chụp màn hình\n⌃⌥T  Ghi chú nổi mới\n\nBấm chuột phải vào ghim để "
        "chỉnh độ trong suốt hoặc đóng.");
}

void PinApp::launch() {
    m_statusItem = new QSystemTrayIcon(pinIcon(), this);
    m_statusItem->setToolTip(QStringLiteral("Tavrin"));
    m_statusMenu = std::make_unique<QMenu>();
    // Some trays open the menu without announcing it: it is also kept current as things change.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this,
            [this] { menuNeedsUpdate(m_statusMenu.get()); });
    menuNeedsUpdate(m_statusMenu.get());
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A click of either button opens the menu, as a menu-bar icon does.
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_statusMenu->popup(QCursor::pos());
            });
    showStatusItem();
    Lang::shared().subscribe(this, [this](AppLanguage) { statusChanged(); });
    UpdateChecker& updates = UpdateChecker::shared();
    connect(&updates, &UpdateChecker::availableChanged, this, &PinApp::statusChanged);
    connect(&updates, &UpdateChecker::messageChanged, this, &PinApp::statusChanged);

    updates.start();
    registerHotKeys();
    restorePins();

    if (!PinStore::load().empty() || UserDefaults::boolean(QStringLiteral("welcomed")))
        return;
    UserDefaults::set(QStringLiteral("welcomed"), true);
    newNote(welcomeText());
}

void PinApp::showStatusItem() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayWait.stop();
        m_statusItem->show();
        return;
    }
    // A tray may start after us (a session still coming up): keep looking, and say once why
    // there is no icon if none has come after a while.
    if (!m_trayWait.isActive()) {
        m_trayWaited.start();
        m_trayWait.setInterval(250);
        connect(&m_trayWait, &QTimer::timeout, this, &PinApp::showStatusItem, Qt::UniqueConnection);
        m_trayWait.start();
        return;
    }
    if (!m_trayMissingTold && m_trayWaited.hasExpired(m_trayWaitLimit.count())) {
        m_trayMissingTold = true;
        m_trayWait.setInterval(2000);
        showMessage(L("Không tìm thấy khay hệ thống nên Tavrin không thể hiện biểu tượng. Phím "
                      "tắt Ctrl+Alt+P, Ctrl+Alt+T và dòng lệnh (tavrin --pin-clipboard, tavrin "
                      "--new-note) vẫn dùng được."));
    }
}

void PinApp::registerHotKeys() {
    const QPointer<PinApp> self(this);
    const std::pair<QKeyCombination, std::function<void()>> rows[] = {
        {GlobalHotKey::pinClipboardKeys,
         [self] {
             if (self)
                 self->pinClipboard();
         }},
        {GlobalHotKey::newNoteKeys,
         [self] {
             if (self)
                 self->newNote();
         }},
    };
    for (const auto& [keys, action] : rows) {
        if (std::unique_ptr<GlobalHotKey> hotKey = GlobalHotKey::create(keys, action))
            m_hotKeys.push_back(std::move(hotKey));
    }
}

void PinApp::statusChanged() {
    if (!m_statusMenu || std::exchange(m_menuRebuildPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_menuRebuildPending = false;
            if (m_statusMenu)
                menuNeedsUpdate(m_statusMenu.get());
        },
        Qt::QueuedConnection);
}

void PinApp::menuNeedsUpdate(QMenu* menu) {
    menu->clear();
    // Clearing drops the items but not the language submenu of the last build, which the menu
    // owns as a child.
    for (QMenu* previous : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    const auto add = [this, menu](const QString& title, void (PinApp::*action)(),
                                  const QKeySequence& keys = {}) {
        QAction* item = menu->addAction(title, this, action);
        item->setShortcut(keys);
        return item;
    };
    add(L("Ghim ảnh vừa copy"), &PinApp::pinClipboard, QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    add(L("Ghim ảnh từ file…"), &PinApp::pinFile);
    menu->addAction(L("Ghi chú nổi mới"), this, [this] { newNote(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    menu->addSeparator();
    if (!m_pins.empty()) {
        add(m_hidden ? L("Hiện tất cả ghim") : L("Ẩn tất cả ghim"), &PinApp::toggleHidden);
        if (std::any_of(m_pins.begin(), m_pins.end(),
                        [](const auto& pin) { return pin->isClickThrough(); }))
            add(L("Tắt bấm xuyên qua cho mọi ghim"), &PinApp::disableClickThrough);
        add(L("Đóng tất cả ghim (%d)", static_cast<qint64>(m_pins.size())), &PinApp::closeAll);
        menu->addSeparator();
    }
    QAction* login = add(L("Mở cùng máy"), &PinApp::toggleLogin);
    login->setCheckable(true);
    login->setChecked(LoginItem::isEnabled());

    auto* languages = new QMenu(menu);
    const AppLanguage chosen = Lang::shared().choice();
    for (const AppLanguage language : AppLanguages::allCases) {
        QAction* item = languages->addAction(AppLanguages::title(language));
        item->setData(AppLanguages::rawValue(language));
        item->setCheckable(true);
        item->setChecked(language == chosen);
        connect(item, &QAction::triggered, this, [this, item] { setLanguage(item); });
    }
    menu->addAction(L("Ngôn ngữ"))->setMenu(languages);

    UpdateMenu::addItems(menu);
    add(L("Giới thiệu Tavrin %@", AppInfo::version()), &PinApp::about);
    menu->addAction(L("Thoát Tavrin"), qApp, &QCoreApplication::quit)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void PinApp::setLanguage(const QAction* item) {
    const QVariant raw = item ? item->data() : QVariant();
    if (raw.typeId() != QMetaType::QString)
        return;
    if (const std::optional<AppLanguage> language = AppLanguages::fromRawValue(raw.toString()))
        Lang::shared().setChoice(*language);
}

void PinApp::toggleLogin() {
    if (const std::optional<QString> error = LoginItem::set(!LoginItem::isEnabled()))
        showMessage(L("Không bật được mở cùng máy: %@", *error));
    statusChanged();
}

void PinApp::about() {
    if (!m_aboutWindow)
        m_aboutWindow = std::make_unique<AboutWindow>();
    m_aboutWindow->present();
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
    connect(raw, &PinWindow::clickThroughChanged, this, &PinApp::statusChanged);
    raw->screenAreas = [self] {
        return self ? self->m_screens().visibleFrames : std::vector<QRectF>();
    };
    raw->placeOnScreens();
    m_pins.push_back(std::move(window));
    statusChanged();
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
    statusChanged();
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

void PinApp::pinImage(const Image& image) {
    if (PinStore::isTooLarge(image)) {
        showMessage(L("Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh)."));
        return;
    }
    if (!image.isValid())
        return;
    const QString id = Uuid::newString();

    const QRectF frame = PinGeometry::newImageFrame(image.size(), screenArea(), openFrames());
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
    statusChanged();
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

#include "app/StatusMenu.h"

#include "app/PinApp.h"
#include "app/ShortcutWording.h"
#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "system/AppInfo.h"
#include "system/LoginItem.h"
#include "system/Shortcuts.h"
#include "update/UpdateChecker.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QIconEngine>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWindow>

#include <utility>

namespace {

// The bundled picture under the name of the icon the package installs in the icon theme: a
// tray that speaks D-Bus is given the name, so it draws the icon at the size and in the style it
// wants, and the pixels, for a tray whose theme lacks the icon.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QString name, QIcon picture)
        : m_name(std::move(name)), m_picture(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        m_picture.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_picture.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_picture.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_picture.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("NamedIconEngine"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_name, m_picture); }

private:
    QString m_name;
    QIcon m_picture;
};

QIcon pinIcon() {
    const QString name = QStringLiteral("tavrin");
    const std::optional<QString> path = Resources::resourcePath(name, QStringLiteral("svg"));
    return path ? QIcon(new NamedIconEngine(name, QIcon(*path))) : QIcon::fromTheme(name);
}

} // namespace

StatusMenu::StatusMenu(PinApp& app) : m_app(&app) {
    m_trayIcon = new QSystemTrayIcon(pinIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("Tavrin"));
    m_menu = std::make_unique<QMenu>();
    // Built once and kept current in place as things change: a tray that shows the menu over
    // D-Bus knows its items by ids that last as long as the items, and some trays open it
    // without announcing it. Opening only catches up on what nobody announces (the autostart
    // entry changed by hand), item by item, so the layout never changes as the menu opens.
    build();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::refresh);
    m_trayIcon->setContextMenu(m_menu.get());
    // A click of either button opens the menu, as a menu-bar icon does.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu->popup(QCursor::pos());
            });
    connect(&app, &PinApp::stateChanged, this, &StatusMenu::scheduleRefresh);
    connect(&app, &PinApp::menuRequested, this, &StatusMenu::openAtPointer);
    connect(&app, &PinApp::savingFailed, this, [this](const QString& folder, const QString& error) {
        tell(L("Chưa lưu được ghim"),
             L("Tavrin không lưu được ghim vào %@: %@. Các ghim vẫn ở trên màn hình, và Tavrin "
               "sẽ lưu chúng ngay khi ghi được.",
               folder, error));
    });
    connect(&app, &PinApp::pictureNotStored, this, [this](const QString& error) {
        tell(L("Chưa lưu được ghim"),
             L("Tavrin không lưu được ảnh vừa ghim: %@. Ghim vẫn ở trên màn hình nhưng sẽ mất "
               "khi thoát Tavrin.",
               error));
    });
    Lang::shared().subscribe(this, [this](AppLanguage) { scheduleRefresh(); });
    UpdateChecker& updates = UpdateChecker::shared();
    connect(&updates, &UpdateChecker::availableChanged, this, &StatusMenu::scheduleRefresh);
    connect(&updates, &UpdateChecker::messageChanged, this, &StatusMenu::scheduleRefresh);
    connect(&updates, &UpdateChecker::checkingChanged, this, &StatusMenu::scheduleRefresh);
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::show() {
    lookForTray();
}

void StatusMenu::tell(const QString& title, const QString& text) {
    if (m_trayIcon->isVisible() && QSystemTrayIcon::supportsMessages()) {
        m_trayIcon->showMessage(title, text, QSystemTrayIcon::Warning);
        return;
    }
    // A modal alert never comes from inside the work that failed, and leaves the focus on a
    // note being typed.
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

void StatusMenu::lookForTray() {
    const bool found = QSystemTrayIcon::isSystemTrayAvailable();
    // The welcome note, made after the first look, points to the tray only if there is one.
    if (m_app)
        m_app->setTrayPresent(found);
    if (found) {
        m_trayWait.stop();
        m_trayIcon->show();
        return;
    }
    ++m_trayLooks;
    // A tray may start after us (a session still coming up): keep looking, and say once why
    // there is no icon if none has come after a while.
    if (!m_trayWait.isActive()) {
        m_trayWaited.start();
        m_trayWait.setInterval(m_trayLookInterval);
        connect(&m_trayWait, &QTimer::timeout, this, &StatusMenu::lookForTray,
                Qt::UniqueConnection);
        m_trayWait.start();
        return;
    }
    if (!m_trayMissingTold && m_trayWaited.hasExpired(m_trayWaitLimit.count())) {
        m_trayMissingTold = true;
        m_trayWait.setInterval(m_trayLookInterval * 8);
        // Said without waiting for an answer: the pins stay usable while it is open.
        Dialogs::Alert alert;
        alert.message = QStringLiteral("Tavrin");
        alert.detail = noTrayText();
        m_noTrayMessage = Dialogs::showAlert(alert);
    }
}

QString StatusMenu::noTrayText() const {
    const QString text =
        L("Không tìm thấy khay hệ thống nên Tavrin chưa hiện được biểu tượng. Những cách sau vẫn "
          "dùng được:\nCtrl+Alt+P hoặc tavrin --pin-clipboard: ghim ảnh vừa copy\nCtrl+Alt+S hoặc "
          "tavrin --pin-area: ghim vùng màn hình\nCtrl+Alt+T hoặc tavrin --new-note: mở ghi chú "
          "nổi mới\nCtrl+Alt+M hoặc tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)");
    // Without a combination in force an action's line names its command alone.
    return ShortcutWording::withKeysInForce(m_app->shortcuts(), text, [](Action action) {
        switch (action) {
        case Action::pinClipboard:
            return L("tavrin --pin-clipboard: ghim ảnh vừa copy");
        case Action::pinArea:
            return L("tavrin --pin-area: ghim vùng màn hình");
        case Action::openMenu:
            return L("tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)");
        default:
            return L("tavrin --new-note: mở ghi chú nổi mới");
        }
    });
}

void StatusMenu::scheduleRefresh() {
    if (std::exchange(m_refreshPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void StatusMenu::build() {
    QMenu* menu = m_menu.get();
    PinApp* app = m_app.data();
    if (!app)
        return;
    const auto item = [menu, app](Action action) {
        return menu->addAction(QString(), app, [app, action] { app->perform(action); });
    };
    m_items.pinClipboard = item(Action::pinClipboard);
    m_items.pinArea = item(Action::pinArea);
    m_items.pinFile = item(Action::pinFiles);
    m_items.stopFiles = menu->addAction(QString(), app, &PinApp::stopPinningFiles);
    m_items.newNote = item(Action::newNote);
    menu->addSeparator();
    m_items.toggleHidden = item(Action::toggleHidden);
    m_items.focusNextPin = item(Action::focusNextPin);
    m_items.clickThroughOff = item(Action::clickThroughOff);
    m_items.closeAll = item(Action::closeAll);
    m_items.reopen = item(Action::reopenClosed);
    m_items.pinsEnd = menu->addSeparator();
    m_items.login = menu->addAction(QString(), this, &StatusMenu::toggleLogin);
    m_items.login->setCheckable(true);
    m_items.shortcuts = menu->addAction(QString(), this, &StatusMenu::editShortcuts);

    m_items.languages = new QMenu(menu);
    // One language is chosen at a time: the items are radio items.
    auto* languageGroup = new QActionGroup(m_items.languages);
    languageGroup->setExclusive(true);
    for (const AppLanguage language : AppLanguages::allCases) {
        QAction* item = m_items.languages->addAction(QString());
        languageGroup->addAction(item);
        item->setData(AppLanguages::rawValue(language));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { setLanguage(item); });
    }
    m_items.language = menu->addAction(QString());
    m_items.language->setMenu(m_items.languages);

    m_items.updates = UpdateMenu::addItems(menu);
    m_items.about = menu->addAction(QString(), this, &StatusMenu::about);
    // No combination beside it: quitting has no hot key, so no key press quits by accident.
    m_items.quit = menu->addAction(QString(), qApp, &QCoreApplication::quit);
    refresh();
}

void StatusMenu::refresh() {
    PinApp* app = m_app.data();
    if (!app || !m_items.pinClipboard)
        return;
    // A combination is shown beside its item only while it works from any application.
    const auto keysOf = [app](Action action) {
        const std::optional<QKeyCombination> keys = app->shortcuts().inForce(action);
        return keys ? QKeySequence(*keys) : QKeySequence();
    };
    // The keys the desktop's portal runs an action from are its own words, shown as the
    // combination beside the item.
    const auto name = [app, &keysOf](QAction* item, Action action) {
        const std::optional<QString> desktop = app->shortcuts().desktopTrigger(action);
        item->setText(desktop && !desktop->isEmpty()
                          ? ShortcutWording::title(action) + u'\t' + *desktop
                          : ShortcutWording::title(action));
        item->setShortcut(keysOf(action));
    };
    name(m_items.pinClipboard, Action::pinClipboard);
    name(m_items.pinArea, Action::pinArea);
    m_items.pinFile->setText(ShortcutWording::title(Action::pinFiles));
    const qsizetype filesLeft = app->filesLeftToPin();
    m_items.stopFiles->setText(L("Dừng ghim tệp (còn %d)", static_cast<qint64>(filesLeft)));
    m_items.stopFiles->setVisible(filesLeft > 0);
    name(m_items.newNote, Action::newNote);

    const std::size_t count = app->pins().size();
    m_items.toggleHidden->setText(app->isHidden() ? L("Hiện tất cả ghim") : L("Ẩn tất cả ghim"));
    m_items.toggleHidden->setVisible(count > 0);
    name(m_items.focusNextPin, Action::focusNextPin);
    m_items.focusNextPin->setVisible(count > 0 && !app->isHidden());
    m_items.clickThroughOff->setText(L("Tắt bấm xuyên qua cho mọi ghim"));
    m_items.clickThroughOff->setVisible(count > 0 && app->hasClickThroughPin());
    m_items.closeAll->setText(L("Đóng tất cả ghim (%d)", static_cast<qint64>(count)));
    m_items.closeAll->setVisible(count > 0);
    m_items.reopen->setText(
        LN("Mở lại %d ghim vừa đóng", static_cast<qint64>(app->newestClosingSize())));
    m_items.reopen->setVisible(app->canReopen());
    m_items.pinsEnd->setVisible(count > 0 || app->canReopen());

    m_items.login->setText(L("Mở cùng máy"));
    m_items.login->setChecked(LoginItem::isEnabled());
    m_items.shortcuts->setText(L("Phím tắt…"));

    m_items.language->setText(L("Ngôn ngữ"));
    const AppLanguage chosen = Lang::shared().choice();
    for (QAction* item : m_items.languages->actions()) {
        const std::optional<AppLanguage> language =
            AppLanguages::fromRawValue(item->data().toString());
        if (!language)
            continue;
        item->setText(AppLanguages::title(*language));
        item->setChecked(*language == chosen);
    }

    UpdateMenu::refreshItems(m_items.updates, UpdateChecker::shared());
    m_items.about->setText(L("Giới thiệu Tavrin %@", AppInfo::version()));
    m_items.quit->setText(L("Thoát Tavrin"));
}
void StatusMenu::openAtPointer() {
    if (!m_menu->isVisible())
        m_menu->popup(QCursor::pos());
    // The keyboard starts on the first item, so Down, Up and Return work at once.
    for (QAction* action : m_menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            m_menu->setActiveAction(action);
            break;
        }
    }
}

void StatusMenu::setLanguage(const QAction* item) {
    const QVariant raw = item ? item->data() : QVariant();
    if (raw.typeId() != QMetaType::QString)
        return;
    if (const std::optional<AppLanguage> language = AppLanguages::fromRawValue(raw.toString()))
        Lang::shared().setChoice(*language);
}

void StatusMenu::toggleLogin() {
    if (const std::optional<QString> error = LoginItem::set(!LoginItem::isEnabled());
        error && m_app)
        m_app->showMessage(L("Không bật được mở cùng máy: %@", *error));
    scheduleRefresh();
}

void StatusMenu::editShortcuts() {
    if (!m_app)
        return;
    if (!m_shortcutsWindow)
        m_shortcutsWindow = std::make_unique<ShortcutsWindow>(m_app->shortcuts());
    m_shortcutsWindow->present();
}

void StatusMenu::about() {
    if (!m_aboutWindow)
        m_aboutWindow = std::make_unique<AboutWindow>();
    m_aboutWindow->present();
}

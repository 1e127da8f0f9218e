#include "app/StatusMenu.h"

#include "app/PinApp.h"
#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "platform/Bundle.h"
#include "system/AppInfo.h"
#include "system/GlobalHotKey.h"
#include "system/LoginItem.h"
#include "update/UpdateChecker.h"
#include "update/UpdateMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <utility>

namespace {

QIcon pinIcon() {
    const std::optional<QString> path =
        Bundle::resourcePath(QStringLiteral("tavrin"), QStringLiteral("svg"));
    return path ? QIcon(*path) : QIcon::fromTheme(QStringLiteral("pin"));
}

} // namespace

StatusMenu::StatusMenu(PinApp& app) : m_app(&app) {
    m_trayIcon = new QSystemTrayIcon(pinIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("Tavrin"));
    app.setTrayIcon(m_trayIcon);
    m_menu = std::make_unique<QMenu>();
    // Some trays open the menu without announcing it: it is also kept current as things change.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::rebuild);
    rebuild();
    m_trayIcon->setContextMenu(m_menu.get());
    // A click of either button opens the menu, as a menu-bar icon does.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu->popup(QCursor::pos());
            });
    connect(&app, &PinApp::stateChanged, this, &StatusMenu::scheduleRebuild);
    Lang::shared().subscribe(this, [this](AppLanguage) { scheduleRebuild(); });
    UpdateChecker& updates = UpdateChecker::shared();
    connect(&updates, &UpdateChecker::availableChanged, this, &StatusMenu::scheduleRebuild);
    connect(&updates, &UpdateChecker::messageChanged, this, &StatusMenu::scheduleRebuild);
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::show() {
    lookForTray();
}

void StatusMenu::lookForTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayWait.stop();
        m_trayIcon->show();
        return;
    }
    // A tray may start after us (a session still coming up): keep looking, and say once why
    // there is no icon if none has come after a while.
    if (!m_trayWait.isActive()) {
        m_trayWaited.start();
        m_trayWait.setInterval(250);
        connect(&m_trayWait, &QTimer::timeout, this, &StatusMenu::lookForTray,
                Qt::UniqueConnection);
        m_trayWait.start();
        return;
    }
    if (!m_trayMissingTold && m_trayWaited.hasExpired(m_trayWaitLimit.count())) {
        m_trayMissingTold = true;
        m_trayWait.setInterval(2000);
        if (m_app)
            m_app->showMessage(
                L("Không tìm thấy khay hệ thống nên Tavrin không thể hiện biểu tượng. Phím "
                  "tắt Ctrl+Alt+P, Ctrl+Alt+T và dòng lệnh (tavrin --pin-clipboard, tavrin "
                  "--new-note) vẫn dùng được."));
    }
}

void StatusMenu::scheduleRebuild() {
    if (std::exchange(m_rebuildPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void StatusMenu::rebuild() {
    QMenu* menu = m_menu.get();
    menu->clear();
    // Clearing drops the items but not the language submenu of the last build, which the menu
    // owns as a child.
    for (QMenu* previous : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    PinApp* app = m_app.data();
    if (!app)
        return;
    const auto add = [app, menu](const QString& title, void (PinApp::*action)(),
                                 const QKeySequence& keys = {}) {
        QAction* item = menu->addAction(title, app, action);
        item->setShortcut(keys);
        return item;
    };
    add(L("Ghim ảnh vừa copy"), &PinApp::pinClipboard,
        QKeySequence(GlobalHotKey::pinClipboardKeys));
    add(L("Ghim vùng màn hình"), &PinApp::pinArea, QKeySequence(GlobalHotKey::pinAreaKeys));
    add(L("Ghim ảnh từ file…"), &PinApp::pinFile);
    menu->addAction(L("Ghi chú nổi mới"), app, [app] { app->newNote(); })
        ->setShortcut(QKeySequence(GlobalHotKey::newNoteKeys));
    menu->addSeparator();
    if (const std::size_t count = app->pins().size(); count > 0) {
        add(app->isHidden() ? L("Hiện tất cả ghim") : L("Ẩn tất cả ghim"), &PinApp::toggleHidden);
        if (app->hasClickThroughPin())
            add(L("Tắt bấm xuyên qua cho mọi ghim"), &PinApp::disableClickThrough);
        add(L("Đóng tất cả ghim (%d)", static_cast<qint64>(count)), &PinApp::closeAll);
    }
    if (app->canReopen())
        add(L("Mở lại ghim vừa đóng"), &PinApp::reopenClosed);
    if (app->pins().size() > 0 || app->canReopen())
        menu->addSeparator();
    QAction* login = menu->addAction(L("Mở cùng máy"), this, &StatusMenu::toggleLogin);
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
    menu->addAction(L("Giới thiệu Tavrin %@", AppInfo::version()), this, &StatusMenu::about);
    menu->addAction(L("Thoát Tavrin"), qApp, &QCoreApplication::quit)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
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
    scheduleRebuild();
}

void StatusMenu::about() {
    if (!m_aboutWindow)
        m_aboutWindow = std::make_unique<AboutWindow>();
    m_aboutWindow->present();
}

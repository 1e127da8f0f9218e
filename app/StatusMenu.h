#pragma once

#include "app/AboutWindow.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <memory>

class PinApp;
class QAction;
class QMenu;

// The tray icon and its menu: every item is built from the controller's current state each time
// the menu opens, and kept current while it may be open. Also the language submenu, launch at
// login, the about window, and the wait for a tray that is not there yet.
class StatusMenu final : public QObject {
    Q_OBJECT

public:
    explicit StatusMenu(PinApp& app);
    ~StatusMenu() override;

    // Puts the icon in the tray, or keeps looking for a tray and says once if none comes.
    void show();

    // Rebuilds every item of the menu from the current state.
    void rebuild();
    // The chosen item of the language submenu carries the language's raw value.
    void setLanguage(const QAction* item);
    void toggleLogin();
    void about();

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* menu() const { return m_menu.get(); }
    AboutWindow* aboutWindow() const { return m_aboutWindow.get(); }

    // For tests: how long to wait for a tray before saying there is none.
    void setTrayWaitLimit(std::chrono::milliseconds limit) { m_trayWaitLimit = limit; }

private:
    // What the menu shows changed: it is rebuilt on a later turn, never under the action that
    // is being triggered from it.
    void scheduleRebuild();
    void lookForTray();

    QPointer<PinApp> m_app;
    QPointer<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
    bool m_rebuildPending = false;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    QTimer m_trayWait;
    QElapsedTimer m_trayWaited;
    std::chrono::milliseconds m_trayWaitLimit{10000};
    bool m_trayMissingTold = false;
};

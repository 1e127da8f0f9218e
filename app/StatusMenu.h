#pragma once

#include "app/AboutWindow.h"
#include "app/ShortcutsWindow.h"
#include "update/UpdateMenu.h"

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
class QMessageBox;

// The tray icon and its menu: the items are made once and kept current in place, so nothing
// moves under the pointer, an open submenu stays open and a tray that knows the items by id
// (over D-Bus) reaches the same item for as long as it is there. Also the language submenu, launch
// at login, the keyboard shortcuts and about windows, and the wait for a tray that is not there
// yet.
class StatusMenu final : public QObject {
    Q_OBJECT

public:
    explicit StatusMenu(PinApp& app);
    ~StatusMenu() override;

    // Puts the icon in the tray, or keeps looking for a tray and says once if none comes.
    void show();

    // News nobody asked for (a failed save): a notification of the tray where it shows them,
    // otherwise an alert that leaves the keyboard where it is.
    void tell(const QString& title, const QString& text);

    // Brings the items up to date in place: titles, ticks, shortcuts, which are shown.
    void refresh();
    // The chosen item of the language submenu carries the language's raw value.
    void setLanguage(const QAction* item);
    void toggleLogin();
    void editShortcuts();
    // Opens the menu at the pointer with the keyboard on its first item.
    void openAtPointer();
    void about();

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* menu() const { return m_menu.get(); }
    ShortcutsWindow* shortcutsWindow() const { return m_shortcutsWindow.get(); }
    AboutWindow* aboutWindow() const { return m_aboutWindow.get(); }

    // For tests: how long to wait for a tray before saying there is none.
    void setTrayWaitLimit(std::chrono::milliseconds limit) { m_trayWaitLimit = limit; }
    // For tests: how often to look for a tray until the user is told there is none; afterwards
    // eight times as long.
    void setTrayLookInterval(std::chrono::milliseconds interval) { m_trayLookInterval = interval; }
    // How many times Tavrin looked for a tray and found none.
    int trayLooks() const { return m_trayLooks; }
    // The message that says there is no tray, while it is open.
    QMessageBox* noTrayMessage() const { return m_noTrayMessage.get(); }

private:
    // Makes every item that can be in the menu; refresh() shows those that apply.
    void build();

    struct Items {
        QPointer<QAction> pinClipboard;
        QPointer<QAction> pinArea;
        QPointer<QAction> pinFile;
        QPointer<QAction> stopFiles;
        QPointer<QAction> newNote;
        QPointer<QAction> toggleHidden;
        QPointer<QAction> focusNextPin;
        QPointer<QAction> clickThroughOff;
        QPointer<QAction> closeAll;
        QPointer<QAction> reopen;
        QPointer<QAction> pinsEnd; // the separator after the items about all pins
        QPointer<QAction> login;
        QPointer<QAction> shortcuts;
        QPointer<QAction> language;
        QPointer<QMenu> languages;
        UpdateMenu::Items updates;
        QPointer<QAction> about;
        QPointer<QAction> quit;
    };

    // What the menu shows changed: the items follow on a later turn, never under the action that
    // is being triggered from them.
    void scheduleRefresh();
    void lookForTray();
    // The text said when no tray comes, naming what still works.
    QString noTrayText() const;

    QPointer<PinApp> m_app;
    QPointer<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
    Items m_items;
    bool m_refreshPending = false;
    std::unique_ptr<ShortcutsWindow> m_shortcutsWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    QTimer m_trayWait;
    QElapsedTimer m_trayWaited;
    std::chrono::milliseconds m_trayWaitLimit{10000};
    std::chrono::milliseconds m_trayLookInterval{250};
    int m_trayLooks = 0;
    bool m_trayMissingTold = false;
    std::unique_ptr<QMessageBox> m_noTrayMessage;
};

#pragma once

#include "app/AboutWindow.h"
#include "app/ImageFileWriter.h"
#include "platform/ScreenFrames.h"
#include "store/PinRecord.h"
#include "system/GlobalHotKey.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Image;
class PinWindow;
class QAction;
class QMenu;
class WindowSystem;

// The application controller: owns every open pin and every action on all of them.
class PinApp final : public QObject {
    Q_OBJECT

public:
    // The screens and the pointer; tests give their own.
    using Screens = std::function<ScreenFrames::Layout()>;

    explicit PinApp(std::unique_ptr<WindowSystem> windows, Screens screens = {});
    ~PinApp() override;

    // Puts the icon in the tray, reopens the stored pins and greets a first-time user.
    void launch();

    void open(const PinRecord& record, std::optional<QImage> image);
    void save();
    void newNote(const QString& text = QString());
    void pinImage(const Image& image);
    void toggleHidden();
    void disableClickThrough();
    void closeAll();
    void showMessage(const QString& message);
    void pinClipboard();
    void pinFile();
    // Pins every readable image among `files`; the others are passed over.
    void pinFiles(const QStringList& files);
    // Screens came, went or changed: every pin is shown where it can be reached.
    void screensChanged();

    // Tray menu: rebuilds every item of `menu` from the current state.
    void menuNeedsUpdate(QMenu* menu);
    // The chosen item of the language submenu carries the language's raw value.
    void setLanguage(const QAction* item);
    void toggleLogin();
    void about();

    std::vector<PinWindow*> pins() const;
    bool isHidden() const { return m_hidden; }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    AboutWindow* aboutWindow() const { return m_aboutWindow.get(); }
    std::size_t hotKeyCount() const { return m_hotKeys.size(); }

    static QString welcomeText();

    // For tests: how long to wait for a tray before saying there is none.
    void setTrayWaitLimit(std::chrono::milliseconds limit) { m_trayWaitLimit = limit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a picture being decoded came from: a failure ends a new pin but only leaves out a
    // stored one.
    enum class Arrival { pinned, restored };

    void adopt(std::unique_ptr<PinWindow> window);
    ImageFileWriter::Delivery deliveryFor(const QString& id, Arrival arrival);
    void pictureDecoded(const QString& id, std::optional<QImage> pixels, Arrival arrival);
    void closed(PinWindow* window);
    // What the tray menu shows changed: it is rebuilt on a later turn, never under the action
    // that is being triggered from it.
    void statusChanged();
    void registerHotKeys();
    void showStatusItem();
    // Takes a pin out of the list; the window itself goes on a later turn of the event loop.
    void dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin);
    // The visible area of the screen under the pointer.
    QRectF screenArea() const;
    std::vector<QRectF> openFrames() const;
    void restorePins();

    std::unique_ptr<WindowSystem> m_windows;
    Screens m_screens;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::vector<std::unique_ptr<GlobalHotKey>> m_hotKeys;
    std::vector<QPointer<PinWindow>> m_leaving;
    std::map<QString, std::shared_ptr<ImageFileWriter::Pending>> m_pendingWrites;
    bool m_hidden = false;
    bool m_menuRebuildPending = false;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    QTimer m_trayWait;
    QElapsedTimer m_trayWaited;
    std::chrono::milliseconds m_trayWaitLimit{10000};
    bool m_trayMissingTold = false;
};

#pragma once

#include "app/ImageFileWriter.h"
#include "base/Image.h"
#include "store/PinRecord.h"
#include "system/GlobalHotKey.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PinWindow;
class WindowSystem;

// The application controller: owns every open pin and every action on all of them, and says
// when what the tray menu shows of them has changed.
class PinApp final : public QObject {
    Q_OBJECT

public:
    using VisibleFrame = std::function<std::optional<QRectF>()>;

    explicit PinApp(std::unique_ptr<WindowSystem> windows, VisibleFrame visibleFrame = {});
    ~PinApp() override;

    // Starts the update checks, takes the hot keys, reopens the stored pins and greets a
    // first-time user.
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

    std::vector<PinWindow*> pins() const;
    bool isHidden() const { return m_hidden; }
    bool hasClickThroughPin() const;
    std::size_t hotKeyCount() const { return m_hotKeys.size(); }

    static QString welcomeText();
    // The readable pictures among copied files when every address is a local file and at least
    // one is a picture; otherwise nothing, and the copy counts as text.
    static std::optional<std::vector<Image>> imagesAmongFiles(const QList<QUrl>& urls);

signals:
    // The pins, their hidden or click-through state or the hot keys changed.
    void stateChanged();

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
    void registerHotKeys();
    // Takes a pin out of the list; the window itself goes on a later turn of the event loop.
    void dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin);
    QRectF screenArea() const;
    void restorePins();

    std::unique_ptr<WindowSystem> m_windows;
    VisibleFrame m_visibleFrame;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::vector<std::unique_ptr<GlobalHotKey>> m_hotKeys;
    std::vector<QPointer<PinWindow>> m_leaving;
    std::map<QString, std::shared_ptr<ImageFileWriter::Pending>> m_pendingWrites;
    bool m_hidden = false;
};

#pragma once

#include "app/ImageFileWriter.h"
#include "store/PinRecord.h"
#include "system/Shortcuts.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Image;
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
    // first-time user; then says once about a combination another program holds.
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
    Shortcuts& shortcuts() const { return *m_shortcuts; }

    // The welcome note's text, naming the hot keys in force.
    QString welcomeText() const;
    // `text`, as looked up, naming the combinations in force instead of the default ones; a line
    // that names one without a combination in force becomes `lineWithout(action)`.
    QString withKeysInForce(const QString& text,
                            const std::function<QString(ShortcutAction)>& lineWithout) const;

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
    // Says which combinations another program holds, each once for good.
    void tellHeldElsewhere();
    // Takes a pin out of the list; the window itself goes on a later turn of the event loop.
    void dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin);
    QRectF screenArea() const;
    void restorePins();

    std::unique_ptr<WindowSystem> m_windows;
    VisibleFrame m_visibleFrame;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::unique_ptr<Shortcuts> m_shortcuts;
    std::vector<QPointer<PinWindow>> m_leaving;
    std::map<QString, std::shared_ptr<ImageFileWriter::Pending>> m_pendingWrites;
    bool m_hidden = false;
};

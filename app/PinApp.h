#pragma once

#include "app/ClosedPins.h"
#include "app/ImageFileWriter.h"
#include "base/Image.h"
#include "platform/ScreenFrames.h"
#include "store/PinRecord.h"
#include "system/Shortcuts.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AreaPicker;
class ScreenCapture;
class PinWindow;
class PinWriter;
class QSystemTrayIcon;
class WindowSystem;

// The application controller: owns every open pin and every action on all of them, and says
// when what the tray menu shows of them has changed.
class PinApp final : public QObject {
    Q_OBJECT

public:
    // The screens and the pointer; tests give their own.
    using Screens = std::function<ScreenFrames::Layout()>;

    explicit PinApp(std::unique_ptr<WindowSystem> windows, Screens screens = {});
    ~PinApp() override;

    // Starts the update checks, takes the hot keys, reopens the stored pins and greets a
    // first-time user; then says once about a combination another program holds.
    void launch();

    void open(const PinRecord& record, std::optional<QImage> image);
    // Hands the records of every open pin to the writer thread; returns at once.
    void save();
    void newNote(const QString& text = QString());
    // Pins the picture at `frame` when given, otherwise where a new pin goes, sized by its own
    // density or else by the device pixel ratio of the screen it opens on.
    void pinImage(const Image& picture, std::optional<QRectF> frame = std::nullopt);
    void toggleHidden();
    void disableClickThrough();
    void closeAll();
    // Reopens the most recently closed pins of this run: one pin, or every pin a close-all
    // closed, where they were and as they were.
    void reopenClosed();
    bool canReopen() const { return !m_closedPins.isEmpty(); }
    void showMessage(const QString& message);
    // Failed saves are told through the tray's notifications when it shows them.
    void setTrayIcon(QSystemTrayIcon* icon);
    void pinClipboard();
    // Lets the user choose an area of the screen and pins it exactly where it was.
    void pinArea();
    // For tests: where pictures of the screens come from.
    void setScreenCapture(std::unique_ptr<ScreenCapture> capture);
    AreaPicker* areaPicker() const { return m_areaPicker.get(); }
    void pinFile();
    // Pins every readable image among `files`; the others are passed over.
    void pinFiles(const QStringList& files);
    // Screens came, went or changed: every pin is shown where it can be reached.
    void screensChanged();

    std::vector<PinWindow*> pins() const;
    bool isHidden() const { return m_hidden; }
    bool hasClickThroughPin() const;
    // Stored pins are still being reopened, a few windows each turn of the event loop.
    bool isRestoring() const { return m_restoring; }
    Shortcuts& shortcuts() const { return *m_shortcuts; }

    // Waits until every change so far is on disk (true), or until the newest state has failed
    // or the time is up (false).
    [[nodiscard]] bool flushSaves(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    PinWriter& writer() const { return *m_writer; }

    // The welcome note's text, naming the hot keys in force.
    QString welcomeText() const;
    // `text`, as looked up, naming the combinations in force instead of the default ones; a line
    // that names one without a combination in force becomes `lineWithout(action)`.
    QString withKeysInForce(const QString& text,
                            const std::function<QString(ShortcutAction)>& lineWithout) const;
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
    // The PNG of a pinned picture goes to the writer once a worker has encoded it.
    ImageFileWriter::Store storeFor(const QString& id);
    void savingFailed(const QString& error);
    // A picture's file is written: its pin may let the full picture go from memory.
    void pictureWritten(const QString& id);
    // Reads a closed pin's stored picture back on a worker, then has its file removed.
    std::shared_future<std::optional<QByteArray>> takeStoredPicture(const QString& id);
    // Opens a closed pin again from the bytes of its file, stored again unchanged.
    void reopenStored(const PinRecord& record, const std::optional<QByteArray>& png);
    // Before quitting: true once the last state is on disk or the user chose to quit anyway.
    bool finishSaving();
    QString unsavedText(int encoding) const;
    void registerHotKeys();
    void chooseArea();
    void areaChosen(std::optional<std::pair<QRect, QImage>> chosen);
    // Says which combinations another program holds, each once for good.
    void tellHeldElsewhere();
    // Takes a pin out of the list; the window itself goes on a later turn of the event loop.
    void dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin);
    // The visible area of the screen under the pointer.
    QRectF screenArea() const;
    std::vector<QRectF> openFrames() const;
    // Starts decoding the stored pictures; the windows follow in batches between events.
    void restorePins();
    void restoreBatch();
    // Probes the waiting pictures and has them decoded, the ones on top first; once.
    void startDecoding();
    // Opens up to `count` waiting records, in index order.
    void openWaiting(size_t count);
    // A stored record still waiting for its window, with its place in the index; an image's
    // header is probed and its decoded picture may arrive before the window stands.
    struct Waiting {
        size_t place = 0;
        PinRecord record;
        std::optional<Image> image;
        bool decoded = false;
        std::optional<QImage> pixels;
    };

    std::unique_ptr<WindowSystem> m_windows;
    Screens m_screens;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::unique_ptr<Shortcuts> m_shortcuts;
    std::vector<QPointer<PinWindow>> m_leaving;
    std::map<QString, std::shared_ptr<ImageFileWriter::Pending>> m_pendingWrites;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<AreaPicker> m_areaPicker;
    // Pins hidden while an area is being chosen, shown again afterwards.
    std::vector<QPointer<PinWindow>> m_hiddenForCapture;
    std::unique_ptr<PinWriter> m_writer;
    ClosedPins m_closedPins;
    // Gathers the pins of a close-all, which come back together.
    std::optional<ClosedPins::Closing> m_closingAll;
    QPointer<QSystemTrayIcon> m_trayIcon;
    std::vector<Waiting> m_waiting;
    // Where each pin opened from the index stood in it, while restoring.
    std::map<const PinWindow*, size_t> m_restoredPlaces;
    bool m_restoring = false;
    bool m_decodingStarted = false;
    bool m_hidden = false;
    bool m_quitting = false;
};

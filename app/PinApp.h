#pragma once

#include "app/ClosedPins.h"
#include "app/PinSources.h"
#include "base/Image.h"
#include "pins/PinPicture.h"
#include "platform/ScreenFrames.h"
#include "store/PinRecord.h"
#include "system/Action.h"
#include "system/Shortcuts.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AreaCapture;
class AreaPicker;
class FileBatch;
class PinRestore;
class PinWindow;
class PinWriter;
class QuitGuard;
class ScreenCapture;
class WindowSystem;

// The application controller: owns every open pin and every action on all of them, and says
// when what the tray menu shows of them has changed.
class PinApp final : public QObject {
    Q_OBJECT

public:
    // The screens and the pointer; tests give their own.
    using Screens = std::function<ScreenFrames::Layout()>;

    explicit PinApp(std::unique_ptr<WindowSystem> windows, Screens screens = {},
                    PinPicture::Timing pictureTiming = {});
    ~PinApp() override;

    // Takes the hot keys, reopens the stored pins and greets a first-time user; then says once
    // about a combination another program holds.
    void launch();

    // Quits at once with no question, as the end of the session asks: the last changes are kept
    // where the next start finds them when they cannot be written.
    void quitNow();

    // Does what a hot key, the command line or a tray item asks; `files` for pinning files, where
    // none asks the user to choose.
    void perform(Action action, const QStringList& files = {});

    // Opens a pin for `record`; an image pin's picture is stored under its id.
    void open(const PinRecord& record, std::optional<QImage> image);
    // Hands the records of every open pin to the writer thread; returns at once.
    void save();
    void newNote(const QString& text = QString());
    // Pins the picture at `frame` when given, otherwise where a new pin goes, sized by its own
    // density or else by the device pixel ratio of the screen it opens on.
    void pinImage(const Image& picture, std::optional<QRectF> frame = std::nullopt);
    void toggleHidden();
    // Gives the keyboard to the pin after the one that has it, in the order they opened, from the
    // last back to the first; to the first when none has it. Hidden pins are passed over.
    void focusNextPin();
    void disableClickThrough();
    void closeAll();
    // Reopens the most recently closed pins of this run: one pin, or every pin a close-all
    // closed, where they were and as they were.
    void reopenClosed();
    bool canReopen() const { return !m_closedPins.isEmpty(); }
    // How many pins reopenClosed() brings back.
    std::size_t newestClosingSize() const { return m_closedPins.newestSize(); }
    void showMessage(const QString& message);
    void pinClipboard();
    // Lets the user choose an area of the screen and pins it exactly where it was.
    void pinArea();
    // For tests: where pictures of the screens come from.
    void setScreenCapture(std::unique_ptr<ScreenCapture> capture);
    AreaPicker* areaPicker() const;
    void pinFile();
    // Pins every readable image among `files`; the others are passed over. More than a few are
    // confirmed first and pinned in the background, a few each turn, up to a limit.
    // Of copied files, only those gone since they were copied are told: the others were copied
    // along with the pictures and never meant to be pinned.
    void pinFiles(const QStringList& files, bool copied = false);
    // Files of the last request still waiting to be pinned.
    qsizetype filesLeftToPin() const;
    // Leaves the files still waiting alone.
    void stopPinningFiles();
    // Pins what was dropped on a pin at `beside` (a stored frame) next to it: pictures, picture
    // files as chosen files are pinned, text as a note; anything else is refused with a reason.
    void pinDropped(const PinSources::Offer& offer, const QRectF& beside);
    // Screens came, went or changed: every pin is shown where it can be reached.
    void screensChanged();

    std::vector<PinWindow*> pins() const;
    bool isHidden() const { return m_hidden; }
    bool hasClickThroughPin() const;
    // Stored pins are still being reopened, a few windows each turn of the event loop.
    bool isRestoring() const;
    Shortcuts& shortcuts() const { return *m_shortcuts; }

    // Waits until every change so far is on disk (true), or until the newest state has failed
    // or the time is up (false).
    [[nodiscard]] bool flushSaves(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    PinWriter& writer() const { return *m_writer; }

    // The welcome note's text, naming the hot keys in force, and the tray only while one shows
    // Tavrin's icon.
    QString welcomeText() const;
    // Whether a tray shows Tavrin's icon; until told, one is assumed.
    void setTrayPresent(bool present) { m_trayPresent = present; }

signals:
    // The pins, their hidden or click-through state or the hot keys changed.
    void stateChanged();
    // Saving the pins into `folder` started to fail; Tavrin goes on trying.
    void savingFailed(const QString& folder, const QString& error);
    // A new picture cannot be stored: its pin stays on screen only until Tavrin quits.
    void pictureNotStored(const QString& error);
    // Someone asked for Tavrin's menu from the keyboard or the command line.
    void menuRequested();

private:
    // Opens a window for `record` and takes it into the list.
    PinWindow* adopt(const PinRecord& record, std::unique_ptr<PinPicture> picture);
    PinWindow* announced(PinWindow* window);
    std::unique_ptr<PinPicture> newPicture(const Image& source, const QString& id);
    // Opens a pin for a picture within the pixel limit; the caller saves.
    PinWindow* placeImage(const Image& picture, std::optional<QRectF> at);
    void pictureLost(PinWindow* window);
    void closed(PinWindow* window);
    void writerFailed(const QString& error);
    // Says which chosen combinations are not held (another program holds them, or the stored
    // choice breaks the rules of the Keyboard Shortcuts window), each once for good.
    void tellRefusedShortcuts();
    // Cleans what an earlier run left in the store and says what became of its unsaved changes
    // and of an index that could not be read. Before the index is read, and after.
    void tidyStore();
    void tellUnreadableIndex();
    // Takes a pin out of the list; the window itself goes on a later turn of the event loop.
    void dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin);
    // The visible area of the screen under the pointer.
    QRectF screenArea() const;
    std::vector<QRectF> openFrames() const;
    // A note's text, its beginning and a word about the rest when it is longer than a note holds.
    void pinText(const QString& text);
    // The frame of `size` beside the last pin of a drop, which the next one goes beside.
    QRectF nextBeside(QSizeF size);

    std::unique_ptr<WindowSystem> m_windows;
    Screens m_screens;
    PinPicture::Timing m_pictureTiming;
    std::unique_ptr<PinWriter> m_writer;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::vector<QPointer<PinWindow>> m_leaving;
    std::unique_ptr<Shortcuts> m_shortcuts;
    std::unique_ptr<PinRestore> m_restore;
    std::unique_ptr<AreaCapture> m_areaCapture;
    std::unique_ptr<QuitGuard> m_quitGuard;
    std::unique_ptr<FileBatch> m_fileBatch;
    ClosedPins m_closedPins;
    // While a drop is being pinned: the frame the next new pin goes beside.
    std::optional<QRectF> m_besideFrame;
    // When this run began: temporary files in the store from before it are leftovers.
    QDateTime m_started = QDateTime::currentDateTime();
    bool m_hidden = false;
    bool m_trayPresent = true;
};

/*
 * Owns the open pins and carries out the actions asked of them. perform() sends an action to its
 * method; new pins pass through open() or placeImage() to adopt(), which wires a window to this
 * object, puts it in m_pins and shows it. Closed windows leave through dismiss() and are destroyed
 * on a later turn. save() hands the writer the records of the open pins together with what
 * PinRestore still holds, so the methods that add or close pins call it or leave it to their
 * caller. Callbacks that may run late hold a QPointer, since this object or the window may be gone
 * by then.
 */
#include "app/PinApp.h"

#include "app/AreaCapture.h"
#include "app/FileBatch.h"
#include "app/Logging.h"
#include "app/PinRestore.h"
#include "app/PinSources.h"
#include "app/QuitGuard.h"
#include "app/ShortcutWording.h"
#include "base/Uuid.h"
#include "lang/Localize.h"
#include "lang/SettingsAlert.h"
#include "pins/PinGeometry.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/ScreenCapture.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"
#include "store/UnsavedChanges.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

// Stands in wherever no screen is found for the pointer or for a frame, so that placing still has
// an area to work with.
const QRectF fallbackScreenArea(0, 0, 1440, 900);

} // namespace

// An empty `screens` means the layout is read from ScreenFrames. The writer is created here
// because the restore and the quit guard are handed a reference to it in the body.
PinApp::PinApp(std::unique_ptr<WindowSystem> windows, Screens screens,
               PinPicture::Timing pictureTiming)
    : m_windows(std::move(windows)),
      m_screens(screens ? std::move(screens) : &ScreenFrames::currentLayout),
      m_pictureTiming(pictureTiming), m_writer(std::make_unique<PinWriter>()) {
    const QPointer<PinApp> self(this);
    m_shortcuts = std::make_unique<Shortcuts>([self](Action action) {
        if (self)
            self->perform(action);
    });
    m_shortcuts->setDescriptions(&ShortcutWording::title);
    connect(m_shortcuts.get(), &Shortcuts::changed, this, &PinApp::stateChanged);
    m_restore = std::make_unique<PinRestore>(
        m_screens, *m_writer, m_pictureTiming,
        [this](const PinRecord& record, std::unique_ptr<PinPicture> picture) {
            // Goes straight to adopt(): restored pins are neither announced nor saved one by one.
            PinWindow* window = adopt(record, std::move(picture));
            // Pins hidden from the tray while restoring stay hidden, those still coming too.
            if (m_hidden)
                window->hide();
            // adopt() ends by showing the window, so hiding it has to come after.
            return window;
        });
    // Given as callbacks, so the capture can ask for the pins and the hidden state as they are at
    // that moment.
    m_areaCapture =
        std::make_unique<AreaCapture>([this] { return pins(); }, [this] { return m_hidden; });
    connect(m_areaCapture.get(), &AreaCapture::picked, this,
            [this](const QImage& picture, std::optional<QRectF> frame) {
                pinImage(Image(picture), frame);
            });
    connect(m_areaCapture.get(), &AreaCapture::failed, this, &PinApp::showMessage);
    m_quitGuard = std::make_unique<QuitGuard>(*m_writer, [this] { return pins(); });
    m_fileBatch = std::make_unique<FileBatch>(
        [this](const Image& picture) -> PinPicture* {
            // placeImage() does not check the size. Handing back nothing makes the batch count the
            // file as too large, without an alert for each one.
            if (PinStore::isTooLarge(picture))
                return nullptr;
            PinWindow* window = placeImage(picture, std::nullopt);
            return window ? window->picture() : nullptr;
        },
        [this] { save(); });
    connect(m_fileBatch.get(), &FileBatch::progressed, this, &PinApp::stateChanged);
    connect(m_fileBatch.get(), &FileBatch::finished, this,
            [this](const FileBatch::Outcome& outcome) {
                // Cleared before the report, which waits for an answer: a pin made later must no
                // longer be placed beside the one the files were dropped on.
                m_besideFrame.reset();
                if (const std::optional<QString> report = FileBatch::report(outcome))
                    showMessage(*report);
            });
    ScreenFrames::watch(this, [this] { screensChanged(); });
    // Emitted on the writer thread: it arrives here on a later turn of the event loop.
    connect(m_writer.get(), &PinWriter::failed, this, &PinApp::writerFailed);
}

PinApp::~PinApp() {
    // No worker may hand a picture to the writer once it is gone, and the last changes get
    // their chance to reach the disk.
    PinPicture::waitForWork();
    // The result is dropped because nothing more can be done here when the time runs out.
    static_cast<void>(m_writer->waitUntilWritten(QuitGuard::wait));
    // The callbacks of these two open pins through this object, so they go while m_pins still
    // stands.
    m_fileBatch.reset();
    m_restore.reset();
    // Windows go before the window system they were registered with, also those whose
    // deferred deletion has not run yet.
    m_pins.clear();
    // Windows already destroyed have left null pointers, and deleting null does nothing.
    for (const QPointer<PinWindow>& window : m_leaving)
        delete window.data();
}

// `files` counts for pinFiles alone; when it is empty the user is asked to choose some.
void PinApp::perform(Action action, const QStringList& files) {
    switch (action) {
    case Action::pinClipboard:
        pinClipboard();
        return;
    case Action::pinArea:
        pinArea();
        return;
    case Action::newNote:
        newNote();
        return;
    case Action::openMenu:
        emit menuRequested();
        return;
    case Action::focusNextPin:
        focusNextPin();
        return;
    case Action::pinFiles:
        if (files.isEmpty())
            pinFile();
        else
            pinFiles(files);
        return;
    case Action::toggleHidden:
        toggleHidden();
        return;
    case Action::clickThroughOff:
        disableClickThrough();
        return;
    case Action::closeAll:
        closeAll();
        return;
    case Action::reopenClosed:
        reopenClosed();
        return;
    }
}

std::vector<PinWindow*> PinApp::pins() const {
    // A copy of the list, so a caller can close pins while walking it although closing takes them
    // out of m_pins. The windows still belong to this object.
    std::vector<PinWindow*> list;
    list.reserve(m_pins.size());
    for (const auto& pin : m_pins)
        list.push_back(pin.get());
    return list;
}

bool PinApp::isRestoring() const {
    return m_restore->isRestoring();
}

QString PinApp::welcomeText() const {
    return ShortcutWording::welcomeText(*m_shortcuts, m_trayPresent);
}

void PinApp::launch() {
    // The order below matters. tidyStore() puts back the changes an earlier run could not save, so
    // it has to come before the restore reads the index; whether that index was rejected is known
    // only after it has been read.
    m_shortcuts->takeAll();
    tidyStore();
    // Only the index is read now: the pins are reopened after the tray has shown, and every
    // save until then keeps the records still waiting.
    const std::size_t stored = m_restore->start();
    tellUnreadableIndex();

    // On a later turn, after the requests from outside are taken: the alert waits for an answer.
    SettingsAlert::tellUnusableFile();
    QMetaObject::invokeMethod(this, &PinApp::tellRefusedShortcuts, Qt::QueuedConnection);

    // An index, even an empty one, means Tavrin ran here before: the welcome does not come back
    // at every start where the settings cannot remember that it was shown.
    if (stored > 0 || Settings::boolean(QStringLiteral("welcomed")) ||
        QFileInfo(PinStore::indexPath()).isFile())
        return;
    Settings::set(QStringLiteral("welcomed"), true);
    // The first note a new user sees. As newNote() also saves, an index is written for later
    // starts to find, even where the setting did not stick.
    newNote(welcomeText());
}

void PinApp::quitNow() {
    m_quitGuard->quitNow();
}

// Clears the temporary files of an earlier run and puts back the changes it kept aside. Kept
// changes that were applied, or that still could not be, are logged and told to the user;
// overtaken ones are only logged.
void PinApp::tidyStore() {
    // The lock held by this run means no other Tavrin writes here.
    if (const int removed = PinStore::removeLeftovers(m_started))
        qCInfo(lcApp, "removed %d temporary files an earlier run left in %s", removed,
               qUtf8Printable(PinStore::folder()));
    const std::optional<UnsavedChanges::Restored> restored = UnsavedChanges::restore();
    if (!restored)
        return;
    QString message;
    switch (restored->result) {
    case UnsavedChanges::Restored::Result::applied:
        message = L("Tavrin đã phải thoát trước khi lưu xong. Các thay đổi cuối cùng, được giữ "
                    "tạm ở %@, nay đã được lưu.",
                    restored->folder);
        break;
    case UnsavedChanges::Restored::Result::kept:
        message = L("Tavrin đã phải thoát trước khi lưu xong. Các thay đổi cuối cùng vẫn được giữ "
                    "ở %@ nhưng chưa lưu lại được: %@. Tavrin sẽ thử lại ở lần khởi động sau.",
                    restored->folder, restored->error);
        break;
    case UnsavedChanges::Restored::Result::overtaken:
        // The index was written after them: it already holds everything they held, and more.
        qCInfo(lcApp, "dropped the kept changes in %s: the index is newer",
               qUtf8Printable(restored->folder));
        return;
    }
    qCWarning(lcApp, "%s", qUtf8Printable(message));
    // Queued so that starting goes on: showMessage() waits for an answer. The text is captured by
    // value because this method has returned by then.
    QMetaObject::invokeMethod(
        this, [this, message] { showMessage(message); }, Qt::QueuedConnection);
}

void PinApp::tellUnreadableIndex() {
    if (!PinStore::lastLoadRejected())
        return;
    // The unreadable bytes are kept aside by the first save: that one comes now, so the file
    // named is there while the user reads.
    save();
    const QString message =
        L("Tavrin không đọc được danh sách ghim đã lưu (%@) nên không mở lại được ghim nào. Nội "
          "dung cũ được giữ nguyên ở %@.",
          PinStore::indexPath(), PinStore::rejectedIndexPath());
    QMetaObject::invokeMethod(
        this, [this, message] { showMessage(message); }, Qt::QueuedConnection);
}

void PinApp::tellRefusedShortcuts() {
    if (const std::optional<QString> notice = ShortcutWording::takeRefusalNotice(*m_shortcuts))
        showMessage(*notice);
}

bool PinApp::hasClickThroughPin() const {
    return std::any_of(m_pins.begin(), m_pins.end(),
                       [](const auto& pin) { return pin->isClickThrough(); });
}

// Pins made now and pins reopened both get their picture here, so a failure to store is logged and
// signalled for either. The picture is connected before anyone else sees it.
std::unique_ptr<PinPicture> PinApp::newPicture(const Image& source, const QString& id) {
    std::unique_ptr<PinPicture> picture =
        PinPicture::pinned(source, id, m_writer.get(), m_pictureTiming);
    connect(picture.get(), &PinPicture::storingFailed, this, [this](const QString& error) {
        qCWarning(lcApp, "cannot store a pinned picture: %s", qUtf8Printable(error));
        emit pictureNotStored(error);
    });
    return picture;
}

// Opens a pin made by the user. Without an image the pin gets no picture, as for a note. Saving is
// left to the caller.
void PinApp::open(const PinRecord& record, std::optional<QImage> image) {
    announced(adopt(record, image ? newPicture(Image(std::move(*image)), record.id) : nullptr));
}

// Hands its argument back so that it can be wrapped around adopt(). An empty note is not
// announced, since adopt() gives it the keyboard, and nothing is announced while the pins are
// hidden.
PinWindow* PinApp::announced(PinWindow* window) {
    // A pin made by the user and left without the keyboard; restored pins come unannounced.
    if (window && (window->isImagePin() || !window->noteText().isEmpty()) && !m_hidden)
        window->announceOpening();
    return window;
}

// The one way into m_pins, for new, restored and reopened pins alike. Takes over the picture,
// wires the window's callbacks, places it, and adds it to the list before stateChanged goes out,
// so that receivers already count it. The pointer returned stays owned by m_pins. Nothing is saved
// here: a caller adding several pins saves once after the last.
PinWindow* PinApp::adopt(const PinRecord& record, std::unique_ptr<PinPicture> picture) {
    auto window = std::make_unique<PinWindow>(record, std::move(picture), *m_windows);
    PinWindow* raw = window.get();
    const QPointer<PinApp> self(this);
    const QPointer<PinWindow> weakWindow(raw);
    raw->onChange = [self] {
        if (self)
            self->save();
    };
    // Closing a window by any route that calls onClose ends in closed(), which keeps the pin for
    // reopening and takes it off the list.
    raw->onClose = [self, weakWindow] {
        if (self && weakWindow)
            self->closed(weakWindow);
    };
    connect(raw, &PinWindow::clickThroughChanged, this, &PinApp::stateChanged);
    raw->onDrop = [self, weakWindow](const QMimeData& data) {
        if (!self || !weakWindow)
            return;
        // The data lives only as long as the drop; the pins come once it is over.
        const QRectF beside = ScreenFrames::fromQt(weakWindow->geometry());
        // The frame is read at the time of the drop and passed by value: the window may have moved
        // or closed before the queued call runs.
        QMetaObject::invokeMethod(
            self,
            [self, beside, offer = PinSources::readDrop(data)] {
                if (self)
                    self->pinDropped(offer, beside);
            },
            Qt::QueuedConnection);
    };
    if (PinPicture* shown = raw->picture())
        connect(shown, &PinPicture::lost, this, [this, weakWindow] {
            if (weakWindow)
                pictureLost(weakWindow);
        });
    // Asks for the layout at each call, so a screen added or removed later is taken into account.
    raw->screenAreas = [self] {
        return self ? self->m_screens().visibleFrames : std::vector<QRectF>();
    };
    raw->placeOnScreens();
    m_pins.push_back(std::move(window));
    emit stateChanged();
    raw->showFloating();
    // A note without text is opened to be written in, so it takes the keyboard; one that already
    // has text leaves the keyboard where it is.
    if (record.kind == Kind::note && record.text.value_or(QString()).isEmpty())
        raw->takeFocus();
    return raw;
}

// Answers a picture whose pixels cannot be decoded. A window no longer in m_pins is ignored. A
// stored picture's pin is taken away without being kept for reopening and without a save at this
// point; one not stored yet goes through the window's own close, and so through closed().
void PinApp::pictureLost(PinWindow* window) {
    const auto found = std::find_if(m_pins.begin(), m_pins.end(),
                                    [window](const auto& pin) { return pin.get() == window; });
    if (found == m_pins.end())
        return;
    // A stored picture that does not decode is left out like any unrestorable record: its file
    // stays and the index drops it at the next save.
    if (window->picture()->isStored()) {
        dismiss(found);
        return;
    }
    // Nothing usable came from the clipboard or file: the pin goes as if it had been closed.
    window->close();
}

// Takes a pin off the list but lets its window live until a later turn of the event loop. The
// iterator is no longer valid after this returns.
void PinApp::dismiss(std::vector<std::unique_ptr<PinWindow>>::iterator pin) {
    std::erase_if(m_leaving, [](const QPointer<PinWindow>& window) { return !window; });
    // Ownership is released first: erasing the owning pointer would destroy the window at once,
    // possibly inside its own close handling.
    PinWindow* window = pin->release();
    m_restore->forget(window);
    m_pins.erase(pin);
    emit stateChanged();
    // Remembered so that the destructor can delete the window if the deferred deletion has not run
    // by then. Entries whose window is gone are cleared at the next dismissal.
    m_leaving.emplace_back(window);
    window->deleteLater();
}

// Runs when a window reports its close. The pin is kept first, while its record and picture are
// still at hand, then taken off the list, and saved last so that the records written no longer
// hold it. A second report for the same window finds nothing in m_pins and does nothing.
void PinApp::closed(PinWindow* window) {
    const auto found = std::find_if(m_pins.begin(), m_pins.end(),
                                    [window](const auto& pin) { return pin.get() == window; });
    if (found == m_pins.end())
        return;
    // Kept in memory to come back on request; the picture's file goes.
    m_closedPins.keep(*window);
    // The window is inside its own close handling: it is destroyed once that has returned.
    dismiss(found);
    save();
}

// The restore adds the records whose pins have not been opened yet. Passing the open pins alone
// would drop those from the index when a save comes early.
void PinApp::save() {
    m_writer->setRecords(m_restore->records(pins()));
}

// One deadline covers both waits: of 5 seconds, 3 spent on pictures leave 2 for the writer. The
// pictures come first because their work hands PNG bytes to the writer, and waiting the other way
// round could miss the last of them.
bool PinApp::flushSaves(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    if (!PinPicture::waitForWork(deadline))
        return false;
    return m_writer->waitUntilWritten(std::chrono::milliseconds(deadline.remainingTime()));
}

void PinApp::writerFailed(const QString& error) {
    // Writing may work again by now, and while quitting the quit alert says what is at stake.
    if (!m_writer->error() || m_quitGuard->isQuitting())
        return;
    const QString folder = PinStore::folder();
    qCWarning(lcApp, "cannot save the pins in %s: %s", qUtf8Printable(folder),
              qUtf8Printable(error));
    emit savingFailed(folder, error);
}

// The visible area of the screen chosen by the pointer's position.
QRectF PinApp::screenArea() const {
    const ScreenFrames::Layout layout = m_screens();
    return PinGeometry::screenFor(layout.pointer, layout.visibleFrames)
        .value_or(fallbackScreenArea);
}

// Hidden pins are included, so a new pin is placed with regard to them too.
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

// Opens a note and saves. While a drop is being handled or its files are still being pinned, the
// note goes beside the last pin placed there; otherwise it gets an ordinary place on the pointer's
// screen.
void PinApp::newNote(const QString& text) {
    const QRectF frame = m_besideFrame ? nextBeside(PinGeometry::noteSize)
                                       : PinGeometry::newNoteFrame(screenArea(), openFrames());
    open(PinRecord{Uuid::newString(), Kind::note, frame, 1.0, text}, std::nullopt);
    save();
}

// Pins one picture and saves, with an alert when it is too large. The file batch uses placeImage()
// instead, to save once a turn and to count large pictures rather than show an alert for each.
void PinApp::pinImage(const Image& picture, std::optional<QRectF> at) {
    if (PinStore::isTooLarge(picture)) {
        showMessage(L("Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh)."));
        return;
    }
    if (placeImage(picture, at))
        save();
}

// Opens a pin for a picture without checking its size or saving; both are up to the caller.
// Returns null for an invalid picture and the new window otherwise.
PinWindow* PinApp::placeImage(const Image& picture, std::optional<QRectF> at) {
    if (!picture.isValid())
        return nullptr;
    const QString id = Uuid::newString();

    // A picture without a density puts one pixel on one device pixel of the screen it opens on.
    const ScreenFrames::Layout layout = m_screens();
    // A given frame decides the screen; without one the pointer does. The screen's ratio sets the
    // size: a picture 800 pixels wide without a density takes 400 points where the ratio is 2.
    const std::optional<QRectF> screen =
        at ? PinGeometry::screenOf(*at, layout.visibleFrames)
           : PinGeometry::screenFor(layout.pointer, layout.visibleFrames);
    const Image image = picture.shownAt(layout.ratioOf(screen));
    // A given frame is used as it stands, then a place beside the last pin of a drop, then an
    // ordinary place clear of the arguments above. For the second, newImageFrame() is asked for
    // its size alone, so it gets no open frames to consider.
    QRectF frame;
    if (at)
        frame = *at;
    else if (m_besideFrame)
        // As large as a new picture would be on the screen of the pin it goes beside.
        frame = nextBeside(
            PinGeometry::newImageFrame(image.size(),
                                       PinGeometry::screenOf(*m_besideFrame, layout.visibleFrames)
                                           .value_or(fallbackScreenArea),
                                       {})
                .size());
    else
        frame = PinGeometry::newImageFrame(image.size(), screen.value_or(fallbackScreenArea),
                                           openFrames());
    // The record and the picture share one id, by which the picture's file is found again from the
    // record.
    PinWindow* window = announced(
        adopt(PinRecord{id, Kind::image, frame, 1.0, std::nullopt}, newPicture(image, id)));
    // The header read well; pixels that do not decode close the pin, and the user learns why.
    if (PinPicture* shown = window->picture())
        connect(shown, &PinPicture::lost, this, [this, file = picture.filePath()] {
            // This slot is connected after the one in adopt(), and Qt calls slots in the order
            // they were connected: the pin has been closed before the alert waits for an answer.
            showMessage(
                file ? L("Tavrin không đọc được ảnh trong %@ (dữ liệu điểm ảnh bị hỏng, không trọn "
                         "vẹn, hoặc tệp đã bị xoá) nên đã đóng ghim của ảnh.",
                         *file)
                     : L("Tavrin không đọc được ảnh vừa ghim (dữ liệu điểm ảnh bị hỏng hoặc không "
                         "trọn vẹn) nên đã đóng ghim của ảnh."));
        });
    return window;
}

void PinApp::toggleHidden() {
    // Flipped before the signal and the loop, so receivers read the new state and pins restored
    // from now on follow it.
    m_hidden = !m_hidden;
    emit stateChanged();
    for (const auto& pin : m_pins) {
        if (m_hidden)
            pin->hide();
        else
            pin->showFloating();
    }
}

// Goes round the visible pins in the order they were opened. With three shown and the third active
// the first is next; when none is active it also starts at the first, and a single pin is chosen
// again. Nothing happens when all are hidden.
void PinApp::focusNextPin() {
    std::vector<PinWindow*> shown;
    for (const auto& pin : m_pins) {
        if (pin->isVisible())
            shown.push_back(pin.get());
    }
    if (shown.empty())
        return;
    const auto focused = std::find_if(shown.begin(), shown.end(),
                                      [](const PinWindow* pin) { return pin->isActiveWindow(); });
    PinWindow* next = focused == shown.end() || std::next(focused) == shown.end()
                          ? shown.front()
                          : *std::next(focused);
    next->raise();
    next->takeFocus();
}

void PinApp::disableClickThrough() {
    for (const auto& pin : m_pins)
        pin->setClickThrough(false);
}

void PinApp::closeAll() {
    // Every stored pin counts, also those whose windows have not come yet.
    m_restore->openAll();
    Dialogs::Alert alert;
    // Counted after openAll(), so the number in the question includes the pins that were still
    // waiting.
    alert.message = LN("Đóng tất cả %d ghim?", static_cast<qint64>(m_pins.size()));
    alert.detail = L("Ảnh và ghi chú đã ghim sẽ bị xoá. Cho đến khi thoát Tavrin, bạn có thể mở "
                     "lại chúng từ menu khay.");
    alert.buttons = {L("Đóng tất cả"), L("Huỷ")};
    // Any answer but the first button leaves the pins open.
    if (Dialogs::runAlert(alert) != Dialogs::Answer::first)
        return;
    m_closedPins.beginClosingAll();
    // Walks the copy made by pins(), because each close takes its pin out of m_pins. The pins
    // closed between the two calls around this loop form one closing and are reopened together.
    for (PinWindow* pin : pins())
        pin->close();
    m_closedPins.endClosingAll();
    emit stateChanged();
}

void PinApp::reopenClosed() {
    if (!canReopen())
        return;
    const ScreenFrames::Layout layout = m_screens();
    // The newest closing is used up by this call. Its pictures are made under their old ids and
    // stored again; one that cannot be read back is told to the user and left out, and the others
    // still come.
    std::vector<ClosedPins::Reopened> reopened = m_closedPins.reopenNewest(
        [this](const Image& picture, const QString& id) { return newPicture(picture, id); },
        [&layout](const QRectF& frame) {
            return layout.ratioOf(PinGeometry::screenOf(frame, layout.visibleFrames));
        },
        [this](const QString& path) {
            showMessage(L("Không đọc lại được ảnh của ghim từ %@.", path));
        });
    // adopt() and not open(): the picture has been made already, and a reopened pin is not
    // announced.
    for (ClosedPins::Reopened& pin : reopened)
        adopt(pin.record, std::move(pin.picture));
    save();
    emit stateChanged();
}

// Waits until the user has answered. Code that must not be held up queues the call instead.
void PinApp::showMessage(const QString& message) {
    Dialogs::Alert alert;
    alert.message = QStringLiteral("Tavrin");
    alert.detail = message;
    static_cast<void>(Dialogs::runAlert(alert));
}

// Pins what the clipboard offers: pictures, files or text. Once those three are ruled out the
// offer holds a refusal, so std::get finds one. Two refusals have a message of their own; the
// others share the last one.
void PinApp::pinClipboard() {
    const PinSources::Offer offer = PinSources::readClipboard();
    if (const auto* images = std::get_if<std::vector<Image>>(&offer)) {
        for (const Image& image : *images)
            pinImage(image);
    } else if (const auto* files = std::get_if<PinSources::Files>(&offer)) {
        // Marked as copied, so files that are there but are no pictures are passed over without a
        // message when there are few enough to pin at once.
        pinFiles(files->paths, true);
    } else if (const auto* text = std::get_if<QString>(&offer)) {
        pinText(*text);
    } else if (std::get<PinSources::Refusal>(offer) == PinSources::Refusal::unanswered) {
        showMessage(L("Chương trình đang giữ bộ nhớ tạm không trả lời nên Tavrin không đọc được "
                      "nội dung vừa copy. Hãy copy lại rồi thử lại."));
    } else if (std::get<PinSources::Refusal>(offer) == PinSources::Refusal::secret) {
        showMessage(L("Nội dung trong bộ nhớ tạm được đánh dấu là bí mật (ví dụ mật khẩu) "
                      "nên Tavrin không ghim."));
    } else {
        showMessage(L("Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình bằng ⌃⇧⌘4 (chụp vào bộ nhớ tạm) "
                      "hoặc copy một ảnh rồi thử lại."));
    }
}

// Text of exactly maxLength still fits whole. Longer text is cut, and the note is opened before
// the message, so it is already there while the user reads.
void PinApp::pinText(const QString& text) {
    if (text.size() <= NoteText::maxLength) {
        newNote(text);
        return;
    }
    newNote(NoteText::leftPart(text, NoteText::maxLength));
    showMessage(L("Văn bản vừa copy dài %d ký tự; một ghi chú chứa được nhiều nhất %d ký tự "
                  "nên chỉ phần đầu được ghim.",
                  static_cast<qint64>(text.size()), static_cast<qint64>(NoteText::maxLength)));
}

// Needs m_besideFrame to be set. The frame found becomes the new m_besideFrame, so pins line up
// one after another: of three pictures dropped on a pin, the first goes beside that pin, the
// second beside the first and the third beside the second.
QRectF PinApp::nextBeside(QSizeF size) {
    const ScreenFrames::Layout layout = m_screens();
    const QRectF area =
        PinGeometry::screenOf(*m_besideFrame, layout.visibleFrames).value_or(fallbackScreenArea);
    m_besideFrame = PinGeometry::besideFrame(size, *m_besideFrame, area);
    return *m_besideFrame;
}

// Pins what was dropped on a window, beside that window. Each refusal shows its message and
// returns before m_besideFrame is touched.
void PinApp::pinDropped(const PinSources::Offer& offer, const QRectF& beside) {
    if (const auto* refusal = std::get_if<PinSources::Refusal>(&offer)) {
        switch (*refusal) {
        case PinSources::Refusal::remote:
            showMessage(L("Tavrin chỉ ghim tệp trên máy này và không tải gì từ mạng: "
                          "hãy lưu tệp về máy rồi thả lại."));
            return;
        case PinSources::Refusal::noPictures:
            showMessage(L("Không tệp nào được thả là ảnh Tavrin đọc được; không ghim gì."));
            return;
        case PinSources::Refusal::empty:
        case PinSources::Refusal::secret:
        case PinSources::Refusal::unanswered:
            showMessage(L("Tavrin chỉ ghim ảnh, tệp ảnh và chữ; thứ vừa thả không được ghim."));
            return;
        }
    }
    // Pins a request still pinning in the background goes on placing as it did.
    if (!m_fileBatch->isRunning())
        m_besideFrame = beside;
    // The same offers as from the clipboard, but files are not marked as copied: the user chose to
    // drop them here, so those that cannot be pinned are named.
    if (const auto* images = std::get_if<std::vector<Image>>(&offer)) {
        for (const Image& image : *images)
            pinImage(image);
    } else if (const auto* files = std::get_if<PinSources::Files>(&offer)) {
        pinFiles(files->paths);
    } else if (const auto* text = std::get_if<QString>(&offer)) {
        pinText(*text);
    }
    // Files pinned in the background keep going beside the pin until they are done.
    if (!m_fileBatch->isRunning())
        m_besideFrame.reset();
}

void PinApp::pinFile() {
    if (const std::optional<QStringList> files = PinSources::chooseFiles())
        pinFiles(*files);
}

// Up to FileBatch::askAbove files are pinned before this returns, even while a batch is running;
// more are confirmed and left to the batch. So 10 files come at once and 11 bring up the question.
void PinApp::pinFiles(const QStringList& files, bool copied) {
    if (files.size() <= FileBatch::askAbove) {
        QStringList refused;
        for (const QString& file : files) {
            if (const std::optional<Image> image = Image::fromFile(file);
                image && image->isValid()) {
                pinImage(*image);
                continue;
            }
            // A file with no reason found is reported as not being a picture.
            const PinSources::Unreadable why = PinSources::whyUnreadable(file, false)
                                                   .value_or(PinSources::Unreadable::notAPicture);
            // Of copied files, only the missing ones are named.
            if (!copied || why == PinSources::Unreadable::missing)
                refused << L("%@: %@", file, PinSources::reasonText(why));
        }
        // One message for all the files refused, after the others have been pinned.
        if (!refused.isEmpty())
            showMessage(LN("Tavrin không ghim được %d tệp:", refused.size()) + u'\n' +
                        refused.join(u'\n'));
        return;
    }
    // The batch holds a single list, and starting it again would drop the files it has not
    // reached.
    if (m_fileBatch->isRunning()) {
        showMessage(L("Tavrin vẫn đang ghim các tệp trước (còn %d tệp). Hãy đợi xong, hoặc chọn "
                      "“Dừng ghim tệp” trong menu khay, rồi thử lại.",
                      static_cast<qint64>(m_fileBatch->left())));
        return;
    }
    Dialogs::Alert alert;
    alert.message = FileBatch::question(files.size());
    alert.detail = FileBatch::questionDetail(files.size());
    alert.buttons = {L("Ghim"), L("Huỷ")};
    if (Dialogs::runAlert(alert) != Dialogs::Answer::first)
        return;
    // Returns before the first file is read. What could not be pinned is told when the batch emits
    // finished.
    m_fileBatch->start(files);
}

// 0 when no batch is running.
qsizetype PinApp::filesLeftToPin() const {
    return m_fileBatch->left();
}

// Pins already made stay. The batch still emits finished, so files it could not pin before the
// stop are reported.
void PinApp::stopPinningFiles() {
    m_fileBatch->stop();
}

void PinApp::setScreenCapture(std::unique_ptr<ScreenCapture> capture) {
    m_areaCapture->setScreenCapture(std::move(capture));
}

AreaPicker* PinApp::areaPicker() const {
    return m_areaCapture->picker();
}

// Returns nothing here: the picture arrives through the picked signal connected in the
// constructor, and a failure through failed.
void PinApp::pinArea() {
    m_areaCapture->start();
}

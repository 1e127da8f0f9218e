/*
 * Takes a picture of a screen area while keeping the pins out of it. start() hides the visible
 * pins and waits until their windows are unexposed or destroyed, or until one second has passed;
 * choose() then grabs the screens and opens the picker. The picker's answer comes to chosen(),
 * which drops the picker, brings the pins back and emits the result. Where screens cannot be
 * grabbed, start() hands the work to the desktop's chooser and none of these steps run.
 */
#include "app/AreaCapture.h"

#include "app/AreaPicker.h"
#include "lang/Localize.h"
#include "pins/PinWindow.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenFrames.h"
#include "platform/ScreenWindows.h"

#include <QTimer>

#include <malloc.h>

using namespace std::chrono_literals;

AreaCapture::AreaCapture(Pins pins, PinsHidden pinsHidden)
    : m_pins(std::move(pins)), m_pinsHidden(std::move(pinsHidden)),
      m_capture(ScreenCapture::create()) {
    // Besides limiting the wait, the running timer marks that a wait is under way: unmapped() does
    // nothing once it is inactive.
    m_unmapCeiling.setSingleShot(true);
    m_unmapCeiling.setInterval(1s);
    connect(&m_unmapCeiling, &QTimer::timeout, this, [this] {
        stopWaiting();
        choose();
    });
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
AreaCapture::~AreaCapture() = default;

void AreaCapture::setScreenCapture(std::unique_ptr<ScreenCapture> capture) {
    m_capture = std::move(capture);
}

void AreaCapture::start() {
    if (m_busy)
        return;
    if (!m_capture->canGrabScreens() && !m_capture->canChoose()) {
        emit failed(L("Ở đây Tavrin không chụp được màn hình: máy không có dịch vụ chụp màn hình "
                      "của môi trường làm việc (xdg-desktop-portal). Hãy cài xdg-desktop-portal "
                      "cùng phần dành cho môi trường đang dùng, hoặc chụp bằng công cụ của máy "
                      "rồi ghim ảnh vừa copy."));
        return;
    }
    // The answer may come after this object is gone, so the callback holds a QPointer. A null
    // picture ends quietly with neither signal, and a real one carries no frame since its place on
    // the screen is not known.
    if (!m_capture->canGrabScreens()) {
        // The desktop shows its own chooser and hands back the picture.
        m_capture->choose([self = QPointer<AreaCapture>(this)](ScreenCapture::Outcome outcome) {
            if (!self)
                return;
            if (const QString* error = std::get_if<QString>(&outcome)) {
                emit self->failed(L(
                    "Không chụp được màn hình: máy tính không trả lời yêu cầu chụp (%@).", *error));
                return;
            }
            const QImage& picture = std::get<QImage>(outcome);
            if (!picture.isNull())
                emit self->picked(picture, std::nullopt);
        });
        return;
    }
    m_busy = true;
    m_hidden.clear();
    for (PinWindow* pin : m_pins()) {
        if (pin->isVisible()) {
            // The filter goes on before hide(), so the expose event that follows cannot be missed.
            // A pin without a native window is hidden too but has nothing to wait for.
            if (QWindow* window = pin->windowHandle()) {
                window->installEventFilter(this);
                // A pin closed meanwhile is gone too.
                connect(window, &QObject::destroyed, this, &AreaCapture::windowGone,
                        Qt::UniqueConnection);
                m_unmapping.emplace_back(window);
            }
            pin->hide();
            m_hidden.emplace_back(pin);
        }
    }
    // Even with nothing to wait for, choose() runs on a later turn, so its signals come after
    // start() has returned.
    if (m_unmapping.empty()) {
        QTimer::singleShot(0, this, &AreaCapture::choose);
        return;
    }
    m_unmapCeiling.start();
}

bool AreaCapture::eventFilter(QObject* watched, QEvent* event) {
    // The X server's unmap reaches a window as an expose event that leaves it unexposed; it is
    // read once the window has handled it.
    if (event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QWindow>(qobject_cast<QWindow*>(watched))] {
                // A window destroyed before this queued call reads as null and counts as gone; one
                // that is still exposed merely repainted and keeps its place in the wait.
                if (!window || !window->isExposed())
                    unmapped(window);
            },
            Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// Entries whose windows have died are dropped on each call, which is why windowGone() can pass
// null: the QPointer is already cleared when destroyed is emitted.
void AreaCapture::unmapped(QWindow* window) {
    std::erase_if(m_unmapping, [window](const QPointer<QWindow>& waiting) {
        return !waiting || waiting == window;
    });
    if (window)
        window->removeEventFilter(this);
    // With two pins the first report leaves one entry and returns, and the second goes on to
    // choose(). A report that arrives after the ceiling has passed stops here, so the screens are
    // not grabbed twice.
    if (!m_unmapping.empty() || !m_unmapCeiling.isActive())
        return;
    stopWaiting();
    choose();
}

void AreaCapture::windowGone() {
    unmapped(nullptr);
}

void AreaCapture::stopWaiting() {
    m_unmapCeiling.stop();
    for (const QPointer<QWindow>& window : std::exchange(m_unmapping, {})) {
        if (window)
            window->removeEventFilter(this);
    }
}

void AreaCapture::choose() {
    std::vector<ScreenCapture::Shot> shots = m_capture->grabScreens();
    // The pins come back and the busy flag is cleared before the failure is told, so a receiver
    // may start again at once.
    if (shots.empty()) {
        chosen(std::nullopt);
        emit failed(L("Không chụp được màn hình."));
        return;
    }
    // Pins are on their way off the screen; their frames may not have followed yet.
    std::vector<WId> pins;
    // internalWinId() is used because winId() would create a native window for a pin that has
    // none.
    for (PinWindow* pin : m_pins()) {
        if (pin->internalWinId() != 0)
            pins.push_back(pin->internalWinId());
    }
    m_picker = std::make_unique<AreaPicker>(std::move(shots), ScreenWindows::frontToBack(pins));
    connect(m_picker.get(), &AreaPicker::picked, this,
            [this](QRect area, QImage pixels) { chosen(std::pair(area, std::move(pixels))); });
    connect(m_picker.get(), &AreaPicker::cancelled, this, [this] { chosen(std::nullopt); });
    m_picker->show();
}

void AreaCapture::chosen(std::optional<std::pair<QRect, QImage>> area) {
    // The picker emitted from inside its own handling: it goes on a later turn. Its frozen
    // screens are large: the allocator gives their pages back once they are freed.
    if (m_picker) {
        // Released first, so picker() returns null at once and a new picker can be made while the
        // old one waits for deletion.
        AreaPicker* picker = m_picker.release();
        connect(picker, &QObject::destroyed, [] { malloc_trim(0); });
        picker->deleteLater();
    }
    m_busy = false;
    // Asked now, not at the start, so a change made while the area was being chosen counts.
    const bool stayHidden = m_pinsHidden();
    for (const QPointer<PinWindow>& pin : std::exchange(m_hidden, {})) {
        if (pin && !stayHidden)
            pin->showFloating();
    }
    if (area)
        emit picked(area->second, ScreenFrames::fromQt(area->first));
}

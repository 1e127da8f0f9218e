#include "app/QuitGuard.h"

#include "app/Logging.h"
#include "lang/Localize.h"
#include "pins/PinPicture.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"
#include "store/UnsavedChanges.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>

#include <algorithm>
#include <utility>

QuitGuard::QuitGuard(PinWriter& writer, Pins pins) : m_writer(writer), m_pins(std::move(pins)) {
    qApp->installEventFilter(this);
}

QuitGuard::~QuitGuard() = default;

bool QuitGuard::eventFilter(QObject* watched, QEvent* event) {
    // Qt answers a request to quit by closing every window first, and closing a pin deletes it:
    // quitting ends the event loop directly instead, leaving every pin where it is kept.
    // The last changes may still be on their way to the disk: quitting waits for them.
    if (watched == qApp && event->type() == QEvent::Quit) {
        if (!m_quitting && finishSaving())
            QCoreApplication::exit(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool QuitGuard::finishSaving() {
    m_quitting = true;
    // A move or resize still settling is the user's last word on that pin.
    for (PinWindow* pin : m_pins())
        pin->settleNow();
    for (;;) {
        const QDeadlineTimer deadline(wait);
        // Pictures still being decoded for restored pins hold nothing that could be lost.
        static_cast<void>(PinPicture::waitForWork(deadline));
        const std::vector<PinWindow*> pins = m_pins();
        const auto storing = std::count_if(pins.begin(), pins.end(), [](const PinWindow* pin) {
            return pin->picture() && pin->picture()->isStoring();
        });
        if (storing == 0 &&
            m_writer.waitUntilWritten(std::chrono::milliseconds(deadline.remainingTime())))
            return true;
        Dialogs::Alert alert;
        alert.message = L("Chưa lưu được ghim");
        alert.detail = unsavedText(static_cast<int>(storing));
        alert.buttons = {L("Thử lại"), L("Vẫn thoát")};
        // A signal to quit that came while the alert waited has settled everything itself.
        if (Dialogs::runAlert(alert) != Dialogs::Answer::first || m_quittingNow)
            return true;
        m_writer.retryNow();
    }
}

void QuitGuard::quitNow() {
    if (std::exchange(m_quittingNow, true))
        return;
    m_quitting = true;
    // Keys the display server has already sent are typed before the end.
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    for (PinWindow* pin : m_pins())
        pin->settleNow();
    const QDeadlineTimer deadline(wait);
    static_cast<void>(PinPicture::waitForWork(deadline));
    if (!m_writer.waitUntilWritten(std::chrono::milliseconds(deadline.remainingTime()))) {
        const PinWriter::Unwritten left = m_writer.unwritten();
        if (left.records || !left.pictures.empty()) {
            const QString reason = m_writer.error().value_or(QStringLiteral("no time left"));
            if (const std::optional<QString> kept =
                    UnsavedChanges::keep(left.records, left.pictures))
                qCWarning(lcApp,
                          "cannot save the pins in %s (%s): the last changes are kept in %s "
                          "until the next start",
                          qUtf8Printable(PinStore::folder()), qUtf8Printable(reason),
                          qUtf8Printable(*kept));
            else
                qCWarning(lcApp,
                          "cannot save the pins in %s (%s) nor keep the last changes "
                          "elsewhere: they are lost",
                          qUtf8Printable(PinStore::folder()), qUtf8Printable(reason));
        }
    }
    QCoreApplication::exit(0);
}

QString QuitGuard::unsavedText(int storing) const {
    const PinWriter::Backlog backlog = m_writer.backlog();
    const std::size_t pins = m_pins().size();
    QStringList lost;
    if (backlog.index && pins > 0)
        lost << LN("các thay đổi mới nhất của %d ghim", static_cast<qint64>(pins));
    if (const int pictures = backlog.pictures + storing; pictures > 0)
        lost << LN("%d ảnh", pictures);
    const QString what =
        lost.isEmpty() ? L("các thay đổi mới nhất") : lost.join(QStringLiteral(", "));
    const QString folder = PinStore::folder();
    if (const std::optional<QString> error = m_writer.error())
        return L("Tavrin không ghi được vào %@: %@.\n\nNếu thoát bây giờ sẽ mất %@.", folder,
                 *error, what);
    return L("Tavrin chưa ghi xong vào %@.\n\nNếu thoát bây giờ sẽ mất %@.", folder, what);
}

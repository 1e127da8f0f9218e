#include "lang/SettingsAlert.h"

#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QCoreApplication>

namespace {

bool told = false;

} // namespace

namespace SettingsAlert {

void report(const std::optional<QString>& writeError) {
    if (!writeError) {
        told = false;
        return;
    }
    // Without an application nobody could be told; Settings has logged the failure.
    if (told || !QCoreApplication::instance())
        return;
    told = true;
    Dialogs::Alert alert;
    alert.message = L("Chưa lưu được lựa chọn");
    alert.detail = L("Tavrin không ghi được lựa chọn vào %@: %@. Lựa chọn vẫn có hiệu lực cho "
                     "đến khi thoát Tavrin.",
                     Settings::filePath(), *writeError);
    // Not from inside the change: the alert waits for an answer, and the caller is mid-way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [alert] { static_cast<void>(Dialogs::runAlert(alert)); },
        Qt::QueuedConnection);
}

} // namespace SettingsAlert

/*
 * Turns failures around the settings file into alerts, with one flag shared by both entry points
 * to keep them from repeating. Each entry point words its alert at once but queues it, so the
 * dialog opens after the caller has returned to the event loop. A successful write clears the
 * flag.
 */
#include "lang/SettingsAlert.h"

#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QCoreApplication>

namespace {

// Set once an alert is queued, so ten failed writes in a row give one alert.
bool told = false;

QString describe(Settings::FileProblem problem) {
    switch (problem) {
    case Settings::FileProblem::notRegular:
        return L("đó không phải là một file thường");
    case Settings::FileProblem::tooLarge:
        break;
    }
    return L("file lớn hơn %d KB", Settings::maxFileSize / 1024);
}

// Not from inside the change: the alert waits for an answer, and the caller is mid-way.
void showLater(const Dialogs::Alert& alert) {
    // The alert is captured by value because it runs after showLater has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [alert] { static_cast<void>(Dialogs::runAlert(alert)); },
        Qt::QueuedConnection);
}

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
    // A problem with the file itself gives a worded reason; otherwise the write's own error text
    // is shown.
    const std::optional<Settings::FileProblem> problem = Settings::fileProblem();
    Dialogs::Alert alert;
    alert.message = L("Chưa lưu được lựa chọn");
    alert.detail = L("Tavrin không ghi được lựa chọn vào %@: %@. Lựa chọn vẫn có hiệu lực cho "
                     "đến khi thoát Tavrin.",
                     Settings::filePath(), problem ? describe(*problem) : *writeError);
    showLater(alert);
}

void tellUnusableFile() {
    const std::optional<Settings::FileProblem> problem = Settings::fileProblem();
    if (!problem || !QCoreApplication::instance())
        return;
    told = true;
    Dialogs::Alert alert;
    alert.message = L("Không dùng được file cài đặt");
    alert.detail = L("Tavrin không đọc và không ghi vào %@ vì %@. Tavrin dùng cài đặt mặc định, "
                     "và những gì bạn chọn trong lần chạy này sẽ mất khi thoát Tavrin.",
                     Settings::filePath(), describe(*problem));
    showLater(alert);
}

} // namespace SettingsAlert

/*
 * Puts two update actions into a menu and keeps them in step with an UpdateChecker. addItems
 * creates and connects them, then has refreshItems set their text and visibility from the
 * checker's state. Nothing here listens for changes in that state, so refreshItems has to be
 * called again after one. Choosing the check action starts a coroutine that waits for the checker
 * and then reports in an alert.
 */
#include "update/UpdateMenu.h"

#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "update/UpdateChecker.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>

namespace {

QIcon downloadIcon() {
    if (const std::optional<QString> path =
            Resources::resourcePath(QStringLiteral("download"), QStringLiteral("svg")))
        return QIcon(*path);
    // The second theme icon is used only if the theme lacks the first.
    return QIcon::fromTheme(QStringLiteral("emblem-downloads"),
                            QIcon::fromTheme(QStringLiteral("go-down")));
}

// The pointer is taken by value so that the coroutine keeps its own copy across the suspension; it
// turns null if the checker is destroyed meanwhile.
QCoro::Task<> runCheck(QPointer<UpdateChecker> checker) {
    co_await checker->check(true);
    if (!checker)
        co_return;
    Dialogs::Alert alert;
    alert.message = L("Cập nhật");
    if (const std::optional<UpdateChecker::Available> offer = checker->available()) {
        alert.detail = L("Đã có %@ %@", checker->appName(), offer->version) + u'\n' +
                       L("Bạn đang dùng bản %@.", checker->currentVersion());
        alert.buttons = {L("Tải bản mới"), L("Để sau")};
        const Dialogs::Answer answer = Dialogs::runAlert(alert);
        if (checker && answer == Dialogs::Answer::first)
            checker->openDownloadPage();
    } else if (const std::optional<QString> message = checker->message()) {
        // With neither an offer nor a message, no alert appears.
        alert.detail = *message;
        Dialogs::runAlert(alert);
    }
    // The alert ran its own event loop, in which the checker may have gone.
    if (checker)
        checker->setMessage(std::nullopt);
}

} // namespace

namespace UpdateMenu {

Items addItems(QMenu* menu) {
    return addItems(menu, UpdateChecker::shared());
}

Items addItems(QMenu* menu, UpdateChecker& checker) {
    Items items;
    items.offer = menu->addAction(downloadIcon(), QString());
    // Passing the checker as context ends the connection when it is destroyed, so the captured
    // reference is not used afterwards.
    QObject::connect(items.offer, &QAction::triggered, &checker,
                     [&checker] { checker.openDownloadPage(); });
    items.check = menu->addAction(QString());
    // The task is not kept: it runs on by itself until its alert is answered.
    QObject::connect(items.check, &QAction::triggered, &checker,
                     [&checker] { UpdateMenu::check(checker); });
    refreshItems(items, checker);
    return items;
}

void refreshItems(const Items& items, UpdateChecker& checker) {
    // The pointer is null once the menu has deleted its action.
    if (items.offer) {
        const std::optional<UpdateChecker::Available>& offer = checker.available();
        items.offer->setText(
            offer ? L("Đã có %@ %@. Bấm để tải về.", checker.appName(), offer->version)
                  : QString());
        items.offer->setVisible(offer.has_value());
    }
    if (items.check) {
        // Without a feed address a check could only say so: the item is left out.
        items.check->setVisible(checker.feedURL().has_value());
        items.check->setEnabled(!checker.isChecking());
        items.check->setText(checker.isChecking() ? L("Đang kiểm tra cập nhật…")
                                                  : L("Kiểm tra cập nhật…"));
    }
}

QCoro::Task<> check(UpdateChecker& checker) {
    return runCheck(&checker);
}

} // namespace UpdateMenu

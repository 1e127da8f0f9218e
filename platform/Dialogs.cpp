#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::deque<Dialogs::Answer>& queue() {
    static std::deque<Dialogs::Answer> answers;
    return answers;
}

std::vector<Dialogs::Shown>& shown() {
    static std::vector<Dialogs::Shown> dialogs;
    return dialogs;
}

std::optional<Dialogs::Answer> takeQueued(Dialogs::Shown dialog) {
    // Without a screen nobody could answer a modal dialog: it counts as dismissed.
    if (queue().empty() && QGuiApplication::platformName() == u"offscreen")
        queue().emplace_back(std::monostate{});
    if (queue().empty())
        return std::nullopt;
    shown().push_back(std::move(dialog));
    // Alternative by alternative: moving the whole variant trips a false maybe-uninitialized
    // warning in GCC 12.
    std::optional<Dialogs::Answer> answer;
    std::visit([&answer](auto& value) { answer.emplace(std::move(value)); }, queue().front());
    queue().pop_front();
    return answer;
}

void bringToFront(QWidget* dialog) {
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

namespace Dialogs {

int runAlert(const Alert& alert) {
    if (const std::optional<Answer> answer = takeQueued(alert)) {
        const int* button = std::get_if<int>(&*answer);
        return button ? *button : cancelResponse;
    }
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Tavrin"));
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    // Without a width of its own the box wraps a sentence every few words.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    std::vector<QAbstractButton*> buttons;
    if (alert.buttons.isEmpty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
    } else {
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            buttons.push_back(box.addButton(alert.buttons[i], role));
        }
        box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    }
    if (alert.activate)
        bringToFront(&box);
    box.exec();
    const auto found = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return found == buttons.end() ? firstButton + static_cast<int>(buttons.size()) - 1
                                  : firstButton + static_cast<int>(found - buttons.begin());
}

std::optional<QStringList> runOpenPanel(const OpenPanel& panel) {
    if (const std::optional<Answer> answer = takeQueued(panel)) {
        const auto* files = std::get_if<QStringList>(&*answer);
        return files ? std::optional(*files) : std::nullopt;
    }
    QFileDialog dialog;
    dialog.setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(panel.nameFilter);
    bringToFront(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> runSavePanel(const SavePanel& panel) {
    if (const std::optional<Answer> answer = takeQueued(panel)) {
        const auto* path = std::get_if<QString>(&*answer);
        return path ? std::optional(*path) : std::nullopt;
    }
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(panel.nameFilter);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(panel.proposedName);
    bringToFront(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void queueAnswer(Answer answer) {
    queue().emplace_back(std::move(answer));
}

std::vector<Shown> takeShown() {
    return std::exchange(shown(), {});
}

bool hasQueuedAnswers() {
    return !queue().empty();
}

} // namespace Dialogs

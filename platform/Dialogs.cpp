#include "platform/Dialogs.h"

#include "platform/Settings.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>

namespace {

std::deque<Dialogs::Reply>& queue() {
    static std::deque<Dialogs::Reply> answers;
    return answers;
}

std::vector<Dialogs::Shown>& shown() {
    static std::vector<Dialogs::Shown> dialogs;
    return dialogs;
}

std::optional<Dialogs::Reply> takeQueued(Dialogs::Shown dialog) {
    // Without a screen nobody could answer a modal dialog: it counts as dismissed.
    if (queue().empty() && QGuiApplication::platformName() == u"offscreen")
        queue().emplace_back(std::monostate{});
    if (queue().empty())
        return std::nullopt;
    shown().push_back(std::move(dialog));
    // Alternative by alternative: moving the whole variant trips a false maybe-uninitialized
    // warning in GCC 12.
    std::optional<Dialogs::Reply> answer;
    std::visit([&answer](auto& value) { answer.emplace(std::move(value)); }, queue().front());
    queue().pop_front();
    return answer;
}

const QString lastFolderKey = QStringLiteral("lastPanelFolder");
// Qt's own dialog opens too small to read its columns.
constexpr QSize readableDialogSize{920, 580};

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void rememberFolderOf(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    // A convenience rather than a choice: when it cannot be kept, a log line is enough.
    if (isFolder(folder))
        Settings::set(lastFolderKey, folder);
}

// Qt's dialog where the platform theme has no file chooser of its own: wide enough that names
// are not cut, with the usual places at hand.
void fitForReading(QFileDialog& dialog) {
    dialog.resize(readableDialogSize);
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (isFolder(pictures) && QDir(pictures) != QDir::home())
        places << QUrl::fromLocalFile(pictures);
    places << QUrl::fromLocalFile(QDir::rootPath());
    dialog.setSidebarUrls(places);
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// Gives `box` the alert's texts and buttons, which it returns in the alert's order.
std::vector<QAbstractButton*> fill(QMessageBox& box, const Dialogs::Alert& alert) {
    box.setWindowTitle(QStringLiteral("Tavrin"));
    box.setText(alert.message);
    box.setInformativeText(alert.detail);
    // A screen reader names the alert by its message and reads the detail with it.
    box.setAccessibleName(alert.message);
    box.setAccessibleDescription(alert.detail);
    // Without a width of its own the box wraps a sentence every few words.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    std::vector<QAbstractButton*> buttons;
    if (alert.buttons.isEmpty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
        return buttons;
    }
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(alert.buttons[i], role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    return buttons;
}

} // namespace

namespace Dialogs {

void present(QWidget* window, bool takeFocus) {
    if (!window->isVisible()) {
        // Pins float in the window manager's top layer: a window of ours only shows above them
        // from there, and only if it is raised after them.
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
        // Dialogs centre themselves on the pointer's screen; other windows are placed here.
        if (!qobject_cast<QDialog*>(window)) {
            const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen) {
                window->adjustSize();
                QRect frame(QPoint(), window->size());
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
        }
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
    window->show();
    window->raise();
    if (takeFocus)
        window->activateWindow();
}

QString startFolder() {
    if (const std::optional<QString> last = Settings::string(lastFolderKey);
        last && isFolder(*last))
        return *last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return isFolder(pictures) ? pictures : QDir::homePath();
}

std::unique_ptr<QFileDialog> makeOpenDialog(const OpenDialog& panel) {
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(panel.title);
    dialog->setNameFilter(panel.nameFilter);
    dialog->setDirectory(startFolder());
    fitForReading(*dialog);
    return dialog;
}

std::unique_ptr<QFileDialog> makeSaveDialog(const SaveDialog& panel) {
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(panel.title);
    dialog->setNameFilter(panel.nameFilter);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(startFolder());
    dialog->selectFile(panel.proposedName);
    fitForReading(*dialog);
    return dialog;
}

Answer runAlert(const Alert& alert) {
    if (const std::optional<Reply> answer = takeQueued(alert)) {
        const Answer* button = std::get_if<Answer>(&*answer);
        return button ? *button : Answer::cancelled;
    }
    QMessageBox box;
    const std::vector<QAbstractButton*> buttons = fill(box, alert);
    present(&box, alert.takeFocus);
    box.exec();
    const auto found = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    const auto index = found == buttons.end() ? buttons.size() - 1 : found - buttons.begin();
    return static_cast<Answer>(static_cast<int>(Answer::first) + static_cast<int>(index));
}

std::unique_ptr<QMessageBox> showAlert(const Alert& alert) {
    if (takeQueued(alert))
        return nullptr;
    auto box = std::make_unique<QMessageBox>();
    static_cast<void>(fill(*box, alert));
    box->setWindowModality(Qt::NonModal);
    present(box.get(), alert.takeFocus);
    return box;
}

std::optional<QStringList> runOpenDialog(const OpenDialog& panel) {
    std::optional<QStringList> files;
    if (const std::optional<Reply> answer = takeQueued(panel)) {
        if (const auto* chosen = std::get_if<QStringList>(&*answer))
            files = *chosen;
    } else {
        const std::unique_ptr<QFileDialog> dialog = makeOpenDialog(panel);
        // Modal before it is shown: exec() cannot make a visible window modal.
        dialog->setWindowModality(Qt::ApplicationModal);
        present(dialog.get());
        if (dialog->exec() == QDialog::Accepted)
            files = dialog->selectedFiles();
    }
    if (files && !files->isEmpty())
        rememberFolderOf(files->first());
    return files;
}

std::optional<QString> runSaveDialog(const SaveDialog& panel) {
    std::optional<QString> path;
    if (const std::optional<Reply> answer = takeQueued(panel)) {
        if (const auto* chosen = std::get_if<QString>(&*answer))
            path = *chosen;
    } else {
        const std::unique_ptr<QFileDialog> dialog = makeSaveDialog(panel);
        dialog->setWindowModality(Qt::ApplicationModal);
        present(dialog.get());
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().first();
    }
    if (path)
        rememberFolderOf(*path);
    return path;
}

void queueAnswer(Reply reply) {
    queue().emplace_back(std::move(reply));
}

std::vector<Shown> takeShown() {
    return std::exchange(shown(), {});
}

bool hasQueuedAnswers() {
    return !queue().empty();
}

} // namespace Dialogs

#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QFileDialog;
class QMessageBox;
class QWidget;

// Every modal alert and file panel of the application goes through here. Tests queue answers in
// advance; each queued answer replaces one dialog, and the dialog is recorded instead of shown.
// What is shown appears above every pin, with the keyboard focus, on the screen under the
// pointer, where the user asked for it.
namespace Dialogs {

// The button of an alert that was chosen, in the order given; Esc or closing the window
// chooses the last one.
enum class Answer { cancelled, first, second, third };

struct Alert {
    QString message;
    QString detail;
    QStringList buttons; // empty: a single OK button
    // Off for news nobody asked for (a failed save), so typing into a note goes on undisturbed.
    bool takeFocus = true;
};

struct OpenDialog {
    QString nameFilter;
    bool multipleSelection = true;
    QString title = {}; // the window's title
};

struct SaveDialog {
    QString proposedName;
    QString nameFilter;
    QString title = {}; // the window's title
};

Answer runAlert(const Alert& alert);
// Says something without waiting for an answer: the alert stands above the pins like every
// window of the application, blocks none of them and closes with Esc, Enter or its button. The
// caller keeps it; nothing when a test took it in place of an answer.
[[nodiscard]] std::unique_ptr<QMessageBox> showAlert(const Alert& alert);
// The chosen files, or nothing when cancelled.
std::optional<QStringList> runOpenDialog(const OpenDialog& panel);
// The chosen location, or nothing when cancelled.
std::optional<QString> runSaveDialog(const SaveDialog& panel);

// Brings a window of the application to the user: above every pin, focused, centred on the
// screen under the pointer when it opens.
void present(QWidget* window, bool takeFocus = true);

// The file dialogs as they are shown. The desktop's own file chooser is used where Qt's platform
// theme offers one (GTK, KDE, the file chooser portal); otherwise Qt's dialog, sized for reading,
// opens in the last folder chosen from, else the user's pictures folder, else home.
std::unique_ptr<QFileDialog> makeOpenDialog(const OpenDialog& panel);
std::unique_ptr<QFileDialog> makeSaveDialog(const SaveDialog& panel);
// The folder the next panel opens in.
QString startFolder();

// For tests: answers for the next dialogs, in order, and what was asked.
// Nothing (a cancelled dialog), an alert's answer, the chosen files, a save location.
using Reply = std::variant<std::monostate, Answer, QStringList, QString>;
using Shown = std::variant<Alert, OpenDialog, SaveDialog>;
void queueAnswer(Reply reply);
std::vector<Shown> takeShown();
bool hasQueuedAnswers();

} // namespace Dialogs

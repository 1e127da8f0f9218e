#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QFileDialog;
class QWidget;

// Every modal alert and file panel of the application goes through here. Tests queue answers in
// advance; each queued answer replaces one dialog, and the dialog is recorded instead of shown.
// What is shown appears above every pin, with the keyboard focus, on the screen under the
// pointer, where the user asked for it.
namespace Dialogs {

inline constexpr int firstButton = 1000;
inline constexpr int cancelResponse = 0;

struct Alert {
    QString message;
    QString informative;
    QStringList buttons; // empty: a single OK button
    // Off for news nobody asked for (a failed save), so typing into a note goes on undisturbed.
    bool takeFocus = true;
};

struct OpenPanel {
    QString nameFilter;
    bool multipleSelection = true;
};

struct SavePanel {
    QString proposedName;
    QString nameFilter;
};

// Button number for alerts (firstButton, firstButton + 1, ...).
int runAlert(const Alert& alert);
// The chosen files, or nothing when cancelled.
std::optional<QStringList> runOpenPanel(const OpenPanel& panel);
// The chosen location, or nothing when cancelled.
std::optional<QString> runSavePanel(const SavePanel& panel);

// Brings a window of the application to the user: above every pin, focused, centred on the
// screen under the pointer when it opens.
void present(QWidget* window, bool takeFocus = true);

// The file dialogs as they are shown. The desktop's own file chooser is used where Qt's platform
// theme offers one (GTK, KDE, the file chooser portal); otherwise Qt's dialog, sized for reading,
// opens in the last folder chosen from, else the user's pictures folder, else home.
std::unique_ptr<QFileDialog> makeOpenDialog(const OpenPanel& panel);
std::unique_ptr<QFileDialog> makeSaveDialog(const SavePanel& panel);
// The folder the next panel opens in.
QString startFolder();

// For tests: answers for the next dialogs, in order, and what was asked.
// Nothing (a cancelled panel), an alert button, the chosen files, a save location.
using Answer = std::variant<std::monostate, int, QStringList, QString>;
using Shown = std::variant<Alert, OpenPanel, SavePanel>;
void queueAnswer(Answer answer);
std::vector<Shown> takeShown();
bool hasQueuedAnswers();

} // namespace Dialogs

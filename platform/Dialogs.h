#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <variant>
#include <vector>

// Every modal alert and file panel of the application goes through here. Tests queue answers in
// advance; each queued answer replaces one dialog, and the dialog is recorded instead of shown.
namespace Dialogs {

inline constexpr int firstButton = 1000;
inline constexpr int cancelResponse = 0;

struct Alert {
    QString message;
    QString informative;
    QStringList buttons;  // empty: a single OK button
    bool activate = true; // bring the application to the front first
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

// For tests: answers for the next dialogs, in order, and what was asked.
// Nothing (a cancelled panel), an alert button, the chosen files, a save location.
using Answer = std::variant<std::monostate, int, QStringList, QString>;
using Shown = std::variant<Alert, OpenPanel, SavePanel>;
void queueAnswer(Answer answer);
std::vector<Shown> takeShown();
bool hasQueuedAnswers();

} // namespace Dialogs

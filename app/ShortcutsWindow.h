#pragma once

#include "system/Shortcuts.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>

class QKeySequence;
class QKeySequenceEdit;
class QLabel;
class QPushButton;

// The keyboard shortcuts window: for each action the combination it holds, a field that records
// another one once clicked or given Enter, and a button that turns it off; one more button brings
// back every default. A combination that cannot be had is refused at once, with the reason beside
// the field. In a Wayland session it shows the keys the desktop gave each action through its
// portal, and where the desktop has its own dialog for them a button opens that instead of
// recording; without the portal it says why and where to bind the commands by hand.
class ShortcutsWindow final : public QWidget {
    Q_OBJECT

public:
    // The red of a refusal, made as light or dark as it takes to be read on `background`.
    [[nodiscard]] static QColor refusalColor(const QColor& background);

    explicit ShortcutsWindow(Shortcuts& shortcuts, QWidget* parent = nullptr);
    ~ShortcutsWindow() override;

    // Refreshes the texts and brings the window to the front.
    void present();

    // Takes the first combination of `sequence` for the action, as the field does when the user
    // presses one; showing the outcome ends the recording.
    void record(Action action, const QKeySequence& sequence);
    void turnOff(Action action);
    void restoreDefaults();
    // The action's field waits for a combination.
    bool isRecording(Action action) const;

    QKeySequenceEdit* editor(Action action) const { return row(action).editor; }
    QPushButton* offButton(Action action) const { return row(action).off; }
    QPushButton* restoreButton() const { return m_restore; }
    // Opens the desktop's dialog for the keys; shown only where the portal has one.
    QPushButton* desktopButton() const { return m_desktop; }
    // What is said beside the action's field: why a combination was refused, or that it is off.
    QString note(Action action) const;
    // The Wayland advice and the commands it names where the desktop binds none, empty outside a
    // Wayland session.
    QString desktopAdvice() const;
    // Opens the desktop's own dialog for choosing the keys.
    void configureOnDesktop();

protected:
    // Esc closes the window, as it does a dialog, unless a field is recording.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QLabel* title = nullptr;
        QKeySequenceEdit* editor = nullptr;
        QPushButton* off = nullptr;
        QLabel* note = nullptr;
        // The last combination the user tried and why it was refused.
        std::optional<std::pair<Shortcuts::Refusal, QKeyCombination>> refused;
    };

    Row& row(Action action);
    const Row& row(Action action) const;
    // Brings every text and field up to date with the language and the hot keys.
    void refresh();
    // A press of a combination Tavrin holds, which the system hands to Tavrin instead of the
    // focused field: recorded when a field is recording.
    bool takePress(QKeyCombination keys);

    QPointer<Shortcuts> m_shortcuts;
    std::array<Row, Shortcuts::actions.size()> m_rows;
    QLabel* m_intro = nullptr;
    QLabel* m_advice = nullptr;
    QLabel* m_commands = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_desktop = nullptr;
    // Why the desktop's dialog did not open.
    QString m_desktopError;
    // The action whose field is recording.
    std::optional<Action> m_recording;
};

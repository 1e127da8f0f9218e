#include "app/ShortcutsWindow.h"

#include "app/PinKeysSection.h"
#include "app/ShortcutWording.h"
#include "base/Contrast.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "platform/AccessibleRole.h"
#include "platform/Dialogs.h"
#include "platform/DisplayServer.h"
#include "system/ShortcutText.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

std::size_t indexOf(Action action) {
    return static_cast<std::size_t>(action);
}

// Records a single combination, handed over as soon as it is pressed instead of after a pause
// that would wait for a sequence of several. It records only once asked, by a click or by Enter,
// so moving through the window with Tab or a stray key changes nothing; Esc while it records
// gives up and keeps the combination it had. While it records it has the keyboard to itself, so
// that a combination another program holds reaches it (and is refused with the reason) instead
// of that program.
class CombinationEdit final : public QKeySequenceEdit {
public:
    CombinationEdit(std::function<void(QKeyCombination)> recorded,
                    std::function<void(bool)> recordingChanged, QWidget* parent)
        : QKeySequenceEdit(parent), m_recorded(std::move(recorded)),
          m_recordingChanged(std::move(recordingChanged)) {
        // The text is shown by a line edit inside, which gets the clicks.
        m_line = findChild<QLineEdit*>();
        if (m_line)
            m_line->installEventFilter(this);
    }

    // What the empty field says while it waits for a combination and while it does not.
    void setPlaceholders(const QString& idle, const QString& recording) {
        m_idle = idle;
        m_asking = recording;
        showPlaceholder();
    }

    bool isRecording() const { return m_recording; }
    // The keyboard is on the line edit inside, so a screen reader reads the name from there.
    void setName(const QString& name) {
        setAccessibleName(name);
        if (m_line)
            m_line->setAccessibleName(name);
    }
    // Ends a recording under way; the window shows the combination in force again.
    void stopRecording() { setRecording(false); }

protected:
    bool event(QEvent* event) override {
        // Until it records, Tab moves on and Esc reaches the window, as in any other field.
        if (!m_recording &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                key->key() == Qt::Key_Escape)
                return QWidget::event(event);
        }
        const bool handled = QKeySequenceEdit::event(event);
        // The base class puts its own placeholder back as it resets, on leaving the field too.
        showPlaceholder();
        return handled;
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The keyboard grab of a recording keeps the focus; losing it anyway ends the recording.
        if (event->reason() != Qt::PopupFocusReason)
            setRecording(false);
        QKeySequenceEdit::focusOutEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        QKeySequenceEdit::mousePressEvent(event);
        setRecording(true);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A second click soon after the first comes as a double click.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            setRecording(true);
        return QKeySequenceEdit::eventFilter(watched, event);
    }
    void hideEvent(QHideEvent* event) override {
        setRecording(false);
        QKeySequenceEdit::hideEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_recording) {
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                event->modifiers() == Qt::NoModifier)
                setRecording(true);
            else
                event->ignore(); // a stray key records nothing
            return;
        }
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            setRecording(false);
            return;
        }
        QKeySequenceEdit::keyPressEvent(event);
        // Modifiers alone leave the sequence empty.
        if (const QKeySequence sequence = keySequence(); !sequence.isEmpty()) {
            setRecording(false);
            m_recorded(sequence[0]);
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (m_recording)
            QKeySequenceEdit::keyReleaseEvent(event);
        else
            event->ignore();
    }

private:
    void setRecording(bool on) {
        if (on == m_recording)
            return;
        m_recording = on;
        if (on) {
            m_shown = keySequence();
            // Empty, the field asks for a combination.
            clear();
            grabKeyboard();
        } else {
            releaseKeyboard();
            if (keySequence().isEmpty())
                setKeySequence(m_shown);
        }
        showPlaceholder();
        m_recordingChanged(on);
    }

    void showPlaceholder() {
        if (m_line)
            m_line->setPlaceholderText(m_recording ? m_asking : m_idle);
    }

    std::function<void(QKeyCombination)> m_recorded;
    std::function<void(bool)> m_recordingChanged;
    bool m_recording = false;
    // The combination shown before the recording, shown again when it ends without one.
    QKeySequence m_shown;
    QPointer<QLineEdit> m_line;
    QString m_idle;
    QString m_asking;
};

CombinationEdit* combinationEdit(QKeySequenceEdit* editor) {
    return static_cast<CombinationEdit*>(editor);
}

} // namespace

QColor ShortcutsWindow::refusalColor(const QColor& background) {
    return Contrast::readable(QColor(0xb3, 0x26, 0x1e), background, Contrast::forText);
}

ShortcutsWindow::ShortcutsWindow(Shortcuts& shortcuts, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_shortcuts(&shortcuts) {
    AccessibleRole::set(*this, QAccessible::Dialog);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    // Sized to its texts, which change with the language and the notes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_intro = new QLabel(this);
    m_intro->setWordWrap(true);
    // Wide enough for the sentence on one line in either language.
    m_intro->setMinimumWidth(440);
    layout->addWidget(m_intro);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const Action action : Shortcuts::actions) {
        Row& mine = row(action);
        mine.title = new QLabel(this);
        mine.editor = new CombinationEdit(
            [this, action](QKeyCombination keys) { record(action, QKeySequence(keys)); },
            [this, action](bool on) {
                if (on)
                    m_recording = action;
                else if (m_recording == action)
                    m_recording.reset();
            },
            this);
        mine.title->setBuddy(mine.editor);
        mine.editor->setMinimumWidth(160);
        mine.off = new QPushButton(this);
        mine.note = new QLabel(this);
        // Read out as it changes: a refusal comes while the keyboard is still on the field.
        AccessibleRole::set(*mine.note, QAccessible::AlertMessage);
        mine.note->setWordWrap(true);
        mine.note->setMaximumWidth(360);
        grid->addWidget(mine.title, line, 0);
        grid->addWidget(mine.editor, line, 1);
        grid->addWidget(mine.off, line, 2);
        grid->addWidget(mine.note, line + 1, 1, 1, 2);
        line += 2;
        connect(mine.off, &QPushButton::clicked, this, [this, action] { turnOff(action); });
    }
    layout->addLayout(grid);
    m_restore = new QPushButton(this);
    connect(m_restore, &QPushButton::clicked, this, &ShortcutsWindow::restoreDefaults);
    m_desktop = new QPushButton(this);
    connect(m_desktop, &QPushButton::clicked, this, &ShortcutsWindow::configureOnDesktop);
    if (ShortcutsPortal* portal = shortcuts.desktop()) {
        connect(portal, &ShortcutsPortal::configureFailed, this, [this](const QString& detail) {
            m_desktopError = detail;
            refresh();
        });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_restore);
    buttons->addWidget(m_desktop);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_advice = new QLabel(this);
    m_advice->setWordWrap(true);
    m_advice->setMaximumWidth(460);
    layout->addWidget(m_advice);
    m_commands = new QLabel(this);
    m_commands->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_commands->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QStringList commands;
    for (const Action action : Shortcuts::actions)
        commands << ShortcutWording::command(action);
    m_commands->setText(commands.join(u'\n'));
    layout->addWidget(m_commands);
    layout->addWidget(new PinKeysSection(this));

    connect(&shortcuts, &Shortcuts::changed, this, &ShortcutsWindow::refresh);
    const QPointer<ShortcutsWindow> self(this);
    Lang::shared().subscribe(this, [self, skip = true](AppLanguage) mutable {
        // Later values arrive before they are stored: the texts follow on a later turn.
        if (std::exchange(skip, false) || !self)
            return;
        QMetaObject::invokeMethod(self, &ShortcutsWindow::refresh, Qt::QueuedConnection);
    });
    shortcuts.setRecorder([self](QKeyCombination keys) { return self && self->takePress(keys); });
    refresh();
}

ShortcutsWindow::~ShortcutsWindow() {
    // Before the fields go, so none reports its end to a window that is gone.
    for (Row& mine : m_rows)
        combinationEdit(mine.editor)->stopRecording();
    if (m_shortcuts)
        m_shortcuts->setRecorder({});
}

ShortcutsWindow::Row& ShortcutsWindow::row(Action action) {
    return m_rows[indexOf(action)];
}

const ShortcutsWindow::Row& ShortcutsWindow::row(Action action) const {
    return m_rows[indexOf(action)];
}

void ShortcutsWindow::present() {
    refresh();
    // Above the pins, like every window Tavrin opens.
    Dialogs::present(this);
}

void ShortcutsWindow::record(Action action, const QKeySequence& sequence) {
    if (sequence.isEmpty() || !m_shortcuts)
        return;
    const QKeyCombination keys = sequence[0];
    const std::optional<Shortcuts::Refusal> refused = m_shortcuts->choose(action, keys);
    row(action).refused = refused ? std::optional(std::pair(*refused, keys)) : std::nullopt;
    refresh();
    if (refused)
        AccessibleRole::announce(*this, row(action).note->text());
}

void ShortcutsWindow::turnOff(Action action) {
    if (!m_shortcuts)
        return;
    row(action).refused.reset();
    static_cast<void>(m_shortcuts->choose(action, std::nullopt));
    refresh();
}

void ShortcutsWindow::configureOnDesktop() {
    ShortcutsPortal* portal = m_shortcuts ? m_shortcuts->desktop() : nullptr;
    if (!portal)
        return;
    m_desktopError.clear();
    portal->configure();
    refresh();
}

void ShortcutsWindow::restoreDefaults() {
    if (!m_shortcuts)
        return;
    for (Row& mine : m_rows)
        mine.refused.reset();
    m_shortcuts->restoreDefaults();
    refresh();
}

bool ShortcutsWindow::isRecording(Action action) const {
    return m_recording == action;
}

bool ShortcutsWindow::takePress(QKeyCombination keys) {
    if (!isVisible() || !m_recording)
        return false;
    const Action action = *m_recording;
    combinationEdit(row(action).editor)->stopRecording();
    record(action, QKeySequence(keys));
    return true;
}

QString ShortcutsWindow::note(Action action) const {
    return row(action).note->text();
}

QString ShortcutsWindow::desktopAdvice() const {
    if (m_advice->isHidden())
        return {};
    return m_commands->isHidden() ? m_advice->text()
                                  : m_advice->text() + u'\n' + m_commands->text();
}

void ShortcutsWindow::refresh() {
    setWindowTitle(L("Phím tắt"));
    m_intro->setText(
        L("Bấm vào ô của một việc (hoặc chọn ô rồi nhấn Enter) rồi nhấn tổ hợp phím mới cho việc "
          "đó; Esc để thôi. Tổ hợp cần có Super, hoặc cả Ctrl và Alt, hoặc là Print, Pause, "
          "F13–F24: các tổ hợp khác là của các ứng dụng."));
    m_restore->setText(L("Khôi phục mặc định"));
    for (const Action action : Shortcuts::actions) {
        Row& mine = row(action);
        mine.title->setText(ShortcutWording::title(action));
        combinationEdit(mine.editor)->setName(ShortcutWording::title(action));
        combinationEdit(mine.editor)->setPlaceholders(L("Không có"), L("Nhấn tổ hợp phím mới…"));
        mine.off->setText(L("Tắt"));
        mine.off->setAccessibleName(L("Tắt phím tắt “%@”", ShortcutWording::title(action)));
        const std::optional<QKeyCombination> chosen =
            m_shortcuts ? m_shortcuts->chosen(action) : std::nullopt;
        // A field that records goes on waiting for its combination.
        if (!combinationEdit(mine.editor)->isRecording()) {
            const QSignalBlocker blocker(mine.editor);
            mine.editor->clear();
            mine.editor->setKeySequence(chosen ? QKeySequence(*chosen) : QKeySequence());
        }
        // After the combination, which brings back the field's own placeholder.
        combinationEdit(mine.editor)->setPlaceholders(L("Không có"), L("Nhấn tổ hợp phím mới…"));
        mine.off->setEnabled(chosen.has_value());

        QString note;
        bool problem = true;
        if (mine.refused) {
            note = ShortcutWording::refusal(
                mine.refused->first, mine.refused->second,
                m_shortcuts ? m_shortcuts->actionWith(mine.refused->second, action) : std::nullopt);
        } else if (const std::optional<Shortcuts::Refusal> refusal =
                       m_shortcuts ? m_shortcuts->refusal(action) : std::nullopt;
                   refusal && chosen) {
            note = ShortcutWording::refusal(*refusal, *chosen,
                                            m_shortcuts->actionWith(*chosen, action));
        } else if (const std::optional<QString> unreadable =
                       m_shortcuts ? m_shortcuts->unreadable(action) : std::nullopt) {
            note = L("Phím tắt lưu trong Tavrin.conf, “%@”, không phải là một tổ hợp phím.",
                     *unreadable);
        } else if (const std::optional<QString> desktop =
                       m_shortcuts ? m_shortcuts->desktopTrigger(action) : std::nullopt) {
            note = desktop->isEmpty() ? L("Màn hình nền chưa gán phím cho việc này.")
                                      : L("Màn hình nền: %@", *desktop);
            problem = false;
        } else if (!chosen) {
            note = L("Đã tắt.");
            problem = false;
        }
        mine.note->setText(note);
        mine.note->setVisible(!note.isEmpty());
        mine.note->setStyleSheet(
            problem ? QStringLiteral("color: %1;")
                          .arg(refusalColor(palette().color(QPalette::Window)).name())
                    : QString());
    }

    const bool wayland = DisplayServer::isWaylandSession();
    const ShortcutsPortal* portal = m_shortcuts ? m_shortcuts->desktop() : nullptr;
    const bool bound = portal && portal->isBound();
    // The desktop's own dialog chooses the keys in place of recording them here.
    const bool onDesktop = bound && portal->canConfigure();
    for (Row& mine : m_rows) {
        mine.editor->setEnabled(!onDesktop);
        mine.off->setEnabled(!onDesktop && mine.off->isEnabled());
    }
    m_restore->setEnabled(!onDesktop);
    m_desktop->setText(L("Chọn phím trong cài đặt của màn hình nền…"));
    m_desktop->setVisible(onDesktop);
    QString advice;
    if (bound) {
        advice =
            L("Đây là phiên Wayland: màn hình nền giữ phím tắt của Tavrin và chạy chúng từ mọi "
              "ứng dụng; phím nó gán được ghi dưới mỗi việc.");
        if (!m_desktopError.isEmpty())
            advice +=
                u'\n' + L("Không mở được cài đặt phím tắt của màn hình nền: %@", m_desktopError);
    } else {
        advice = L("Đây là phiên Wayland: phím tắt của Tavrin chỉ có tác dụng khi một cửa sổ của "
                   "Tavrin đang được chọn. Để dùng ở mọi nơi, hãy gán phím cho các lệnh dưới đây "
                   "trong phần cài đặt bàn phím của màn hình nền (ví dụ Cài đặt › Bàn phím › Phím "
                   "tắt tự tạo).");
        if (const std::optional<ShortcutsPortal::Failure> failure =
                portal ? portal->failure() : std::nullopt)
            advice = ShortcutWording::desktopFailure(*failure) + u' ' + advice;
    }
    m_advice->setText(advice);
    m_advice->setVisible(wayland);
    m_commands->setVisible(wayland && !bound);
}

void ShortcutsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

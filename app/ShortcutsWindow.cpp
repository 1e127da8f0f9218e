#include "app/ShortcutsWindow.h"

#include "app/PinKeysSection.h"
#include "app/ShortcutWording.h"
#include "base/Contrast.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/DisplayServer.h"
#include "system/ShortcutText.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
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
// that would wait for a sequence of several. While it waits for one it has the keyboard to itself,
// so that a combination another program holds reaches it (and is refused with the reason)
// instead of that program.
class CombinationEdit final : public QKeySequenceEdit {
public:
    CombinationEdit(std::function<void(QKeyCombination)> recorded, QWidget* parent)
        : QKeySequenceEdit(parent), m_recorded(std::move(recorded)) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        QKeySequenceEdit::focusInEvent(event);
        listen(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        listen(false);
        QKeySequenceEdit::focusOutEvent(event);
    }
    // A click on the field asks for another combination.
    void mousePressEvent(QMouseEvent* event) override {
        QKeySequenceEdit::mousePressEvent(event);
        listen(true);
    }
    void hideEvent(QHideEvent* event) override {
        listen(false);
        QKeySequenceEdit::hideEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        QKeySequenceEdit::keyPressEvent(event);
        // Modifiers alone leave the sequence empty.
        if (const QKeySequence sequence = keySequence(); !sequence.isEmpty()) {
            listen(false);
            m_recorded(sequence[0]);
        }
    }

private:
    void listen(bool on) {
        if (on == m_listening)
            return;
        m_listening = on;
        if (on)
            grabKeyboard();
        else
            releaseKeyboard();
    }

    std::function<void(QKeyCombination)> m_recorded;
    bool m_listening = false;
};

} // namespace

QColor ShortcutsWindow::refusalColor(const QColor& background) {
    return Contrast::readable(QColor(0xb3, 0x26, 0x1e), background, Contrast::forText);
}

ShortcutsWindow::ShortcutsWindow(Shortcuts& shortcuts, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_shortcuts(&shortcuts) {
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
            [this, action](QKeyCombination keys) { record(action, QKeySequence(keys)); }, this);
        mine.editor->setMinimumWidth(160);
        mine.off = new QPushButton(this);
        mine.note = new QLabel(this);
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
}

void ShortcutsWindow::turnOff(Action action) {
    if (!m_shortcuts)
        return;
    row(action).refused.reset();
    static_cast<void>(m_shortcuts->choose(action, std::nullopt));
    refresh();
}

bool ShortcutsWindow::takePress(QKeyCombination keys) {
    if (!isVisible() || !isActiveWindow())
        return false;
    for (const Action action : Shortcuts::actions) {
        if (row(action).editor->hasFocus()) {
            record(action, QKeySequence(keys));
            return true;
        }
    }
    return false;
}

QString ShortcutsWindow::note(Action action) const {
    return row(action).note->text();
}

QString ShortcutsWindow::desktopAdvice() const {
    return m_advice->isHidden() ? QString() : m_advice->text() + u'\n' + m_commands->text();
}

void ShortcutsWindow::refresh() {
    setWindowTitle(L("Phím tắt"));
    m_intro->setText(L("Bấm vào ô của một việc rồi nhấn tổ hợp phím mới cho việc đó."));
    for (const Action action : Shortcuts::actions) {
        Row& mine = row(action);
        mine.title->setText(ShortcutWording::title(action));
        mine.off->setText(L("Tắt"));
        const std::optional<QKeyCombination> chosen =
            m_shortcuts ? m_shortcuts->chosen(action) : std::nullopt;
        {
            // Showing the combination in force also ends a recording under way.
            const QSignalBlocker blocker(mine.editor);
            mine.editor->clear();
            mine.editor->setKeySequence(chosen ? QKeySequence(*chosen) : QKeySequence());
        }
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
    m_advice->setText(
        L("Đây là phiên Wayland: phím tắt của Tavrin chỉ có tác dụng khi một cửa sổ của Tavrin "
          "đang được chọn. Để dùng ở mọi nơi, hãy gán phím cho các lệnh dưới đây trong phần cài "
          "đặt bàn phím của màn hình nền (ví dụ Cài đặt › Bàn phím › Phím tắt tự tạo)."));
    m_advice->setVisible(wayland);
    m_commands->setVisible(wayland);
}

void ShortcutsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

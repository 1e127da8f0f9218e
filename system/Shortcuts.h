#pragma once

#include "platform/ShortcutsPortal.h"
#include "system/Action.h"
#include "system/GlobalHotKey.h"

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The application's hot keys as the user chose them: each action has a combination (its default
// until the user picks another) or none, kept in the user's settings, and holds it for as long as
// the system lets it. In a Wayland session the desktop's global shortcuts portal is asked too:
// there the desktop decides which keys run the actions from any application, and Tavrin's own
// grabs only see keys while one of its windows has the focus.
class Shortcuts final : public QObject {
    Q_OBJECT

public:
    // Why an action does not hold the combination chosen for it.
    enum class Refusal {
        heldElsewhere,         // another program holds it
        usedForOtherAction,    // the other action has it
        noSuchKey,             // the keyboard has no key for it
        belongsToApplications, // applications use it (see check), so taking it would take it
                               // from every one of them
        unavailable,           // no global hot keys here at all
    };
    using Trigger = std::function<void(Action)>;
    // Sees every press of a held combination first; answering true keeps its action from running
    // (a window recording a new combination takes the press for itself).
    using Recorder = std::function<bool(QKeyCombination)>;

    // The actions that can have a global hot key.
    static constexpr std::array<Action, 5> actions{Action::pinClipboard, Action::pinArea,
                                                   Action::newNote, Action::openMenu,
                                                   Action::focusNextPin};
    // Nothing for an action that has no hot key until the user gives it one.
    static std::optional<QKeyCombination> defaultKeys(Action action);
    // The settings key of the action's choice in Tavrin.conf, for example "shortcuts/newNote";
    // its value is the combination's portable text, empty when turned off.
    static QString settingsKey(Action action);
    // The choice kept in the settings: the default when none is kept, nothing when the user
    // turned the hot key off or the kept text names no combination.
    static std::optional<QKeyCombination> storedChoice(Action action);
    // Whether a combination may serve as a global hot key at all, before asking the system. Plain
    // keys and those with Shift, Ctrl, Alt or Ctrl+Shift belong to the applications; Tavrin's
    // have Super, or both Ctrl and Alt, or are Print, Pause or F13–F24 with any modifiers.
    static std::optional<Refusal> check(QKeyCombination keys);

    // `trigger` runs an action when its combination is pressed, on a later turn of the event loop.
    explicit Shortcuts(Trigger trigger);
    ~Shortcuts() override;

    // For tests: hot keys come from this registry instead of the shared one. Set before takeAll().
    void setRegistry(GlobalHotKey::Registry& registry) { m_registry = &registry; }

    // The id of the action's shortcut at the desktop's portal, for example "new-note".
    static QString portalId(Action action);
    static std::optional<Action> actionWithPortalId(const QString& id);

    // The words the desktop shows for each action; given before takeAll(), and asked again
    // whenever the language changes.
    void setDescriptions(std::function<QString(Action)> describe) {
        m_describe = std::move(describe);
    }

    // Takes the stored choice of every action, and in a Wayland session binds the actions at the
    // desktop's portal.
    void takeAll();

    std::optional<QKeyCombination> chosen(Action action) const;
    // The chosen combination while the action holds it.
    std::optional<QKeyCombination> held(Action action) const;
    // The combination that works from any application: the held one, except in a Wayland session.
    std::optional<QKeyCombination> inForce(Action action) const;
    // The action other than `except` that has chosen `keys`.
    std::optional<Action> actionWith(QKeyCombination keys, Action except) const;
    // Why the chosen combination is not held; nothing when it is held or none is chosen.
    std::optional<Refusal> refusal(Action action) const;
    // The text kept in the settings at the last start that names no combination, which left the
    // action without one.
    std::optional<QString> unreadable(Action action) const;

    // Takes `keys` for the action in place of its present combination, or turns the hot key off
    // (nothing). A choice that is taken applies at once and is stored; a refused one leaves
    // everything as it was and says why.
    [[nodiscard]] std::optional<Refusal> choose(Action action, std::optional<QKeyCombination> keys);
    // Forgets every choice and takes the defaults as at a first start; refusal() says which of
    // them cannot be had.
    void restoreDefaults();

    void setRecorder(Recorder recorder) { m_recorder = std::move(recorder); }

    // The desktop's portal of a Wayland session, once takeAll() ran; nothing elsewhere.
    ShortcutsPortal* desktop() const { return m_portal.get(); }
    // How the desktop says the action is triggered while the portal has Tavrin's shortcuts bound
    // (empty when it gave the action no keys); nothing otherwise.
    std::optional<QString> desktopTrigger(Action action) const;

signals:
    // What an action holds or has chosen changed.
    void changed();

private:
    struct Slot {
        std::optional<QKeyCombination> chosen;
        std::unique_ptr<GlobalHotKey> hotKey;
        std::optional<Refusal> refusal;
        std::optional<QString> unreadable;
    };

    Slot& slot(Action action);
    const Slot& slot(Action action) const;
    GlobalHotKey::Registry& registry();
    // Takes the chosen combination of every action, in the order of `actions`, into slots that
    // hold no hot key yet.
    void takeChosen();
    // Grabs `keys` for the action; the hot key, or why there is none.
    std::unique_ptr<GlobalHotKey> take(Action action, QKeyCombination keys,
                                       std::optional<Refusal>& refusal);
    void pressed(Action action);
    // Binds every action at the portal with the present words and chosen combinations.
    void bindOnDesktop();

    Trigger m_trigger;
    Recorder m_recorder;
    GlobalHotKey::Registry* m_registry = nullptr;
    std::function<QString(Action)> m_describe;
    std::unique_ptr<ShortcutsPortal> m_portal;
    std::array<Slot, actions.size()> m_slots;
};

/*
 * Keeps one slot per hot-key action with its choice, its grab and the reason a grab is missing.
 * takeAll() fills the slots from the settings, takeChosen() grabs what they name, and
 * bindOnDesktop() offers the same choices to the desktop's portal where there is one. choose() and
 * restoreDefaults() change the slots later, then bind again, emit changed() and report a failed
 * save, in that order. A press arrives either through pressed(), where the recorder may claim it,
 * or through the portal's signal, which goes straight to the trigger.
 */
#include "system/Shortcuts.h"

#include "lang/Lang.h"
#include "lang/SettingsAlert.h"
#include "platform/DisplayServer.h"
#include "platform/Settings.h"
#include "system/Logging.h"
#include "system/ShortcutText.h"

#include <utility>

namespace {

// The hot-key actions come first in Action, in the order of Shortcuts::actions.
std::size_t indexOf(Action action) {
    const auto index = static_cast<std::size_t>(action);
    // An action outside `actions` has no slot, and the assertion is compiled out when QT_NO_DEBUG
    // is defined, so callers must pass only actions from that list.
    Q_ASSERT(index < Shortcuts::actions.size());
    return index;
}

} // namespace

std::optional<QKeyCombination> Shortcuts::defaultKeys(Action action) {
    switch (action) {
    case Action::pinClipboard:
        return GlobalHotKey::pinClipboardKeys;
    case Action::pinArea:
        return GlobalHotKey::pinAreaKeys;
    case Action::newNote:
        return GlobalHotKey::newNoteKeys;
    case Action::openMenu:
        return GlobalHotKey::openMenuKeys;
    default:
        return std::nullopt; // no hot key by default
    }
}

// These strings are the names under which choices are stored. Renaming one makes storedChoice()
// miss what the user saved and fall back to the default.
QString Shortcuts::settingsKey(Action action) {
    switch (action) {
    case Action::pinClipboard:
        return QStringLiteral("shortcuts/pinClipboard");
    case Action::pinArea:
        return QStringLiteral("shortcuts/pinArea");
    case Action::newNote:
        return QStringLiteral("shortcuts/newNote");
    case Action::openMenu:
        return QStringLiteral("shortcuts/openMenu");
    case Action::focusNextPin:
        return QStringLiteral("shortcuts/focusNextPin");
    default:
        return {}; // nothing stored for an action without a hot key
    }
}

// bindOnDesktop() sends these ids and the portal's signal brings them back to
// actionWithPortalId(), so they must differ from each other for a press to reach the right action.
QString Shortcuts::portalId(Action action) {
    switch (action) {
    case Action::pinClipboard:
        return QStringLiteral("pin-clipboard");
    case Action::pinArea:
        return QStringLiteral("pin-area");
    case Action::newNote:
        return QStringLiteral("new-note");
    case Action::openMenu:
        return QStringLiteral("open-menu");
    case Action::focusNextPin:
        return QStringLiteral("focus-next-pin");
    default:
        return {}; // only the hot-key actions are bound at the desktop
    }
}

std::optional<Action> Shortcuts::actionWithPortalId(const QString& id) {
    for (const Action action : actions) {
        if (portalId(action) == id)
            return action;
    }
    return std::nullopt;
}

// Compares choices, not grabs: a combination that could not be taken still belongs to its action,
// and choose() refuses it to another one.
std::optional<Action> Shortcuts::actionWith(QKeyCombination keys, Action except) const {
    for (const Action action : actions) {
        if (action != except && slot(action).chosen == keys)
            return action;
    }
    return std::nullopt;
}

std::optional<QKeyCombination> Shortcuts::storedChoice(Action action) {
    const std::optional<QString> stored = Settings::string(settingsKey(action));
    if (!stored)
        return defaultKeys(action);
    // choose() stores an empty text for a hot key that is turned off. It has to be told apart from
    // a missing entry, or the default would come back at the next start.
    if (stored->isEmpty())
        return std::nullopt;
    return ShortcutText::fromSetting(*stored);
}

std::optional<Shortcuts::Refusal> Shortcuts::check(QKeyCombination keys) {
    switch (keys.key()) {
    case Qt::Key_unknown:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        // A modifier as the key itself completes no combination. It is refused here because
        // Key_Control with the Ctrl and Alt flags set would otherwise pass the modifier test
        // below.
        return Refusal::noSuchKey;
    case Qt::Key_Print:
    case Qt::Key_Pause:
        return std::nullopt;
    default:
        break;
    }
    // No application expects these keys, so they are free whatever is held with them.
    if (keys.key() >= Qt::Key_F13 && keys.key() <= Qt::Key_F24)
        return std::nullopt;
    // Further modifiers do no harm: Ctrl+Alt+Shift+P passes because both Ctrl and Alt are present,
    // while Ctrl+Shift+P falls through to the refusal.
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers.testFlag(Qt::MetaModifier) ||
        (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier)))
        return std::nullopt;
    return Refusal::belongsToApplications;
}

Shortcuts::Shortcuts(Trigger trigger) : m_trigger(std::move(trigger)) {}

// The hot keys go before anything their actions use.
Shortcuts::~Shortcuts() = default;

Shortcuts::Slot& Shortcuts::slot(Action action) {
    return m_slots[indexOf(action)];
}

const Shortcuts::Slot& Shortcuts::slot(Action action) const {
    return m_slots[indexOf(action)];
}

GlobalHotKey::Registry& Shortcuts::registry() {
    return m_registry ? *m_registry : GlobalHotKey::Registry::shared();
}

void Shortcuts::takeAll() {
    for (const Action action : actions) {
        const std::optional<QString> stored = Settings::string(settingsKey(action));
        const std::optional<QKeyCombination> chosen = storedChoice(action);
        // Assigning a new Slot also gives back a hot key held from an earlier call, and every slot
        // is reset before takeChosen() grabs anything. A text such as "Ctrl+K, Ctrl+C" leaves
        // `chosen` empty and is kept in `unreadable`.
        slot(action) = Slot{chosen, nullptr, std::nullopt,
                            stored && !stored->isEmpty() && !chosen ? stored : std::nullopt};
    }
    takeChosen();
    // Once a portal is there, a repeated takeAll() skips this block; otherwise the signals and the
    // language subscription would be connected twice and each press would trigger twice.
    if (!m_portal && (m_portal = ShortcutsPortal::forSession())) {
        connect(m_portal.get(), &ShortcutsPortal::changed, this, &Shortcuts::changed);
        connect(m_portal.get(), &ShortcutsPortal::activated, this, [this](const QString& id) {
            if (const std::optional<Action> action = actionWithPortalId(id); action && m_trigger)
                m_trigger(*action);
        });
        // `skip` swallows the first call, since takeAll() does the first bind itself below. The
        // lambda is mutable so that `skip` stays false from then on.
        Lang::shared().subscribe(this, [this, skip = true](AppLanguage) mutable {
            // The new language is stored after this call: the words follow on a later turn.
            if (!std::exchange(skip, false))
                QMetaObject::invokeMethod(this, &Shortcuts::bindOnDesktop, Qt::QueuedConnection);
        });
    }
    bindOnDesktop();
    emit changed();
}

void Shortcuts::bindOnDesktop() {
    if (!m_portal)
        return;
    std::vector<ShortcutsPortal::Shortcut> shortcuts;
    for (const Action action : actions) {
        // Takes the chosen combination, not the held one, so a choice that could not be grabbed is
        // still proposed to the desktop. An action without a choice is sent too, with an empty
        // trigger.
        const std::optional<QKeyCombination> keys = chosen(action);
        shortcuts.push_back({portalId(action), m_describe ? m_describe(action) : portalId(action),
                             keys ? ShortcutsPortal::trigger(*keys) : QString()});
    }
    m_portal->bind(std::move(shortcuts));
}

std::optional<QString> Shortcuts::desktopTrigger(Action action) const {
    if (!m_portal || !m_portal->isBound())
        return std::nullopt;
    return m_portal->triggerDescription(portalId(action));
}

void Shortcuts::takeChosen() {
    for (const Action action : actions) {
        Slot& mine = slot(action);
        if (!mine.chosen)
            continue;
        // Settings edited by hand may give two actions one combination: the first keeps it.
        if (const std::optional<Action> other = actionWith(*mine.chosen, action);
            other && indexOf(*other) < indexOf(action)) {
            // If pinArea (index 1) and newNote (index 2) both name Super+N, newNote stops here:
            // its choice stays on record, but it holds nothing, even if pinArea's own grab fails.
            mine.refusal = Refusal::usedForOtherAction;
            continue;
        }
        // Stored choices pass the same test as those given to choose(), because the settings may
        // contain any combination.
        mine.refusal = check(*mine.chosen);
        if (!mine.refusal)
            mine.hotKey = take(action, *mine.chosen, mine.refusal);
    }
}

std::unique_ptr<GlobalHotKey> Shortcuts::take(Action action, QKeyCombination keys,
                                              std::optional<Refusal>& refusal) {
    // This value stands if create() returns no hot key and leaves `why` untouched.
    HotKeyGrabber::Refusal why = HotKeyGrabber::Refusal::unavailable;
    // The hot key dies with this object, and its action with it.
    std::unique_ptr<GlobalHotKey> hotKey = GlobalHotKey::create(
        registry(), keys, [this, action] { pressed(action); }, &why);
    if (hotKey) {
        refusal.reset();
        return hotKey;
    }
    const char* reason = "";
    // Each case has to set `refusal`: choose() returns it when there is no hot key, and an empty
    // one would read as success.
    switch (why) {
    case HotKeyGrabber::Refusal::heldElsewhere:
        refusal = Refusal::heldElsewhere;
        reason = "another program holds it";
        break;
    case HotKeyGrabber::Refusal::heldHere:
        refusal = Refusal::usedForOtherAction;
        reason = "Tavrin holds it for another action";
        break;
    case HotKeyGrabber::Refusal::noSuchKey:
        refusal = Refusal::noSuchKey;
        reason = "the keyboard has no such key";
        break;
    case HotKeyGrabber::Refusal::unavailable:
        refusal = Refusal::unavailable;
        reason = "no global hot keys here";
        break;
    }
    qCDebug(lcSystem, "cannot take %s for %s: %s", qUtf8Printable(ShortcutText::setting(keys)),
            qUtf8Printable(settingsKey(action)), reason);
    return nullptr;
}

void Shortcuts::pressed(Action action) {
    // The recorder is offered the combination, not the action, so the held keys are looked up
    // first.
    const std::optional<QKeyCombination> keys = held(action);
    if (keys && m_recorder && m_recorder(*keys))
        return;
    if (m_trigger)
        m_trigger(action);
}

std::optional<QKeyCombination> Shortcuts::chosen(Action action) const {
    return slot(action).chosen;
}

std::optional<QKeyCombination> Shortcuts::held(Action action) const {
    const Slot& mine = slot(action);
    // choose() replaces `hotKey` and `chosen` together, so while a hot key exists `chosen` is the
    // combination it was grabbed for.
    return mine.hotKey ? mine.chosen : std::nullopt;
}

std::optional<QKeyCombination> Shortcuts::inForce(Action action) const {
    return DisplayServer::isWaylandSession() ? std::nullopt : held(action);
}

std::optional<Shortcuts::Refusal> Shortcuts::refusal(Action action) const {
    return slot(action).refusal;
}

std::optional<QString> Shortcuts::unreadable(Action action) const {
    return slot(action).unreadable;
}

void Shortcuts::restoreDefaults() {
    std::optional<QString> unsaved;
    for (const Action action : actions) {
        // A failed erase does not stop the others; only the first error is kept for the report.
        if (std::optional<QString> error = Settings::erase(settingsKey(action)); error && !unsaved)
            unsaved = std::move(error);
    }
    // Every hot key is given back before the defaults are taken, so two swapped ones swap back.
    for (const Action action : actions)
        slot(action) = Slot{defaultKeys(action), nullptr, std::nullopt, std::nullopt};
    // Needs slots without hot keys and with every default in place, as the loop above leaves them.
    takeChosen();
    bindOnDesktop();
    emit changed();
    SettingsAlert::report(unsaved);
}

std::optional<Shortcuts::Refusal> Shortcuts::choose(Action action,
                                                    std::optional<QKeyCombination> keys) {
    Slot& mine = slot(action);
    if (keys) {
        // Only a combination that is really held counts as done. Choosing the same one again after
        // a failed grab goes on and tries once more.
        if (mine.chosen == keys && mine.hotKey)
            return std::nullopt;
        if (const std::optional<Refusal> refused = check(*keys))
            return refused;
        if (actionWith(*keys, action))
            return Refusal::usedForOtherAction;
        std::optional<Refusal> refused;
        std::unique_ptr<GlobalHotKey> hotKey = take(action, *keys, refused);
        // Up to this point the slot is untouched, so a refusal leaves the old hot key working.
        if (!hotKey)
            return refused;
        // The new combination is held before the old one is given back.
        mine.hotKey = std::move(hotKey);
    } else {
        mine.hotKey.reset();
    }
    mine.chosen = keys;
    mine.refusal.reset();
    mine.unreadable.reset();
    // The slot is already updated, so a failed write does not undo the choice: it applies for this
    // run, the user is told below, and the method still returns success.
    const std::optional<QString> unsaved =
        Settings::write(settingsKey(action), ShortcutText::setting(keys));
    bindOnDesktop();
    emit changed();
    SettingsAlert::report(unsaved);
    return std::nullopt;
}

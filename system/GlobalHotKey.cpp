/*
 * Turns a grabbed key combination into a call of its action. create() takes an id, makes sure the
 * press handler is installed, grabs the combination and then files the action under that id. A
 * press goes from the grabber to dispatch(), which queues it, and on to run(), which finds the
 * action by id.
 */
#include "system/GlobalHotKey.h"

#include <utility>

GlobalHotKey::Registry::Registry(std::unique_ptr<HotKeyGrabber> grabber)
    : m_grabber(std::move(grabber)) {}

GlobalHotKey::Registry::~Registry() = default;

GlobalHotKey::Registry& GlobalHotKey::Registry::shared() {
    static Registry registry(HotKeyGrabber::create());
    return registry;
}

void GlobalHotKey::Registry::installHandler() {
    // Each create() comes through here, but one handler serves all ids.
    if (m_installed)
        return;
    m_installed = true;
    m_grabber->setPressHandler([this](uint32_t id) { dispatch(id); });
}

void GlobalHotKey::Registry::dispatch(uint32_t id) {
    // The press is still being handled here; the action runs once that has returned, and only
    // if its hot key still lives by then.
    QMetaObject::invokeMethod(
        &m_context, [this, id] { run(id); }, Qt::QueuedConnection);
}

void GlobalHotKey::Registry::run(uint32_t id) {
    const auto found = m_handlers.find(id);
    // Calling an empty std::function would throw, so it is passed over like an id that is gone.
    if (found == m_handlers.end() || !found->second)
        return;
    // A copy, since the action may destroy its own hot key.
    const Action action = found->second;
    action();
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(QKeyCombination keys, Action action,
                                                   HotKeyGrabber::Refusal* refusal) {
    return create(Registry::shared(), keys, std::move(action), refusal);
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(Registry& registry, QKeyCombination keys,
                                                   Action action, HotKeyGrabber::Refusal* refusal) {
    const uint32_t id = registry.m_nextId++;
    registry.installHandler();
    if (const std::optional<HotKeyGrabber::Refusal> refused = registry.m_grabber->grab(id, keys)) {
        if (refusal)
            *refusal = *refused;
        return nullptr;
    }
    // Filed only after the grab succeeded, so a refused combination leaves no entry behind.
    registry.m_handlers.emplace(id, std::move(action));
    return std::make_unique<GlobalHotKey>(PassKey{}, registry, id);
}

GlobalHotKey::GlobalHotKey(PassKey, Registry& registry, uint32_t id)
    : m_registry(registry), m_id(id) {}

GlobalHotKey::~GlobalHotKey() {
    // Released first, then forgotten: a press already queued for this id finds no entry in run()
    // and does nothing.
    m_registry.m_grabber->release(m_id);
    m_registry.m_handlers.erase(m_id);
}

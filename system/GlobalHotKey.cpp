#include "system/GlobalHotKey.h"

#include "platform/HotKeyGrabber.h"

#include <utility>

GlobalHotKey::Registry::Registry(std::unique_ptr<HotKeyGrabber> grabber)
    : grabber_(std::move(grabber)) {}

GlobalHotKey::Registry::~Registry() = default;

GlobalHotKey::Registry& GlobalHotKey::Registry::shared() {
    static Registry registry(HotKeyGrabber::create());
    return registry;
}

void GlobalHotKey::Registry::installHandler() {
    if (installed_)
        return;
    installed_ = true;
    grabber_->setPressHandler([this](uint32_t id) { dispatch(id); });
}

void GlobalHotKey::Registry::dispatch(uint32_t id) {
    // The press is still being handled here; the action runs once that has returned, and only
    // if its hot key still lives by then.
    QMetaObject::invokeMethod(
        &context_, [this, id] { run(id); }, Qt::QueuedConnection);
}

void GlobalHotKey::Registry::run(uint32_t id) {
    const auto found = handlers_.find(id);
    if (found == handlers_.end() || !found->second)
        return;
    // A copy, since the action may destroy its own hot key.
    const Action action = found->second;
    action();
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(uint32_t keyCode, uint32_t modifiers,
                                                   Action action) {
    return create(Registry::shared(), keyCode, modifiers, std::move(action));
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(Registry& registry, uint32_t keyCode,
                                                   uint32_t modifiers, Action action) {
    const uint32_t id = registry.nextId_++;
    registry.installHandler();
    if (!registry.grabber_->grab(id, keyCode, modifiers))
        return nullptr;
    registry.handlers_.emplace(id, std::move(action));
    return std::make_unique<GlobalHotKey>(PassKey{}, registry, id);
}

GlobalHotKey::GlobalHotKey(PassKey, Registry& registry, uint32_t id)
    : registry_(registry), id_(id) {}

GlobalHotKey::~GlobalHotKey() {
    registry_.grabber_->release(id_);
    registry_.handlers_.erase(id_);
}

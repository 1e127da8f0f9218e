#pragma once

#include "platform/HotKeyGrabber.h"

#include <QKeyCombination>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

// A key combination that runs an action whichever application is in front. The hot key works
// for exactly as long as its instance lives.
class GlobalHotKey final {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Action = std::function<void()>;

    // What all hot keys of one run share: the grabber, the next id (ids start at 1 and are never
    // handed out twice), whether the press handler is installed, and the action of every live hot
    // key by id. The application uses shared(); tests make their own over a grabber of their
    // choosing. A registry must outlive its hot keys.
    class Registry final {
    public:
        explicit Registry(std::unique_ptr<HotKeyGrabber> grabber);
        ~Registry();
        Registry(const Registry&) = delete;
        Registry& operator=(const Registry&) = delete;

        // Over the platform's grabber, made on first use (after the application object) and kept
        // until the process ends.
        static Registry& shared();

    private:
        friend class GlobalHotKey;

        void installHandler();
        void dispatch(uint32_t id);
        void run(uint32_t id);

        std::unique_ptr<HotKeyGrabber> m_grabber;
        uint32_t m_nextId = 1;
        bool m_installed = false;
        std::unordered_map<uint32_t, Action> m_handlers;
        // Owns the scheduled presses, so those still pending die with the registry.
        QObject m_context;
    };

    // The application's combinations unless the user chose others.
    static constexpr QKeyCombination pinClipboardKeys{Qt::CTRL | Qt::ALT, Qt::Key_P};
    static constexpr QKeyCombination newNoteKeys{Qt::CTRL | Qt::ALT, Qt::Key_T};
    static constexpr QKeyCombination pinAreaKeys{Qt::CTRL | Qt::ALT, Qt::Key_S};
    static constexpr QKeyCombination openMenuKeys{Qt::CTRL | Qt::ALT, Qt::Key_M};

    // Registers the combination with the shared registry. Each press runs the action on a later
    // turn of the main loop. Nothing when the system refuses the combination, and then `refusal`
    // (when given) says why; its id stays used up.
    [[nodiscard]] static std::unique_ptr<GlobalHotKey>
    create(QKeyCombination keys, Action action, HotKeyGrabber::Refusal* refusal = nullptr);
    [[nodiscard]] static std::unique_ptr<GlobalHotKey>
    create(Registry& registry, QKeyCombination keys, Action action,
           HotKeyGrabber::Refusal* refusal = nullptr);

    GlobalHotKey(PassKey, Registry& registry, uint32_t id);
    // Withdraws the registration and forgets the action.
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    uint32_t id() const { return m_id; }

private:
    Registry& m_registry;
    const uint32_t m_id;
};

#pragma once

#include <QString>

#include <memory>
#include <optional>

// Starting the running program when the user logs in. One backend per desktop family; nothing
// is cached, every call asks the system again.
class Autostart {
public:
    virtual ~Autostart() = default;

    // The backend chosen at build time.
    static std::unique_ptr<Autostart> create();

    // Where the registration lives, for messages and tests.
    virtual QString location() const = 0;

    // True exactly when a registration of this program exists and is switched on.
    virtual bool isEnabled() const = 0;

    // true registers the running program, false withdraws its registration and is done when
    // there is none. Nothing on success, otherwise the system's error text; a registration that
    // belongs to another program is left alone, and enabling then fails.
    [[nodiscard]] virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

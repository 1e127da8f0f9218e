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

    // Why a switch failed; the caller words it for the user.
    struct Failure {
        enum class Reason {
            otherProgram, // the registration starts another program
            noProgram,    // the running program's file cannot be found
            notAFile,     // the registration is a FIFO, device or folder, never read
            system,       // reading or writing failed
        };
        Reason reason;
        QString path;   // the registration
        QString detail; // the system's error text, for `system`
    };

    // true registers the running program, false withdraws its registration and is done when
    // there is none. Nothing on success, otherwise why not; a registration that belongs to
    // another program is left alone, and enabling then fails.
    [[nodiscard]] virtual std::optional<Failure> setEnabled(bool enabled) = 0;
};

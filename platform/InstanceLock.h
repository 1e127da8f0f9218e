#pragma once

#include <QString>

#include <memory>
#include <variant>

// A per-user lock held for the life of the running application. The kernel drops it when the
// process ends, also by a crash, so it never stays stuck.
class InstanceLock final {
public:
    // Why the lock was not taken.
    struct Failure {
        enum class Reason {
            heldElsewhere, // another process holds it
            unavailable,   // its folder cannot be made, or the lock file cannot be opened or locked
        };
        Reason reason;
        QString detail; // for `unavailable`: what failed, where, and the system's error text
    };
    using Outcome = std::variant<std::unique_ptr<InstanceLock>, Failure>;

    // The lock named `name` in the runtime folder, or why not. A lock file that cannot be used
    // is a failure, not a lock: nothing would keep a second instance out.
    [[nodiscard]] static Outcome acquire(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The user's runtime folder ($XDG_RUNTIME_DIR), created when missing.
    static QString runtimeDirectory();

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

#pragma once

#include <QString>

#include <memory>

// A per-user lock held for the life of the running application. The kernel drops it when the
// process ends, also by a crash, so it never stays stuck.
class InstanceLock final {
public:
    // The lock, or nothing when another process holds it.
    [[nodiscard]] static std::unique_ptr<InstanceLock> acquire(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    static QString runtimeDirectory();

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

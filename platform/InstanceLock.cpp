#include "platform/InstanceLock.h"

#include "files/FileSystem.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString InstanceLock::runtimeDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/Tavrin");
    // A folder that cannot be made shows when the lock file cannot be opened in it.
    static_cast<void>(FileSystem::createDirectory(dir, 0700));
    return dir;
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& name) {
    const QByteArray path = QFile::encodeName(runtimeDirectory() + u'/' + name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) // nowhere to keep a lock: run unguarded rather than not at all
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

/*
 * Holds a named lock by keeping an flock on an open file for as long as the object lives.
 * acquire() makes the folder, opens the file and locks it, then hands the descriptor to the
 * object, whose destructor closes it and so drops the lock. The file itself stays behind, so its
 * existence says nothing; only the flock counts.
 */
#include "platform/InstanceLock.h"

#include "files/FileSystem.h"
#include "platform/Logging.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString runtimeLocation() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tavrin");
}

InstanceLock::Failure unavailable(const QString& what) {
    return {InstanceLock::Failure::Reason::unavailable, what};
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString InstanceLock::runtimeDirectory() {
    const QString dir = runtimeLocation();
    // Without the folder acquire() refuses and says why; here a log line is enough.
    if (const std::optional<QString> error = FileSystem::createDirectory(dir, 0700))
        qCDebug(lcPlatform, "cannot make the folder %s: %s", qUtf8Printable(dir),
                qUtf8Printable(*error));
    return dir;
}

InstanceLock::Outcome InstanceLock::acquire(const QString& name) {
    const QString dir = runtimeLocation();
    if (const std::optional<QString> error = FileSystem::createDirectory(dir, 0700))
        return unavailable(QStringLiteral("cannot make the folder %1: %2").arg(dir, *error));
    const QString path = dir + u'/' + name;
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise share
    // the lock and could hold it past this process's end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return unavailable(
            QStringLiteral("cannot open the lock file %1: %2").arg(path, errorText(error)));
    }
    int locked = 0;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. EINTR only means
    // a signal came in between, so the call is repeated.
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Failure{Failure::Reason::heldElsewhere, {}};
        return unavailable(QStringLiteral("cannot lock %1: %2").arg(path, errorText(error)));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(m_fd);
}

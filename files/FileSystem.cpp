#include "files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> injectedWriteError{0};

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor when the scope ends, whatever path leaves it.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void release() { m_fd = -1; }
    int close() {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool writeFully(int fd, const QByteArray& bytes) {
    if (const int injected = injectedWriteError.load(std::memory_order_relaxed)) {
        errno = injected;
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace FileSystem {

QString dataDirectory() {
    // writableLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString cacheDirectory() {
    // Honours XDG_CACHE_HOME and falls back to ~/.cache.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::optional<QString> createDirectory(const QString& path, unsigned mode) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QStringList parts = QDir::cleanPath(absolute).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), static_cast<mode_t>(mode)) == 0) {
            // mkdir's mode is masked by the umask; the folder must end up exactly private.
            ::chmod(native.constData(), static_cast<mode_t>(mode));
            continue;
        }
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return errorText(error);
    }
    return std::nullopt;
}

std::optional<QString> openForReading(QFile& file) {
    // Opening a FIFO for reading waits for a writer: O_NONBLOCK makes the open return at once,
    // and the type check on the opened file turns away whatever is not a regular file.
    const int fd =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    FileDescriptor owned(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errorText(errno);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return file.errorString();
    owned.release();
    return std::nullopt;
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (openForReading(file))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                           target.fileName() + QStringLiteral(".XXXXXX"));
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errorText(errno);
    const auto fail = [&](int error) {
        fd.close();
        ::unlink(pattern.constData());
        return std::optional<QString>(errorText(error));
    };
    if (!writeFully(fd.get(), bytes))
        return fail(errno);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);
    if (::rename(pattern.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return errorText(error);
    }
    return std::nullopt;
}

std::optional<QString> writeDirectly(const QString& path, const QByteArray& bytes) {
    // A file the user exports is theirs to share: its mode follows the umask like any other
    // program's. Only the store's own folder is private.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return errorText(errno);
    if (!writeFully(fd.get(), bytes) || fd.close() != 0)
        return errorText(errno);
    return std::nullopt;
}

std::optional<QString> removeItem(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return errorText(errno);
    return std::nullopt;
}

std::optional<QString> syncDirectory(const QString& path) {
    FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errorText(errno);
    // Some file systems have nothing to flush for a folder and say so with EINVAL.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return errorText(errno);
    return std::nullopt;
}

void setWriteFailureForTesting(int error) {
    injectedWriteError.store(error, std::memory_order_relaxed);
}

} // namespace FileSystem

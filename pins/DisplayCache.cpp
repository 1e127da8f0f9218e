/*
 * Stores shown pictures as raw pixels behind a fixed header and gives one back only while it still
 * fits its source file. A caller first gets a key from keyOf, which reads and hashes the source,
 * and passes it to read or write. Writing fills a temporary file, renames it over the entry and
 * then trims the folder by age. Reading tests the header, then the size, then the hash, and
 * answers nothing at the first mismatch, so a damaged entry acts like a missing one.
 */
#include "pins/DisplayCache.h"

#include "files/FileSystem.h"
#include "store/PinStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace {

constexpr std::array<char, 8> magic{'T', 'a', 'v', 'r', 'i', 'n', 'P', 'x'};
constexpr quint32 version = 1;
constexpr qsizetype idLength = 36;

// Native byte order: the cache is this machine's own. Laid out without padding.
struct Header {
    std::array<char, 8> magic{};
    quint32 version = 0;
    quint32 format = 0;
    quint32 width = 0;
    quint32 height = 0;
    quint64 bytesPerLine = 0;
    qint64 sourceSize = 0;
    qint64 sourceModified = 0;
    quint64 sourceInode = 0;
    quint64 sourceDevice = 0;
    std::array<char, idLength> id{};
    // Fills the 36 bytes of the id up to 40, so sourceHash starts at offset 104, a multiple of 8,
    // with no padding before it.
    std::array<char, 4> reserved{};
    quint64 sourceHash = 0;
    double devicePixelRatio = 1;
    // Over the header before this field, then the pixels.
    quint64 hash = 0;
};
// The struct goes to disk and into the hash as raw bytes, and padding would put undefined bytes
// there. A changed layout needs a new version, by which matches turns old entries away.
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 128);

// Formats whose pixels say everything: no colour table to keep beside them.
bool kept(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

quint64 hashOf(const Header& header, const uchar* pixels, qsizetype bytes) {
    // The header's hash seeds the one over the pixels, so a change in either part changes the
    // result.
    const XXH64_hash_t seed = XXH3_64bits(&header, offsetof(Header, hash));
    return XXH3_64bits_withSeed(pixels, static_cast<size_t>(bytes), seed);
}

Header headerOf(const DisplayCache::Key& key, const QImage& image) {
    Header header;
    header.magic = magic;
    header.version = version;
    header.format = static_cast<quint32>(image.format());
    header.width = static_cast<quint32>(image.width());
    header.height = static_cast<quint32>(image.height());
    header.bytesPerLine = static_cast<quint64>(image.bytesPerLine());
    header.sourceSize = key.sourceSize;
    header.sourceModified = key.sourceModified;
    header.sourceInode = key.sourceInode;
    header.sourceDevice = key.sourceDevice;
    header.sourceHash = key.sourceHash;
    const QByteArray id = key.id.toLatin1();
    // Copies 36 bytes whatever the id's length, so the caller must have checked it; write does.
    std::memcpy(header.id.data(), id.constData(), header.id.size());
    header.devicePixelRatio = image.devicePixelRatio();
    // Comes last, since it covers the fields set above.
    header.hash = hashOf(header, image.constBits(), image.sizeInBytes());
    return header;
}

// Compares the header with the key and vets the format and pixel ratio, which read takes from the
// header to build the image.
bool matches(const Header& header, const DisplayCache::Key& key) {
    const QByteArray id = key.id.toLatin1();
    return header.magic == magic && header.version == version &&
           std::memcmp(header.id.data(), id.constData(), header.id.size()) == 0 &&
           header.sourceSize == key.sourceSize && header.sourceModified == key.sourceModified &&
           header.sourceInode == key.sourceInode && header.sourceDevice == key.sourceDevice &&
           header.sourceHash == key.sourceHash &&
           QSize(int(header.width), int(header.height)) == key.shown &&
           kept(static_cast<QImage::Format>(header.format)) &&
           std::isfinite(header.devicePixelRatio) && header.devicePixelRatio > 0;
}

class Descriptor final {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool readAll(int fd, void* into, qsizetype bytes, off_t at) {
    auto* cursor = static_cast<char*>(into);
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, cursor, static_cast<size_t>(bytes), at);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, which counts as a failure just like an error.
        if (got <= 0)
            return false;
        cursor += got;
        bytes -= got;
        at += got;
    }
    return true;
}

bool writeAll(int fd, const void* from, qsizetype bytes) {
    const auto* cursor = static_cast<const char*>(from);
    while (bytes > 0) {
        const ssize_t put = ::write(fd, cursor, static_cast<size_t>(bytes));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        cursor += put;
        bytes -= put;
    }
    return true;
}

// Drops the entries used longest ago until the rest fit in `limit`.
void dropOldest(qint64 limit) {
    // Newest first by modification time, which read refreshes. The running total does not go down
    // after a removal, so once the limit is passed, all older entries go too: with a limit of 500
    // and sizes 300, 150, 100 and 20, the totals are 300, 450, 550 and 570, and the last two are
    // removed.
    const QFileInfoList entries =
        QDir(DisplayCache::folder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& entry : entries) {
        total += entry.size();
        if (total > limit)
            static_cast<void>(FileSystem::removeItem(entry.filePath()));
    }
}

} // namespace

std::optional<DisplayCache::Key> DisplayCache::keyOf(const QString& id, const QString& source,
                                                     QSize shown) {
    if (!PinStore::isValidID(id) || shown.isEmpty())
        return std::nullopt;
    // The checks run on the open descriptor, so they describe the very file that is read next.
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const Descriptor file(::open(QFile::encodeName(source).constData(),
                                 O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    QByteArray bytes(status.st_size, Qt::Uninitialized);
    if (!readAll(file.get(), bytes.data(), bytes.size(), 0))
        return std::nullopt;
    // The modification time joins seconds and nanoseconds into one number: 2 s and 5 ns give
    // 2'000'000'005.
    return Key{id,
               status.st_size,
               qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
               status.st_ino,
               status.st_dev,
               XXH3_64bits(bytes.constData(), static_cast<size_t>(bytes.size())),
               shown};
}

bool DisplayCache::canKeep(const QImage& shown) {
    return kept(shown.format());
}

QString DisplayCache::folder() {
    return FileSystem::cacheDirectory() + QStringLiteral("/Tavrin");
}

QString DisplayCache::pathOf(const QString& id) {
    return folder() + u'/' + id + QStringLiteral(".shown");
}

std::optional<QImage> DisplayCache::read(const Key& key) {
    if (key.id.size() != idLength)
        return std::nullopt;
    // Never a FIFO or a device: opening one must not hang the restore.
    const Descriptor file(::open(QFile::encodeName(pathOf(key.id)).constData(),
                                 O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Header header;
    if (!readAll(file.get(), &header, sizeof header, 0) || !matches(header, key))
        return std::nullopt;
    QImage image(key.shown, static_cast<QImage::Format>(header.format));
    // The stored row length must equal the one Qt picks now, as the rows are read back in one
    // block. A 100 by 50 image has rows of 400 bytes, so its file must hold 128 + 20,000 bytes.
    if (image.isNull() || quint64(image.bytesPerLine()) != header.bytesPerLine ||
        status.st_size != qint64(sizeof header) + image.sizeInBytes())
        return std::nullopt;
    if (!readAll(file.get(), image.bits(), image.sizeInBytes(), sizeof header) ||
        hashOf(header, image.constBits(), image.sizeInBytes()) != header.hash)
        return std::nullopt;
    image.setDevicePixelRatio(header.devicePixelRatio);
    // Used now: the last to go when the cache outgrows its limit.
    ::futimens(file.get(), nullptr);
    return image;
}

std::optional<QString> DisplayCache::write(const Key& key, const QImage& shown, qint64 limit) {
    if (key.id.size() != idLength || shown.size() != key.shown || !kept(shown.format()))
        return QStringLiteral("a %1x%2 copy of format %3 cannot be kept")
            .arg(shown.width())
            .arg(shown.height())
            .arg(int(shown.format()));
    if (const std::optional<QString> error = FileSystem::createDirectory(folder(), 0700))
        return error;
    const QString path = pathOf(key.id);
    // In the same folder, so the rename stays within one file system and a reader finds the old
    // entry or the new one, never half of one. mkostemp replaces the X's in this buffer with the
    // name it created.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Not flushed to disk: an entry cut short by a power cut fails its size or hash check.
    const Header header = headerOf(key, shown);
    if (!writeAll(file.get(), &header, sizeof header) ||
        !writeAll(file.get(), shown.constBits(), shown.sizeInBytes()) ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.constData());
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    // After the rename, so the new entry counts towards the limit; one larger than the limit is
    // removed again right here.
    dropOldest(limit);
    return std::nullopt;
}

void DisplayCache::remove(const QString& id) {
    // Only a pin's identifier is turned into a path to delete.
    if (PinStore::isValidID(id))
        static_cast<void>(FileSystem::removeItem(pathOf(id)));
}

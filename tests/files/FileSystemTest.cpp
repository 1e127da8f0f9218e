/*
 * Exercises FileSystem on real files, inside temporary folders that vanish with the test or loop
 * round that made them. The calls that create, write, remove or sync return an optional error, so
 * EXPECT_FALSE means success there and EXPECT_TRUE a reported failure. readAll is the other way
 * round: an empty optional is the failure. The umask and the injected write failure outlast the
 * call that sets them, so they are put back before an ASSERT could leave the test early.
 */
#include "files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Gives the permission bits together with setuid, setgid and sticky. A failed stat gives 0, which
// equals none of the modes expected here, so a missing path fails the comparison.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(FileSystemTest, CreatedDirectoriesArePrivateAndExistingOnesUntouched) {
    QTemporaryDir root;
    const QString existing = root.path() + "/existing";
    ASSERT_TRUE(QDir().mkdir(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    // With this umask a folder made with the usual 0777 would end up as 0755, while 0700 loses
    // nothing. An intermediate folder created without the requested mode therefore shows up in the
    // check of "/a".
    const mode_t oldMask = ::umask(022);
    EXPECT_FALSE(FileSystem::createDirectory(existing + "/a/b", 0700));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(existing), 0755u);
    EXPECT_EQ(modeOf(existing + "/a"), 0700u);
    EXPECT_EQ(modeOf(existing + "/a/b"), 0700u);
    EXPECT_FALSE(FileSystem::createDirectory(existing + "/a/b", 0700)) << "exists already";

    // A regular file in the middle of a path stops directory creation for root too, so this
    // failure needs no permission set-up.
    QFile blocker(root.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(FileSystem::createDirectory(root.path() + "/file/sub", 0700));
}

TEST(FileSystemTest, AtomicWriteReplacesWholeAndFailureKeepsTheOldFile) {
    QTemporaryDir root;
    const QString path = root.path() + "/index.json";
    EXPECT_FALSE(FileSystem::writeAtomically(path, "first"));
    EXPECT_FALSE(FileSystem::writeAtomically(path, "second, longer"));
    EXPECT_EQ(FileSystem::readAll(path), QByteArray("second, longer"));

    // A read-only folder refuses the temporary file: the old content stays, nothing is left.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(root.path()).constData(), 0500);
        // The file itself is still writable, so writing straight into it would succeed. The error
        // shows that the new content needs a new entry in the folder. Root passes permission
        // checks, hence the guard.
        EXPECT_TRUE(FileSystem::writeAtomically(path, "third"));
        ::chmod(QFile::encodeName(root.path()).constData(), 0700);
        EXPECT_EQ(FileSystem::readAll(path), QByteArray("second, longer"));
    }
    // Renaming over a directory fails after the temporary was written: it must be removed.
    const QString dirTarget = root.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(dirTarget + "/inside"));
    EXPECT_TRUE(FileSystem::writeAtomically(dirTarget, "data"));
    EXPECT_TRUE(QFileInfo(dirTarget).isDir());
    const QStringList entries =
        QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Hidden entries are listed too, so a leftover temporary with a leading dot would be seen. The
    // list comes sorted by name.
    EXPECT_EQ(entries, (QStringList{"folder", "index.json"}));
    // A missing folder is an error, not a crash.
    EXPECT_TRUE(FileSystem::writeAtomically(root.path() + "/missing/x", "data"));
}

TEST(FileSystemTest, ReadWriteAndRemoveReportFailures) {
    QTemporaryDir root;
    EXPECT_FALSE(FileSystem::readAll(root.path() + "/none"));
    EXPECT_EQ(FileSystem::readAll(root.path()), std::nullopt) << "a directory is not a file";
    EXPECT_FALSE(FileSystem::writeDirectly(root.path() + "/f", "abc"));
    EXPECT_EQ(FileSystem::readAll(root.path() + "/f"), QByteArray("abc"));
    EXPECT_EQ(FileSystem::readAll(root.path() + "/f")->size(), 3);
    EXPECT_FALSE(FileSystem::removeItem(root.path() + "/f"));
    // The first removal took the file away, so the second has nothing to remove and must say so.
    EXPECT_TRUE(FileSystem::removeItem(root.path() + "/f"));
}

TEST(FileSystemTest, OnlyRegularFilesAreReadAndSpecialOnesNeverBlock) {
    QTemporaryDir root;
    // Opening a FIFO without a writer would wait for good: the test would hang, not fail.
    const QString fifo = root.path() + "/pins.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(FileSystem::readAll(fifo), std::nullopt);
    EXPECT_EQ(FileSystem::readAll("/dev/null"), std::nullopt) << "a device is not a file";
    const QString empty = root.path() + "/empty";
    ASSERT_FALSE(FileSystem::writeDirectly(empty, ""));
    // An empty file is a successful read of no bytes, distinct from the nullopt of a failure.
    EXPECT_EQ(FileSystem::readAll(empty), QByteArray(""));
    // Larger than one read.
    const QByteArray big(200000, 'x');
    ASSERT_FALSE(FileSystem::writeAtomically(root.path() + "/big", big));
    EXPECT_EQ(FileSystem::readAll(root.path() + "/big"), big);
}

TEST(FileSystemTest, FolderSyncReportsAMissingFolder) {
    QTemporaryDir root;
    EXPECT_EQ(FileSystem::syncDirectory(root.path()), std::nullopt);
    EXPECT_TRUE(FileSystem::syncDirectory(root.path() + "/missing"));
}

TEST(FileSystemTest, InjectedWriteFailureActsLikeAFullDisk) {
    QTemporaryDir root;
    const QString path = root.path() + "/index.json";
    ASSERT_FALSE(FileSystem::writeAtomically(path, "before"));
    FileSystem::setWriteFailureForTesting(ENOSPC);
    // Both results are kept and compared after the failure is switched off, so the reads and
    // writes that follow run normally.
    const std::optional<QString> atomic = FileSystem::writeAtomically(path, "after");
    const std::optional<QString> direct = FileSystem::writeDirectly(root.path() + "/f", "x");
    FileSystem::setWriteFailureForTesting(0);
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_EQ(atomic, full);
    EXPECT_EQ(direct, full);
    EXPECT_EQ(FileSystem::readAll(path), QByteArray("before"));
    // "f" is listed because the direct write had created its file before failing.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"f", "index.json"}))
        << "no temporary file is left";
    EXPECT_FALSE(FileSystem::writeAtomically(path, "after")) << "writes work again";
    EXPECT_EQ(FileSystem::readAll(path), QByteArray("after"));
}

// Exported files follow the umask like any other program's; the store's folder stays private
// through createDirectory.
TEST(FileSystemTest, DirectWritesFollowTheUmask) {
    // The expected mode is 0666 without the umask's bits: 022 leaves 0644, 077 leaves 0600 and 002
    // leaves 0664.
    const struct {
        mode_t umask;
        unsigned mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        // A fresh folder for each case: the umask counts only when a file is created, so a reused
        // "f" would keep the first case's mode.
        QTemporaryDir root;
        const mode_t previous = ::umask(c.umask);
        const std::optional<QString> error = FileSystem::writeDirectly(root.path() + "/f", "abc");
        ::umask(previous);
        ASSERT_FALSE(error) << error->toStdString();
        EXPECT_EQ(modeOf(root.path() + "/f"), c.mode) << "umask " << std::oct << c.umask;
    }
}

} // namespace

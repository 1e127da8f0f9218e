/*
 * Checks that a named lock in the runtime folder has one holder at a time, and that a refusal
 * tells a lock held elsewhere from a lock file that cannot be opened. acquire() gives a variant,
 * and failureOf() returns its failure or null, so null means that the lock was taken. The lock
 * lasts as long as the outcome object that holds it.
 */
#include "platform/InstanceLock.h"
#include "tests/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Reason = InstanceLock::Failure::Reason;

// Each test locks in a runtime folder of its own.
class InstanceLockTest : public ::testing::Test {
protected:
    QTemporaryDir runtime; // mode 0700, as the runtime folder must be
    // Declared after the folder because members are built in order and this one reads its path;
    // they are destroyed in reverse, so the folder is deleted last.
    ScopedEnv env{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData()}};

    QString lockFile() const { return runtime.path() + "/tavrin.lock"; }
};

// The pointer leads into the outcome passed in and is valid only while that lives.
const InstanceLock::Failure* failureOf(const InstanceLock::Outcome& outcome) {
    return std::get_if<InstanceLock::Failure>(&outcome);
}

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheNextOneAfterIt) {
    ASSERT_EQ(InstanceLock::runtimeDirectory(), runtime.path());
    std::optional<InstanceLock::Outcome> first = InstanceLock::acquire("tavrin.lock");
    ASSERT_FALSE(failureOf(*first)) << failureOf(*first)->detail.toStdString();
    EXPECT_TRUE(QFile::exists(lockFile()));

    const InstanceLock::Outcome second = InstanceLock::acquire("tavrin.lock");
    ASSERT_TRUE(failureOf(second));
    EXPECT_EQ(failureOf(second)->reason, Reason::heldElsewhere);

    // Destroying the outcome frees the lock. The refused second outcome is still alive here and
    // must hold nothing.
    first.reset();
    const InstanceLock::Outcome third = InstanceLock::acquire("tavrin.lock");
    EXPECT_FALSE(failureOf(third)) << "the lock is free once its holder is gone";
}

TEST_F(InstanceLockTest, ALockFileThatCannotBeOpenedIsAFailureThatSaysWhy) {
    // A folder in the lock file's place cannot be opened for writing, also by root.
    ASSERT_TRUE(QDir().mkdir(lockFile()));
    const InstanceLock::Outcome refused = InstanceLock::acquire("tavrin.lock");
    ASSERT_TRUE(failureOf(refused)) << "never running unguarded";
    EXPECT_EQ(failureOf(refused)->reason, Reason::unavailable);
    EXPECT_EQ(failureOf(refused)->detail, "cannot open the lock file " + lockFile() + ": " +
                                              QString::fromLocal8Bit(std::strerror(EISDIR)));
    // The name must be free again for the plain file made below.
    ASSERT_TRUE(QDir().rmdir(lockFile()));

    // A lock file the user may not write; root may write anyway.
    if (::geteuid() != 0) {
        QFile file(lockFile());
        // The file has to exist before its mode is changed; 0400 lets the owner read but not write
        // it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ::chmod(QFile::encodeName(lockFile()).constData(), 0400);
        const InstanceLock::Outcome denied = InstanceLock::acquire("tavrin.lock");
        ASSERT_TRUE(failureOf(denied));
        EXPECT_EQ(failureOf(denied)->reason, Reason::unavailable);
        EXPECT_TRUE(
            failureOf(denied)->detail.endsWith(QString::fromLocal8Bit(std::strerror(EACCES))))
            << failureOf(denied)->detail.toStdString();
    }
}

} // namespace

/*
 * Tests os::NamedLock, a lock named by a file path that shuts out other holders in the same
 * process, in other threads and in other processes. Each test gets a fresh temporary folder with a
 * "box" subfolder for the lock file. The cases cover different spellings of one path and a symlink
 * all meaning one lock, waiting with a timeout until release, release when a holding process is
 * killed, in-process locking when no lock file can be made, and the lock file's permissions. Other
 * processes run the OS_LOCK_HOLDER helper, which prints "locked" once it holds the lock and ends
 * when its standard input closes.
 */
#include "platform/os/NamedLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

class NamedLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("box")));
    }

    QString lockPath() const { return dir.filePath(QStringLiteral("box/.mailbox.lock")); }

    QTemporaryDir dir;
};

// Two locks of one file exclude each other however the path is spelled.
TEST_F(NamedLockTest, OnePathHoweverSpelledIsOneLock)
{
    // A symlink to the box folder gives a fourth spelling of the same lock file.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("box")), dir.filePath(QStringLiteral("link"))));
    const QString spellings[] = {
        lockPath(),
        dir.filePath(QStringLiteral("box/../box/.mailbox.lock")),
        dir.filePath(QStringLiteral("box/./.mailbox.lock")),
        dir.filePath(QStringLiteral("link/.mailbox.lock")),
    };
    os::NamedLock holder(lockPath());
    // A timeout of 0 means one try without waiting.
    ASSERT_TRUE(holder.tryLock(0));
    for (const QString &spelling : spellings) {
        os::NamedLock other(spelling);
        EXPECT_FALSE(other.tryLock(0)) << spelling.toStdString();
        // A failed tryLock must leave the object unlocked.
        EXPECT_FALSE(other.isLocked());
    }
    holder.unlock();
    for (const QString &spelling : spellings) {
        os::NamedLock other(spelling);
        EXPECT_TRUE(other.tryLock(0)) << spelling.toStdString();
    }
}

TEST_F(NamedLockTest, WaiterOnAnotherThreadGetsTheLockWhenItIsFreed)
{
    auto holder = std::make_unique<os::NamedLock>(lockPath());
    ASSERT_TRUE(holder->tryLock(0));
    // The waiter may wait up to 10 seconds. The 200 ms timeout shows it is blocked, and the 2000
    // ms bound below shows it wakes soon after the release rather than at its own timeout.
    std::future<bool> waiter = std::async(std::launch::async, [&] {
        os::NamedLock lock(lockPath());
        return lock.tryLock(10000);
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the waiter must wait while the lock is held";

    QElapsedTimer freed;
    freed.start();
    holder.reset(); // going with its object frees the lock
    EXPECT_TRUE(waiter.get());
    EXPECT_LT(freed.elapsed(), 2000);
}

TEST_F(NamedLockTest, AnotherProcessHoldsItUntilItDies)
{
    QProcess holder;
    holder.start(QStringLiteral(OS_LOCK_HOLDER), {lockPath()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "locked");

    os::NamedLock lock(lockPath());
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(lock.tryLock(300));
    // Shows the failed tryLock really waited for about its 300 ms instead of giving up at once.
    EXPECT_GE(waited.elapsed(), 250);

    holder.kill(); // no chance to unlock: the system frees it
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(lock.tryLock(5000));

    // and the other process waits for this one in turn
    QProcess second;
    second.start(QStringLiteral(OS_LOCK_HOLDER), {lockPath()});
    // No "locked" within 500 ms shows the second helper is blocked by the lock this process holds.
    EXPECT_FALSE(second.waitForReadyRead(500)) << "the second holder took a lock this process holds";
    lock.unlock();
    ASSERT_TRUE(second.waitForReadyRead(10000));
    EXPECT_EQ(second.readLine().trimmed(), "locked");
    // Closing its standard input lets the helper finish.
    second.closeWriteChannel();
    EXPECT_TRUE(second.waitForFinished(10000));
}

// A folder that does not exist cannot hold the lock file: the lock still holds in-process.
TEST_F(NamedLockTest, WithoutALockFileTheLockHoldsWithinTheProcess)
{
    const QString path = dir.filePath(QStringLiteral("missing/.mailbox.lock"));
    os::NamedLock first(path);
    os::NamedLock second(path);
    ASSERT_TRUE(first.tryLock(0));
    EXPECT_FALSE(second.tryLock(0));
    first.unlock();
    EXPECT_TRUE(second.tryLock(0));
    // The lock does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(NamedLockTest, LockFileIsPrivateAndStaysAfterwards)
{
    {
        os::NamedLock lock(lockPath());
        ASSERT_TRUE(lock.tryLock(0));
    }
    const QFileInfo file(lockPath());
    ASSERT_TRUE(file.exists());
    // All read and write bits for group and others must be clear on the file, which remains after
    // its lock object is gone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther;
    EXPECT_EQ(file.permissions() & others, QFileDevice::Permissions());
}

} // namespace

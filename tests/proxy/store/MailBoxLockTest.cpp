/*
 * Tests TMailBox's lock. A lock is taken at most once until it is unlocked, and Unlock works from
 * any thread. Lock with a timeout waits up to that many milliseconds. For boxes given a folder,
 * the lock is shared by every TMailBox whose path names that folder. Timing checks use wide bounds
 * so that scheduling delays do not make them fail.
 */
#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <future>
#include <thread>

namespace proxy::testing {
namespace {

using namespace std::chrono_literals;

TEST(MailBoxLockTest, TakenOnceUntilUnlocked)
{
    TMailBox box;
    EXPECT_FALSE(box.IsLocked());

    EXPECT_TRUE(box.Lock(0));
    EXPECT_TRUE(box.IsLocked());
    QElapsedTimer waited;
    waited.start();
    // On a held lock, Lock(100) must fail, but only after waiting; the 90 ms lower bound allows
    // for timer granularity.
    EXPECT_FALSE(box.Lock(100));
    EXPECT_GE(waited.elapsed(), 90);
    EXPECT_TRUE(box.IsLocked());
}

TEST(MailBoxLockTest, LockRightAfterUnlockIsImmediate)
{
    TMailBox box;
    ASSERT_TRUE(box.Lock());
    box.Unlock();

    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(box.Lock());
    EXPECT_LT(waited.elapsed(), 1000);
}

TEST(MailBoxLockTest, UnlockingAFreeLockLeavesOneFreeLock)
{
    TMailBox box;
    box.Unlock();
    box.Unlock();

    // The second Lock(0) failing shows that the extra Unlocks did not accumulate into more than
    // one free lock.
    EXPECT_TRUE(box.Lock(0));
    EXPECT_FALSE(box.Lock(0));
}

TEST(MailBoxLockTest, NegativeTimeoutDoesNotWait)
{
    TMailBox box;
    ASSERT_TRUE(box.Lock(0));

    // The attempt runs on another thread with a 5 s bound, so a Lock that waited for ever fails
    // the test instead of hanging it. The Unlock afterwards lets the thread finish in either case.
    auto attempt = std::async(std::launch::async, [&] { return box.Lock(-1); });
    const bool answered = attempt.wait_for(5s) == std::future_status::ready;
    box.Unlock();

    EXPECT_TRUE(answered);
    // get is called only when the future is ready; otherwise it would block.
    EXPECT_FALSE(answered && attempt.get());
}

TEST(MailBoxLockTest, AnotherThreadUnlocks)
{
    TMailBox box;
    ASSERT_TRUE(box.Lock(0));

    std::thread([&] { box.Unlock(); }).join();

    EXPECT_FALSE(box.IsLocked());
}

TEST(MailBoxLockTest, WaiterTakesTheLockWhenAnotherThreadFreesIt)
{
    TMailBox box;
    ASSERT_TRUE(box.Lock(0));
    QElapsedTimer waited;
    waited.start();
    auto waiter = std::async(std::launch::async, [&] { return box.Lock(10000); });

    // The pause gives the waiter time to start blocking, so the check shows it is really waiting
    // rather than not yet started.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(waiter.wait_for(0s), std::future_status::timeout) << "the waiter must wait while the lock is taken";
    std::thread([&] { box.Unlock(); }).join();

    EXPECT_TRUE(waiter.get());
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_TRUE(box.IsLocked());
    EXPECT_FALSE(box.Lock(0)) << "the waiter holds it now";
}

using MailBoxFolderLockTest = MailBoxFixture;

// The users list is re-read whenever another program changed users.mfd, and every user then
// gets a new TMailBox: the lock must follow the folder, not the object.
TEST_F(MailBoxFolderLockTest, MailBoxMadeAnewForTheSameFolderFindsItLocked)
{
    ASSERT_TRUE(box.Lock(0));
    TMailBox again;
    again.SetPath(folder());
    TMailBox spelledOtherwise;
    spelledOtherwise.SetPath(folder() + QStringLiteral("/../box"));

    EXPECT_FALSE(again.Lock(100));
    EXPECT_FALSE(spelledOtherwise.Lock(0));
    again.Unlock(); // not the holder: changes nothing
    EXPECT_FALSE(spelledOtherwise.Lock(0));
    EXPECT_TRUE(box.IsLocked());

    box.Unlock();
    EXPECT_TRUE(again.Lock(0));
    // After box unlocks, the lock belongs to again, so box itself can no longer take it.
    EXPECT_FALSE(box.Lock(0));
}

TEST_F(MailBoxFolderLockTest, LockLeavesNoMessageBehind)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), "Subject: one\r\n\r\nbody\r\n");
    ASSERT_TRUE(box.Lock(0));
    box.Scan();
    box.Unlock();
    EXPECT_EQ(box.Count(), 1);
    // sizeof counts the literal's terminating null, so 1 is subtracted to get the byte count of
    // the file.
    EXPECT_EQ(box.TotalSize(), qint64(sizeof("Subject: one\r\n\r\nbody\r\n") - 1));
}

} // namespace
} // namespace proxy::testing

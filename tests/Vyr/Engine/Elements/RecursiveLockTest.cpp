/*
 * Tests a lock that one thread may take several times over: nesting depth and ownership, tries
 * that fail at once, a take that waits, standard guards, and exclusion under load. Ownership is
 * per thread, so asking whether the lock is free to others needs a second thread. Each test builds
 * its own lock, and no state passes between them.
 */
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace
{
using vyr::RecursiveLock;

// Tells whether a thread other than the caller could take the lock, and gives back what it took.
// The launch policy must be async: a deferred task would run inside get() on the calling thread,
// where an owner's try succeeds.
bool TryOnOtherThread(RecursiveLock& lock)
{
    return std::async(std::launch::async, [&lock] {
               const bool taken = lock.TryLock();
               if (taken)
                   lock.Unlock();
               return taken;
           })
        .get();
}
} // namespace

TEST(RecursiveLockTest, OwnerTakesItAgainAndFreesItAtTheLastUnlock)
{
    RecursiveLock lock;
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    lock.Lock();
    lock.Lock();
    // Asserted, since a failed try would leave two levels for the three unlocks below.
    ASSERT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetDepth(), 3u);
    EXPECT_TRUE(lock.IsHeldByCurrentThread());

    lock.Unlock();
    lock.Unlock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(TryOnOtherThread(lock)) << "one level is still held";

    lock.Unlock();
    EXPECT_EQ(lock.GetDepth(), 0u);
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_TRUE(TryOnOtherThread(lock));
}

TEST(RecursiveLockTest, TryLockFailsAtOnceWhileAnotherThreadHoldsIt)
{
    RecursiveLock lock;
    {
        vyr::test::LockHolder holder(lock, 2);
        // Would hang here if TryLock waited for the holder.
        EXPECT_FALSE(lock.TryLock());
        EXPECT_FALSE(lock.IsHeldByCurrentThread());
        // This guard is destroyed before holder, while the other thread still owns the lock, so a
        // failed guard must not unlock.
        vyr::ScopedRecursiveTryLock scoped(lock);
        EXPECT_FALSE(scoped.IsLocked());
    }
    vyr::ScopedRecursiveTryLock scoped(lock);
    EXPECT_TRUE(scoped.IsLocked());
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
}

TEST(RecursiveLockTest, LockWaitsForTheOtherThreadToLetGo)
{
    RecursiveLock lock;
    std::atomic<bool> acquired{false};
    lock.Lock();
    std::thread waiter([&] {
        vyr::ScopedRecursiveLock scoped(lock);
        acquired = true;
    });
    // The waiter cannot pass while this thread holds the lock, however long it tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST(RecursiveLockTest, WorksWithStandardLockGuards)
{
    RecursiveLock lock;
    {
        std::scoped_lock outer(lock);
        // A second take of a plain std::mutex by its owner would be undefined; here it adds a
        // level.
        std::unique_lock inner(lock, std::try_to_lock);
        EXPECT_TRUE(inner.owns_lock());
        EXPECT_EQ(lock.GetDepth(), 2u);
    }
    EXPECT_EQ(lock.GetDepth(), 0u);
}

// Waiting takers and a thread that only tries, as editors and the audio thread use it: every increment of
// an unguarded count happens under the lock, and every taker gets through (a lost wake would only delay it).
TEST(RecursiveLockTest, WaitingAndTryingThreadsExcludeEachOther)
{
    RecursiveLock lock;
    constexpr int kTakers = 3;
    constexpr int kRounds = 20000;
    long count = 0;
    long tried = 0;
    std::atomic<bool> takersDone{false};
    std::vector<std::thread> takers;
    for (int t = 0; t < kTakers; ++t)
        takers.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    vyr::ScopedRecursiveLock scoped(lock);
                    ++count;
                }
            });
    std::thread trier(
        [&]
        {
            while (!takersDone.load())
            {
                vyr::ScopedRecursiveTryLock scoped(lock);
                if (!scoped.IsLocked())
                    continue;
                ++count;
                ++tried;
            }
        });
    for (std::thread& taker : takers)
        taker.join();
    // Set after the takers have ended, so the trier competes throughout, and before its join,
    // which would otherwise never return.
    takersDone = true;
    trier.join();
    // 60000 takes plus however many tries got in, possibly none; two threads inside at once could
    // lose an increment.
    EXPECT_EQ(count, kTakers * kRounds + tried);
    EXPECT_EQ(lock.GetDepth(), 0u);
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

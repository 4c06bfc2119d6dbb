// The queue that takes what the park and a script's hold could not: many threads fill it at once without
// losing or doubling a reference, a full queue refuses at once and leaves the reference with its caller, and
// a release asked for after a queueing on another thread has destroyed it, whatever the race. Past its reserve
// the queue names as flooding only a queuer with a large share of it since the last release.
#include "Vyr/Utils/ReferencePark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vyr::test
{
namespace
{
/** Counts its destructions. */
struct QueueFillProbe
{
    // The counter is held by reference, so it must outlive the last reference to the probe,
    // wherever that reference is dropped.
    explicit QueueFillProbe(std::atomic<std::size_t>& counter) : destroyed(counter) {}
    // Atomic because a probe may be destroyed by a filler that was refused or by whichever thread
    // runs the release.
    ~QueueFillProbe() { destroyed.fetch_add(1); }
    QueueFillProbe(const QueueFillProbe&) = delete;
    QueueFillProbe& operator=(const QueueFillProbe&) = delete;
    std::atomic<std::size_t>& destroyed;
};

// No release runs while the fillers do, so once they are joined the counts are exact: what was
// taken is the smaller of what was offered and the room, and the rest was dropped by the fillers.
TEST(ReferenceReleaseQueueTest, ThreadsFillingTheQueueAtOnceLoseNothingAndAFullQueueRefuses)
{
    struct QueueFillCase
    {
        const char* name;
        int fillers;
        /** Offered by each filler: together more than the queue's room, or less. */
        std::size_t offeredEach;
    };
    const QueueFillCase cases[] = {
        {"one filler, within the room", 1, 5000},
        {"four fillers, within the room", 4, 3000},
        {"four fillers, past the room", 4, 6000},
    };
    // The queue is shared by the whole process and the counts below are absolute, so leftovers
    // from an earlier test must go first.
    ReleaseParkedReferences();
    for (const QueueFillCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Queued probes point at this counter, so the release further down has to run before the
        // iteration ends and the counter goes.
        std::atomic<std::size_t> destroyed{0};
        std::atomic<std::size_t> taken{0};
        std::atomic<std::size_t> refusedIntact{0};
        std::vector<std::thread> threads;
        for (int filler = 0; filler < c.fillers; ++filler)
            threads.emplace_back(
                [&]
                {
                    for (std::size_t i = 0; i < c.offeredEach; ++i)
                    {
                        // The only owner of its probe, so the probe's destruction shows exactly
                        // when the queue, or the filler after a refusal, let it go.
                        std::shared_ptr<void> reference = std::make_shared<QueueFillProbe>(destroyed);
                        if (QueueReference(reference))
                        {
                            taken.fetch_add(1);
                            continue;
                        }
                        // Refused: still the caller's, dropped here off any audio thread.
                        if (reference != nullptr)
                            refusedIntact.fetch_add(1);
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        const std::size_t offered = static_cast<std::size_t>(c.fillers) * c.offeredEach;
        // Four fillers of 3000 offer 12000 and four of 6000 offer 24000. An offer beyond the room
        // must still fill it to the last place, even with the fillers racing for that place.
        EXPECT_EQ(taken.load(), std::min(offered, ReleaseQueueRoom()));
        EXPECT_EQ(refusedIntact.load(), offered - taken.load()) << "a refusal emptied the caller's reference";
        EXPECT_EQ(QueuedReferenceCount(), taken.load());
        EXPECT_EQ(destroyed.load(), offered - taken.load()) << "the queue dropped what it took";
        // The line itself counts as past the reserve: a queue holding exactly the room less the
        // reserve already reads true.
        EXPECT_EQ(IsReleaseQueuePastReserve(), taken.load() >= ReleaseQueueRoom() - ReleaseQueueReserve());
        // Releasing the park also empties the queue, and the destructors have run by the time it
        // returns, so the next check needs no waiting.
        ReleaseParkedReferences();
        EXPECT_EQ(destroyed.load(), offered);
        EXPECT_EQ(QueuedReferenceCount(), 0u);
        EXPECT_FALSE(IsReleaseQueuePastReserve());
    }
}

// Each filler publishes a round only after queueing it, and each releaser reads that round before
// asking for a release. The reference of that round must therefore be destroyed when the release
// returns, even if another releaser was the one that took it.
TEST(ReferenceReleaseQueueTest, AReleaseAskedForAfterAQueueingOnAnotherThreadHasDestroyedIt)
{
    struct QueueRaceCase
    {
        const char* name;
        int releasers;
        int fillers;
    };
    const QueueRaceCase cases[] = {
        {"one filler, one releaser", 1, 1},
        {"two fillers, releasers at once", 3, 2},
    };
    // Sizes the arrays below, so it must be no less than the largest number of fillers in the
    // cases.
    constexpr int kQueueRaceFillers = 2;
    constexpr int kQueueRaceRounds = 20000;
    ReleaseParkedReferences();
    for (const QueueRaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A count for each filler and round rather than a flag, so that a double destruction reads
        // 2 and a loss reads 0. It is built at full size because atomics cannot be moved.
        std::vector<std::atomic<std::size_t>> destroyed(
            static_cast<std::size_t>(kQueueRaceFillers * kQueueRaceRounds));
        // Rounds start at 1, so 0 means that this filler has queued nothing yet.
        std::atomic<int> queuedUpTo[kQueueRaceFillers] = {};
        std::atomic<int> fillersDone{0};
        std::atomic<int> refused{0};
        std::atomic<int> missed{0};
        std::vector<std::thread> threads;
        for (int filler = 0; filler < c.fillers; ++filler)
            threads.emplace_back(
                [&, filler]
                {
                    for (int round = 1; round <= kQueueRaceRounds; ++round)
                    {
                        // Each filler has its own stretch of counters: round 1 of filler 1 lands
                        // at 1 * 20000 + 1 - 1 = 20000, just after the last of filler 0.
                        std::atomic<std::size_t>& flag =
                            destroyed[static_cast<std::size_t>(filler * kQueueRaceRounds + round - 1)];
                        std::shared_ptr<void> reference = std::make_shared<QueueFillProbe>(flag);
                        if (!QueueReference(reference))
                        {
                            refused.fetch_add(1);
                            // Destroyed before the round is published, so a refusal shows up in
                            // its own count and not as a missed release too.
                            reference.reset();
                        }
                        // The release store pairs with the releasers' acquire load: whoever reads
                        // this round also sees the queueing that came before it.
                        queuedUpTo[filler].store(round, std::memory_order_release);
                        // The releasers are let catch up now and then, so that the queue never fills.
                        while (QueuedReferenceCount() > ReleaseQueueRoom() / 2)
                            std::this_thread::yield();
                    }
                    // Counted only after the last wait for room. The releasers run until then, so
                    // a filler waiting for the queue to drain is not left without one.
                    fillersDone.fetch_add(1);
                });
        for (int releaser = 0; releaser < c.releasers; ++releaser)
            threads.emplace_back(
                [&]
                {
                    while (fillersDone.load() < c.fillers)
                        for (int filler = 0; filler < c.fillers; ++filler)
                        {
                            // Read before the release is asked for. Read afterwards, it could name
                            // a round queued while the release was running, which that release
                            // does not owe.
                            const int upTo = queuedUpTo[filler].load(std::memory_order_acquire);
                            ReleaseParkedReferences();
                            if (upTo > 0 &&
                                destroyed[static_cast<std::size_t>(filler * kQueueRaceRounds + upTo - 1)]
                                        .load(std::memory_order_acquire) == 0)
                                missed.fetch_add(1);
                        }
                });
        for (std::thread& thread : threads)
            thread.join();
        // The releasers may stop with the last rounds still queued, so what remains is released
        // here before the counters are checked.
        ReleaseParkedReferences();
        EXPECT_EQ(refused.load(), 0);
        EXPECT_EQ(missed.load(), 0) << "a release returned with a reference queued before it still alive";
        std::size_t wrong = 0;
        // Goes over the fillers of this case only: with one filler the second half of the counters
        // is never used and stays 0.
        for (int filler = 0; filler < c.fillers; ++filler)
            for (int round = 0; round < kQueueRaceRounds; ++round)
                wrong += destroyed[static_cast<std::size_t>(filler * kQueueRaceRounds + round)].load() == 1
                             ? 0
                             : 1;
        EXPECT_EQ(wrong, 0u) << "a reference was lost or destroyed twice";
        EXPECT_EQ(QueuedReferenceCount(), 0u);
    }
}
/** Stops its release at one destruction until the test lets it go on. */
struct QueueStallProbe
{
    QueueStallProbe(bool stalls, std::atomic<bool>& reached, std::atomic<bool>& goOn)
        : stalls(stalls), reached(reached), goOn(goOn)
    {
    }
    // Runs on the thread that releases, so waiting here holds that release in the middle of its
    // work. The deadline lets the test end even if nobody sets the flag to go on.
    ~QueueStallProbe()
    {
        if (!stalls)
            return;
        reached.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!goOn.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    QueueStallProbe(const QueueStallProbe&) = delete;
    QueueStallProbe& operator=(const QueueStallProbe&) = delete;
    const bool stalls;
    std::atomic<bool>& reached;
    std::atomic<bool>& goOn;
};

// If the destroyed ones still counted, the queue would hold line - 100 + 200 = line + 100 and read
// as past its reserve. Counting only the living leaves about 50 of the first batch and the 200 new
// ones.
TEST(ReferenceReleaseQueueTest, WhatAReleaseUnderWayHasDestroyedNoLongerCountsTowardsTheReserve)
{
    // Just below the reserve's line, a release stops near its end; what is queued meanwhile stays well within
    // the room, so the queue must not read as past its reserve (which stops the script letting go).
    ReleaseParkedReferences();
    const std::size_t line = ReleaseQueueRoom() - ReleaseQueueReserve();
    const std::size_t first = line - 100;
    std::atomic<bool> reached{false};
    std::atomic<bool> goOn{false};
    for (std::size_t i = 0; i < first; ++i)
    {
        // The probe at index first - 50 stalls. Released in the order they were queued, 49 are
        // still to come after it when the release stops.
        std::shared_ptr<void> reference = std::make_shared<QueueStallProbe>(i + 50 == first, reached, goOn);
        ASSERT_TRUE(QueueReference(reference));
    }
    // On a thread of its own, since the stalled destructor blocks its caller while the test goes
    // on queueing.
    std::thread releaser([] { ReleaseParkedReferences(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reached.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(reached.load());
    for (std::size_t i = 0; i < 200; ++i)
    {
        std::shared_ptr<void> reference = std::make_shared<QueueStallProbe>(false, reached, goOn);
        ASSERT_TRUE(QueueReference(reference));
    }
    EXPECT_FALSE(IsReleaseQueuePastReserve()) << "about 250 are queued of " << ReleaseQueueRoom();
    EXPECT_LT(QueuedReferenceCount(), std::size_t{300});
    // Has to come before the join, which would otherwise wait for the probe's own deadline.
    goOn.store(true);
    releaser.join();
    ReleaseParkedReferences();
    EXPECT_EQ(QueuedReferenceCount(), 0u);
}

// Flooding takes two things at once: a queue past its reserve and a large share of it. The steps
// below reach each of them separately, one reference at a time around the limits.
TEST(ReferenceReleaseQueueTest, PastTheReserveOnlyAQueuerWithALargeShareFloodsAndAReleaseStartsEveryShareAnew)
{
    ReleaseParkedReferences();
    // A refusal ends only this helper and marks the test as failed; the test itself carries on.
    const auto keep = [](ReleaseQueueShare& share, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::shared_ptr<void> reference = std::make_shared<int>(0);
            ASSERT_TRUE(share.Keep(reference));
        }
    };
    ReleaseQueueShare flooder;
    ReleaseQueueShare modest;
    // One short of the line, so that the queue is still within its reserve although nearly all of
    // it is this share's.
    keep(flooder, ReleaseQueueRoom() - ReleaseQueueReserve() - 1);
    EXPECT_FALSE(flooder.IsFlooding()) << "a large share of a queue within its reserve";
    // Both shares fill the same queue: line - 1 + 40 = line + 39, which is past the reserve.
    keep(modest, 40);
    ASSERT_TRUE(IsReleaseQueuePastReserve());
    EXPECT_TRUE(flooder.IsFlooding());
    EXPECT_EQ(modest.Count(), 40u);
    EXPECT_FALSE(modest.IsFlooding()) << "a few in a queue another flooded";
    // Brings the share to 40 + (flood share - 41), one below the limit. The single one kept next
    // reaches the limit, which already counts as flooding.
    keep(modest, ReleaseQueueFloodShare() - 41);
    EXPECT_FALSE(modest.IsFlooding());
    keep(modest, 1);
    EXPECT_TRUE(modest.IsFlooding()) << "a flood's share of its own";

    // The shares are not told of the release, yet both must read 0 afterwards.
    ReleaseParkedReferences();
    EXPECT_EQ(flooder.Count(), 0u);
    EXPECT_EQ(modest.Count(), 0u);
    // Past the reserve again, the modest queuer's share counts only what it queued since the release.
    keep(flooder, ReleaseQueueRoom() - ReleaseQueueReserve());
    // Had the earlier ones still counted, this share would stand at the flood share plus 40 and
    // read as flooding.
    keep(modest, 40);
    EXPECT_TRUE(flooder.IsFlooding());
    EXPECT_EQ(modest.Count(), 40u);
    EXPECT_FALSE(modest.IsFlooding());
    ReleaseParkedReferences();
    EXPECT_EQ(QueuedReferenceCount(), 0u);
}
} // namespace
} // namespace vyr::test

// The park where the audio thread leaves the references it lets go: a block's walk of a large program fits in
// it whole, a park with no room refuses at once, leaving the reference with its caller, and a release asked
// for after a park (or a hold's keep) on another thread has destroyed what it took, whatever the race.
#include "Vyr/Utils/ReferencePark.h"

#include <gtest/gtest.h>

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
struct ParkWalkProbe
{
    explicit ParkWalkProbe(std::size_t& counter) : destroyed(counter) {}
    ~ParkWalkProbe() { ++destroyed; }
    ParkWalkProbe(const ParkWalkProbe&) = delete;
    ParkWalkProbe& operator=(const ParkWalkProbe&) = delete;
    std::size_t& destroyed;
};

std::vector<std::shared_ptr<void>> MakeParkWalkProbes(std::size_t count, std::size_t& destroyed)
{
    std::vector<std::shared_ptr<void>> probes;
    probes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        probes.push_back(std::make_shared<ParkWalkProbe>(destroyed));
    return probes;
}

TEST(ReferenceParkTest, ABlocksWalkOfALargeProgramIsParkedWhole)
{
    // Distinct objects a block touches between two releases: a walk of a program of two thousand zones (its
    // keygroups, samples and layers), and one of several such programs.
    for (const std::size_t walked : {std::size_t{2500}, std::size_t{8000}})
    {
        SCOPED_TRACE(walked);
        std::size_t destroyed = 0;
        std::vector<std::shared_ptr<void>> references = MakeParkWalkProbes(walked, destroyed);
        std::size_t refused = 0;
        for (std::shared_ptr<void>& reference : references)
            if (!ParkReference(reference))
                ++refused;
        EXPECT_EQ(refused, 0u) << "the audio thread would have let these go itself";
        references.clear();
        EXPECT_EQ(destroyed, refused) << "the park keeps what it took until a release";
        EXPECT_EQ(ParkedReferenceCount(), walked - refused);
        ReleaseParkedReferences();
        EXPECT_EQ(destroyed, walked);
        EXPECT_EQ(ParkedReferenceCount(), 0u);
    }
}

TEST(ReferenceParkTest, AParkWithNoRoomRefusesAndLeavesTheReferenceWithItsCaller)
{
    std::size_t destroyed = 0;
    std::vector<std::shared_ptr<void>> parked;
    std::shared_ptr<void> refused;
    // Filled until it refuses one: the park is bounded, whatever the release's timing.
    for (std::size_t offered = 0; refused == nullptr; ++offered)
    {
        ASSERT_LT(offered, std::size_t{1} << 20) << "the park never refused";
        std::shared_ptr<void> reference = std::make_shared<ParkWalkProbe>(destroyed);
        std::shared_ptr<void> copy = reference;
        if (ParkReference(reference))
            parked.push_back(std::move(copy));
        else
        {
            EXPECT_NE(reference, nullptr) << "a refused reference stays with its caller";
            refused = std::move(reference);
        }
    }
    // Another reference to an object it holds still goes beside the one it keeps.
    std::shared_ptr<void> twin = parked.front();
    EXPECT_TRUE(ParkReference(twin));
    EXPECT_EQ(twin, nullptr);
    const std::size_t count = parked.size();
    EXPECT_EQ(ParkedReferenceCount(), count);
    parked.clear();
    EXPECT_EQ(destroyed, 0u);
    ReleaseParkedReferences();
    EXPECT_EQ(destroyed, count);
    EXPECT_TRUE(ParkReference(refused)) << "a released park has room again";
    ReleaseParkedReferences();
    EXPECT_EQ(destroyed, count + 1);
}

/** The flag of a slow probe whose destructor has begun, for a thread to ask for a release meanwhile. */
std::atomic<const std::atomic<bool>*> parkRaceBeingDestroyed{nullptr};

/** Notes its destruction in its own flag; a slow one first says it is being destroyed and takes a while, so
    that another thread asks for a release while a release runs its destructor. */
struct ParkRaceProbe
{
    ParkRaceProbe(std::atomic<bool>& flag, bool slow) : destroyed(flag), slowly(slow) {}
    ~ParkRaceProbe()
    {
        if (slowly)
        {
            parkRaceBeingDestroyed.store(&destroyed, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        destroyed.store(true, std::memory_order_release);
    }
    ParkRaceProbe(const ParkRaceProbe&) = delete;
    ParkRaceProbe& operator=(const ParkRaceProbe&) = delete;
    std::atomic<bool>& destroyed;
    const bool slowly;
};

TEST(ReferenceParkTest, AReleaseAskedForAfterAParkOnAnotherThreadHasDestroyedItWhateverTheRace)
{
    struct ParkRaceCase
    {
        const char* name;
        /** Kept by a hold, as a script keeps what a full park refuses, instead of parked. */
        bool held;
        /** Threads asking for releases at once, each checking what it saw taken before it asked. */
        int releasers;
        /** Threads parking (or keeping) at once, at most kParkers. */
        int parkers;
    };
    const ParkRaceCase cases[] = {
        {"parked, one releaser", false, 1, 2},
        {"parked, releasers at once", false, 3, 1},
        {"parked by two threads, releasers at once", false, 3, 2},
        {"held, releasers at once", true, 3, 1},
    };
    constexpr int kParkers = 2;
    constexpr int kRounds = 3000;
    ReleaseParkedReferences();
    for (const ParkRaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<bool>> destroyed(static_cast<std::size_t>(kParkers * kRounds));
        // The last round each parker has finished parking, published after the park.
        std::atomic<int> parkedUpTo[kParkers] = {};
        std::atomic<int> refused{0};
        std::atomic<int> parkersDone{0};
        std::atomic<int> missed{0};
        std::vector<std::thread> threads;
        for (int parker = 0; parker < c.parkers; ++parker)
            threads.emplace_back(
                [&, parker]
                {
                    ReferenceHold hold;
                    for (int round = 1; round <= kRounds; ++round)
                    {
                        std::atomic<bool>& flag = destroyed[static_cast<std::size_t>(parker * kRounds + round - 1)];
                        const bool slow = round % 16 == 0;
                        // A slow one goes alone: everything before it released, nothing parked after it
                        // until it is destroyed, so that a release asked for meanwhile finds nought else.
                        while (slow && (c.held ? hold.Count() : ParkedReferenceCount()) != 0)
                            std::this_thread::yield();
                        std::shared_ptr<void> reference = std::make_shared<ParkRaceProbe>(flag, slow);
                        const bool taken = c.held ? hold.Keep(reference) : ParkReference(reference);
                        if (!taken)
                        {
                            refused.fetch_add(1);
                            reference.reset();
                        }
                        parkedUpTo[parker].store(round, std::memory_order_release);
                        while (slow && !flag.load(std::memory_order_acquire))
                            std::this_thread::yield();
                        // Now and then the releasers are let catch up, so that the room never fills.
                        while (c.held && hold.Count() > ReferenceHold::kRoom / 2)
                            std::this_thread::yield();
                    }
                    // The hold goes with its thread: it must not drop what a release still owes.
                    while (c.held && hold.Count() > 0)
                        std::this_thread::yield();
                    parkersDone.fetch_add(1);
                });
        for (int releaser = 0; releaser < c.releasers; ++releaser)
            threads.emplace_back(
                [&]
                {
                    while (parkersDone.load() < c.parkers)
                        for (int parker = 0; parker < c.parkers; ++parker)
                        {
                            const int upTo = parkedUpTo[parker].load(std::memory_order_acquire);
                            ReleaseParkedReferences();
                            if (upTo > 0 &&
                                !destroyed[static_cast<std::size_t>(parker * kRounds + upTo - 1)].load(
                                    std::memory_order_acquire))
                                missed.fetch_add(1);
                        }
                });
        // Asks for a release while another one runs a slow destructor of a reference parked before.
        threads.emplace_back(
            [&]
            {
                while (parkersDone.load() < c.parkers)
                {
                    const std::atomic<bool>* going = parkRaceBeingDestroyed.exchange(nullptr);
                    if (going == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    ReleaseParkedReferences();
                    if (!going->load(std::memory_order_acquire))
                        missed.fetch_add(1);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        ReleaseParkedReferences();
        // Its flags go with the case.
        parkRaceBeingDestroyed.store(nullptr);
        EXPECT_EQ(refused.load(), 0);
        EXPECT_EQ(missed.load(), 0) << "a release returned with a reference parked before it still alive";
        std::size_t alive = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.parkers * kRounds); ++i)
            alive += destroyed[i].load() ? 0 : 1;
        EXPECT_EQ(alive, 0u);
        EXPECT_EQ(ParkedReferenceCount(), 0u);
    }
}
} // namespace
} // namespace vyr::test

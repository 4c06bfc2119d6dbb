#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Counts where it was destroyed: on a thread that released it as the audio thread, or elsewhere. */
struct ParkProbe
{
    std::atomic<int>* onAudioThread;
    std::atomic<int>* elsewhere;
    ~ParkProbe() { (LuaManager::IsRealtimeThread() ? *onAudioThread : *elsewhere).fetch_add(1); }
};

/** A thread that runs its own script manager's blocks in real time, as a render thread does. */
struct RealtimeThreadScope
{
    LuaManager manager{nullptr};
    RealtimeThreadScope() { manager.SetRealtime(true); }
    ~RealtimeThreadScope() { manager.SetRealtime(false); }
};

TEST(ParkedReferencesTest, LastReferencesFromSeveralAudioThreadsAreAllParkedWhileADrainRuns)
{
    // Four audio threads release last references while another thread drains the park over and over: none
    // may be destroyed on an audio thread (a drain in progress is no reason), none may be lost.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> onAudioThread{0};
    std::atomic<int> elsewhere{0};
    std::atomic<bool> releasing{true};
    std::thread drainer(
        [&]
        {
            while (releasing.load())
                lua::ReleaseParkedReferences();
        });
    std::vector<std::thread> audioThreads;
    for (int t = 0; t < kThreads; ++t)
        audioThreads.emplace_back(
            [&]
            {
                RealtimeThreadScope realtime;
                for (int i = 0; i < kPerThread; ++i)
                {
                    std::shared_ptr<void> strong =
                        std::make_shared<ParkProbe>(&onAudioThread, &elsewhere);
                    lua::ReleaseStrong(strong);
                    EXPECT_EQ(strong, nullptr);
                }
            });
    for (auto& thread : audioThreads)
        thread.join();
    releasing.store(false);
    drainer.join();
    lua::ReleaseParkedReferences();
    EXPECT_EQ(onAudioThread.load(), 0);
    EXPECT_EQ(elsewhere.load(), kThreads * kPerThread);
    EXPECT_EQ(lua::ParkedReferenceCount(), 0u);
}

/** Two threads that let go at the same moment, round after round: `audio` on a thread marked as a script's
    audio thread, `other` on a plain one, both started as `prepare` (on the plain thread) has set the round
    up. The other thread starts a little later from round to round, so that the rounds sweep the moments
    around the audio thread's release. A waiting thread yields, so the rounds also pass where both threads
    share one core. */
void RaceLettingGoInRounds(int rounds, const std::function<void(int)>& prepare, const std::function<void()>& audio,
                           const std::function<void()>& other)
{
    constexpr int kSweepSteps = 256;
    std::atomic<int> prepared{0};
    std::atomic<int> audioDone{0};
    std::thread audioThread(
        [&]
        {
            RealtimeThreadScope realtime;
            for (int round = 1; round <= rounds; ++round)
            {
                while (prepared.load(std::memory_order_acquire) < round)
                    std::this_thread::yield();
                audio();
                audioDone.store(round, std::memory_order_release);
            }
        });
    for (int round = 1; round <= rounds; ++round)
    {
        prepare(round);
        prepared.store(round, std::memory_order_release);
        volatile int waited = 0;
        while (waited < round % kSweepSteps)
            waited = waited + 1;
        other();
        while (audioDone.load(std::memory_order_acquire) < round)
            std::this_thread::yield();
    }
    audioThread.join();
}

/** One way another thread lets go while the audio thread does. */
struct LettingGoRace
{
    const char* name;
    /** The audio thread holds `first` and `second` (either may be empty); the other thread `theirs`. */
    void (*prepare)(std::shared_ptr<void> made, std::shared_ptr<void>& first, std::shared_ptr<void>& second,
                    std::shared_ptr<void>& theirs);
    /** What the other thread does at the moment the audio thread lets go. */
    bool otherReleasesThePark;
};

TEST(ParkedReferencesTest, NothingTheAudioThreadLetsGoDiesThereWhateverAnotherThreadDoesMeanwhile)
{
    const LettingGoRace races[] = {
        // The audio thread's reference looks like one of two and becomes the last as the other holder goes.
        {"another holder goes at the same moment",
         [](std::shared_ptr<void> made, std::shared_ptr<void>& first, std::shared_ptr<void>&,
            std::shared_ptr<void>& theirs)
         {
             first = made;
             theirs = std::move(made);
         },
         false},
        // The audio thread lets go of two references to one object, the second beside the parked first, while
        // the park is being released.
        {"the park is released at the same moment",
         [](std::shared_ptr<void> made, std::shared_ptr<void>& first, std::shared_ptr<void>& second,
            std::shared_ptr<void>&)
         {
             first = made;
             second = std::move(made);
         },
         true},
    };
    constexpr int kRounds = 40000;
    for (const LettingGoRace& race : races)
    {
        SCOPED_TRACE(race.name);
        lua::ReleaseParkedReferences();
        std::atomic<int> onAudioThread{0};
        std::atomic<int> elsewhere{0};
        std::shared_ptr<void> first;
        std::shared_ptr<void> second;
        std::shared_ptr<void> theirs;
        RaceLettingGoInRounds(
            kRounds,
            [&](int round)
            {
                // Now and then, between rounds, so that the park never fills.
                if (round % 256 == 0)
                    lua::ReleaseParkedReferences();
                race.prepare(std::make_shared<ParkProbe>(&onAudioThread, &elsewhere), first, second, theirs);
            },
            [&]
            {
                lua::ReleaseStrong(first);
                lua::ReleaseStrong(second);
            },
            [&]
            {
                if (race.otherReleasesThePark)
                    lua::ReleaseParkedReferences();
                else
                    theirs.reset();
            });
        lua::ReleaseParkedReferences();
        EXPECT_EQ(onAudioThread.load(), 0);
        EXPECT_EQ(elsewhere.load(), kRounds);
        EXPECT_EQ(lua::ParkedReferenceCount(), 0u);
    }
}

TEST(ParkedReferencesTest, ReferencesToAnObjectAlreadyParkedTakeNoFurtherSlot)
{
    lua::ReleaseParkedReferences();
    std::atomic<int> onAudioThread{0};
    std::atomic<int> elsewhere{0};
    {
        std::shared_ptr<void> kept = std::make_shared<ParkProbe>(&onAudioThread, &elsewhere);
        std::thread audioThread(
            [&]
            {
                RealtimeThreadScope realtime;
                // Far more than the park holds: a script that reads one element in a loop.
                for (int i = 0; i < 20000; ++i)
                {
                    std::shared_ptr<void> call = kept;
                    lua::ReleaseStrong(call);
                    EXPECT_EQ(call, nullptr);
                }
            });
        audioThread.join();
        EXPECT_EQ(lua::ParkedReferenceCount(), 1u);
        EXPECT_EQ(kept.use_count(), 2);
    }
    EXPECT_EQ(elsewhere.load(), 0) << "the parked reference keeps it";
    lua::ReleaseParkedReferences();
    EXPECT_EQ(elsewhere.load(), 1);
    EXPECT_EQ(onAudioThread.load(), 0);
}
} // namespace
} // namespace vyr::test::script

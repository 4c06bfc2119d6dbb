#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <gtest/gtest.h>

#include <atomic>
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
} // namespace
} // namespace vyr::test::script

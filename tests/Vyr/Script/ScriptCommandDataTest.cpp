// Commands a script starts on the audio thread take their data without waiting on any other thread: while
// a thread that shares its core with busy ones keeps the command data pool busy (and often loses the core
// while it holds the pool), blocks on two audio threads start saves, and none is refused for want of the pool.
#include "ScriptCommandRig.h"

#include "Vyr/Utils/AsyncCommandManager.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Threads on one core (the last this process may use): some take and give back command data as fast as
    they can, the others only spin, so that the core's scheduler now and then takes the core from one
    while it holds the pool, for a whole time slice. */
class CommandDataPoolHammer
{
  public:
    static constexpr unsigned kPoolThreads = 3;

    explicit CommandDataPoolHammer(unsigned spinners)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        int core = -1;
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
            for (int i = 0; i < CPU_SETSIZE; ++i)
                if (CPU_ISSET(i, &allowed))
                    core = i;
        for (unsigned i = 0; i < kPoolThreads + spinners; ++i)
            threads.emplace_back(
                [this, core, usesPool = i < kPoolThreads]
                {
                    if (core >= 0)
                    {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(core, &one);
                        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                    }
                    while (!stop.load(std::memory_order_relaxed))
                        if (usesPool)
                            AsyncCommandManager::DeallocateData(AsyncCommandManager::AllocateData(64, false));
                });
    }
    ~CommandDataPoolHammer()
    {
        stop.store(true);
        for (std::thread& thread : threads)
            thread.join();
    }
    CommandDataPoolHammer(const CommandDataPoolHammer&) = delete;
    CommandDataPoolHammer& operator=(const CommandDataPoolHammer&) = delete;

  private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

TEST(ScriptCommandDataThreads, SavesStartedOnAudioThreadsAreNotRefusedWhileOtherThreadsHoldTheDataPool)
{
    ScopedBlockBudget budget(10.0);
    LogFolder logs;
    const std::filesystem::path folder = MakeTemporaryFolder("script-command-data");
    const std::string source = R"(
refused, started, lastRefusal = 0, 0, ''
function onNote(e)
  local ok, message = pcall(_saveData, string.rep('y', 512), ')" + (folder / "busy.txt").string() + R"(')
  if ok then started = started + 1 else refused = refused + 1; lastRefusal = message end
end
)";
    ScriptRig first;
    ScriptRig second;
    ASSERT_TRUE(first.LoadSource(source));
    ASSERT_TRUE(second.LoadSource(source));
    const auto play = [](ScriptRig& rig)
    {
        for (int block = 0; block < 200; ++block)
            rig.Block({Note(true, 60), Note(false, 60, 0, 10)});
    };
    // Rounds within the command slots' room: between them the scripts take their finished commands back and
    // collect the handles, which gives the slots back.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round)
    {
        {
            CommandDataPoolHammer hammer(2);
            std::thread a(play, std::ref(first));
            std::thread b(play, std::ref(second));
            a.join();
            b.join();
        }
        // The finished commands are handed back in a block; then the handles are unreachable.
        EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
        for (ScriptRig* rig : {&first, &second})
        {
            rig->Block();
            EXPECT_EQ(RunInScript(*rig->script, "collectgarbage()"), "");
        }
        EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
    }
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
    for (ScriptRig* rig : {&first, &second})
    {
        rig->Block();
        rig->script->DeliverPendingMessages();
        EXPECT_FALSE(rig->script->HasError()) << logs.Text();
        EXPECT_EQ(RunInScript(*rig->script, "assert(refused == 0, refused .. ' refused: ' .. lastRefusal)\n"
                                            "assert(started == 800, started)"),
                  "");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
} // namespace vyr::test::script

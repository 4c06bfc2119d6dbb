// The script processor's delivery on the message thread while a loading thread holds the tree's lock: a text
// a block queued for a sample player is set only under its element's lock, and waits for a later round
// instead of the delivery waiting for the lock, so a loading thread that destroys the processor under the
// lock finishes, and one that lets the lock go sees the text land.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Oscillators/SamplePlayerTestSupport.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test::script
{
namespace
{
/** Ends the test program when a case is still running after its time: a deadlocked message thread never
    returns to the test to fail it. */
class DeliveryDeadlockWatch
{
  public:
    explicit DeliveryDeadlockWatch(const char* what)
        : watcher(
              [this, what]
              {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                  while (!done.load() && std::chrono::steady_clock::now() < deadline)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  if (!done.load())
                  {
                      std::fprintf(stderr, "deadlock: %s\n", what);
                      std::_Exit(EXIT_FAILURE);
                  }
              })
    {
    }
    ~DeliveryDeadlockWatch()
    {
        done.store(true);
        watcher.join();
    }
    DeliveryDeadlockWatch(const DeliveryDeadlockWatch&) = delete;
    DeliveryDeadlockWatch& operator=(const DeliveryDeadlockWatch&) = delete;

  private:
    std::atomic<bool> done{false};
    std::thread watcher;
};

/** Runs the message loop (timers included) until `done` holds or `seconds` have passed. */
template <typename Done> void RunDeliveryLoopUntil(const Done& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(DeliveryLockOrderTest, TheTimersDeliveryNeverWaitsForATreeLockAnotherThreadHolds)
{
    struct DeliveryLockCase
    {
        const char* name;
        /** Whether the loading thread destroys the processor while it holds the lock. */
        bool destroyUnderLock;
    };
    const DeliveryLockCase cases[] = {
        {"the processor destroyed under the lock", true},
        {"the lock let go: the text lands on a later round", false},
    };
    const bool hadMessageManager = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    juce::MessageManager::getInstance();
    for (const DeliveryLockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DeliveryDeadlockWatch watch(c.name);
        LogFolder logs;
        sampler::SamplerFiles files;
        const std::string firstPath = files.File("first.wav");
        const std::string samplePath = files.File("held.wav");
        for (const std::string& path : {firstPath, samplePath})
        {
            std::ofstream file(path, std::ios::binary);
            file << Pcm16WavBytes(48000, 1, std::vector<std::int16_t>(4800, 1000));
        }
        SamplePlayer* player = nullptr;
        // Made on this (the message) thread: the processor's timer runs here.
        ScriptRig rig(-1,
                      [&player](ScriptRig& made)
                      {
                          auto added = std::make_shared<SamplePlayer>(String("Sample"));
                          player = added.get();
                          made.keygroup->AddOscillator(added);
                      });
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) +
                                   "function _processEvent(e)\n"
                                   "  player:setParameter('SamplePath', samplePath)\n"
                                   "  __LuaManager:postEvent(e, 0)\n"
                                   "end"));
        // A sample in place: the setter lets it go under the lock before it takes the new one.
        player->LoadSample(Path(String(firstPath.c_str())));
        lua_State* state = rig.script->GetLuaManager()->GetState();
        lua::PushWeak(state, player->weak_from_this());
        lua_setglobal(state, "player");
        lua_pushstring(state, samplePath.c_str());
        lua_setglobal(state, "samplePath");
        rig.Block({Note(true, 60)});
        ASSERT_FALSE(rig.script->GetTextWrites().IsEmpty()) << "the block queued its text";

        std::atomic<bool> holding{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> finished{false};
        std::thread loader(
            [&]
            {
                // The lock the player's text setter runs under (its layer's).
                ScopedRecursiveLock tree(player->GetLock());
                holding.store(true);
                while (!letGo.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c.destroyUnderLock)
                {
                    // As a document load replaces a program's event processors.
                    rig.program->RemoveEventProcessor(rig.script);
                    rig.script = nullptr;
                }
                finished.store(true);
            });
        while (!holding.load())
            std::this_thread::yield();
        // Several timer rounds while the other thread holds the lock.
        RunDeliveryLoopUntil([] { return false; }, 0.3);
        EXPECT_EQ(player->GetSamplePathValue().ToString(), String(firstPath.c_str()))
            << "a text was set while another thread held its element's tree lock";
        letGo.store(true);
        RunDeliveryLoopUntil([&] { return finished.load(); }, 20.0);
        loader.join();
        EXPECT_TRUE(finished.load());
        if (!c.destroyUnderLock)
        {
            RunDeliveryLoopUntil([&] { return rig.script->GetTextWrites().IsEmpty(); }, 5.0);
            EXPECT_EQ(player->GetSamplePathValue().ToString(), String(samplePath.c_str()))
                << "the text waiting for the lock was dropped";
            EXPECT_TRUE(rig.script->GetTextWrites().IsEmpty());
        }
        rig.Block({Note(false, 60)});
    }
    if (!hadMessageManager)
        juce::MessageManager::deleteInstance();
}
} // namespace
} // namespace vyr::test::script

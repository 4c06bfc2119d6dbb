// Engines handed to the audio thread without a lock: a swap never silences a block, the audio thread
// allocates nothing for it, and an engine it left goes, off the audio thread, once no block renders it.
#include "PluginTestSupport.h"

#include "Vyr/Plugin/RenderEngineSlot.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vyr::test
{
namespace
{
constexpr double kEngineSwapRate = 48000.0;
/** Short blocks, rendered back to back: the audio thread meets the swaps at every point of a block. */
constexpr int kEngineSwapBlock = 32;
constexpr int kEngineSwapCount = 400;

/** A new engine whose writer is already on the plug-in's main bus, so its first block sounds. */
std::shared_ptr<Engine> MakeSwapEngine(TestPlugin& plugin)
{
    std::shared_ptr<Engine> engine = plugin.MakeEngine();
    Bus* main = plugin.GetEngine()->GetOutputBus(0);
    for (ProcessingElement* child : engine->GetProcessingChildren())
    {
        child->SetOutputBus(0, main);
        static_cast<LevelWriter*>(child)->recordBlocks = false;
    }
    return engine;
}

TEST(PluginEngineSwapTest, AnEngineInUseRetiresUntilTheBlockEnds)
{
    RegisterWriterLevel();
    RenderEngineSlot slot;
    auto first = std::make_shared<Engine>();
    auto second = std::make_shared<Engine>();
    const std::weak_ptr<Engine> firstAlive = first;
    slot.Publish(first);
    first.reset();

    ASSERT_EQ(slot.Enter(), firstAlive.lock().get());
    slot.Publish(second);
    EXPECT_TRUE(slot.TakeReleasable().empty()) << "the block still renders the first engine";
    EXPECT_FALSE(firstAlive.expired());
    slot.Leave();

    EXPECT_EQ(slot.Enter(), second.get()) << "the next block takes the new engine";
    std::vector<std::shared_ptr<Engine>> releasable = slot.TakeReleasable();
    ASSERT_EQ(releasable.size(), 1u);
    releasable.clear();
    EXPECT_TRUE(firstAlive.expired());
    slot.Leave();
    slot.Publish(nullptr);
    EXPECT_EQ(slot.TakeReleasable().size(), 1u);
    EXPECT_EQ(slot.Enter(), nullptr);
    slot.Leave();
}

TEST(PluginEngineSwapTest, AwaitingARetiredEngineLastsOnlyAsLongAsTheBlockBegunOnIt)
{
    RegisterWriterLevel();
    RenderEngineSlot slot;
    auto first = std::make_shared<Engine>();
    auto second = std::make_shared<Engine>();
    slot.Publish(first);
    slot.AwaitLeft(first.get());
    slot.AwaitLeft(nullptr);

    // A block begun on the first engine before the swap: whoever awaits it waits until that block ends.
    ASSERT_EQ(slot.Enter(), first.get());
    slot.Publish(second);
    slot.AwaitLeft(second.get());
    std::atomic<bool> returned{false};
    std::thread waiter(
        [&]
        {
            slot.AwaitLeft(first.get());
            returned = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "the block still renders the first engine";
    slot.Leave();
    waiter.join();
    EXPECT_TRUE(returned.load());

    // The next block takes the new engine: the retired one is awaited no longer.
    ASSERT_EQ(slot.Enter(), second.get());
    slot.AwaitLeft(first.get());
    slot.Leave();
    slot.Publish(nullptr);
    EXPECT_EQ(slot.TakeReleasable().size(), 2u);
}

TEST(PluginEngineSwapTest, SwapsWhileAnotherThreadRendersSkipNoBlockAndAllocateNothingThere)
{
    TestPlugin plugin;
    plugin.prepareToPlay(kEngineSwapRate, kEngineSwapBlock);
    plugin.GetWriter()->recordBlocks = false;

    std::atomic<bool> warm{false};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> skipped{0};
    std::atomic<std::size_t> allocations{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), kEngineSwapBlock);
            juce::MidiBuffer midi;
            const auto render = [&]
            {
                buffer.clear();
                plugin.processBlock(buffer, midi);
                for (int i = 0; i < kEngineSwapBlock; ++i)
                    if (buffer.getSample(0, i) != 0.25f)
                        return false;
                return true;
            };
            for (int warmUp = 0; warmUp < 8; ++warmUp)
                render();
            AllocationCounter::Arm();
            warm = true;
            while (!stop.load())
            {
                if (!render())
                    skipped.fetch_add(1);
                blocks.fetch_add(1);
            }
            allocations = AllocationCounter::Count();
            AllocationCounter::Disarm();
        });
    while (!warm.load())
        std::this_thread::yield();

    std::vector<std::weak_ptr<Engine>> swappedOut;
    for (int swap = 0; swap < kEngineSwapCount; ++swap)
    {
        swappedOut.push_back(plugin.GetEngine());
        plugin.SetEngine(MakeSwapEngine(plugin));
        // Let a few blocks render each engine.
        const int atSwap = blocks.load();
        while (blocks.load() < atSwap + 2)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 2 * kEngineSwapCount);
    EXPECT_EQ(skipped.load(), 0);
    EXPECT_EQ(allocations.load(), 0u);
    // Once the audio thread left them, every engine swapped out goes with the next swap.
    plugin.SetEngine(MakeSwapEngine(plugin));
    int alive = 0;
    for (const std::weak_ptr<Engine>& engine : swappedOut)
        alive += engine.expired() ? 0 : 1;
    EXPECT_EQ(alive, 0);
}
} // namespace
} // namespace vyr::test

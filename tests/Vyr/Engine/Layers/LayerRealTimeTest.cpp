// Once warm, a layer takes notes, steals, releases and frees voices without touching the heap.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
using vyr::Event;
using vyr::Layer;
using vyr::test::ScopedAllocationCheck;
using vyr::test::layer::Controller;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

std::vector<Event> StealStorm(int notes, std::uint32_t frames)
{
    std::vector<Event> events;
    for (int i = 0; i < notes; ++i)
        events.push_back(
            NoteOn(static_cast<std::int64_t>(i) * frames / static_cast<std::uint32_t>(notes), i % 128));
    return events;
}

TEST(LayerRealTimeTest, AStealStormAllocatesNothingOnceWarm)
{
    LayerRig rig(48000.0f, 32);
    rig.Add();
    const std::vector<Event> storm = StealStorm(1000, 512);
    // Stolen voices fade for 10 ms: the set holds most of a block's notes at once, which warm-up provides
    // for.
    for (int warm = 0; warm < 3; ++warm)
        rig.Render(storm);
    {
        ScopedAllocationCheck check;
        for (int block = 0; block < 2; ++block)
            rig.Render(storm);
    }
    EXPECT_LE(rig.layer->GetCountedVoices(), 32);
}

TEST(LayerRealTimeTest, AFloodOfNotesInOneBlockNeitherGrowsTheQueueNorLosesANoteOff)
{
    LayerRig rig(48000.0f, 64);
    // The flood's keys lie outside the keygroup: they reach the queue but steal no held voice.
    FakeKeygroup& keygroup = rig.Add(0, 63);
    std::vector<Event> held;
    for (int key = 0; key < 32; ++key)
        held.push_back(NoteOn(0, key));
    rig.Render(held);
    keygroup.released.clear();

    // Far more note-ons than the queue holds, with the held keys' note-offs among and after them.
    std::vector<Event> flood;
    for (int i = 0; i < 1200; ++i)
    {
        flood.push_back(NoteOn(i * LayerRig::kBlockSize / 1200, 64 + i % 64));
        if (i % 40 == 0)
            flood.push_back(NoteOff(i * LayerRig::kBlockSize / 1200, i / 40));
    }
    for (int key = 30; key < 32; ++key)
        flood.push_back(NoteOff(LayerRig::kBlockSize - 1, key));
    {
        ScopedAllocationCheck check;
        rig.Render(flood);
    }
    std::vector<int> releasedKeys;
    for (const auto& call : keygroup.released)
        if (call.key < 32)
            releasedKeys.push_back(call.key);
    std::sort(releasedKeys.begin(), releasedKeys.end());
    std::vector<int> all(32);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(releasedKeys, all);
}

TEST(LayerRealTimeTest, NotesPedalAndPlayModesAllocateNothingOnceWarm)
{
    LayerRig rig(48000.0f, 256);
    FakeKeygroup& keygroup = rig.Add();
    keygroup.drivesPortamento = true;
    rig.layer->SetNumVoicesPerNote(8);

    // Every block releases eight keys, strikes eight others, and works the pedal.
    std::vector<std::vector<Event>> blocks;
    for (int b = 0; b < 16; ++b)
    {
        std::vector<Event> block;
        for (int j = 0; j < 8; ++j)
        {
            block.push_back(NoteOff(j * 64, (8 * b + j) % 128));
            block.push_back(NoteOn(j * 64, (8 * b + j + 32) % 128));
        }
        block.push_back(Controller(100, 64, b % 2 == 0 ? 127 : 0));
        blocks.push_back(block);
    }
    const std::vector<Event> silence{Controller(0, 123, 0), Controller(10, 64, 0), Controller(20, 120, 0)};
    const auto play = [&rig, &blocks, &silence]
    {
        for (int mode = Layer::kPoly; mode <= Layer::kMonoPortamentoSlide; ++mode)
        {
            rig.layer->SetPlayMode(mode);
            for (const auto& block : blocks)
                rig.Render(block);
        }
        rig.Render(silence);
    };
    for (int warm = 0; warm < 3; ++warm)
        play();
    {
        ScopedAllocationCheck check;
        play();
    }
}
} // namespace

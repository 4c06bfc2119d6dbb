// Once warm, a layer takes notes, steals, releases and frees voices without touching the heap.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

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

// A keygroup's voices in a layer: one keygroup with an oscillator that writes a constant, 32, 128 or 256
// voices sounding (32 held keys, 1, 4 or 8 voices per note), blocks of 512 samples at 48 kHz, with 0, 16 or
// 128 note events per block (half note-offs, half note-ons moving a window of held keys up the keyboard). The
// oscillator's own work is one constant fill per channel and sub-block, so the figures are the keygroup's and
// the layer's cost. "per voice" is the time per block divided by the voices sounding.

#include "LayerBenchRig.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr std::uint16_t kKeygroupBlock = 512;
constexpr float kKeygroupSampleRate = 48000.0f;
constexpr int kHeldKeys = 32;

void BM_KeygroupVoices(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    const auto changes = static_cast<int>(state.range(1)) / 2;
    LayerBenchRig rig(kKeygroupBlock, kKeygroupSampleRate);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    rig.layer->AddKeygroup(keygroup);
    keygroup->AddOscillator(std::make_shared<vyr::bench::FlatOscillator>());
    rig.Start(voices, voices / kHeldKeys);

    std::vector<vyr::Event> start;
    for (int k = 0; k < kHeldKeys; ++k)
        start.push_back(Note(true, 0, k));
    rig.Render(start);
    // Each block releases the lowest `changes` held keys and strikes as many above the window.
    std::vector<std::vector<vyr::Event>> blocks;
    int lowest = 0;
    for (int b = 0; b < 16; ++b)
    {
        std::vector<vyr::Event> block;
        for (int j = 0; j < changes; ++j)
        {
            const auto time = static_cast<std::int64_t>(j * kKeygroupBlock / changes);
            block.push_back(Note(false, time, (lowest + j) % 128));
            block.push_back(Note(true, time, (lowest + kHeldKeys + j) % 128));
        }
        lowest = (lowest + changes) % 128;
        blocks.push_back(std::move(block));
    }
    std::size_t next = 0;
    for (int warm = 0; warm < 32; ++warm, next = (next + 1) % blocks.size())
        rig.Render(blocks[next]);
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        vyr::test::AllocationCounter::Arm();
        rig.Render(blocks[next]);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
        next = (next + 1) % blocks.size();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
    state.counters["voices"] = sounding;
    state.counters["per voice"] = benchmark::Counter(sounding, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeygroupVoices)->ArgsProduct({{32, 128, 256}, {0, 16, 128}});
} // namespace

// Cost of the arpeggiator in a program's event chain: an engine, a synth, a part and its program (no layers,
// so only the event path is timed), per block of 512 samples at 48 kHz. A chord of 3 or 10 keys is held;
// "1/64 tri" steps (about 1,000 samples at 120 bpm) with two octave copies and two strikes.
// BM_ArpeggiatorPlays keeps the chord; BM_ArpeggiatorRebuildsEveryBlock presses and releases a further key in
// turn, so every block rebuilds the pattern ("Up", "Random Cycle Octave", "Markovian").
// BM_ProgramWithoutArpeggiator is the same tree without it, the peer to compare with. The run fails when a
// timed block allocates from the heap. Run: ./vyr_bench --benchmark_filter=Arpeggiator

#include "EventChainBenchRig.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::uint16_t kArpBlock = 512;
constexpr float kArpRate = 48000.0f;

/** The program's event chain holds the arpeggiator when asked: 1/64 triplets, two octave copies, two strikes.
 */
struct ArpBenchRig : vyr::bench::EventChainBenchRig
{
    ArpBenchRig(bool withArpeggiator, std::int32_t mode)
        : EventChainBenchRig(kArpBlock, kArpRate, withArpeggiator ? MakeArpeggiator(mode) : nullptr)
    {
    }

    static vyr::Arpeggiator* MakeArpeggiator(std::int32_t mode)
    {
        vyr::RegisterEventProcessorElementTypes();
        auto* arp = new vyr::Arpeggiator(vyr::String("Arpeggiator"));
        const auto& ids = vyr::Arpeggiator::GetParameterIds();
        arp->SetParameter(ids.mode, mode);
        arp->SetParameter(ids.resolution, 29);
        arp->SetParameter(ids.octave, 2);
        arp->SetParameter(ids.octaveMode, static_cast<std::int32_t>(vyr::Arpeggiator::kRepeatPattern));
        arp->SetParameter(ids.numStrike, 2);
        return arp;
    }
};

void RunArpeggiator(benchmark::State& state, bool withArpeggiator, std::int32_t mode, bool rebuildEveryBlock)
{
    ArpBenchRig rig(withArpeggiator, mode);
    const int keys = static_cast<int>(state.range(0));
    std::vector<vyr::Event> chord;
    for (int key = 0; key < keys; ++key)
        chord.emplace_back(0, 0x90, 0, 0, 48 + 3 * key, 100);
    rig.Render(chord);
    const std::vector<vyr::Event> none;
    const std::vector<vyr::Event> press = {vyr::Event(100, 0x90, 0, 0, 100, 90)};
    const std::vector<vyr::Event> release = {vyr::Event(100, 0x80, 0, 0, 100, 0)};
    std::size_t block = 0;
    const auto next = [&]() -> const std::vector<vyr::Event>&
    {
        ++block;
        if (!rebuildEveryBlock)
            return none;
        return block % 2 == 0 ? press : release;
    };
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(next());
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        const std::vector<vyr::Event>& events = next();
        vyr::test::AllocationCounter::Arm();
        rig.Render(events);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    state.counters["per_block"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ArpeggiatorPlays(benchmark::State& state)
{
    RunArpeggiator(state, true, static_cast<std::int32_t>(state.range(1)), false);
}

void BM_ArpeggiatorRebuildsEveryBlock(benchmark::State& state)
{
    RunArpeggiator(state, true, static_cast<std::int32_t>(state.range(1)), true);
}

void BM_ProgramWithoutArpeggiator(benchmark::State& state)
{
    RunArpeggiator(state, false, 0, false);
}
} // namespace

BENCHMARK(BM_ArpeggiatorPlays)
    ->Args({3, vyr::Arpeggiator::kUp})
    ->Args({10, vyr::Arpeggiator::kUp})
    ->Args({10, vyr::Arpeggiator::kMarkovian})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArpeggiatorRebuildsEveryBlock)
    ->Args({3, vyr::Arpeggiator::kUp})
    ->Args({10, vyr::Arpeggiator::kUp})
    ->Args({10, vyr::Arpeggiator::kRandomCycleOctave})
    ->Args({10, vyr::Arpeggiator::kMarkovian})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutArpeggiator)->Args({3, 0})->Args({10, 0})->Unit(benchmark::kMicrosecond);

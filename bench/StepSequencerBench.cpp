// Cost of the step sequencer in a program's event chain (no layers, so only the event path is timed), per
// block of 128 or 512 samples at 48 kHz with the host playing at 200 bpm: 16 tracks of 16 steps at "32",
// every step on with four fills. BM_StepSequencerPlays only plays; BM_StepSequencerRecords also records 16
// notes a block; BM_StepSequencerSwitchesPatterns selects another pattern every block.
// BM_ProgramWithoutStepSequencer is the same tree without it, the peer to compare with; BM_StepSequencerRests
// the same sequencer with every step off. "per_note" is the block's time over the notes it emits; what a note
// adds is BM_StepSequencerPlays less BM_StepSequencerRests over those notes (18.2 at 512 frames). The run fails when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter=StepSequencer

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"

#include "EventChainBenchRig.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kSeqRate = 48000.0f;
constexpr double kSeqTempo = 200.0;

enum class SeqLoad
{
    None,
    Rests,
    Plays,
    Records,
    Switches,
};

/** 16 tracks of 16 steps, every step on, in two patterns, at a sixteenth each, following the host at 200 bpm.
 */
vyr::stepseq::StepSequencer* MakeSequencer(bool stepsOn = true)
{
    vyr::RegisterEventProcessorElementTypes();
    auto* sequencer = new vyr::stepseq::StepSequencer(128, 16, 16);
    for (std::int32_t pattern = 0; pattern < 2; ++pattern)
        for (std::uint32_t track = 0; track < 16; ++track)
        {
            vyr::stepseq::Track& row = *sequencer->GetPattern(pattern)->GetTrack(track);
            row.SetCurrentNumSteps(16);
            for (std::uint32_t step = 0; step < 16; ++step)
                *row.GetStep(step) = vyr::stepseq::Step(stepsOn, 0, 4, 0.8, 0.0, 0.0, 0.0);
        }
    sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().resolution, std::int32_t{4});
    return sequencer;
}

struct SeqBenchRig : vyr::bench::EventChainBenchRig
{
    SeqBenchRig(SeqLoad load, std::uint16_t blockSize)
        : SeqBenchRig(load != SeqLoad::None ? MakeSequencer(load != SeqLoad::Rests) : nullptr, blockSize)
    {
    }
    SeqBenchRig(vyr::stepseq::StepSequencer* made, std::uint16_t blockSize)
        : EventChainBenchRig(blockSize, kSeqRate, made, kSeqTempo), sequencer(made)
    {
    }

    vyr::stepseq::StepSequencer* sequencer = nullptr;
};

void RunStepSequencer(benchmark::State& state, SeqLoad load)
{
    const auto blockSize = static_cast<std::uint16_t>(state.range(0));
    SeqBenchRig rig(load, blockSize);
    std::vector<vyr::Event> played;
    for (int i = 0; i < 16; ++i)
    {
        played.emplace_back(i * blockSize / 16, 0x90, 0, 0, 36 + i, 100);
        played.emplace_back(i * blockSize / 16 + 1, 0x80, 0, 0, 36 + i, 0);
    }
    const std::vector<vyr::Event> none;
    if (rig.sequencer != nullptr && load == SeqLoad::Records)
    {
        rig.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().record, true);
        rig.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().overdub, false);
    }
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(load == SeqLoad::Records ? played : none);
    std::size_t allocations = 0;
    std::size_t block = 0;
    for (auto _ : state)
    {
        if (load == SeqLoad::Switches)
            rig.sequencer->QueueEvent(vyr::MakeSequencerEvent(vyr::EventType::SceneChange, 0,
                                                              static_cast<std::int32_t>(++block % 2)));
        vyr::test::AllocationCounter::Arm();
        rig.Render(load == SeqLoad::Records ? played : none);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    // Notes a block emits: 16 tracks x 4 fills per step, steps of 48000 x 240 / (32 x 200) = 1,800 samples.
    const double notesPerBlock = 16.0 * 4.0 * blockSize / 1800.0;
    state.counters["per_block"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (load != SeqLoad::None && load != SeqLoad::Rests)
        state.counters["per_note"] = benchmark::Counter(
            notesPerBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StepSequencerPlays(benchmark::State& state)
{
    RunStepSequencer(state, SeqLoad::Plays);
}

void BM_StepSequencerRests(benchmark::State& state)
{
    RunStepSequencer(state, SeqLoad::Rests);
}

void BM_StepSequencerRecords(benchmark::State& state)
{
    RunStepSequencer(state, SeqLoad::Records);
}

void BM_StepSequencerSwitchesPatterns(benchmark::State& state)
{
    RunStepSequencer(state, SeqLoad::Switches);
}

void BM_ProgramWithoutStepSequencer(benchmark::State& state)
{
    RunStepSequencer(state, SeqLoad::None);
}
} // namespace

BENCHMARK(BM_StepSequencerPlays)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepSequencerRests)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepSequencerRecords)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepSequencerSwitchesPatterns)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutStepSequencer)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// Cost of the phrase track and the song manager in a program's event chain (no layers, so only the event
// path is timed), per block of 128 or 512 samples at 48 kHz with the host playing at 120 bpm.
// BM_PhraseTrackPlays plays a 4-beat phrase of 256 notes; BM_PhraseTrackRecords plays it while recording 16
// notes a block (replace mode, so the phrase stays about as full), committed every block;
// BM_SongManagerSwitches runs a manager in Song mode that switches 8 sequencers (4 phrase tracks, 4 step
// sequencers) to another scene every beat. BM_ProgramWithoutPhraseTrack is the same tree without them, the peer
// to compare with, and BM_PhraseTrackEmpty a track playing an empty phrase: what a note costs is the difference
// of BM_PhraseTrackPlays and it over the notes of a block. "per_note" is the block's time over its notes. The run fails when a timed block
// allocates from the heap. Run: ./vyr_bench --benchmark_filter='Phrase|SongManager'

#include "EventChainBenchRig.h"

#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerTrack.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr float kPhraseRate = 48000.0f;
constexpr double kPhraseTempo = 120.0;

enum class PhraseLoad
{
    None,
    Empty,
    Plays,
    Records,
    Song,
};

/** A phrase of 4 beats with 256 notes, a sixty-fourth apart, each one step long. */
vyr::SequencerTrack* MakeTrack(int key)
{
    vyr::RegisterEventProcessorElementTypes();
    auto* track = new vyr::SequencerTrack();
    for (int phrase = 0; phrase < 2; ++phrase)
    {
        vyr::Sequence& sequence = *track->GetSequence(phrase);
        sequence.SetLength(4.0);
        for (int i = 0; i < 256; ++i)
            sequence.AddEvent(vyr::SequenceEvent(key + phrase + i % 12, i / 64.0, 1.0 / 64.0, 0.8));
    }
    track->SetParameter(vyr::SequencerBase::GetParameterIds().quantize, false);
    return track;
}

vyr::stepseq::StepSequencer* MakeStepSequencer()
{
    auto* sequencer = new vyr::stepseq::StepSequencer(128, 4, 2);
    for (std::int32_t pattern = 0; pattern < 2; ++pattern)
        for (std::uint32_t track = 0; track < 4; ++track)
        {
            vyr::stepseq::Track& row = *sequencer->GetPattern(pattern)->GetTrack(track);
            row.SetCurrentNumSteps(16);
            for (std::uint32_t step = 0; step < 16; ++step)
                *row.GetStep(step) = vyr::stepseq::Step(true, 0, 1, 0.8, 0.0, 0.0, 0.0);
        }
    return sequencer;
}

/** The chain of the load: a track alone, or a manager with scenes on keys 1 and 2 in turn, a beat each, over
    4 tracks and 4 step sequencers. */
std::vector<vyr::EventProcessor*> MakeChain(PhraseLoad load)
{
    std::vector<vyr::EventProcessor*> chain;
    if (load == PhraseLoad::None)
        return chain;
    if (load == PhraseLoad::Empty)
    {
        vyr::SequencerTrack* track = MakeTrack(48);
        track->GetSequence(0)->Clear();
        return {track};
    }
    if (load != PhraseLoad::Song)
        return {MakeTrack(48)};
    auto* manager = new vyr::SequenceableManager();
    manager->SetMode(vyr::SequenceableManager::kSong);
    manager->AddScene(1);
    manager->AddScene(2);
    for (int beat = 0; beat < 800; ++beat)
        manager->AddSongEntry(static_cast<std::size_t>(beat % 2), beat, 1.0);
    chain.push_back(manager);
    for (int i = 0; i < 4; ++i)
        chain.push_back(MakeTrack(36 + 12 * i));
    for (int i = 0; i < 4; ++i)
        chain.push_back(MakeStepSequencer());
    return chain;
}

void RunPhrase(benchmark::State& state, PhraseLoad load)
{
    const auto blockSize = static_cast<std::uint16_t>(state.range(0));
    vyr::RegisterEventProcessorElementTypes();
    const std::vector<vyr::EventProcessor*> chain = MakeChain(load);
    vyr::bench::EventChainBenchRig rig(blockSize, kPhraseRate, chain, kPhraseTempo);
    if (load == PhraseLoad::Song)
        for (std::size_t i = 1; i < chain.size(); ++i)
            static_cast<vyr::SequencerBase*>(chain[i])->RegisterWithManager(*static_cast<vyr::SequenceableManager*>(chain[0]));
    std::vector<vyr::Event> played;
    for (int i = 0; i < 16; ++i)
    {
        played.emplace_back(i * blockSize / 16, 0x90, 0, 0, 72 + i, 100);
        played.emplace_back(i * blockSize / 16 + 1, 0x80, 0, 0, 72 + i, 0);
    }
    const std::vector<vyr::Event> none;
    if (load == PhraseLoad::Records)
    {
        chain[0]->SetParameter(vyr::SequencerBase::GetParameterIds().record, true);
        chain[0]->SetParameter(vyr::SequencerBase::GetParameterIds().overdub, false);
    }
    const std::vector<vyr::Event>& input = load == PhraseLoad::Records ? played : none;
    // Warm-up: a record start and a pass of the song's switches first, so that the timed blocks are steady.
    for (int warm = 0; warm < 512; ++warm)
        rig.Render(input);
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        vyr::test::AllocationCounter::Arm();
        rig.Render(input);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    // 64 notes a beat, a beat of 24,000 samples.
    const double notesPerBlock = 64.0 * blockSize / 24000.0;
    state.counters["per_block"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (load == PhraseLoad::Plays || load == PhraseLoad::Records)
        state.counters["per_note"] = benchmark::Counter(
            notesPerBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PhraseTrackPlays(benchmark::State& state)
{
    RunPhrase(state, PhraseLoad::Plays);
}

void BM_PhraseTrackEmpty(benchmark::State& state)
{
    RunPhrase(state, PhraseLoad::Empty);
}

void BM_PhraseTrackRecords(benchmark::State& state)
{
    RunPhrase(state, PhraseLoad::Records);
}

void BM_SongManagerSwitches(benchmark::State& state)
{
    RunPhrase(state, PhraseLoad::Song);
}

void BM_ProgramWithoutPhraseTrack(benchmark::State& state)
{
    RunPhrase(state, PhraseLoad::None);
}
} // namespace

BENCHMARK(BM_PhraseTrackPlays)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhraseTrackEmpty)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhraseTrackRecords)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SongManagerSwitches)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutPhraseTrack)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

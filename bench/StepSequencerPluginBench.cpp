// The step sequencer on the plug-in's path: the built bundle, loaded through its VST3 interfaces as a host
// loads it, plays the demo state (noise, release 0) with a sequencer in its first part: 16 tracks (keys 36 to
// 51) of 16 steps at "32", every step on with four fills, the host playing at 200 bpm, blocks of 128 at
// 48 kHz. Each fill's note lasts until the next one, so one voice sounds per track.
// The peer, in the same run: the same state without the sequencer, sent the same notes at the same samples
// as MIDI from the host, so the same voices sound. "seq_block_us" and "midi_block_us" are their CPU times per
// block; "per_note_ns" the difference per note the sequencer emits (what the sequencer costs beyond its
// notes arriving from the host). The run fails when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter=StepSequencerInPlugin

#include "ThreadCpuTime.h"
#include "Vst3Plugin.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::host::MidiMessage;
using vyr::host::Transport;
using vyr::host::Vst3Instance;
using vyr::host::Vst3Module;

constexpr int kSeqPluginBlock = 128;
constexpr int kTracks = 16;
constexpr int kFirstKey = 36;
// Steps of a 32nd at 200 bpm: 48,000 x 240 / (32 x 200) = 1,800 samples; four fills, 450 apart. The pattern
// of 16 steps lasts 28,800 samples, 225 blocks: the schedule repeats.
constexpr int kFillSamples = 450;
constexpr int kLoopBlocks = 225;
constexpr int kVelocity = 102; // 0.8 of 127, as the sequencer scales a step's velocity

/** The demo state, release 0; with the sequencer in the first part when asked. */
std::string SeqPluginState(bool withSequencer)
{
    std::ifstream file(VYR_BENCH_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string release = "ReleaseTime=\"0.40000001\"";
    if (const std::size_t at = xml.find(release); at != std::string::npos)
        xml.replace(at, release.size(), "ReleaseTime=\"0\"");
    if (!withSequencer)
        return xml;
    std::string steps;
    for (int i = 0; i < 16; ++i)
        steps += "<Step State=\"1\" NumFillEvents=\"4\" Velocity=\"0.8 0.8 0.8 0.8\" id=\"" + std::to_string(i) +
                 "\"/>";
    std::string tracks;
    std::string players;
    for (int t = 0; t < kTracks; ++t)
    {
        tracks += "<Track CurrentNumSteps=\"16\">" + steps + "</Track>";
        players += "<TrackPlayer Name=\"TrackPlayer " + std::to_string(t) + "\" Note=\"" +
                   std::to_string(kFirstKey + t) + "\"/>";
    }
    const std::string sequencer =
        "<EventProcessors><StepSequencer Name=\"StepSequencer\" Bypass=\"0\" MidiInput=\"-1\" MidiChannel=\"-1\" "
        "maxNumSteps=\"16\" numTracks=\"16\" numPatterns=\"1\"><Pattern name=\"\" numSteps=\"16\" "
        "resolution=\"32\">" +
        tracks + "</Pattern>" + players + "</StepSequencer></EventProcessors>";
    if (const std::size_t program = xml.find("<Program "); program != std::string::npos)
        xml.insert(program, sequencer);
    return xml;
}

/** The sequencer's notes as host MIDI on channel 0: at every fill each key's note ends and starts again. */
std::vector<std::vector<MidiMessage>> SeqPluginSchedule()
{
    std::vector<std::vector<MidiMessage>> blocks(kLoopBlocks);
    for (int at = 0; at < kLoopBlocks * kSeqPluginBlock; at += kFillSamples)
    {
        auto& block = blocks[static_cast<std::size_t>(at / kSeqPluginBlock)];
        const int offset = at % kSeqPluginBlock;
        for (int t = 0; t < kTracks; ++t)
        {
            const auto key = static_cast<std::uint8_t>(kFirstKey + t);
            block.push_back(MidiMessage{offset, 0x80, key, 0});
            block.push_back(MidiMessage{offset, 0x90, key, kVelocity});
        }
    }
    return blocks;
}

struct SeqPluginRig
{
    SeqPluginRig(Vst3Module& module, bool withSequencer)
    {
        std::string error;
        instance = Vst3Instance::Create(module, error);
        const std::string text = SeqPluginState(withSequencer);
        const std::vector<std::uint8_t> state(text.begin(), text.end());
        ok = instance != nullptr && instance->LoadState(state) &&
             instance->Prepare(48000.0, kSeqPluginBlock, false, false, error);
        if (!withSequencer)
            schedule = SeqPluginSchedule();
        else
            schedule.resize(kLoopBlocks);
    }

    /** One untimed lap: the mean square of the main output's left channel, to see both sound alike. */
    double MeasureLap()
    {
        Transport transport;
        transport.tempo = 200.0;
        double sum = 0.0;
        for (const std::vector<MidiMessage>& midi : schedule)
        {
            instance->Process(kSeqPluginBlock, midi, transport);
            const float* left = instance->GetOutput(0, 0);
            for (int i = 0; i < kSeqPluginBlock; ++i)
                sum += static_cast<double>(left[i]) * left[i];
        }
        return sum / (kLoopBlocks * kSeqPluginBlock);
    }

    /** One lap of the pattern; its CPU time on this thread. */
    double RenderLap(std::size_t& allocations)
    {
        Transport transport;
        transport.tempo = 200.0;
        const double start = vyr::bench::ThreadCpuSeconds();
        vyr::test::AllocationCounter::Arm();
        for (const std::vector<MidiMessage>& midi : schedule)
            instance->Process(kSeqPluginBlock, midi, transport);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
        return vyr::bench::ThreadCpuSeconds() - start;
    }

    std::unique_ptr<Vst3Instance> instance;
    std::vector<std::vector<MidiMessage>> schedule;
    bool ok = false;
};

void BM_StepSequencerInPlugin(benchmark::State& state)
{
    std::string error;
    const std::unique_ptr<Vst3Module> module = Vst3Module::Load(VYR_PLUGIN_BUNDLE, error);
    if (module == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    SeqPluginRig sequenced(*module, true);
    SeqPluginRig played(*module, false);
    if (!sequenced.ok || !played.ok)
    {
        state.SkipWithError("the bundle did not take the state");
        return;
    }
    std::size_t warmUp = 0;
    for (int lap = 0; lap < 2; ++lap)
    {
        sequenced.RenderLap(warmUp);
        played.RenderLap(warmUp);
    }
    const double sequencedPower = sequenced.MeasureLap();
    const double playedPower = played.MeasureLap();
    if (!(sequencedPower > 0.0) || !(sequencedPower > 0.5 * playedPower && sequencedPower < 2.0 * playedPower))
    {
        state.SkipWithError(("the two do not sound alike: mean squares " + std::to_string(sequencedPower) + " and " +
                             std::to_string(playedPower))
                                .c_str());
        return;
    }
    double sequencedSeconds = 0.0;
    double playedSeconds = 0.0;
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        const double s = sequenced.RenderLap(allocations);
        const double p = played.RenderLap(allocations);
        sequencedSeconds += s;
        playedSeconds += p;
        state.SetIterationTime(s);
    }
    if (allocations != 0)
        state.SkipWithError("a timed block allocated from the heap");
    const double blocks = static_cast<double>(state.iterations()) * kLoopBlocks;
    const double notes = static_cast<double>(state.iterations()) * kTracks * kLoopBlocks * kSeqPluginBlock /
                         static_cast<double>(kFillSamples);
    state.counters["seq_block_us"] = benchmark::Counter(1e6 * sequencedSeconds / blocks);
    state.counters["midi_block_us"] = benchmark::Counter(1e6 * playedSeconds / blocks);
    state.counters["per_note_ns"] = benchmark::Counter(1e9 * (sequencedSeconds - playedSeconds) / notes);
}
} // namespace

BENCHMARK(BM_StepSequencerInPlugin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

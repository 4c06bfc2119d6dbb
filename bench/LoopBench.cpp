// Loop-slicing voices as the plug-in builds them: a layer with one keygroup whose loop-slicing oscillator
// plays a stereo 16-bit two-bar loop cut into 32 slices (its "Qorv" loop data), at 48 kHz in blocks of 128
// (sub-blocks of 32), following the host's tempo: held at 100 beats per minute, or moved every block between
// 80 and 140. Notes are spread over two octaves from C3, so the slices are read transposed and interpolated.
// "per voice" is the time per block divided by the voices sounding; a timed block that allocates fails the
// benchmark. Beside it, the onset analysis of a 60 s stereo loop (what a loop without slice points or loop
// data runs once when it is loaded).

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/OnsetDetection.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr std::uint16_t kLoopBlock = 128;
constexpr float kLoopRate = 48000.0f;
/** Two bars of 4/4 at 120 beats per minute. */
constexpr std::uint32_t kLoopFrames = 4 * 48000;
constexpr std::uint32_t kLoopSlices = 32;
constexpr int kLoopLowestKey = 48;
constexpr int kLoopKeySpan = 24;

/** A decaying noise hit at the start of each slice, both channels: a drum loop's shape. */
std::int16_t LoopBenchValue(std::uint32_t frame, std::mt19937& noise)
{
    const std::uint32_t into = frame % (kLoopFrames / kLoopSlices);
    const double envelope = std::exp(-static_cast<double>(into) / 1200.0);
    const double value = envelope * (static_cast<double>(noise() % 20001) / 10000.0 - 1.0);
    return static_cast<std::int16_t>(std::lround(value * 12000.0));
}

/** The benchmark's loop file, written once: stereo 16-bit with loop data cutting it into 32 slices. */
const std::string& LoopBenchFile()
{
    static const std::string path = []
    {
        vyr::Scoopex::SlicePlayback playback;
        playback.decay = 0.5f;
        playback.sliceExtension = 1.0f;
        playback.extensionTime = 0.5f;
        playback.autoSliceExtension = true;
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("vyr-loop-bench-" + std::to_string(::getpid()) + ".wav"))
                                     .string();
        std::mt19937 noise(7);
        vyr::bench::WriteSlicedStereoLoop(file, kLoopFrames, kLoopSlices, playback,
                                          [&](std::uint32_t f) { return LoopBenchValue(f, noise); });
        return file;
    }();
    return path;
}

void BM_LoopSlicingVoices(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    const bool tempoMoves = state.range(1) != 0;
    vyr::bench::PrepareSampleBenchmarks();
    LayerBenchRig rig(kLoopBlock, kLoopRate);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    rig.layer->AddKeygroup(keygroup);
    auto oscillator = std::make_shared<vyr::LupexOscillator>(vyr::String("Loop"));
    keygroup->AddOscillator(oscillator);
    oscillator->SetParameter(vyr::LupexOscillator::GetParameterIds().syncMode,
                             vyr::LupexOscillator::SyncTempo);
    oscillator->LoadSample(vyr::Path(LoopBenchFile().c_str()));
    const std::int32_t perNote = std::max(1, (voices + kLoopKeySpan - 1) / kLoopKeySpan);
    rig.Start(voices, perNote);
    rig.context.tempo = 100.0f;

    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < std::min(voices, kLoopKeySpan); ++k)
        start.push_back(Note(
            true, 0, kLoopLowestKey + static_cast<int>(k * kLoopKeySpan / std::min(voices, kLoopKeySpan))));
    rig.Render(start);
    for (int warm = 0; warm < 64; ++warm)
        rig.Render({});

    const std::vector<vyr::Event> none;
    int block = 0;
    const bool clean =
        vyr::bench::TimeBlocksWithoutAllocation(state,
                                                [&]
                                                {
                                                    if (tempoMoves)
                                                        rig.context.tempo =
                                                            80.0f + static_cast<float>(block++ % 61);
                                                    rig.Render(none);
                                                });
    if (clean)
    {
        const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
        state.counters["voices"] = sounding;
        state.counters["per voice"] = benchmark::Counter(
            sounding, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}
BENCHMARK(BM_LoopSlicingVoices)->ArgsProduct({{1, 8, 32, 64}, {0, 1}});

void BM_LoopOnsetAnalysis(benchmark::State& state)
{
    const std::uint32_t frames = 60 * 48000;
    std::mt19937 noise(11);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        left[f] = static_cast<float>(LoopBenchValue(f % kLoopFrames, noise)) / 32768.0f;
        right[f] = 0.5f * left[f];
    }
    const float* channels[] = {left.data(), right.data()};
    std::vector<vyr::Scoopex::Onset> onsets;
    for (auto _ : state)
    {
        vyr::Scoopex::DetectOnsets(48000, 2, frames, channels, onsets, 75.0f);
        benchmark::DoNotOptimize(onsets.data());
    }
    state.counters["onsets"] = static_cast<double>(onsets.size());
    state.counters["x realtime"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoopOnsetAnalysis)->Unit(benchmark::kMillisecond);
} // namespace

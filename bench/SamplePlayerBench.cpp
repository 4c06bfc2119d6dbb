// Voices of a sample-player keygroup, as the plug-in builds them: a layer with one keygroup playing a stereo
// 16-bit sample (a 4 s sine with a forward loop from 1 s to its end) through "Standard" interpolation, its
// Gain under an "Amp. Env", at 48 kHz in blocks of 128 (BM_SamplePlayerVoicesAtBlock: 8 streamed voices in
// blocks of 32, 128 and 512, for peers measured at each; BM_SamplePlayerVoicesAtBlockCubic: the same through
// "Best", four-point cubic). Notes are spread over two octaves from C3, so the
// steps are all but one different from 1 and the readers interpolate. 1 to 512 voices, from memory or
// streamed from disk (the file stays in the page cache; the render waits for blocks as an offline render
// does, so a late block never ends a voice mid-measure). "per voice" is the time per block divided by the
// voices sounding, "voice_sample" the time of one voice for one sample; a timed block that allocates fails
// the benchmark.

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "TimedBlocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr std::uint16_t kPlayerBlock = 128;
constexpr float kPlayerRate = 48000.0f;
constexpr std::uint32_t kPlayerFrames = 4 * 48000;
constexpr int kLowestKey = 48;
constexpr int kKeySpan = 24;

/** The benchmark's sample file, written once: stereo 16-bit, a 220 Hz sine, a "smpl" loop [1 s, end). */
const std::string& PlayerSampleFile()
{
    static const std::string path = []
    {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("vyr-sample-player-bench-" + std::to_string(::getpid()) + ".wav"))
                .string();
        vyr::bench::WriteLoopedStereoSine(file, kPlayerFrames, 220.0);
        return file;
    }();
    return path;
}

/** `voices` voices from memory or `streamed`, in blocks of `block` frames, read with the player's
    `interpolation` (1 "Standard", linear; 2 "Best", four-point cubic). */
void TimePlayerVoices(benchmark::State& state, std::int32_t voices, bool streamed, std::uint16_t block,
                      std::int32_t interpolation = 1)
{
    vyr::bench::PrepareSampleBenchmarks();
    if (streamed)
        vyr::StreamingEngine::Acquire();
    {
        LayerBenchRig rig(block, kPlayerRate);
        rig.layer->SetStreaming(streamed);
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        auto player = std::make_shared<vyr::SamplePlayer>(vyr::String("Sample"));
        keygroup->AddOscillator(player);
        player->SetInterpolationMode(interpolation);
        // An "Amp. Env" at full sustain on the keygroup's gain, as programs have.
        vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
        player->LoadSample(vyr::Path(PlayerSampleFile().c_str()));
        player->WaitForPreload();
        const std::int32_t perNote = std::max(1, (voices + kKeySpan - 1) / kKeySpan);
        rig.Start(voices, perNote);
        rig.context.offline = streamed;

        std::vector<vyr::Event> start;
        for (std::int32_t k = 0; k < std::min(voices, kKeySpan); ++k)
            start.push_back(Note(true, 0, kLowestKey + static_cast<int>(k * kKeySpan / std::min(voices, kKeySpan))));
        rig.Render(start);
        for (int warm = 0; warm < 64; ++warm)
            rig.Render({});

        const std::vector<vyr::Event> none;
        const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&] { rig.Render(none); });
        const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
        if (clean)
        {
            state.counters["voices"] = sounding;
            state.counters["from disk"] = player->IsRenderingFromDisk() ? 1.0 : 0.0;
            state.counters["per voice"] = benchmark::Counter(
                sounding, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
            vyr::bench::SetVoiceCounters(state, sounding, block, kPlayerRate);
        }
    }
    if (streamed)
        vyr::StreamingEngine::Release();
}

void BM_SamplePlayerVoices(benchmark::State& state)
{
    TimePlayerVoices(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0, kPlayerBlock);
}
BENCHMARK(BM_SamplePlayerVoices)->ArgsProduct({{1, 8, 64, 256, 512}, {0, 1}});

/** The same at the block size of range(2), for peers that are measured at each of 32, 128 and 512. */
void BM_SamplePlayerVoicesAtBlock(benchmark::State& state)
{
    TimePlayerVoices(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0,
                     static_cast<std::uint16_t>(state.range(2)));
}
BENCHMARK(BM_SamplePlayerVoicesAtBlock)->ArgsProduct({{8}, {1}, {32, 128, 512}});

/** The same through "Best", the four-point cubic that Texture reads its two samples with: a peer whose cursor
    interpolates as each of Texture's does. */
void BM_SamplePlayerVoicesAtBlockCubic(benchmark::State& state)
{
    TimePlayerVoices(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0,
                     static_cast<std::uint16_t>(state.range(2)), 2);
}
BENCHMARK(BM_SamplePlayerVoicesAtBlockCubic)->ArgsProduct({{8}, {1}, {32, 128, 512}});

/** The readers alone: `read(data, position, out)` of a one- or two-channel 16-bit sample (1 s at 48 kHz, in
    cache) at a step of range(1) / 1000, one call per block of `block` frames as a voice makes them; the
    position wraps to the start at the end. "per frame" is the time per output frame. */
template <class Read>
void TimeSampleReads(benchmark::State& state, std::uint32_t block, Read&& read)
{
    vyr::bench::PrepareSampleBenchmarks();
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const double step = static_cast<double>(state.range(1)) / 1000.0;
    constexpr std::uint32_t kFrames = 48000;
    std::vector<std::int16_t> data((kFrames + 8) * channels);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(0.0577 * static_cast<double>(i))));
    std::vector<std::vector<float>> buffers(channels, std::vector<float>(block));
    float* out[2] = {buffers[0].data(), buffers[channels - 1].data()};
    const double end = static_cast<double>(kFrames) - step * block - 4.0;
    double position = 0.37;
    for (auto _ : state)
    {
        read(data.data() + channels, position, out);
        if (position >= end)
            position -= end;
        benchmark::DoNotOptimize(out[0][block - 1]);
    }
    state.counters["per frame"] = benchmark::Counter(
        static_cast<double>(block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** Interpolation `type` through ReadResampledInt16, in blocks of 128. */
void TimeSampleReader(benchmark::State& state, std::int32_t type)
{
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const double step = static_cast<double>(state.range(1)) / 1000.0;
    TimeSampleReads(state, kPlayerBlock,
                    [&](const std::int16_t* data, double& position, float* const* out) {
                        vyr::ReadResampledInt16(data, position, kPlayerBlock, out, channels, type, step);
                    });
}

/** "Standard" interpolation, at steps on each side of the readers' window limit (1) and up to the top key of
    the FluidSynth comparison (about 9.5). */
void BM_SampleReaderLinear(benchmark::State& state)
{
    TimeSampleReader(state, vyr::kInterpolationLinear);
}
BENCHMARK(BM_SampleReaderLinear)->ArgsProduct({{1, 2}, {500, 1000, 1414, 2520, 3500, 5000, 9000, 12000}});

/** The steady read a voice's planned block calls (FindSteadySampleRead's), linear, in blocks of range(2): 1.022
    is a zone tuned 37 cents above its key, as the FluidSynth comparison's 64 zones are. */
void BM_SampleReaderSteady(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const double step = static_cast<double>(state.range(1)) / 1000.0;
    const auto block = static_cast<std::uint32_t>(state.range(2));
    const vyr::SteadySampleRead read =
        vyr::FindSteadySampleRead(true, channels, vyr::kInterpolationLinear, block, step);
    if (read == nullptr)
    {
        state.SkipWithError("no steady read on this processor");
        return;
    }
    TimeSampleReads(state, block, [&](const std::int16_t* data, double& position, float* const* out)
                    { read(data, position, block, out, step); });
}
BENCHMARK(BM_SampleReaderSteady)->ArgsProduct({{1, 2}, {750, 1022, 1414, 2520, 3500, 5000, 9000}, {32, 128}});

/** Four-point cubic interpolation. */
void BM_SampleReaderCubic(benchmark::State& state)
{
    TimeSampleReader(state, vyr::kInterpolationCubic);
}
BENCHMARK(BM_SampleReaderCubic)->ArgsProduct({{1, 2}, {500, 1414, 5000}});
} // namespace

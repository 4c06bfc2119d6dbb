// Voices of a Stretch keygroup, as the plug-in builds them: a layer with one keygroup whose Stretch
// oscillator plays a stereo 16-bit 44.1 kHz sample (a 4 s 220 Hz sine with a forward loop over its second
// half), its Gain under an "Amp. Env", at 48 kHz in blocks of 128 (BM_StretchVoicesAtBlock: 8 voices at
// stretch 1 in blocks of 32, 128 and 512, for peers measured at each). 1 to 64 voices at stretch 1 pitch 0,
// and at stretch 1.5 with notes a fifth up (the grain stage repeats periods and the resampler reads at another
// step). Beside it, the analysis of a 60 s stereo sample, the one-off cost when a sample is bound. A timed
// block that allocates fails the benchmark.

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/Stretch/OmegaEngineImpl.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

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

constexpr std::uint16_t kStretchBlock = 128;
constexpr float kStretchOutputRate = 48000.0f;
constexpr std::uint32_t kStretchFileRate = 44100;
constexpr std::uint32_t kStretchFrames = 4 * kStretchFileRate;
constexpr int kStretchBaseKey = 60;

/** The benchmark's sample file, written once: stereo 16-bit at 44.1 kHz, a 220 Hz sine, looped over [2 s,
 * end). */
const std::string& StretchSampleFile()
{
    static const std::string path = []
    {
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("vyr-stretch-bench-" + std::to_string(::getpid()) + ".wav"))
                                     .string();
        std::ofstream out(file, std::ios::binary);
        const std::uint32_t dataBytes = kStretchFrames * 4;
        const std::uint32_t smplBytes = 36 + 24;
        out.write("RIFF", 4);
        vyr::bench::PutLittleEndian(out, 4 + 8 + 16 + 8 + smplBytes + 8 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        vyr::bench::PutLittleEndian(out, 16, 4);
        vyr::bench::PutLittleEndian(out, 1, 2);
        vyr::bench::PutLittleEndian(out, 2, 2);
        vyr::bench::PutLittleEndian(out, kStretchFileRate, 4);
        vyr::bench::PutLittleEndian(out, kStretchFileRate * 4, 4);
        vyr::bench::PutLittleEndian(out, 4, 2);
        vyr::bench::PutLittleEndian(out, 16, 2);
        out.write("smpl", 4);
        vyr::bench::PutLittleEndian(out, smplBytes, 4);
        for (int i = 0; i < 7; ++i)
            vyr::bench::PutLittleEndian(out, 0, 4);
        vyr::bench::PutLittleEndian(out, 1, 4);
        vyr::bench::PutLittleEndian(out, 0, 4);
        for (const std::uint32_t field : {0u, 0u, 2 * kStretchFileRate, kStretchFrames - 1, 0u, 0u})
            vyr::bench::PutLittleEndian(out, field, 4);
        out.write("data", 4);
        vyr::bench::PutLittleEndian(out, dataBytes, 4);
        for (std::uint32_t f = 0; f < kStretchFrames; ++f)
        {
            const auto value = static_cast<std::int16_t>(std::lround(
                12000.0 * std::sin(2.0 * M_PI * 220.0 * f / static_cast<double>(kStretchFileRate))));
            vyr::bench::PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
            vyr::bench::PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
        }
        return file;
    }();
    return path;
}

/** `voices` voices at stretch 1 pitch 0, or `stretched`: at stretch 1.5 pitch +7, in blocks of `block`. */
void TimeStretchVoices(benchmark::State& state, std::int32_t voices, bool stretched, std::uint16_t block)
{
    vyr::bench::PrepareSampleBenchmarks();
    LayerBenchRig rig(block, kStretchOutputRate);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    rig.layer->AddKeygroup(keygroup);
    auto oscillator = std::make_shared<vyr::OmegaOscillator>(vyr::String("Stretch"));
    keygroup->AddOscillator(oscillator);
    // An "Amp. Env" at full sustain on the keygroup's gain, as programs have.
    vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
    oscillator->SetParameter(vyr::OmegaOscillator::GetParameterIds().syncToHost, false);
    oscillator->SetParameter(vyr::OmegaOscillator::GetParameterIds().tempoMultiplicator,
                             stretched ? 1.0f / 1.5f : 1.0f);
    oscillator->LoadSample(vyr::Path(StretchSampleFile().c_str()));
    if (!oscillator->IsReady())
    {
        state.SkipWithError("the sample did not load");
        return;
    }
    // Every voice plays the same key: the pitch is the case's, and the layer stacks the voices.
    rig.Start(voices, voices);
    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < voices; ++k)
        start.push_back(Note(true, 0, kStretchBaseKey + (stretched ? 7 : 0)));
    rig.Render(start);
    for (int warm = 0; warm < 64; ++warm)
        rig.Render({});

    const std::vector<vyr::Event> none;
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&] { rig.Render(none); });
    const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
    if (clean)
    {
        state.counters["voices"] = sounding;
        vyr::bench::SetVoiceCounters(state, sounding, block, kStretchOutputRate);
    }
}

/** range(0): voices; range(1): 0 for stretch 1 pitch 0, 1 for stretch 1.5 pitch +7. */
void BM_StretchVoices(benchmark::State& state)
{
    TimeStretchVoices(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0, kStretchBlock);
}
BENCHMARK(BM_StretchVoices)->ArgsProduct({{1, 8, 32, 64}, {0, 1}});

/** The same at the block size of range(2), for peers that are measured at each of 32, 128 and 512. */
void BM_StretchVoicesAtBlock(benchmark::State& state)
{
    TimeStretchVoices(state, static_cast<std::int32_t>(state.range(0)), state.range(1) != 0,
                      static_cast<std::uint16_t>(state.range(2)));
}
BENCHMARK(BM_StretchVoicesAtBlock)->ArgsProduct({{8}, {0}, {32, 128, 512}});

/** The analysis of a 60 s stereo 16-bit sample at 44.1 kHz (a tone with a click every half second). */
void BM_StretchAnalysis60Seconds(benchmark::State& state)
{
    const std::uint32_t frames = 60 * kStretchFileRate;
    std::vector<std::int16_t> values(static_cast<std::size_t>(frames) * 2);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        double value = 8000.0 * std::sin(2.0 * M_PI * 220.0 * f / static_cast<double>(kStretchFileRate));
        if (f % (kStretchFileRate / 2) < 32)
            value += (f % 2 == 0) ? 16000.0 : -16000.0;
        values[2 * f] = values[2 * f + 1] = static_cast<std::int16_t>(std::lround(value));
    }
    vyr::dIZadez::OmegaEngineImpl engine(vyr::OmegaOscillator::kEngineBlockSize, 44100.0f, 0.0f);
    vyr::dIZadez::SampleDescription description;
    description.channels = 2;
    description.frames = frames;
    description.sampleRate = 44100.0f;
    description.interleaved16 = values.data();
    for (auto _ : state)
    {
        vyr::dIZadez::SampleInfo* analysis = nullptr;
        engine.Analyse(&analysis, description, vyr::dIZadez::EngineParameters{});
        benchmark::DoNotOptimize(analysis);
        engine.FreeAnalysis(analysis);
    }
}
BENCHMARK(BM_StretchAnalysis60Seconds)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

// Voices of "IRCAM Granular" and "IRCAM Multi Granular", as the plug-in builds them: a layer with one keygroup
// whose oscillator plays a stereo 16-bit 48 kHz sample held in memory (a 2 s 440 Hz sine), its Gain under an
// "Amp. Env", 16 voices at 48 kHz in blocks of 32, 128 and 512. Cases: Granular at Density 1 (two overlapping
// grains, each resampled with four taps) and at Density 10; Multi Granular with eight streams at Density 1.
// Compare "voice_sample" with BM_StretchVoices/1/0 and /8/0 (stretch 1) in the same run:
//   vyr_bench --benchmark_filter='BM_IrcamGranular|BM_StretchVoices/(1|8)/0'
// BM_IrcamGranularNoteOns times blocks of 128 frames that each start sixteen voices (stealing the sixteen
// before). A timed block that allocates fails the benchmark.

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/Oscillators/Grain/GranularOscillator.h"
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr float kIrcamRate = 48000.0f;
constexpr std::int32_t kIrcamVoices = 16;
/** Contexts the rig makes: the voices and the ones stolen voices fade out in. */
constexpr std::size_t kIrcamContexts = 40;

const std::string& IrcamSampleFile()
{
    static const std::string path = []
    {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("vyr-ircam-bench-" + std::to_string(::getpid()) + ".wav"))
                .string();
        vyr::bench::WriteLoopedStereoSine(file, 96000, 440.0);
        return file;
    }();
    return path;
}

enum IrcamCase
{
    kGranularDensity1,
    kGranularDensity10,
    kMultiEightStreams
};

/** The case's oscillator with the sample loaded, in a new keygroup of the rig's layer; null when it did not
    load. */
std::shared_ptr<vyr::GrainSampleOscillator> AddIrcamKeygroup(LayerBenchRig& rig, int which)
{
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    rig.layer->AddKeygroup(keygroup);
    std::shared_ptr<vyr::GrainSampleOscillator> oscillator;
    if (which == kMultiEightStreams)
    {
        auto multi = std::make_shared<vyr::MultiGrainOscillator>(vyr::String("Multi"));
        multi->SetParameter(vyr::MultiGrainOscillator::GetParameterIds().numVoices, 8);
        oscillator = multi;
    }
    else
    {
        auto granular = std::make_shared<vyr::GranularOscillator>(vyr::String("Granular"));
        granular->SetParameter(vyr::GranularOscillator::GetParameterIds().density,
                               which == kGranularDensity10 ? 10.0f : 1.0f);
        oscillator = granular;
    }
    keygroup->AddOscillator(oscillator);
    vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
    oscillator->LoadSample(vyr::Path(IrcamSampleFile().c_str()));
    return oscillator->IsReady() ? oscillator : nullptr;
}

/** range(0): the case; range(1): the block size. */
void BM_IrcamGranularVoices(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    const auto block = static_cast<std::uint16_t>(state.range(1));
    LayerBenchRig rig(block, kIrcamRate, kIrcamContexts);
    if (AddIrcamKeygroup(rig, static_cast<int>(state.range(0))) == nullptr)
    {
        state.SkipWithError("the sample did not load");
        return;
    }
    rig.Start(kIrcamVoices, kIrcamVoices);
    rig.Render({Note(true, 0, 60)});
    // Past the first grains, into the steady overlap.
    for (int warm = 0; warm < 48000 / block; ++warm)
        rig.Render({});
    const std::vector<vyr::Event> none;
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&] { rig.Render(none); });
    const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
    if (clean)
    {
        state.counters["voices"] = sounding;
        vyr::bench::SetVoiceCounters(state, sounding, block, kIrcamRate);
    }
}
BENCHMARK(BM_IrcamGranularVoices)
    ->ArgsProduct({{kGranularDensity1, kGranularDensity10, kMultiEightStreams}, {32, 128, 512}});

/** range(0): the case. Each timed block of 128 frames starts sixteen voices on new keys. */
void BM_IrcamGranularNoteOns(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    constexpr std::uint16_t kBlock = 128;
    LayerBenchRig rig(kBlock, kIrcamRate, kIrcamContexts);
    if (AddIrcamKeygroup(rig, static_cast<int>(state.range(0))) == nullptr)
    {
        state.SkipWithError("the sample did not load");
        return;
    }
    rig.Start(kIrcamVoices);
    std::vector<vyr::Event> chords[2];
    for (int k = 0; k < kIrcamVoices; ++k)
    {
        chords[0].push_back(Note(true, 0, 40 + k));
        chords[1].push_back(Note(true, 0, 70 + k));
    }
    // Both chords once, so that every context has met a voice start.
    for (int warm = 0; warm < 4; ++warm)
    {
        rig.Render(chords[warm % 2]);
        rig.Render({});
    }
    int turn = 0;
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&] { rig.Render(chords[turn++ % 2]); });
    if (clean)
    {
        state.counters["block_ms"] =
            benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["real_time_ms"] = 1000.0 * kBlock / kIrcamRate;
    }
}
BENCHMARK(BM_IrcamGranularNoteOns)->Arg(kGranularDensity1)->Arg(kMultiEightStreams);
} // namespace

// Voices of the "Grains" and "Texture" oscillators played through a layer and keygroup as the plug-in builds
// them, samples streamed: 16 voices held at 48 kHz, blocks of 32, 128 and 512. Cases: Grains with one stream at
// the defaults; Grains with eight streams at Density 4, band-limited; Texture over two stereo samples with its
// band-pass and peak on. "voice_sample" is the cost of one voice for one sample. Peers in the same run, each at
// the same block size as the case it bounds: StretchVoicesAtBlock/8/0/<block> (windowed grains of the stretch
// engine at stretch 1) for Grains, SamplePlayerVoicesAtBlockCubic/8/1/<block> (a streamed sample player
// reading with the four-point cubic that Texture's cursors use) for Texture; SamplePlayerVoicesAtBlock/8/1/<block>
// is the same player through linear interpolation. GrainArena holds one voice at Density 10 with eight streams
// for ten simulated minutes and counts the voice memory's growth after ten seconds and after ten minutes. Timed
// blocks that allocate from the heap fail the benchmark. TextureFilterPair times a Texture voice's filter chain
// alone over one stereo pair.
// Run: ./vyr_bench with
//   --benchmark_filter='GrainVoices|GrainArena|TextureFilterPair|StretchVoicesAtBlock|SamplePlayerVoicesAtBlock'

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Utils/MemoryPool.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr float kGrainRate = 48000.0f;
constexpr std::int32_t kGrainVoices = 16;

enum GrainCase : std::int64_t
{
    kOneStream = 0,
    kEightStreamsBanded = 1,
    kTextureFiltered = 2,
};

/** A stereo 16-bit sine of `seconds` at `hertz`, written once per process under the temporary folder. */
std::string GrainBenchFile(const char* name, double hertz, std::uint32_t seconds)
{
    return vyr::bench::TemporaryStereoSine((std::string("grain-") + name).c_str(), hertz, seconds * 48000);
}

struct GrainRig : LayerBenchRig
{
    GrainRig(GrainCase which, std::uint16_t block) : LayerBenchRig(block, kGrainRate, kGrainVoices)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        layer->SetStreaming(true);
        vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
        if (which == kTextureFiltered)
        {
            auto texture = std::make_shared<vyr::TextureOscillator>(vyr::String("Texture"));
            const auto& id = vyr::TextureOscillator::GetParameterIds();
            keygroup->AddOscillator(texture);
            texture->SetRandomState(1);
            texture->SetParameter(id.bpOnOff, true);
            texture->SetParameter(id.bandpass, 2000.0f);
            texture->SetParameter(id.peakOnOff, true);
            texture->SetParameter(id.peakGain, 6.0f);
            texture->LoadSample(vyr::Path(GrainBenchFile("texture-a.wav", 220.0, 4).c_str()), 0);
            texture->LoadSample(vyr::Path(GrainBenchFile("texture-b.wav", 330.0, 4).c_str()), 1);
            ready = texture->IsReady();
        }
        else
        {
            auto grains = std::make_shared<vyr::NewGranularOscillator>(vyr::String("Grains"));
            const auto& id = vyr::NewGranularOscillator::GetParameterIds();
            keygroup->AddOscillator(grains);
            if (which == kEightStreamsBanded)
            {
                grains->SetParameter(id.numVoices, std::int32_t{8});
                grains->SetParameter(id.density, 4.0f);
                grains->SetParameter(id.bandLimitGrains, true);
                grains->SetParameter(id.detune, 20.0f);
                grains->SetParameter(id.positionSpread, 0.05f);
            }
            grains->LoadSample(vyr::Path(GrainBenchFile("grains.wav", 220.0, 4).c_str()));
            ready = grains->IsReady();
        }
        Start(kGrainVoices);
    }
    bool ready = false;
};

void BM_GrainVoices(benchmark::State& state)
{
    const auto which = static_cast<GrainCase>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    vyr::bench::PrepareSampleBenchmarks();
    GrainRig rig(which, block);
    if (!rig.ready)
    {
        state.SkipWithError("the sample did not load");
        return;
    }
    if (!vyr::bench::TimeHeldVoices(state, rig, kGrainVoices, 48))
        return;
    static const char* const kLabels[] = {"Grains, 1 stream", "Grains, 8 streams, Density 4, band-limited",
                                          "Texture, 2 stereo samples, band-pass and peak"};
    state.SetLabel(kLabels[which]);
}
BENCHMARK(BM_GrainVoices)->ArgsProduct({{kOneStream, kEightStreamsBanded, kTextureFiltered}, {32, 128, 512}});

/** A Texture voice's filter chain alone over one stereo pair weighed from two samples, in pieces of
    `range(0)` frames: band-pass at 2 kHz, peak +6 dB, the one-poles at their defaults. "frame" is the cost of
    one frame of the pair. */
void BM_TextureFilterPair(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    vyr::TextureOscillatorState chain(nullptr);
    chain.bandPassOn = true;
    chain.peakOn = true;
    const vyr::BiquadCoefficients band = vyr::MakeBandPassCoefficients(2000.0 / 48000.0, 0.5);
    vyr::BiquadCoefficients peak;
    vyr::DesignPeakingSection(peak, 0, 2.0, 2000.0 / 48000.0, 0.7);
    for (std::size_t k = 0; k < 2; ++k)
    {
        chain.bandPass[k].SetCoefficients(band);
        chain.peak[k].SetCoefficients(peak);
        chain.highPass[k].c = vyr::OnePoleFilter::CoefficientFromFrequency(10.0f / 48000.0f);
        chain.lowPass[k].c = vyr::OnePoleFilter::CoefficientFromFrequency(22000.0f / 48000.0f);
    }
    chain.kernels.Design(chain);
    std::vector<float> out[2], primary[2], secondary[2];
    std::uint32_t noise = 12345;
    for (std::size_t k = 0; k < 2; ++k)
        for (auto* v : {&out[k], &primary[k], &secondary[k]})
            for (std::uint32_t f = 0; f < frames; ++f)
            {
                noise = noise * 1664525u + 1013904223u;
                v->push_back(static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f);
            }
    vyr::TexturePairMix mix{};
    for (std::size_t k = 0; k < 2; ++k)
    {
        mix.primary[k] = primary[k].data();
        mix.secondary[k] = secondary[k].data();
        mix.primaryFactor[k] = 0.5f;
        mix.secondaryFactor[k] = 0.25f;
    }
    for (auto _ : state)
    {
        vyr::FilterTexturePair(chain, 0, out[0].data(), out[1].data(), frames, &mix);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextureFilterPair)->Arg(32)->Arg(256);

/** One voice, eight streams at Density 10: the voice memory's growths after 10 s and after 10 minutes. */
void BM_GrainArena(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    constexpr std::uint16_t kBlock = 512;
    for (auto _ : state)
    {
        state.PauseTiming();
        LayerBenchRig rig(kBlock, kGrainRate, 1);
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        auto grains = std::make_shared<vyr::NewGranularOscillator>(vyr::String("Grains"));
        const auto& id = vyr::NewGranularOscillator::GetParameterIds();
        keygroup->AddOscillator(grains);
        grains->SetParameter(id.numVoices, std::int32_t{8});
        grains->SetParameter(id.density, 10.0f);
        grains->SetParameter(id.schedulingMode, std::int32_t{1});
        grains->LoadSample(vyr::Path(GrainBenchFile("grains.wav", 220.0, 4).c_str()));
        rig.Start(1);
        state.ResumeTiming();
        rig.Render({Note(true, 0, 60)});
        const auto blocksPerSecond = static_cast<int>(kGrainRate / kBlock);
        for (int b = 0; b < 10 * blocksPerSecond; ++b)
            rig.Render({});
        const std::size_t afterTenSeconds = vyr::MemoryPool::GetGrowthsOnThisThread();
        for (int b = 0; b < 600 * blocksPerSecond; ++b)
            rig.Render({});
        const std::size_t afterTenMinutes = vyr::MemoryPool::GetGrowthsOnThisThread();
        state.counters["growths after 10 s to 10 min"] = static_cast<double>(afterTenMinutes - afterTenSeconds);
        state.counters["voices"] = static_cast<double>(rig.layer->GetVoiceCount());
        if (afterTenMinutes != afterTenSeconds)
            state.SkipWithError("the voice memory grew while the note was held");
    }
}
BENCHMARK(BM_GrainArena)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

// Voices per core of the "Wavetable" oscillator played through a layer and keygroup as the plug-in builds
// them: 48 kHz, 16 voices held, blocks of 32, 128 and 512 frames. Cases: one mono copy without fades; one
// copy crossfading neighbouring mip levels and frames of a 33-frame table, its wave index swept by an LFO
// and read once per sample; eight stereo copies at Hard spread with FM. "voice_sample" is the cost of one voice for one sample; compare with AnalogVoices/0
// and AnalogVoices/1 in the same run. WavetableKernel renders one reader block against juce::dsp::Oscillator
// with a 1024-point lookup table; WavetableBuild times building a 256-frame table of 2048-sample cycles.
// The voice runs fail when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter='AnalogVoices|Wavetable'

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
#include "Vyr/Oscillators/Wavetable/MipMapFactory.h"
#include "Vyr/Oscillators/Wavetable/WaveTableReader.h"
#include "Vyr/Utils/MemoryPool.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::WaveTableOscillator;
using vyr::bench::LayerBenchRig;

constexpr float kWavetableSampleRate = 48000.0f;
constexpr std::int32_t kWavetableVoices = 16;

enum WavetableCase : std::int64_t
{
    kOneCopy = 0,
    kBothFades = 1,
    kEightStereoFm = 2,
};

/** A harmonic ".wt" table of 33 frames, frame f holding harmonics 1 to f + 1 at 1/h, written once per run
    into the temporary folder and removed at exit. */
const std::string& SweptTablePath()
{
    struct File
    {
        File() : path((std::filesystem::temp_directory_path() / "vyr-bench-swept.wt").string())
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (int f = 0; f < 33; ++f)
                for (int h = 1; h <= 64; ++h)
                {
                    const float amplitude = h <= f + 1 ? 1.0f / static_cast<float>(h) : 0.0f;
                    out.write(reinterpret_cast<const char*>(&amplitude), sizeof amplitude);
                }
        }
        ~File() { std::filesystem::remove(path); }
        std::string path;
    };
    static const File file;
    return file.path;
}

struct WavetableRig : LayerBenchRig
{
    WavetableRig(WavetableCase which, std::uint16_t block) : LayerBenchRig(block, kWavetableSampleRate, kWavetableVoices)
    {
        vyr::bench::PrepareSampleBenchmarks();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        const vyr::String table(which == kBothFades ? SweptTablePath().c_str() : "sine");
        auto wavetable = std::make_shared<WaveTableOscillator>(table);
        if (which == kBothFades)
        {
            wavetable->SetParameter(WaveTableOscillator::GetFadeMipMapId(), true);
            wavetable->SetParameter(WaveTableOscillator::GetFadeWaveIndexId(), true);
            wavetable->SetParameter(WaveTableOscillator::GetWaveIndexId(), 0.5f);
        }
        if (which == kEightStereoFm)
        {
            wavetable->SetParameter(WaveTableOscillator::GetNumOscsId(), 8);
            wavetable->SetParameter(WaveTableOscillator::GetStereoId(), true);
            wavetable->SetParameter(WaveTableOscillator::GetStereoSpreadModeId(), 1);
            wavetable->SetParameter(WaveTableOscillator::GetStereoSpreadId(), 1.0f);
            wavetable->SetParameter(WaveTableOscillator::GetEnableFmId(), true);
            wavetable->SetParameter(WaveTableOscillator::GetFmDepthId(), 0.3f);
        }
        oscillator = wavetable.get();
        keygroup->AddOscillator(wavetable);
        if (which == kBothFades)
        {
            // A sine LFO sweeps the index over the whole table: a curve read once per sample. Connected once
            // the oscillator is in the keygroup, where the source's path is found.
            auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
            lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 3.0f);
            keygroup->AddControlSignalSource(lfo);
            vyr::ModulationRequest request;
            request.parameterId = WaveTableOscillator::GetWaveIndexId();
            request.source = "../LFO 1";
            request.ratio = 0.5f;
            wavetable->AddConnection(request, true);
        }
        Start(kWavetableVoices);
    }

    WaveTableOscillator* oscillator = nullptr;
};

void BM_WavetableVoices(benchmark::State& state)
{
    const auto which = static_cast<WavetableCase>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    WavetableRig rig(which, block);
    const std::uint32_t frames = which == kBothFades ? 33u : 1u;
    if (rig.oscillator->GetMipMap() == nullptr || rig.oscillator->GetMipMap()->GetNumFrames() != frames)
    {
        state.SkipWithError("the table did not load");
        return;
    }
    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < kWavetableVoices; ++k)
        start.emplace_back(0, 0x90, 0, 0, 48 + k, 100);
    rig.Render(start);
    const std::vector<vyr::Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(kWavetableVoices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return;
    }
    const bool clean =
        vyr::bench::TimeBlocksWithoutAllocation(state,
                                                [&]
                                                {
                                                    rig.Render(none);
                                                    benchmark::DoNotOptimize(rig.storage[0][block - 1]);
                                                });
    if (!clean)
        return;
    static const char* const kLabels[] = {"1 copy, mono", "1 copy, both fades, per-sample WaveIndex",
                                         "8 stereo copies, Hard, FM"};
    state.SetLabel(kLabels[which]);
    vyr::bench::SetVoiceCounters(state, kWavetableVoices, block, kWavetableSampleRate);
}

/** One reader block of 512 frames of a sine at 440 Hz, against JUCE's lookup-table oscillator. */
void BM_WavetableKernel(benchmark::State& state)
{
    constexpr std::uint32_t kFrames = 512;
    std::vector<float> out(kFrames);
    if (state.range(0) == 0)
    {
        vyr::WaveTableReader reader;
        reader.SetMipMap(vyr::MipMapFactory::Instance().LoadMipMap(vyr::String("sine")));
        reader.SetIncrement(440.0f / kWavetableSampleRate);
        reader.SetWavePosition(0.0f);
        vyr::MemoryPool pool(1 << 16);
        for (auto _ : state)
        {
            reader.Render(out.data(), kFrames, nullptr, pool);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetLabel("WaveTableReader");
    }
    else
    {
        juce::dsp::Oscillator<float> oscillator([](float x) { return std::sin(x); }, 1024);
        oscillator.prepare({kWavetableSampleRate, kFrames, 1});
        oscillator.setFrequency(440.0f, true);
        for (auto _ : state)
        {
            for (std::uint32_t n = 0; n < kFrames; ++n)
                out[n] = oscillator.processSample(0.0f);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetLabel("juce::dsp::Oscillator, 1024-point table");
    }
    state.counters["sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** 256 frames of 2048 samples into one table. */
void BM_WavetableBuild(benchmark::State& state)
{
    std::vector<float> cycle(2048);
    for (std::size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(i) / 2048.0));
    for (auto _ : state)
    {
        vyr::MipMap table;
        for (int frame = 0; frame < 256; ++frame)
            table.AddFrame(cycle.data(), 2048, frame > 0);
        table.AddGuardSamples();
        benchmark::DoNotOptimize(table.GetNumFrames());
    }
}
} // namespace

BENCHMARK(BM_WavetableVoices)
    ->Name("WavetableVoices")
    ->ArgsProduct({{kOneCopy, kBothFades, kEightStereoFm}, {32, 128, 512}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WavetableKernel)->Name("WavetableKernel")->Arg(0)->Arg(1);
BENCHMARK(BM_WavetableBuild)->Name("WavetableBuild")->Unit(benchmark::kMillisecond)->Iterations(1);

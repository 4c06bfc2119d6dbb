// Voices per core of the "Analog" oscillator played through a layer and keygroup as the plug-in builds them:
// 48 kHz, blocks of 128 frames (rendered by the oscillator in sub-blocks of 32), 16 voices held. Cases: one
// mono saw copy (rendered straight into the output), 8 stereo copies at Hard spread, and 8 copies hard-synced
// with a shift of 12 semitones. "voice_sample" is the cost of one voice for one sample; "voices_per_core"
// how many such voices one core keeps up with in real time. The FirstSound benchmark (noise voices through
// the same path) is the peer to compare with. The run fails when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter=AnalogVoices

#include "LayerBenchRig.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "TimedBlocks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::MinBlepGenerator;
using vyr::bench::LayerBenchRig;

constexpr std::uint16_t kBlock = 128;
constexpr float kSampleRate = 48000.0f;
constexpr std::int32_t kVoices = 16;

enum AnalogCase : std::int64_t
{
    kOneSaw = 0,
    kEightStereo = 1,
    kEightSynced = 2,
};

struct AnalogRig : LayerBenchRig
{
    explicit AnalogRig(AnalogCase which) : LayerBenchRig(kBlock, kSampleRate, kVoices)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        auto analog = std::make_shared<MinBlepGenerator>(vyr::String("Analog"));
        const auto& ids = MinBlepGenerator::GetParameterIds();
        analog->SetParameter(ids.waveform, 1);
        if (which != kOneSaw)
            analog->SetParameter(ids.numOscillators, 8);
        if (which == kEightStereo)
        {
            analog->SetParameter(ids.stereo, true);
            analog->SetParameter(ids.stereoSpread, 1.0f);
        }
        if (which == kEightSynced)
        {
            analog->SetParameter(ids.hardSync, true);
            analog->SetParameter(ids.hardSyncShift, 12.0f);
        }
        keygroup->AddOscillator(analog);
        Start(kVoices);
    }
};

void BM_AnalogVoices(benchmark::State& state)
{
    const auto which = static_cast<AnalogCase>(state.range(0));
    AnalogRig rig(which);
    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < kVoices; ++k)
        start.emplace_back(0, 0x90, 0, 0, 48 + k, 100);
    rig.Render(start);
    const std::vector<vyr::Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(kVoices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return;
    }

    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&]
    {
        rig.Render(none);
        benchmark::DoNotOptimize(rig.storage[0][kBlock - 1]);
    });
    if (!clean)
        return;

    static const char* const kLabels[] = {"1 saw copy, mono", "8 stereo copies, Hard spread",
                                          "8 copies hard-synced, shift 12"};
    state.SetLabel(kLabels[which]);
    vyr::bench::SetVoiceCounters(state, kVoices, kBlock, kSampleRate);
}
} // namespace

BENCHMARK(BM_AnalogVoices)->Name("AnalogVoices")->Arg(kOneSaw)->Arg(kEightStereo)->Arg(kEightSynced)->Unit(benchmark::kMicrosecond);

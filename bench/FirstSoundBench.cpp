// Voices per core of the first sound: one layer, one keygroup with a noise oscillator (default type) whose
// Gain follows the default "Amp. Env" through "AmpEnvMod", 48 kHz, blocks of 128 frames, 1 to 512 voices held
// at the envelope's sustain while timed (up to 32 keys, then more voices per note). "voice_sample" is the
// cost of one voice for one sample; "voices_per_core" is how many such voices one core renders in real time
// (shown as a rate, "k/s", because it is counted as voice-seconds rendered per CPU second). The run fails
// when a timed block allocates from the heap. Run: ./vyr_bench --benchmark_filter=FirstSound

#include "LayerBenchRig.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "TimedBlocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;

constexpr std::uint16_t kFirstSoundBlock = 128;
constexpr float kFirstSoundSampleRate = 48000.0f;
constexpr std::int32_t kMaxKeys = 32;

/** The layer of the first sound: one keygroup, noise through "Amp. Env", `voices` voices over up to 32
    keys. */
struct FirstSoundRig : LayerBenchRig
{
    explicit FirstSoundRig(std::int32_t voices)
        : LayerBenchRig(kFirstSoundBlock, kFirstSoundSampleRate, static_cast<std::size_t>(voices))
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>(vyr::String("Noise")));
        keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env")).release());
        vyr::ModulationRequest request;
        request.name = "AmpEnvMod";
        request.parameterId = vyr::Keygroup::GetGainId();
        request.source = "Amp. Env";
        keygroup->AddConnection(request, true);
        keys = std::min(voices, kMaxKeys);
        Start(voices, voices / keys);
    }

    std::int32_t keys = 1;
};

void BM_FirstSoundVoices(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    FirstSoundRig rig(voices);

    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < rig.keys; ++k)
        start.emplace_back(0, 0x90, 0, 0, 48 + k, 100);
    rig.Render(start);
    // Warm-up: the envelopes settle at sustain and every pool reaches its working size.
    const std::vector<vyr::Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(voices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices, not " +
                             std::to_string(voices))
                                .c_str());
        return;
    }

    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&]
    {
        rig.Render(none);
        benchmark::DoNotOptimize(rig.storage[0][kFirstSoundBlock - 1]);
    });
    if (!clean)
        return;
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(voices))
    {
        state.SkipWithError("voices ended while held");
        return;
    }

    state.counters["voices"] = static_cast<double>(voices);
    vyr::bench::SetVoiceCounters(state, voices, kFirstSoundBlock, kFirstSoundSampleRate);
}
} // namespace

BENCHMARK(BM_FirstSoundVoices)->RangeMultiplier(2)->Range(1, 512)->Unit(benchmark::kMicrosecond);

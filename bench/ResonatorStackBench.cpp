// Voices of the resonator and stacked oscillators played through a layer and keygroup as the plug-in builds
// them: 16 voices held at 48 kHz, blocks of 32, 128 and 512. Cases: Harmonic Resonators with a stereo texture,
// a transient and noise into six bands; SupraSaw with 11 saws, and with 24 drifting; Analog Stack with eight
// panned saws, one synced; the Phase Shaper at oversampling 0 and 4; the complex oscillator. "voice_sample" is
// the cost of one voice for one sample. Peers in the same run: SamplePlayerVoices/8/1 (one streamed sample
// voice) plus EffectBench's "Harmonic Resonators" filter per voice on the same two channels for Harmonic
// Resonators; AnalogVoices/1 (eight stereo band-limited saws) for SupraSaw with 11 saws and for the stack;
// FmVoices/0 for the Phase Shaper. Timed blocks that allocate from the heap fail the benchmark.
// Run: ./vyr_bench --benchmark_filter='ResonatorStack|SamplePlayerVoices/8/1|Effect/(None|HarmonicResonators)/64|AnalogVoices/1|FmVoices/0'

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/BuchlaOscillator.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/HyperSaw.h"
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"
#include "Vyr/Oscillators/PdOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr float kStackRate = 48000.0f;
constexpr std::int32_t kStackVoices = 16;

enum StackCase : std::int64_t
{
    kResonatorsSixBands = 0,
    kSupraSaw11 = 1,
    kSupraSaw24Drifting = 2,
    kStackEightSynced = 3,
    kPhaseShaperPlain = 4,
    kPhaseShaperSixteen = 5,
    kComplexOscillator = 6,
};

struct StackRig : LayerBenchRig
{
    StackRig(StackCase which, std::uint16_t block) : LayerBenchRig(block, kStackRate, kStackVoices)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        layer->SetStreaming(true);
        vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
        if (which == kStackEightSynced)
        {
            auto stack = std::make_shared<vyr::MinBlepGeneratorStack>(vyr::String("Analog Stack"));
            keygroup->AddOscillator(stack);
            stack->SetRandomState(1);
            using Stack = vyr::MinBlepGeneratorStack;
            for (std::size_t g = 0; g < Stack::kGenerators; ++g)
            {
                stack->SetParameter(Stack::GetParameterIdOf(g, Stack::Bypass), false);
                stack->SetParameter(Stack::GetParameterIdOf(g, Stack::Waveform), std::int32_t{1});
                stack->SetParameter(Stack::GetParameterIdOf(g, Stack::FineTune), static_cast<std::int32_t>(g * 3));
                stack->SetParameter(Stack::GetParameterIdOf(g, Stack::Pan), (static_cast<float>(g) - 3.5f) / 3.5f);
            }
            stack->SetParameter(Stack::GetParameterIdOf(1, Stack::SyncMode), true);
            stack->SetParameter(Stack::GetParameterIdOf(1, Stack::Octave), std::int32_t{1});
            ready = true;
            Start(kStackVoices);
            return;
        }
        if (which == kPhaseShaperPlain || which == kPhaseShaperSixteen)
        {
            auto shaper = std::make_shared<vyr::PdOscillator>(vyr::String("Phase Shaper"));
            keygroup->AddOscillator(shaper);
            const auto& id = vyr::PdOscillator::GetParameterIds();
            shaper->SetParameter(id.oversampling, std::int32_t{which == kPhaseShaperSixteen ? 4 : 0});
            ready = true;
            Start(kStackVoices);
            return;
        }
        if (which == kComplexOscillator)
        {
            auto complex = std::make_shared<vyr::BuchlaOscillator>(vyr::String("Complex"));
            keygroup->AddOscillator(complex);
            const auto& id = vyr::BuchlaOscillator::GetParameterIds();
            complex->SetParameter(id.timbre, 0.6f);
            complex->SetParameter(id.symmetry, 0.4f);
            complex->SetParameter(id.order, 0.3f);
            ready = true;
            Start(kStackVoices);
            return;
        }
        if (which == kSupraSaw11 || which == kSupraSaw24Drifting)
        {
            auto saw = std::make_shared<vyr::HyperSaw>(vyr::String("SupraSaw"));
            const auto& id = vyr::HyperSaw::GetParameterIds();
            keygroup->AddOscillator(saw);
            saw->SetRandomSeed(1);
            saw->SetParameter(id.panSpread, 1.0f);
            if (which == kSupraSaw24Drifting)
            {
                saw->SetParameter(id.numOscs, std::int32_t{24});
                saw->SetParameter(id.modDepth, 20.0f);
                saw->SetParameter(id.modSpeed, 2.0f);
            }
            ready = true;
            Start(kStackVoices);
            return;
        }
        auto resonators = std::make_shared<vyr::HarmonicResonatorsOscillator>(vyr::String("Harmonic Resonators"));
        const auto& id = vyr::HarmonicResonatorsOscillator::GetParameterIds();
        keygroup->AddOscillator(resonators);
        resonators->SetRandomState(1);
        for (const auto& band : id.bands)
            resonators->SetParameter(band[vyr::HarmonicResonatorsOscillator::BandEnable], true);
        resonators->SetParameter(id.couplingMode, std::int32_t{1});
        resonators->SetParameter(id.decayTime, 10.0f);
        // The excitation holds while the keys do: a decay would end it partway through a long run (10 s of
        // audio is a few thousand blocks), and the figure would then mix sounding voices with rings on silence
        // in a proportion set by the run's length.
        resonators->SetParameter(id.holdTime, vyr::HarmonicResonatorsOscillator::kUntilReleased);
        resonators->SetSamplePath(vyr::Path(vyr::bench::TemporaryStereoSine("texture.wav", 220.0, 4 * 48000).c_str()),
                                  0);
        resonators->SetSamplePath(vyr::Path(vyr::bench::TemporaryStereoSine("transient.wav", 660.0, 4800).c_str()),
                                  1);
        ready = resonators->IsReady();
        Start(kStackVoices);
    }
    bool ready = false;
};

void BM_ResonatorStackVoices(benchmark::State& state)
{
    const auto which = static_cast<StackCase>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    vyr::bench::PrepareSampleBenchmarks();
    StackRig rig(which, block);
    if (!rig.ready)
    {
        state.SkipWithError("the samples did not load");
        return;
    }
    if (!vyr::bench::TimeHeldVoices(state, rig, kStackVoices, 48))
        return;
    static const char* const kLabels[] = {"Harmonic Resonators, texture, transient and noise, six bands, stereo",
                                          "SupraSaw, 11 saws",
                                          "SupraSaw, 24 saws drifting",
                                          "Analog Stack, eight saws, one synced",
                                          "Phase Shaper, oversampling 0",
                                          "Phase Shaper, oversampling 4 (16x)",
                                          "complex oscillator"};
    state.SetLabel(kLabels[which]);
}
BENCHMARK(BM_ResonatorStackVoices)
    ->ArgsProduct({{kResonatorsSixBands, kSupraSaw11, kSupraSaw24Drifting, kStackEightSynced, kPhaseShaperPlain,
                    kPhaseShaperSixteen, kComplexOscillator},
                   {32, 128, 512}});
} // namespace

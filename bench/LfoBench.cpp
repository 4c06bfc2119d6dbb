// The LFOs, random sources and envelopes of their own kind (analog ADSR in its attack, attack-decay, step
// envelope held and spline-smoothed, looping multi envelope) per voice, beside "Amp. Env" in the same run:
// one source of each kind per voice (Retrigger, so every voice renders its own state), 1 to 512 voices at
// 48 kHz in blocks of 128,
// rendered as a whole block or sub-block by sub-block (as a source modulated within the block renders).
// "voice_sample" is the cost of one voice for one sample. Then a keygroup's voices with and without an LFO
// on Gain, through the layer: "per voice" is the time per block divided by the voices sounding.
// Run: ./vyr_bench --benchmark_filter='Lfo|ModulationSource'
#include "LayerBenchRig.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/AnalogADSR.h"
#include "Vyr/Modulation/AttackDecayEnv.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"
#include "Vyr/Modulation/RandomModulation.h"
#include "Vyr/Modulation/StdRandom.h"
#include "Vyr/Modulation/StepEnvelope.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Rendering in sub-blocks relies on this block being a whole multiple of kSubBlock. With
// sub-blocks of 32 the 128 samples take exactly four passes; a size that does not divide evenly
// would make the last pass run beyond the block.
constexpr float kLfoRate = 48000.0f;
constexpr std::uint32_t kLfoBlock = 128;
constexpr std::uint32_t kSubBlock = vyr::ProcessingElement::kSubBlockSize;

// The values serve as benchmark arguments and as indexes into kKindNames, so both lists must keep
// the same order. kKinds stays last because it is the length of the name table.
enum Kind : int
{
    kAmpEnv,
    kLfoSinus,
    kLfoSampleHold,
    kLfoLorenz,
    kMultiLfo,
    kParametricLfo,
    kDrunk,
    kFlowNoise,
    kSmoothRandom,
    kRandom,
    kAnalogAdsr,
    kAttackDecay,
    kStepHold,
    kStepSplineSmooth,
    kMultiEnvelope,
    kKinds,
};

// Too many names fail to compile, but a missing one leaves a null pointer at the end, from which
// the label's std::string cannot be built.
const char* const kKindNames[kKinds] = {
    "Amp. Env",       "LFO Sinus", "LFO Random S&H", "LFO Chaos Lorenz", "Multi LFO",
    "Parametric LFO", "Drunk",     "Flow Noise",     "Smooth Random",    "@Random",
    "Analog ADSR",    "Attack Decay", "Step Env Hold", "Step Env Spline Smooth", "Multi Envelope loop"};

// Builds one source for a Kind and hands over its ownership. Parameters not set here keep the
// defaults of the element, so a changed default also changes what is measured.
std::unique_ptr<vyr::ControlSignalSource> MakeSource(int kind)
{
    // Runs again for each source made, as well as in BenchTarget and the keygroup benchmark, so
    // registration has to tolerate repeated calls.
    vyr::RegisterModulationElementTypes();
    const vyr::String name("Source");
    switch (kind)
    {
    case kAmpEnv:
    {
        auto envelope = vyr::DAHDSR::CreateDefault(name);
        envelope->SetParameter(vyr::DAHDSR::GetParameterIds().attackTime, 0.01f);
        envelope->SetParameter(vyr::DAHDSR::GetParameterIds().sustainLevel, 0.5f);
        return envelope;
    }
    case kLfoSinus:
    case kLfoSampleHold:
    case kLfoLorenz:
    {
        auto lfo = std::make_unique<vyr::LFO>(name);
        // The three LFO kinds differ in waveform alone and share the same frequency setting, which
        // makes their timings comparable.
        const vyr::LfoWaveform waveform = kind == kLfoSinus        ? vyr::LfoWaveform::Sinus
                                          : kind == kLfoSampleHold ? vyr::LfoWaveform::RandomSampleHold
                                                                   : vyr::LfoWaveform::ChaosLorenz;
        lfo->SetParameter(vyr::LFO::GetParameterIds().waveForm, static_cast<std::int32_t>(waveform));
        lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 5.0f);
        return lfo;
    }
    case kMultiLfo:
    {
        auto lfo = std::make_unique<vyr::MultiLFO>(name);
        lfo->SetParameter(vyr::MultiLFO::GetParameterIds().sineDepth, 0.5f);
        lfo->SetParameter(vyr::MultiLFO::GetParameterIds().noiseDepth, 0.5f);
        return lfo;
    }
    case kParametricLfo:
        return std::make_unique<vyr::ParametricLFO>(name);
    case kDrunk:
        return std::make_unique<vyr::Drunk>(name);
    case kFlowNoise:
        return std::make_unique<vyr::InterpolationRandom>(name);
    case kSmoothRandom:
        return std::make_unique<vyr::StdRandom>(name);
    case kAnalogAdsr:
    {
        // A long attack keeps every step of the block moving.
        auto envelope = std::make_unique<vyr::AnalogADSR>(name);
        envelope->SetParameter(vyr::AnalogADSR::GetParameterIds().attackTime, 5.0f);
        envelope->SetParameter(vyr::AnalogADSR::GetParameterIds().dynamicRange, 20.0f);
        return envelope;
    }
    case kAttackDecay:
    {
        auto envelope = std::make_unique<vyr::AttackDecayEnv>(name);
        envelope->SetParameter(vyr::AttackDecayEnv::GetParameterIds().decayTime, 10.0f);
        return envelope;
    }
    case kStepHold:
    case kStepSplineSmooth:
    {
        auto envelope = std::make_unique<vyr::StepEnvelope>(name);
        const auto& ids = vyr::StepEnvelope::GetParameterIds();
        // Set by hand for the two step envelope kinds only; the other kinds rely on their default
        // trigger mode for a state per voice.
        envelope->SetParameter(ids.retrigger, static_cast<std::int32_t>(vyr::LfoTriggerMode::Retrigger));
        // kStepHold skips this branch, so its "Hold" label depends on the element's default
        // interpolation mode.
        if (kind == kStepSplineSmooth)
        {
            envelope->SetParameter(ids.interpolationMode, static_cast<std::int32_t>(vyr::StepEnvelope::kSpline));
            envelope->SetParameter(ids.smooth, 0.01f);
        }
        return envelope;
    }
    case kMultiEnvelope:
        return std::make_unique<vyr::MultiEnvelope>(name);
    // kRandom has no case of its own and lands here. This constructor takes no name, which is why
    // the benchmark asks the finished source for its name instead of assuming "Source".
    default:
        return std::make_unique<vyr::RandomModulation>(true);
    }
}

// The static is initialised on the first call, so the parameter is registered once and each later
// call returns the same id.
vyr::ParameterId BenchTarget()
{
    static const vyr::ParameterId id = []
    {
        vyr::RegisterModulationElementTypes();
        vyr::ParameterDescription<float> gain("LfoBenchGain", vyr::ParameterRange{0.0f, 1.0f},
                                              vyr::ParameterUnit::Generic, nullptr, 1.0f);
        return vyr::ParameterRegistry::Instance().Register(gain);
    }();
    return id;
}

// Holds the value that Target's accessors read and write. The starting gain of 1 equals the
// default registered in BenchTarget, and the two should be changed together.
struct LfoTargetState : vyr::ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    float gain = 1.0f;
};

/** The source's destination: without a connection a source is never rendered. */
class Target : public vyr::ProcessingElement
{
  public:
    // The comma operator calls BenchTarget() for its side effect and then yields the string. This
    // gets the types and the parameter registered before the base class constructor runs, which a
    // call in the constructor body would be too late for.
    Target() : ProcessingElement((BenchTarget(), "LfoBenchTarget"), "Target")
    {
        SetStates(new LfoTargetState(this), new LfoTargetState(this));
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        // Ties the registered id to this element's getter and setter. The modulation request names
        // its destination by the same id.
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(BenchTarget(), this, &Target::GetGain,
                                                                    &Target::SetGain));
        AddParameterInfos(std::move(infos));
    }

  private:
    // The accessors can stay private because their member pointers are formed inside the class;
    // calls through those pointers need no further access.
    float GetGain(LfoTargetState* state) const { return state->gain; }
    void SetGain(LfoTargetState* state, float value) { state->gain = value; }
};

// Common parent of the source and the target, which gives the target's "../" path something to go
// up to.
class Holder : public vyr::ProcessingElement
{
  public:
    Holder() : ProcessingElement((BenchTarget(), "LfoBenchHolder"), "Holder") {}
};

/** Args: source kind, voices, 0 whole block or 1 sub-blocks. */
void BM_ModulationSourcePerVoice(benchmark::State& state)
{
    const auto kind = static_cast<int>(state.range(0));
    const auto voiceCount = static_cast<int>(state.range(1));
    const bool subBlocks = state.range(2) != 0;
    state.SetLabel(std::string(kKindNames[kind]) + (subBlocks ? ", sub-blocks" : ", whole block"));

    // Declared before the context and the voices and therefore destroyed after them, so the source
    // outlives the voices that were started on it.
    Holder holder;
    std::unique_ptr<vyr::ControlSignalSource> made = MakeSource(kind);
    // The raw pointer is taken before release() empties the unique_ptr. From then on the holder
    // owns the source, and this pointer is valid as long as the holder lives.
    vyr::ControlSignalSource* source = made.get();
    holder.AddControlSignalSource(made.release());
    auto* target = new Target();
    holder.AdoptChild(target);
    vyr::ModulationRequest request;
    request.parameterId = BenchTarget();
    // For a source named "Source" this gives "../Source": up from the target to the holder, then
    // down to the source by name.
    request.source = vyr::String("../%1").Arg(source->GetName().Get());
    target->AddConnection(request, false);
    holder.Prepare(kLfoBlock, kLfoRate);
    source->Prepare(kLfoBlock, kLfoRate);
    target->Prepare(kLfoBlock, kLfoRate);

    vyr::RenderContext context;
    context.SetSampleRate(kLfoRate);
    std::vector<std::unique_ptr<vyr::VoiceContext>> voices;
    for (int v = 0; v < voiceCount; ++v)
    {
        voices.push_back(std::make_unique<vyr::VoiceContext>());
        vyr::VoiceContext* voice = voices.back().get();
        // Varies the notes while keeping both data values within MIDI's 0 to 127: the first runs
        // from 36 to 99, the second from 40 to 119. Voice 511 gets 99 and 71.
        const vyr::Event noteOn(0, 144, 0, 0, 36 + v % 64, 40 + v % 80);
        // The context carries the voice that the calls below work on, so it has to be set before
        // Init, Start and StartVoice.
        context.SetCurrentVoice(voice);
        voice->Init(context, noteOn, nullptr);
        voice->Start(context);
        source->StartVoice(context, noteOn);
    }
    context.SetCurrentVoice(nullptr);

    const auto renderBlock = [&]
    {
        // BeginBlock and EndBlock enclose all voices, so their cost is shared and weighs most in
        // the runs with one voice.
        context.BeginBlock();
        for (auto& voice : voices)
        {
            context.SetCurrentVoice(voice.get());
            // Each voice starts again from the beginning of the arena. Nothing reads the previous
            // voice's output by then, so 512 voices need no more scratch space than one.
            context.GetArena().Rewind();
            // Looked up after SetCurrentVoice, since the state belongs to the current voice.
            vyr::ElementState* voiceState = context.GetElementState(*source);
            if (!subBlocks)
                source->EnsureOutput(context, kLfoBlock, voiceState);
            else
            {
                // With sub-blocks of 32, done takes the values 0, 32, 64 and 96. The context is
                // moved on after each render so that the next one covers the following samples.
                for (std::uint32_t done = 0; done < kLfoBlock; done += kSubBlock)
                {
                    source->EnsureOutput(context, kSubBlock, voiceState);
                    context.AdvanceSubBlock(kSubBlock);
                }
                // Puts the position back to the start of the block; otherwise the next voice would
                // begin where this one ended.
                context.ResetSubBlock();
            }
        }
        context.SetCurrentVoice(nullptr);
        context.EndBlock(kLfoBlock);
    };
    // Warm-up of 16 blocks, 2048 samples or about 43 ms of audio, so that one-time allocations
    // fall outside the counted blocks.
    for (int k = 0; k < 16; ++k)
        renderBlock();

    std::size_t allocations = 0;
    for (auto _ : state)
    {
        // Counting covers the render alone. The counts are summed over the iterations, so an
        // allocation in one block fails the run even if later blocks have none.
        vyr::test::AllocationCounter::Arm();
        renderBlock();
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    // Placed before the early return so that a failed run resets its voices too, while the context
    // and the source still exist.
    for (auto& voice : voices)
        voice->Reset();
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    // The rate flag multiplies by the iterations and divides by the time; kInvert turns that into
    // time per unit. With 8 voices a block is 1024 voice samples, so a block of 10.24 µs reports
    // 10 ns.
    state.counters["voice_sample"] =
        benchmark::Counter(static_cast<double>(voiceCount) * kLfoBlock,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 15 kinds, 4 voice counts and 2 render modes make 120 runs. A new Kind has to be added to this
// list as well, or it is never measured.
BENCHMARK(BM_ModulationSourcePerVoice)
    ->ArgsProduct({{kAmpEnv, kLfoSinus, kLfoSampleHold, kLfoLorenz, kMultiLfo, kParametricLfo, kDrunk,
                    kFlowNoise, kSmoothRandom, kRandom, kAnalogAdsr, kAttackDecay, kStepHold, kStepSplineSmooth,
                    kMultiEnvelope},
                   {1, 8, 64, 512},
                   {0, 1}});

/** Args: voices, 0 without or 1 with a sine LFO on the keygroup's Gain. 512-sample blocks. */
void BM_KeygroupVoicesWithLfoOnGain(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    const bool withLfo = state.range(1) != 0;
    state.SetLabel(withLfo ? "LFO on Gain" : "no LFO");
    vyr::RegisterModulationElementTypes();
    vyr::bench::LayerBenchRig rig(512, kLfoRate);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    rig.layer->AddKeygroup(keygroup);
    keygroup->AddOscillator(std::make_shared<vyr::bench::FlatOscillator>());
    if (withLfo)
    {
        auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
        lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 5.0f);
        // The keygroup takes the raw pointer, so the LFO is not deleted here.
        keygroup->AddControlSignalSource(lfo);
        vyr::ModulationRequest request;
        request.parameterId = vyr::Keygroup::GetGainId();
        // A bare name, without "../", because the LFO belongs to the very keygroup whose Gain it
        // moves. It must match the name given to the LFO above.
        request.source = "LFO 1";
        keygroup->AddConnection(request, true);
    }
    rig.Start(voices, 1);
    std::vector<vyr::Event> start;
    // With 32 or 128 voices each note gets a key of its own; beyond 128 the keys would repeat.
    for (int k = 0; k < voices; ++k)
        start.push_back(vyr::bench::Note(true, 0, k % 128));
    rig.Render(start);
    const std::vector<vyr::Event> none;
    // No note-offs are ever sent, so the notes started above are held through the warm-up and the
    // timed blocks.
    for (int warm = 0; warm < 16; ++warm)
        rig.Render(none);
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        vyr::test::AllocationCounter::Arm();
        rig.Render(none);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    // Divides by the voices actually in the layer, not by the number requested, so a voice that
    // failed to start cannot make the result look cheaper.
    const auto sounding = static_cast<double>(rig.layer->GetVoiceCount());
    state.counters["voices"] = sounding;
    state.counters["per voice"] = benchmark::Counter(sounding, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
// At equal voice counts, the difference between the two "per voice" figures is what the LFO and
// its connection add.
BENCHMARK(BM_KeygroupVoicesWithLfoOnGain)->ArgsProduct({{32, 128}, {0, 1}});
} // namespace

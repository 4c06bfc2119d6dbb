/*
 * Mixes a comb-and-all-pass reverb into a bus in place, as four element types built from one
 * template and sharing one set of registered parameters. For a block, Process brings the state's
 * timing up to date, folds the input into one quiet mono signal, runs the network on it and blends
 * the two wet sides back over the dry channels. The steps that differ by type are chosen at
 * compile time. Parameter ids must be registered before they are bound, which the constructor sees
 * to, and without the state's network memory a block passes unchanged.
 */
#include "Vyr/Effects/Reverbs/ClassicReverb.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// The ids hold 0 until Register has run. After that nothing here writes them, so they are read
// without a lock.
struct ClassicReverbIds
{
    ParameterId decayTime = 0;
    ParameterId cutoff = 0;
    ParameterId highDamp = 0;
    ParameterId gateTime = 0;
    ParameterId preDelay = 0;
    ParameterId mix = 0;
};
ClassicReverbIds classicReverbIds;
std::once_flag classicReverbRegistered;

/** The network's input level: the mix of the channels is scaled by this before the combs. */
constexpr float kClassicReverbInputGain = 0.015f;
/** Samples the reverb runs at a time, each stage over all of them before the next. */
constexpr std::uint32_t kClassicReverbChunk = 256;
// These limits, in seconds, serve both as the registered ranges and as the bounds when beats are
// turned back into seconds. The conversion into beats does not apply them.
constexpr float kClassicPreDelayMin = 0.01f;
constexpr float kClassicPreDelayMax = 2.0f;
constexpr float kClassicGateMin = 0.05f;
constexpr float kClassicGateMax = 1.0f;

// The four element types share these descriptions, so a changed range or default reaches each type
// that binds the parameter.
ParameterId RegisterClassicReverbFloat(const char* name, const char* displayName, ParameterRange range,
                                       float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "Reverb";
    return ParameterRegistry::Instance().Register(description);
}

/** What each channel of a bus receives: the wet signal's left or right side, or only its own dry part. */
enum class ReverbOutput : std::uint8_t
{
    DryOnly,
    Left,
    Right,
};

/** The outputs of a bus of n channels; false for the counts that pass unchanged. */
bool ClassicReverbOutputs(std::uint32_t n, std::array<ReverbOutput, 12>& outputs) noexcept
{
    using enum ReverbOutput;
    // The cases below then name only the channels that get wet signal. With 6 channels, for
    // example, channels 2 and 3 stay dry only.
    outputs.fill(DryOnly);
    switch (n)
    {
    // Mono leaves the table at DryOnly, because Process handles a single channel in a branch of
    // its own that does not read the outputs.
    case 1:
        return true;
    case 2:
        outputs[0] = Left;
        outputs[1] = Right;
        return true;
    case 4:
        outputs = {Left, Right, Left, Right};
        return true;
    case 6:
    case 7:
    case 8:
        outputs[0] = Left;
        outputs[1] = Right;
        outputs[4] = Left;
        outputs[5] = Right;
        return true;
    case 12:
        outputs[0] = Left;
        outputs[1] = Right;
        outputs[5] = Left;
        outputs[6] = Right;
        return true;
    default:
        return false;
    }
}

/** Seconds to beats at a tempo, snapped down to a tempo division. */
float ClassicReverbBeats(float seconds, float tempo) noexcept
{
    // The small addition keeps a value that rounding left just under a division from dropping to
    // the next lower one: 0.5 s at 120 beats per minute is 1 beat, and a computed 0.99999 still
    // reaches it.
    const float beats = seconds * (tempo * TempoSync::kPerMinute) + 0.0001f;
    return TempoDivisionBeats[static_cast<std::size_t>(TempoDivisionFromBeats(beats))];
}

/** Beats to seconds at a tempo, within the range (a value that is not a number is its low end). */
float ClassicReverbSeconds(float beats, float tempo, float low, float high) noexcept
{
    // For example, 8 beats at 120 beats per minute are 4 s, which the pre-delay limits hold to 2
    // s.
    return HeldInRange(beats * TempoSync::kSecondsPerMinute / tempo, low, high);
}
} // namespace

void ClassicReverbParameters::Register()
{
    // The constructor calls this for each new element, so the guard is what keeps the parameters
    // from being registered again, also when two threads create the first reverbs together.
    std::call_once(classicReverbRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       classicReverbIds.decayTime = RegisterClassicReverbFloat(
                           "DecayTime", "Decay Time", {0.0f, 10.0f}, 2.0f, ParameterUnit::Seconds);
                       classicReverbIds.cutoff = RegisterClassicReverbFloat("Cutoff", "Cutoff", {-1.0f, 1.0f},
                                                                            0.0f, ParameterUnit::VyrFilter);
                       classicReverbIds.highDamp = RegisterClassicReverbFloat(
                           "HighDamp", "High Damp", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
                       classicReverbIds.gateTime =
                           RegisterClassicReverbFloat("GateTime", "Gate Time", {kClassicGateMin, kClassicGateMax},
                                                      0.4f, ParameterUnit::SyncSeconds);
                       classicReverbIds.preDelay = RegisterClassicReverbFloat(
                           "PreDelay", "Pre Delay", {kClassicPreDelayMin, kClassicPreDelayMax}, 0.05f,
                           ParameterUnit::SyncSeconds);
                       classicReverbIds.mix = RegisterClassicReverbFloat("Mix", "Mix", {0.0f, 1.0f}, 0.5f,
                                                                         ParameterUnit::PercentNormalized);
                   });
}

// Like the accessors below, this gives 0 until Register has run.
ParameterId ClassicReverbParameters::DecayTimeId() noexcept
{
    return classicReverbIds.decayTime;
}
ParameterId ClassicReverbParameters::CutoffId() noexcept
{
    return classicReverbIds.cutoff;
}
ParameterId ClassicReverbParameters::HighDampId() noexcept
{
    return classicReverbIds.highDamp;
}
ParameterId ClassicReverbParameters::GateTimeId() noexcept
{
    return classicReverbIds.gateTime;
}
ParameterId ClassicReverbParameters::PreDelayId() noexcept
{
    return classicReverbIds.preDelay;
}
ParameterId ClassicReverbParameters::MixId() noexcept
{
    return classicReverbIds.mix;
}

template <ReverbType Type>
const char* Reverb<Type>::TypeName() noexcept
{
    // The enum's value is the index, so the names must stand in the order of ReverbType. The same
    // strings are the factory keys in RegisterClassicReverbCreators, and the two lists have to
    // change together.
    constexpr std::array<const char*, 4> names = {"PlainReverb", "FilteredReverb", "DelayedReverb", "GateReverb"};
    return names[static_cast<std::size_t>(Type)];
}

template <ReverbType Type>
const char* Reverb<Type>::DisplayName() noexcept
{
    constexpr std::array<const char*, 4> names = {"Plain Reverb", "Simple Reverb", "Predelay Verb", "Gate Reverb"};
    return names[static_cast<std::size_t>(Type)];
}

template <ReverbType Type>
Reverb<Type>::Reverb(const String& elementName) : BasicProcessingElement(String(TypeName()), elementName)
{
    // This has to come before the ids are read below: in the first reverb created they could still
    // be 0, and the getters and setters would be bound to the wrong parameter.
    ClassicReverbParameters::Register();
    SetDisplayType(String(DisplayName()));
    SetStates(new ReverbState(this, Type), new ReverbState(this, Type));
    const ClassicReverbIds& ids = classicReverbIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    // Only these two types have times that can follow the tempo, so they alone bind SyncToHost and
    // PreDelay. The choice is made at compile time, and a plain reverb, for example, has no Cutoff
    // to set.
    constexpr bool synced = Type == ReverbType::Delayed || Type == ReverbType::Gated;
    if constexpr (synced)
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                              &Reverb::GetSyncToHost, &Reverb::SetSyncToHost));
    bind(ids.decayTime, &Reverb::GetDecayTime, &Reverb::SetDecayTime);
    if constexpr (Type == ReverbType::Filtered)
        bind(ids.cutoff, &Reverb::GetCutoff, &Reverb::SetCutoff);
    bind(ids.highDamp, &Reverb::GetHighDamp, &Reverb::SetHighDamp);
    if constexpr (Type == ReverbType::Gated)
        bind(ids.gateTime, &Reverb::GetGateTime, &Reverb::SetGateTime);
    if constexpr (synced)
        bind(ids.preDelay, &Reverb::GetPreDelay, &Reverb::SetPreDelay);
    bind(ids.mix, &Reverb::GetMix, &Reverb::SetMix);
    AddParameterInfos(std::move(infos));
    // Each table holds only ids that were bound above for the same type. SyncToHost is bound for
    // two of the types but appears in no table.
    switch (Type)
    {
    case ReverbType::Plain:
        SetGenericIdTable({ids.decayTime, ids.highDamp, ids.mix});
        break;
    case ReverbType::Filtered:
        SetGenericIdTable({ids.cutoff, ids.decayTime, ids.highDamp, ids.mix});
        break;
    case ReverbType::Delayed:
        SetGenericIdTable({ids.preDelay, ids.decayTime, ids.highDamp, ids.mix});
        break;
    case ReverbType::Gated:
        SetGenericIdTable({ids.preDelay, ids.decayTime, ids.gateTime, ids.highDamp, ids.mix});
        break;
    }
}

template <ReverbType Type>
void Reverb<Type>::SetDecayTime(ReverbState* s, float v)
{
    s->SetDecayTime(v);
    // GetTailLength is computed from the decay time, so a length worked out earlier no longer
    // holds.
    InvalidateTail();
}

template <ReverbType Type>
void Reverb<Type>::SetSyncToHost(bool on)
{
    // Converting twice would treat beats as seconds, so an unchanged switch must leave before the
    // values are touched.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<ReverbState*>(GetPrototypeState());
    // There is no render context here, so the conversion uses the tempo of the last block that
    // Process saw.
    const float t = tempo.lastTempo;
    if (on)
    {
        // Snapping to a division loses the remainder, so switching on and off again may not
        // restore the old time: 0.4 s at 120 beats per minute is 0.8 beats, and a shorter division
        // comes back as less than 0.4 s.
        prototype->preDelay = ClassicReverbBeats(prototype->preDelay, t);
        prototype->gateTime = ClassicReverbBeats(prototype->gateTime, t);
    }
    else
    {
        prototype->preDelay = ClassicReverbSeconds(prototype->preDelay, t, kClassicPreDelayMin, kClassicPreDelayMax);
        prototype->gateTime = ClassicReverbSeconds(prototype->gateTime, t, kClassicGateMin, kClassicGateMax);
    }
    // The apply step copies the prototype's values into the states that process: the live state and the
    // voices read beats from the next block on, as the display does.
    RaiseParametersChanged();
    EmitParameterChanged(*this, classicReverbIds.preDelay);
    EmitParameterChanged(*this, classicReverbIds.gateTime);
}

template <ReverbType Type>
std::int32_t Reverb<Type>::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<ReverbState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    // A decay of 2 s at 48000 Hz gives 2 x 1.5 x 48000 = 144000 samples. Holding the decay to 10 s
    // limits the tail to 15 s, which keeps the result within 32 bits at usual sample rates.
    const double samples =
        static_cast<double>(GetSampleRate()) * static_cast<double>(HeldInRange(state->decayTime, 0.0f, 10.0f) * 1.5f);
    return static_cast<std::int32_t>(samples);
}

template <ReverbType Type>
void Reverb<Type>::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool&)
{
    auto& state = static_cast<ReverbState&>(base);
    // Stored before the early return below, so SetSyncToHost has a current tempo even on a bus
    // whose channel count is not processed.
    tempo.lastTempo = context.tempo;
    const float rate = GetSampleRate();
    // The sync flag goes along because the state's pre-delay and gate time are beats or seconds
    // depending on it.
    state.UpdateTiming(tempo.sync, tempo.lastTempo, rate);
    const std::uint32_t n = GetChannelCount();
    std::array<ReverbOutput, 12> outputs{};
    // Leaving here keeps the input at full level; it is not even scaled by the dry share.
    if (!state.HasMemory() || !ClassicReverbOutputs(n, outputs))
        return;
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    // Averaging keeps the network's level independent of the channel count: stereo samples 0.4 and
    // 0.2 give 0.6 x 0.5 = 0.3, and the input gain makes that 0.0045.
    const float perChannel = 1.0f / static_cast<float>(n);
    // In stretches on the stack: the input to the network, the network, the stages after it, the mix.
    std::array<float, kClassicReverbChunk> input;
    std::array<float, kClassicReverbChunk> wetLeft;
    std::array<float, kClassicReverbChunk> wetRight;
    std::array<float, kClassicReverbChunk> gate;
    // A block of 600 frames runs as 256, 256 and 88. Within a stretch the input is read from all
    // the channels it needs before the mix overwrites them, so the order of the stages matters.
    for (std::uint32_t off = 0; off < frames; off += kClassicReverbChunk)
    {
        const std::uint32_t count = std::min<std::uint32_t>(kClassicReverbChunk, frames - off);
        if constexpr (Type == ReverbType::Gated)
        {
            // Only the first channel feeds this type. The gate is worked out in the same call,
            // before the input gain is applied, so it follows the channel's real level and not the
            // reduced one.
            state.PredelayInputAndGate(channels[0] + off, input.data(), gate.data(), count, rate);
            for (std::uint32_t k = 0; k < count; ++k)
                input[k] *= kClassicReverbInputGain;
        }
        else
            for (std::uint32_t k = 0; k < count; ++k)
            {
                float sum = 0.0f;
                for (std::uint32_t c = 0; c < n; ++c)
                    sum += channels[c][off + k];
                if constexpr (Type == ReverbType::Filtered)
                    input[k] = state.inputFilter.ProcessSample(0, sum * perChannel) * kClassicReverbInputGain;
                else
                    input[k] = sum * kClassicReverbInputGain * perChannel;
            }
        // One mono input yields two wet signals; the stereo width comes from the network alone.
        state.RunNetwork(input.data(), wetLeft.data(), wetRight.data(), count);
        // The gate shapes the wet signal only, so the dry signal is still heard while the gate is
        // closed.
        if constexpr (Type == ReverbType::Gated)
            for (std::uint32_t k = 0; k < count; ++k)
            {
                wetLeft[k] *= gate[k];
                wetRight[k] *= gate[k];
            }
        // Here the delay follows the network, while the gate type delays the signal in front of
        // it. In both cases the dry signal stays on time.
        if constexpr (Type == ReverbType::Delayed)
            state.PredelayWet(wetLeft.data(), wetRight.data(), count);
        if (n == 1)
        {
            // A single channel has no second side to play, so both wet sides are added into the
            // left buffer without halving, and the per-channel loop is skipped.
            VecAdd(count, wetLeft.data(), wetRight.data(), wetLeft.data());
            VecBlend(count, wetLeft.data(), channels[0] + off, mix, dry);
            continue;
        }
        for (std::uint32_t c = 0; c < n; ++c)
        {
            float* x = channels[c] + off;
            const ReverbOutput output = outputs[c];
            // Channels without wet signal are still turned down by the dry share, so that they
            // keep their balance with the dry part of the others. At a mix of 1 they fall silent.
            if (output == ReverbOutput::DryOnly)
                VecScaleInPlace(count, x, dry);
            else
                VecBlend(count, output == ReverbOutput::Left ? wetLeft.data() : wetRight.data(), x, mix, dry);
        }
    }
}

template <ReverbType Type>
bool Reverb<Type>::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base runs first, so that in a legacy document the old attribute names below have the
    // last word.
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    const ClassicReverbIds& ids = classicReverbIds;
    const std::optional<float> wet = XmlGetOptionalFloat(node, "WetMix");
    // A legacy document without the attribute is fully wet, not at the registered default of 0.5.
    // A value of 35 is a percentage and becomes 0.35, while exactly 1 stays 1 and means fully wet.
    float mix = wet ? *wet : 1.0f;
    if (mix > 1.0f)
        mix *= 0.01f;
    Element::SetParameter(ids.mix, mix);
    // Without the attribute the decay time stays as it is.
    if (const std::optional<float> decay = XmlGetOptionalFloat(node, "ReverbDecayTime"))
        Element::SetParameter(ids.decayTime, HeldInRange(*decay, 0.0f, 10.0f));
    if constexpr (Type == ReverbType::Filtered)
        LoadLegacyFloat(*this, node, "ReverbFilter", ids.cutoff);
    LoadLegacyFloat(*this, node, "ReverbHighDamp", ids.highDamp);
    if constexpr (Type == ReverbType::Delayed || Type == ReverbType::Gated)
        LoadLegacyFloat(*this, node, "ReverbPreDelay", ids.preDelay);
    if constexpr (Type == ReverbType::Gated)
        LoadLegacyFloat(*this, node, "ReverbGateTime", ids.gateTime);
    return true;
}

template <ReverbType Type>
void Reverb<Type>::PrepareSecondState()
{
    // Memory is requested both here and in SetParent, because the size depends on the sample rate
    // and the destination on the keygroup, and either can become known last.
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

template <ReverbType Type>
void Reverb<Type>::SetParent(Element* newParent)
{
    // The base must set the new parent first, since the request looks for the keygroup the element
    // is in.
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

template <ReverbType Type>
void Reverb<Type>::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, ReverbState::MemoryFloats(Type, GetSampleRate()) * sizeof(float) + 64);
}

// The member templates are defined in this source file and the header declares these
// instantiations extern, so leaving one out breaks linking. A new ReverbType also needs entries in
// both name tables, a case in the constructor and a creator.
template class Reverb<ReverbType::Plain>;
template class Reverb<ReverbType::Filtered>;
template class Reverb<ReverbType::Delayed>;
template class Reverb<ReverbType::Gated>;

void RegisterClassicReverbCreators()
{
    ElementFactory& factory = ElementFactory::Instance();
    factory.SetCreator(String("PlainReverb"), [](const String&) { return std::make_shared<PlainReverb>(); });
    factory.SetCreator(String("FilteredReverb"), [](const String&) { return std::make_shared<FilteredReverb>(); });
    factory.SetCreator(String("DelayedReverb"), [](const String&) { return std::make_shared<DelayedReverb>(); });
    factory.SetCreator(String("GateReverb"), [](const String&) { return std::make_shared<GateReverb>(); });
}
} // namespace vyr

/*
 * Computes an envelope as one level that covers a set share of its remaining distance per control
 * step. Setters and voice starts turn times, note and velocity into coefficients held in a state.
 * RenderControl then chooses idle, sustain or moving output by the state's phase, and StepSegments
 * advances level and phase. Note-offs reach the phase through Release, which also keeps the count
 * of holders that Legato depends on.
 */
#include "Vyr/Modulation/AnalogADSR.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
AnalogADSR::ParameterIds analogADSRIds;
std::once_flag analogADSRIdsRegistered;

// Spacing of the control points in frames. The coefficients are worked out for this step and the
// render loops advance by it, so both have to use the same value.
constexpr std::uint32_t kStep = ProcessingElement::kSubBlockSize;
// Below this a falling segment has ended.
constexpr float kEndLevel = 0.00001f;
// The attack aims this far above its peak, so that it arrives in finite time.
constexpr float kAttackOvershoot = 1.5f;
// log2(10000): 10000^(amount v) as a power of 2.
constexpr float kVelocityOctaves = 13.2877121f;
// A sustain level change during the sustain glides over this long.
constexpr float kSustainGlideSeconds = 0.001f;

// Lets the constructor register the types inside its base-class initialiser, so the ids are filled
// before its body binds them.
const String& Registered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

ParameterDescription<float> TimeDescription(const char* name, const char* displayName, float defaultValue)
{
    const ParameterRange range{0.0001f, 10.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Seconds,
                                            std::make_shared<LogMapper>(range, 0.001f), defaultValue);
    description.displayName = displayName;
    return description;
}

ParameterDescription<float> PercentDescription(const char* name, const char* displayName, float minimum,
                                               float maximum, const char* help)
{
    ParameterDescription<float> description(name, ParameterRange{minimum, maximum},
                                            ParameterUnit::PercentNormalized, nullptr, 0.0f);
    description.displayName = displayName;
    if (help != nullptr)
        description.helpText = help;
    return description;
}

void RegisterDescriptions()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const auto add = [&registry](auto description) { return registry.Register(description); };
    analogADSRIds.attackTime = add(TimeDescription("AttackTime", "Attack Time", 0.001f));
    analogADSRIds.decayTime = add(TimeDescription("DecayTime", "Decay Time", 0.05f));
    analogADSRIds.keyToDecay =
        add(PercentDescription("KeyToDecay", "Key > Decay", -2.0f, 2.0f,
                               "key to decay modulation depth. -100% means that the decay in halved each octave"));
    analogADSRIds.keyToAttack = add(
        PercentDescription("KeyToAttack", "Key > Attack", -2.0f, 2.0f,
                           "key to attack modulation depth. -100% means that the attack in halved each octave"));
    analogADSRIds.velocityToDecay =
        add(PercentDescription("VelToDecay", "Vel > Decay", -1.0f, 1.0f, "Velocity to decay modulation depth"));
    analogADSRIds.punch = add(PercentDescription("Punch", "Punch", 0.0f, 1.0f, nullptr));
    analogADSRIds.velocityToAttack = add(
        PercentDescription("VelToAttack", "Vel > Attack", -1.0f, 1.0f, "velocity to attack modulation depth"));
    ParameterDescription<float> range("DynamicRange", ParameterRange{0.0f, 40.0f}, ParameterUnit::Decibels,
                                      nullptr, 0.0f);
    range.displayName = "Dynamic Range";
    range.helpText = "velocity to dynamic range (dB)";
    analogADSRIds.dynamicRange = add(range);
    ParameterDescription<float> sustain("SustainLevel", ParameterRange{0.0f, 1.0f},
                                        ParameterUnit::PercentNormalized, nullptr, 1.0f);
    sustain.displayName = "Sustain Level";
    analogADSRIds.sustainLevel = add(sustain);
    analogADSRIds.releaseTime = add(TimeDescription("ReleaseTime", "Release Time", 0.01f));
    ParameterDescription<float> manual("ManualTrigger", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic,
                                       nullptr, 0.0f);
    manual.displayName = "Manual Trigger";
    manual.SetFlag(ParameterFlag::serialize, false);
    analogADSRIds.manualTrigger = add(manual);
    ParameterDescription<std::int32_t> mode("TriggerMode", AnalogADSR::kRetrigger, IntParameterRange{0, 1},
                                            ParameterUnit::Generic, false, true);
    mode.displayName = "Trigger Mode";
    mode.entries = {{0, String("Retrigger")}, {1, String("Legato")}};
    mode.setupEnum();
    // The mode is a member of the element, not of a state, so there is no separate value per voice
    // to modulate; the same goes for invertVelocity below.
    mode.SetFlag(ParameterFlag::modulatable, false);
    analogADSRIds.triggerMode = add(mode);
    ParameterDescription<bool> invert("InvertVelocity", false, false, true);
    invert.displayName = "Invert Velocity";
    invert.SetFlag(ParameterFlag::modulatable, false);
    analogADSRIds.invertVelocity = add(invert);
    ParameterDescription<bool> attackDecay("AttackDecayMode", false);
    attackDecay.displayName = "Attack/Decay Mode";
    analogADSRIds.attackDecayMode = add(attackDecay);
}

AnalogADSRState& AsState(ControlSignalSourceState& state)
{
    return static_cast<AnalogADSRState&>(state);
}
} // namespace

void AnalogADSRState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ControlSignalSourceState::Prepare(maxBlockSize, sampleRate);
    // The setters skip the coefficients until the element is prepared, so they are worked out here
    // from the values the state holds by then.
    if (auto* owner = static_cast<AnalogADSR*>(GetOwner()))
        owner->ComputeCoefficients(*this, sampleRate);
}

void AnalogADSR::RegisterParameters()
{
    std::call_once(analogADSRIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterDescriptions();
                   });
}

const AnalogADSR::ParameterIds& AnalogADSR::GetParameterIds() noexcept
{
    return analogADSRIds;
}

float AnalogADSR::StepCoefficient(float seconds, float sampleRate) noexcept
{
    // NaN fails the test too: a time that is no number jumps like a time of 0.
    if (!(seconds > 0.0f) || !(sampleRate > 0.0f))
        return 1.0f;
    // At 48000 Hz a time of 0.01 s makes 480 / 32 = 15 steps and a coefficient of about 0.0267;
    // after those 15 steps two thirds of the distance to the target are left. Double is used
    // because long times bring the power so close to 1 that a float subtraction would lose many
    // digits.
    const float steps = seconds * sampleRate / static_cast<float>(kStep);
    return static_cast<float>(1.0 - std::exp2(-std::log2(1.5) / static_cast<double>(steps)));
}

AnalogADSR::AnalogADSR(const String& elementName)
    : ControlSignalSource(Registered(String("AnalogADSR")), elementName, kUnipolar)
{
    SetStates(new AnalogADSRState(this), new AnalogADSRState(this));
    SetActive(true);
    using Self = AnalogADSR;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(analogADSRIds.attackTime, &Self::GetAttackTime, &Self::SetAttackTime);
    bind(analogADSRIds.decayTime, &Self::GetDecayTime, &Self::SetDecayTime);
    bind(analogADSRIds.keyToDecay, &Self::GetKeyToDecay, &Self::SetKeyToDecay);
    bind(analogADSRIds.keyToAttack, &Self::GetKeyToAttack, &Self::SetKeyToAttack);
    bind(analogADSRIds.velocityToDecay, &Self::GetVelocityToDecay, &Self::SetVelocityToDecay);
    bind(analogADSRIds.punch, &Self::GetPunch, &Self::SetPunch);
    bind(analogADSRIds.velocityToAttack, &Self::GetVelocityToAttack, &Self::SetVelocityToAttack);
    bind(analogADSRIds.dynamicRange, &Self::GetDynamicRange, &Self::SetDynamicRange);
    bind(analogADSRIds.sustainLevel, &Self::GetSustainLevel, &Self::SetSustainLevel);
    bind(analogADSRIds.releaseTime, &Self::GetReleaseTime, &Self::SetReleaseTime);
    bind(analogADSRIds.manualTrigger, &Self::GetManualTrigger, &Self::SetManualTrigger);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(analogADSRIds.triggerMode, this,
                                                                  &Self::GetTriggerModeValue,
                                                                  &Self::SetTriggerModeValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(analogADSRIds.invertVelocity, this,
                                                          &Self::GetInvertVelocityValue,
                                                          &Self::SetInvertVelocityValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(analogADSRIds.attackDecayMode, this, &Self::GetAttackDecayMode,
                                                          &Self::SetAttackDecayMode));
    AddParameterInfos(std::move(infos));
    // This order is separate from that of registration and binding: sustain level is third here
    // and ninth there. Moving an entry changes which parameter its position stands for.
    SetGenericIdTable({analogADSRIds.attackTime, analogADSRIds.decayTime, analogADSRIds.sustainLevel, analogADSRIds.releaseTime, analogADSRIds.manualTrigger,
                       analogADSRIds.triggerMode, analogADSRIds.attackDecayMode, analogADSRIds.keyToAttack, analogADSRIds.keyToDecay,
                       analogADSRIds.velocityToAttack, analogADSRIds.velocityToDecay, analogADSRIds.invertVelocity, analogADSRIds.dynamicRange,
                       analogADSRIds.punch});
}

AnalogADSR::~AnalogADSR()
{
    ReleaseVoiceStates();
}

void AnalogADSR::SetTriggerMode(std::int32_t mode)
{
    triggerMode = mode;
    SetActive(mode != kLegato);
}

float AnalogADSR::Rate() const noexcept
{
    return GetSampleRate();
}

float AnalogADSR::EffectiveTime(float seconds, float keyAmount, float velocityAmount,
                                const AnalogADSRState& state) const noexcept
{
    float v = static_cast<float>(std::clamp(state.velocity, 0, 127)) / 127.0f;
    if (invertVelocity)
        v = 1.0f - v;
    // Note 60 is the neutral key. With keyAmount -1, note 72 gives -1 octave and half the time.
    // With velocityAmount -0.5 and v = 1 the velocity factor is 10000^-0.5, a hundredth; at v = 0
    // it is 1.
    const float octaves = keyAmount * static_cast<float>(state.note - 60) / 12.0f;
    return seconds * std::exp2(octaves) * std::exp2(velocityAmount * kVelocityOctaves * v);
}

void AnalogADSR::ComputeCoefficients(AnalogADSRState& state, float sampleRate) const noexcept
{
    state.attackCoefficient = StepCoefficient(
        EffectiveTime(state.attackTime, state.keyToAttack, state.velocityToAttack, state), sampleRate);
    state.decayCoefficient = StepCoefficient(
        EffectiveTime(state.decayTime, state.keyToDecay, state.velocityToDecay, state), sampleRate);
    state.releaseCoefficient = StepCoefficient(state.releaseTime, sampleRate);
}

// ---- Setters ----------------------------------------------------------------------------------------------

void AnalogADSR::SetAttackTime(AnalogADSRState* s, float v)
{
    // The value is stored in either case; before preparation the coefficients are left to
    // AnalogADSRState::Prepare. They use this state's own note and velocity, so a running voice
    // follows from its next step.
    s->attackTime = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetDecayTime(AnalogADSRState* s, float v)
{
    s->decayTime = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetKeyToDecay(AnalogADSRState* s, float v)
{
    s->keyToDecay = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetKeyToAttack(AnalogADSRState* s, float v)
{
    s->keyToAttack = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetVelocityToDecay(AnalogADSRState* s, float v)
{
    s->velocityToDecay = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetVelocityToAttack(AnalogADSRState* s, float v)
{
    s->velocityToAttack = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetReleaseTime(AnalogADSRState* s, float v)
{
    s->releaseTime = v;
    if (IsPrepared())
        ComputeCoefficients(*s, Rate());
}

void AnalogADSR::SetDynamicRange(AnalogADSRState* s, float v)
{
    s->dynamicRange = v;
    if (IsPrepared())
        s->velocityGain =
            std::pow(10.0f, v * 0.05f * (static_cast<float>(std::clamp(s->velocity, 0, 127)) / 127.0f - 1.0f));
}

void AnalogADSR::SetSustainLevel(AnalogADSRState* s, float v)
{
    if (s != GetPrototypeState())
    {
        // Sustain puts this level out directly, so a change there glides, over 48 samples at 48000
        // Hz. In other phases the glide is set straight to the value, ready for a later change to
        // start from.
        if (s->phase == AnalogADSRState::kSustain)
            s->sustainGlide.SetTarget(static_cast<int>(Rate() * kSustainGlideSeconds), v);
        else
            s->sustainGlide.SetImmediate(v);
    }
    s->sustainLevel = v;
}

void AnalogADSR::SetManualTrigger(AnalogADSRState* s, float v)
{
    // The step from 0.5 or below to above it is what counts: 0 to 1 fires, staying at 1 does not.
    // The old value has to be read before the store below.
    const bool rising = v > 0.5f && !(s->manualTrigger > 0.5f);
    s->manualTrigger = v;
    // The range test relies on the enum order attack, decay, sustain. A released or idle run is
    // not revived, and the new attack climbs from the present level, which is not reset.
    if (IsPrepared() && rising && s->phase >= AnalogADSRState::kAttack && s->phase <= AnalogADSRState::kSustain)
        s->phase = AnalogADSRState::kAttack;
}

void AnalogADSR::SetAttackDecayMode(AnalogADSRState* s, bool on)
{
    const bool was = s->attackDecayMode;
    s->attackDecayMode = on;
    // Attack/decay mode has no sustain, so a run held there goes idle when the mode comes on.
    // Comparing with the old value makes a repeated setting do nothing.
    if (on && !was && s->phase == AnalogADSRState::kSustain)
        s->phase = AnalogADSRState::kIdle;
    else if (!on && was && s->GetStage() == ControlSignalSourceState::kStageRelease)
        Release(*s);
}

// ---- Voices -----------------------------------------------------------------------------------------------

bool AnalogADSR::StartsWithVoice(RenderContext&)
{
    // Legato's shared state counts the voices that hold it, so connections pass every start and note-off.
    return true;
}

bool AnalogADSR::ReleasesWithVoice(RenderContext&)
{
    return true;
}

void AnalogADSR::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<AnalogADSRState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    if (triggerMode != kLegato)
        state->phase = AnalogADSRState::kAttack;
    else
    {
        if (VoiceContext* voice = context.GetCurrentVoice())
            voice->AddVoiceCounter(&state->heldVoiceCount);
        // Tested before the increment at the end, so 0 means that no other voice holds the shared
        // state. Of three overlapping notes the first finds 0 and starts the attack; the others
        // find 1 and 2 and leave the phase alone.
        if (state->heldVoiceCount == 0)
            state->phase = AnalogADSRState::kAttack;
    }
    // In Legato these fields belong to the shared state, so the latest note sets the times and the
    // gain even when it does not restart the attack.
    state->note = event.data1;
    state->velocity = event.data2;
    ComputeCoefficients(*state, Rate());
    const float v = static_cast<float>(std::clamp(state->velocity, 0, 127)) / 127.0f;
    // The gain is 1 at velocity 127 and dynamicRange dB lower at velocity 0: with 40 dB, 10^(40 *
    // 0.05 * -1) = 0.01.
    state->velocityGain = std::pow(10.0f, state->dynamicRange * 0.05f * (v - 1.0f));
    // A cloned state's glide rests at 0, so without this a first sustain change could ramp up from
    // 0.
    state->sustainGlide.SetImmediate(state->sustainLevel);
    ++state->heldVoiceCount;
}

void AnalogADSR::NoteOn(RenderContext& context, const Event& event)
{
    ControlSignalSource::NoteOn(context, event);
    if (triggerMode == kLegato)
        return;
    auto* state = static_cast<AnalogADSRState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = event.data1;
    state->velocity = event.data2;
    ComputeCoefficients(*state, Rate());
    // A run that has not been released starts its attack again; one in release or idle keeps its
    // phase, though its times follow the new note.
    if (state->phase >= AnalogADSRState::kAttack && state->phase <= AnalogADSRState::kSustain)
        state->phase = AnalogADSRState::kAttack;
}

void AnalogADSR::NoteOff(RenderContext& context, const Event& event)
{
    ControlSignalSource::NoteOff(context, event);
    if (auto* state = static_cast<AnalogADSRState*>(context.GetElementState(*this)))
        Release(*state);
}

void AnalogADSR::Release(AnalogADSRState& state) const noexcept
{
    // Legato releases with the last holder: with two notes held, the first note-off finds 2 and
    // just lowers it to 1, the second finds 1 and releases. An idle run must stay out of release,
    // or it would be rendered as a moving segment again.
    if ((triggerMode != kLegato || state.heldVoiceCount == 1) && !state.attackDecayMode &&
        state.phase != AnalogADSRState::kIdle)
        state.phase = AnalogADSRState::kRelease;
    if (state.heldVoiceCount > 0)
        --state.heldVoiceCount;
}

// ---- Render -----------------------------------------------------------------------------------------------

void AnalogADSR::StepSegments(AnalogADSRState& state, float* out, std::uint32_t frames) const noexcept
{
    const float peak = 1.0f + state.punch;
    std::uint32_t i = 0;
    std::uint32_t m = kStep;
    for (std::uint32_t done = 0; done < frames; done += kStep, ++i)
    {
        // Each value is the level at the start of its step, so the first one picks up where the
        // last call stopped. Clipping touches the output alone: with Punch 1 the level climbs to 2
        // while the output stays at 1.
        out[i] = std::min(state.level, 1.0f);
        m = std::min(kStep, frames - done);
        const auto coefficient = [m](float c)
        {
            // A short step takes the matching root, so that parts add up to a whole step: with c =
            // 0.5 and m = 16 the share is 1 - 0.5^0.5, about 0.293, and two of these cover 0.5
            // again.
            return m == kStep ? c
                              : 1.0f - std::pow(1.0f - c, static_cast<float>(m) / static_cast<float>(kStep));
        };
        bool decayTest = false;
        switch (state.phase)
        {
        case AnalogADSRState::kAttack:
            state.level += (kAttackOvershoot * peak - state.level) * coefficient(state.attackCoefficient);
            // A large coefficient can pass the peak in one step: from 0 with coefficient 1 and no
            // Punch the level lands on 1.5 and is cut to 1.
            state.level = std::min(state.level, peak);
            if (state.level >= peak)
            {
                state.phase = AnalogADSRState::kDecay;
                // Tested in the same step, so that a sustain level of 1 without Punch goes from
                // attack straight to sustain.
                decayTest = true;
            }
            break;
        case AnalogADSRState::kDecay:
            // The fall heads for 0 and the sustain level is just where it stops, so a lower
            // sustain takes longer to reach.
            state.level -= coefficient(state.decayCoefficient) * state.level;
            decayTest = true;
            break;
        case AnalogADSRState::kRelease:
            state.level -= coefficient(state.releaseCoefficient) * state.level;
            // Each release time leaves two thirds of the level, so a release from 1 gets here
            // after about 28 release times.
            if (state.level <= kEndLevel)
                state.phase = AnalogADSRState::kIdle;
            break;
        default:
            break;
        }
        if (decayTest)
        {
            if (state.attackDecayMode)
            {
                if (state.level <= kEndLevel)
                    state.phase = AnalogADSRState::kIdle;
            }
            else if (state.level <= state.sustainLevel)
                state.phase = AnalogADSRState::kSustain;
        }
        // A level that is no number (a document's NaN time reaching a coefficient) ends the segment.
        if (!std::isfinite(state.level))
        {
            state.level = 0.0f;
            state.phase = AnalogADSRState::kIdle;
        }
    }
    // The level was reached after m frames, but the closing value stands for the end of a full
    // step, so the line is extended. With p = 0.4, level 0.5 and m = 16 it is 0.4 + 0.1 * 32 / 16
    // = 0.6, which passes 0.5 at frame 16. This needs frames above 0, or there is no value before
    // i to read.
    const float p = out[i - 1];
    out[i] = std::min(p + (state.level - p) * static_cast<float>(kStep) / static_cast<float>(m), 1.0f);
}

void AnalogADSR::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                               std::uint32_t frames, bool wholeRange)
{
    AnalogADSRState& state = AsState(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    // One constant stands for the whole block, so it is used just when this call covers the whole
    // range and writes to the state's own buffer; otherwise the values are written out.
    const bool constantAllowed = wholeRange && out == state.GetControlValues();
    // Started steps plus the closing value: 48 frames give 2 + 1 = 3, and so do 64.
    const std::uint32_t count = (frames + kStep - 1) / kStep + 1;
    const float gain = state.velocityGain;

    if (state.phase == AnalogADSRState::kIdle)
    {
        if (constantAllowed)
            state.SetOutput(0.0f);
        else
        {
            state.SetOutputConstant(false);
            VecZero(count, out);
        }
        return;
    }
    if (state.phase == AnalogADSRState::kSustain)
    {
        if (state.sustainGlide.IsRamping())
        {
            state.SetOutputConstant(false);
            std::uint32_t i = 0;
            for (std::uint32_t done = 0; done < frames; done += kStep, ++i)
            {
                out[i] = state.sustainGlide.GetValue() * gain;
                state.sustainGlide.Advance(static_cast<int>(std::min(kStep, frames - done)));
            }
            // The closing value lies at the next step boundary, while the glide itself stays at
            // the last rendered frame for the next call: after 48 frames this looks 16 further,
            // after 64 none.
            const int ahead = static_cast<int>((kStep - frames % kStep) % kStep);
            out[i] = state.sustainGlide.PeekAhead(ahead) * gain;
        }
        else if (constantAllowed)
            state.SetOutput(gain * state.sustainLevel);
        else
        {
            state.SetOutputConstant(false);
            VecFill(count, out, gain * state.sustainLevel);
        }
        // The decay can stop a little below the sustain level. Setting the level here makes a
        // release or a new attack start from the sustain level instead.
        state.level = state.sustainLevel;
        return;
    }

    state.SetOutputConstant(false);
    StepSegments(state, out, frames);
    // Scaling follows the clip at 1, so velocity lowers the clipped shape as a whole, closing
    // value included.
    if (gain != 1.0f)
        VecScaleInPlace(count, out, gain);
    // Segments that went idle during this call end the run, after their last values are written.
    // Later calls take the idle branch above and put out 0.
    if (state.phase == AnalogADSRState::kIdle && state.GetStage() != ControlSignalSourceState::kStageEnd)
        state.End();
}
} // namespace vyr

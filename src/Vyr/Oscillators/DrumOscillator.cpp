/*
 * Describes the drum's parameters to the registry, ties each to a field of the voice state and
 * turns a note into a pitch offset. Registration fills one id table, indexed by the Parameter
 * enum, and the constructor walks that table to build the parameter infos. Reads and writes then
 * pass through one getter and one setter per value type, which find the field by enum value.
 * Registration therefore has to come before any use of the ids.
 */
#include "Vyr/Oscillators/DrumOscillator.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/DrumOscillatorDisplays.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
using DrumOsc = DrumOscillator;

// Indexed by Parameter and zero until registration has run, so an id read too early is 0.
std::array<ParameterId, DrumOsc::kParameterCount> drumIds{};
std::once_flag drumIdsRegistered;

/** 1/440. */
constexpr float kDrumOneOver440 = 0.0022727272f;
/** The times' knobs put 5 % of the range at half travel. */
constexpr float kTimeCurve = 0.9f;

// The position in this list is the generic parameter index, independent of the enum's own order.
// Moving an entry makes the same generic id reach a different control.
constexpr DrumOsc::Parameter kDrumGenericOrder[] = {
    DrumOsc::kWaveform,        DrumOsc::kVolume,          DrumOsc::kMix,          DrumOsc::kEqFreq,       DrumOsc::kEqGain,
    DrumOsc::kDistortion,      DrumOsc::kOscFreq,         DrumOsc::kPitchModType, DrumOsc::kPitchModAmount, DrumOsc::kPitchModRate,
    DrumOsc::kOscAttack,       DrumOsc::kOscDecay,        DrumOsc::kNoiseFilterMode, DrumOsc::kNoiseFilterFreq, DrumOsc::kNoiseFilterQ,
    DrumOsc::kNoiseEnvType,    DrumOsc::kNoiseAttack,     DrumOsc::kNoiseDecay,   DrumOsc::kOscVelSens,   DrumOsc::kNoiseVelSens,
    DrumOsc::kModVelSens};

// Decides which accessor pair the constructor binds. It has to agree with the two field lookups
// below: a parameter listed here but absent from DrumIntField would read as 0 and ignore writes.
bool IsIntParameter(DrumOsc::Parameter parameter) noexcept
{
    return parameter == DrumOsc::kWaveform || parameter == DrumOsc::kPitchModType || parameter == DrumOsc::kNoiseFilterMode ||
           parameter == DrumOsc::kNoiseEnvType;
}

ParameterId RegisterFloat(const char* name, ParameterRange range, float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterFrequency(const char* name)
{
    const ParameterRange range{20.0f, 20000.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, 1000.0f);
    // The mapper gets the same range as the description. The two text functions form a pair, so a
    // change in how a frequency is shown should be matched in how it is read back.
    description.SetLogMapper(range, 0.0f);
    description.valueToText = [](ParameterOwner*, const float& value) { return DrumFrequencyText(value); };
    description.textToValue = [](ParameterOwner*, const String& text, float& value)
    { return DrumFrequencyFromText(text, value); };
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterTime(const char* name, float minimum, float defaultValue)
{
    // The upper end of 10 s is common to the times; the lower end is the caller's, which lets
    // attacks reach 0 while decays keep a floor. With the curve above, half travel on a range from
    // 0 is about 0.5 s.
    const ParameterRange range{minimum, 10.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Seconds, nullptr, defaultValue);
    description.SetMapper(std::make_shared<CurveMapper>(range, kTimeCurve));
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterMenu(const char* name, std::initializer_list<const char*> labels)
{
    ParameterDescription<std::int32_t> description(
        name, 0, IntParameterRange{0, static_cast<std::int32_t>(labels.size()) - 1});
    description.widgetKind = ParameterWidget::OptionList;
    // The labels are copied into strings that the formatter then captures by value, since it is
    // called long after the initializer list has gone.
    std::vector<String> texts;
    for (const char* label : labels)
        texts.emplace_back(label);
    // A formatter only: typed text follows the plain rules.
    description.valueToText = [texts](ParameterOwner*, const std::int32_t& value)
    {
        // The sign is tested before the cast, because a negative number would turn into a huge
        // index. Values without a label are shown as plain numbers.
        return value >= 0 && static_cast<std::size_t>(value) < texts.size() ? texts[static_cast<std::size_t>(value)]
                                                                             : String::FromInt(value);
    };
    return ParameterRegistry::Instance().Register(description);
}

void RegisterDrumParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    {
        // The mix starts in the middle, at 0.5, and has a text function of its own.
        ParameterDescription<float> mix("Mix", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.5f);
        mix.valueToText = [](ParameterOwner*, const float& value) { return DrumMixText(value); };
        drumIds[DrumOsc::kMix] = registry.Register(mix);
    }
    drumIds[DrumOsc::kEqFreq] = RegisterFrequency("EqFreq");
    drumIds[DrumOsc::kEqGain] = RegisterFloat("EqGain", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
    drumIds[DrumOsc::kVolume] = RegisterFloat("Volume", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
    drumIds[DrumOsc::kDistortion] = RegisterFloat("Distortion", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[DrumOsc::kWaveform] = RegisterMenu("Waveform", {"Sine", "Triangle", "Saw", "Pulse"});
    drumIds[DrumOsc::kOscFreq] = RegisterFrequency("OscFreq");
    // Has to be registered before PitchModRate, which copies this id into its formatter and its
    // mapper.
    drumIds[DrumOsc::kPitchModType] = RegisterMenu("PitchModType", {"Exponential", "Sine", "Noise"});
    {
        ParameterDescription<float> amount("PitchModAmount", ParameterRange{-96.0f, 96.0f}, ParameterUnit::Generic,
                                           nullptr, 0.0f);
        amount.valueToText = [](ParameterOwner*, const float& value) { return DrumPitchModAmountText(value); };
        drumIds[DrumOsc::kPitchModAmount] = registry.Register(amount);
    }
    {
        const ParameterRange range{0.0f, 20000.0f};
        ParameterDescription<float> rate("PitchModRate", range, ParameterUnit::Hertz, nullptr, 1.0f);
        // Captured by value: the formatter keeps the id itself and does not look into the table
        // again.
        const ParameterId typeId = drumIds[DrumOsc::kPitchModType];
        rate.valueToText = [typeId](ParameterOwner* element, const float& value)
        {
            // Without an element to ask, the rate is worded as for type 0, the exponential one.
            const std::int32_t type = element != nullptr ? element->GetParameterValue<std::int32_t>(typeId) : 0;
            return DrumPitchModRateText(type, value);
        };
        // The knob follows the type; modulation stays linear in Hz.
        auto knob = std::make_shared<PitchModRateUIMapper>(range, typeId);
        // One mapper object fills both roles, so the two cannot drift apart.
        rate.normalisingMapper = knob;
        rate.sourceMapper = knob;
        drumIds[DrumOsc::kPitchModRate] = registry.Register(rate);
    }
    // The arguments are minimum and default. Attacks may be 0 s, while the oscillator's decay
    // stops at 0.01 s and the noise decay at 0.005 s.
    drumIds[DrumOsc::kOscAttack] = RegisterTime("OscAttack", 0.0f, 0.0f);
    drumIds[DrumOsc::kOscDecay] = RegisterTime("OscDecay", 0.01f, 0.1f);
    drumIds[DrumOsc::kNoiseFilterMode] = RegisterMenu("NoiseFilterMode", {"Lowpass", "Bandpass", "Highpass"});
    drumIds[DrumOsc::kNoiseFilterFreq] = RegisterFrequency("NoiseFilterFreq");
    {
        const ParameterRange range{0.1f, 10000.0f};
        ParameterDescription<float> q("NoiseFilterQ", range, ParameterUnit::Generic, nullptr, 0.7f);
        // A straight mapping would put about 5000 at half travel, far from the default of 0.7, so
        // the knob follows a curve instead.
        auto knob = std::make_shared<CurveMapper>(range, CurvePoint{0.5f, 30.0f});
        q.normalisingMapper = knob;
        q.sourceMapper = knob;
        drumIds[DrumOsc::kNoiseFilterQ] = registry.Register(q);
    }
    drumIds[DrumOsc::kNoiseEnvType] = RegisterMenu("NoiseEnvType", {"Exponential", "Linear"});
    drumIds[DrumOsc::kNoiseAttack] = RegisterTime("NoiseAttack", 0.0f, 0.0f);
    drumIds[DrumOsc::kNoiseDecay] = RegisterTime("NoiseDecay", 0.005f, 0.1f);
    // The three velocity sensitivities default to 0.
    drumIds[DrumOsc::kOscVelSens] = RegisterFloat("OscVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[DrumOsc::kNoiseVelSens] = RegisterFloat("NoiseVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[DrumOsc::kModVelSens] = RegisterFloat("ModVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
}

// Returns a pointer into the given state, so one lookup serves both reading and writing. Menu
// parameters and unknown values give null, which the callers test. The pointer is good for as long
// as the state lives.
float* DrumFloatField(DrumOscillatorState& s, DrumOsc::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case DrumOsc::kMix: return &s.mix;
    case DrumOsc::kEqFreq: return &s.eqFreq;
    case DrumOsc::kEqGain: return &s.eqGain;
    case DrumOsc::kVolume: return &s.volume;
    case DrumOsc::kDistortion: return &s.distortion;
    case DrumOsc::kOscFreq: return &s.oscFreq;
    case DrumOsc::kPitchModAmount: return &s.pitchModAmount;
    case DrumOsc::kPitchModRate: return &s.pitchModRate;
    case DrumOsc::kOscAttack: return &s.oscAttack;
    case DrumOsc::kOscDecay: return &s.oscDecay;
    case DrumOsc::kNoiseFilterFreq: return &s.noiseFilterFreq;
    case DrumOsc::kNoiseFilterQ: return &s.noiseFilterQ;
    case DrumOsc::kNoiseAttack: return &s.noiseAttack;
    case DrumOsc::kNoiseDecay: return &s.noiseDecay;
    case DrumOsc::kOscVelSens: return &s.oscVelSens;
    case DrumOsc::kNoiseVelSens: return &s.noiseVelSens;
    case DrumOsc::kModVelSens: return &s.modVelSens;
    default: return nullptr;
    }
}

// The counterpart for the four menu parameters; together the two switches have to cover whatever
// the constructor binds.
std::int32_t* DrumIntField(DrumOscillatorState& s, DrumOsc::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case DrumOsc::kWaveform: return &s.waveform;
    case DrumOsc::kPitchModType: return &s.pitchModType;
    case DrumOsc::kNoiseFilterMode: return &s.noiseFilterMode;
    case DrumOsc::kNoiseEnvType: return &s.noiseEnvType;
    default: return nullptr;
    }
}
} // namespace

void DrumOscillator::RegisterParameters()
{
    // Constructors may arrive here from several threads: one runs the body and the others wait
    // until the ids are filled. The base registers its own parameters first.
    std::call_once(drumIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterDrumParameters();
                   });
}

ParameterId DrumOscillator::GetParameterId(Parameter parameter) noexcept
{
    // A value outside the enum gives 0 and never reads past the table.
    return parameter < kParameterCount ? drumIds[parameter] : 0;
}

DrumOscillator::DrumOscillator(const String& elementName) : Oscillator("DrumOscillator", elementName)
{
    // Has to stay ahead of the loop below, which copies the ids out of the table.
    RegisterParameters();
    SetDisplayType("Drum");
    SetStates(new State(this), new State(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Walks the whole enum, so a new parameter is bound without a change here, provided that it is
    // registered and has a case in the matching field switch.
    for (std::uint32_t p = 0; p < kParameterCount; ++p)
    {
        const auto parameter = static_cast<Parameter>(p);
        // The enum value travels with the info as a plain int and comes back as `which` in the
        // accessors.
        const int which = static_cast<int>(p);
        if (IsIntParameter(parameter))
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(drumIds[p], this, &DrumOsc::GetInt, &DrumOsc::SetInt,
                                                                          which));
        else
            infos.push_back(
                std::make_unique<ParameterInfo<float>>(drumIds[p], this, &DrumOsc::GetFloat, &DrumOsc::SetFloat, which));
    }
    AddParameterInfos(std::move(infos));
}

DrumOscillator::~DrumOscillator() = default;

float DrumOscillator::GetFloat(State* s, int which) const
{
    // The cast undoes the one in the constructor. A parameter without a float field reads as 0.
    const float* field = DrumFloatField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0.0f;
}

void DrumOscillator::SetFloat(State* s, int which, float value)
{
    // The value is stored as it arrives; a parameter without a float field is ignored.
    if (float* field = DrumFloatField(*s, static_cast<Parameter>(which)))
        *field = value;
}

std::int32_t DrumOscillator::GetInt(State* s, int which) const
{
    const std::int32_t* field = DrumIntField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0;
}

void DrumOscillator::SetInt(State* s, int which, std::int32_t value)
{
    if (std::int32_t* field = DrumIntField(*s, static_cast<Parameter>(which)))
        *field = value;
}

ParameterId DrumOscillator::ResolveParameterId(ParameterId id) const
{
    // Index 0 leads to Waveform, 5 to Distortion and 20 to ModVelSens. An index past the list
    // returns the id as it came, so specific ids pass through.
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < std::size(kDrumGenericOrder))
        return drumIds[kDrumGenericOrder[index]];
    return id;
}

bool DrumOscillator::KeepsSoundingAfterStop() const
{
    // The answer does not depend on the voice, so a stop event alone is no reason to cut a drum
    // that is still decaying.
    return true;
}

void DrumOscillator::PrepareSecondState()
{
    // The base goes first; the prototype, if there is one, is then prepared with the same block
    // size and rate.
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

void DrumOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float p = state.pitch;
    // The result is an offset in semitones, not a frequency. With tracking 1, base note 60 and key
    // 72 it is 12 plus the incoming offset, and the state's own pitch cancels out; with tracking 0
    // the key has no effect. A reference of 440 Hz adds practically nothing, since log2(1) is 0,
    // and 442 Hz adds about 0.08. The logarithm needs a reference pitch above 0.
    state.pitchOffset = GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + p)) + p + pitchOffset +
                        12.0f * std::log2(context.GetReferencePitch() * kDrumOneOver440);
}
} // namespace vyr

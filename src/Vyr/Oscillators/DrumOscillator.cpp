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
using D = DrumOscillator;

std::array<ParameterId, D::kParameterCount> drumIds{};
std::once_flag drumIdsRegistered;

/** 1/440. */
constexpr float kDrumOneOver440 = 0.0022727272f;
/** The times' knobs put 5 % of the range at half travel. */
constexpr float kTimeCurve = 0.9f;

constexpr D::Parameter kDrumGenericOrder[] = {
    D::kWaveform,        D::kVolume,          D::kMix,          D::kEqFreq,       D::kEqGain,
    D::kDistortion,      D::kOscFreq,         D::kPitchModType, D::kPitchModAmount, D::kPitchModRate,
    D::kOscAttack,       D::kOscDecay,        D::kNoiseFilterMode, D::kNoiseFilterFreq, D::kNoiseFilterQ,
    D::kNoiseEnvType,    D::kNoiseAttack,     D::kNoiseDecay,   D::kOscVelSens,   D::kNoiseVelSens,
    D::kModVelSens};

bool IsIntParameter(D::Parameter parameter) noexcept
{
    return parameter == D::kWaveform || parameter == D::kPitchModType || parameter == D::kNoiseFilterMode ||
           parameter == D::kNoiseEnvType;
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
    description.SetLogMapper(range, 0.0f);
    description.valueToText = [](ParameterOwner*, const float& value) { return DrumFrequencyText(value); };
    description.textToValue = [](ParameterOwner*, const String& text, float& value)
    { return DrumFrequencyFromText(text, value); };
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterTime(const char* name, float minimum, float defaultValue)
{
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
    std::vector<String> texts;
    for (const char* label : labels)
        texts.emplace_back(label);
    // A formatter only: typed text follows the plain rules.
    description.valueToText = [texts](ParameterOwner*, const std::int32_t& value)
    {
        return value >= 0 && static_cast<std::size_t>(value) < texts.size() ? texts[static_cast<std::size_t>(value)]
                                                                             : String::FromInt(value);
    };
    return ParameterRegistry::Instance().Register(description);
}

void RegisterDrumParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    {
        ParameterDescription<float> mix("Mix", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.5f);
        mix.valueToText = [](ParameterOwner*, const float& value) { return DrumMixText(value); };
        drumIds[D::kMix] = registry.Register(mix);
    }
    drumIds[D::kEqFreq] = RegisterFrequency("EqFreq");
    drumIds[D::kEqGain] = RegisterFloat("EqGain", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
    drumIds[D::kVolume] = RegisterFloat("Volume", {-40.0f, 40.0f}, 0.0f, ParameterUnit::Decibels);
    drumIds[D::kDistortion] = RegisterFloat("Distortion", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[D::kWaveform] = RegisterMenu("Waveform", {"Sine", "Triangle", "Saw", "Pulse"});
    drumIds[D::kOscFreq] = RegisterFrequency("OscFreq");
    drumIds[D::kPitchModType] = RegisterMenu("PitchModType", {"Exponential", "Sine", "Noise"});
    {
        ParameterDescription<float> amount("PitchModAmount", ParameterRange{-96.0f, 96.0f}, ParameterUnit::Generic,
                                           nullptr, 0.0f);
        amount.valueToText = [](ParameterOwner*, const float& value) { return DrumPitchModAmountText(value); };
        drumIds[D::kPitchModAmount] = registry.Register(amount);
    }
    {
        const ParameterRange range{0.0f, 20000.0f};
        ParameterDescription<float> rate("PitchModRate", range, ParameterUnit::Hertz, nullptr, 1.0f);
        const ParameterId typeId = drumIds[D::kPitchModType];
        rate.valueToText = [typeId](ParameterOwner* element, const float& value)
        {
            const std::int32_t type = element != nullptr ? element->GetParameterValue<std::int32_t>(typeId) : 0;
            return DrumPitchModRateText(type, value);
        };
        // The knob follows the type; modulation stays linear in Hz.
        auto knob = std::make_shared<PitchModRateUIMapper>(range, typeId);
        rate.normalisingMapper = knob;
        rate.sourceMapper = knob;
        drumIds[D::kPitchModRate] = registry.Register(rate);
    }
    drumIds[D::kOscAttack] = RegisterTime("OscAttack", 0.0f, 0.0f);
    drumIds[D::kOscDecay] = RegisterTime("OscDecay", 0.01f, 0.1f);
    drumIds[D::kNoiseFilterMode] = RegisterMenu("NoiseFilterMode", {"Lowpass", "Bandpass", "Highpass"});
    drumIds[D::kNoiseFilterFreq] = RegisterFrequency("NoiseFilterFreq");
    {
        const ParameterRange range{0.1f, 10000.0f};
        ParameterDescription<float> q("NoiseFilterQ", range, ParameterUnit::Generic, nullptr, 0.7f);
        auto knob = std::make_shared<CurveMapper>(range, CurvePoint{0.5f, 30.0f});
        q.normalisingMapper = knob;
        q.sourceMapper = knob;
        drumIds[D::kNoiseFilterQ] = registry.Register(q);
    }
    drumIds[D::kNoiseEnvType] = RegisterMenu("NoiseEnvType", {"Exponential", "Linear"});
    drumIds[D::kNoiseAttack] = RegisterTime("NoiseAttack", 0.0f, 0.0f);
    drumIds[D::kNoiseDecay] = RegisterTime("NoiseDecay", 0.005f, 0.1f);
    drumIds[D::kOscVelSens] = RegisterFloat("OscVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[D::kNoiseVelSens] = RegisterFloat("NoiseVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
    drumIds[D::kModVelSens] = RegisterFloat("ModVelSens", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
}

float* DrumFloatField(DrumOscillatorState& s, D::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case D::kMix: return &s.mix;
    case D::kEqFreq: return &s.eqFreq;
    case D::kEqGain: return &s.eqGain;
    case D::kVolume: return &s.volume;
    case D::kDistortion: return &s.distortion;
    case D::kOscFreq: return &s.oscFreq;
    case D::kPitchModAmount: return &s.pitchModAmount;
    case D::kPitchModRate: return &s.pitchModRate;
    case D::kOscAttack: return &s.oscAttack;
    case D::kOscDecay: return &s.oscDecay;
    case D::kNoiseFilterFreq: return &s.noiseFilterFreq;
    case D::kNoiseFilterQ: return &s.noiseFilterQ;
    case D::kNoiseAttack: return &s.noiseAttack;
    case D::kNoiseDecay: return &s.noiseDecay;
    case D::kOscVelSens: return &s.oscVelSens;
    case D::kNoiseVelSens: return &s.noiseVelSens;
    case D::kModVelSens: return &s.modVelSens;
    default: return nullptr;
    }
}

std::int32_t* DrumIntField(DrumOscillatorState& s, D::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case D::kWaveform: return &s.waveform;
    case D::kPitchModType: return &s.pitchModType;
    case D::kNoiseFilterMode: return &s.noiseFilterMode;
    case D::kNoiseEnvType: return &s.noiseEnvType;
    default: return nullptr;
    }
}
} // namespace

void DrumOscillator::RegisterParameters()
{
    std::call_once(drumIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterDrumParameters();
                   });
}

ParameterId DrumOscillator::GetParameterId(Parameter parameter) noexcept
{
    return parameter < kParameterCount ? drumIds[parameter] : 0;
}

DrumOscillator::DrumOscillator(const String& elementName) : Oscillator("DrumOscillator", elementName)
{
    RegisterParameters();
    SetDisplayType("Drum");
    SetStates(new State(this), new State(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint32_t p = 0; p < kParameterCount; ++p)
    {
        const auto parameter = static_cast<Parameter>(p);
        const int which = static_cast<int>(p);
        if (IsIntParameter(parameter))
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(drumIds[p], this, &D::GetInt, &D::SetInt,
                                                                          which));
        else
            infos.push_back(
                std::make_unique<ParameterInfo<float>>(drumIds[p], this, &D::GetFloat, &D::SetFloat, which));
    }
    AddParameterInfos(std::move(infos));
}

DrumOscillator::~DrumOscillator() = default;

float DrumOscillator::GetFloat(State* s, int which) const
{
    const float* field = DrumFloatField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0.0f;
}

void DrumOscillator::SetFloat(State* s, int which, float value)
{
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
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < std::size(kDrumGenericOrder))
        return drumIds[kDrumGenericOrder[index]];
    return id;
}

bool DrumOscillator::KeepsSoundingAfterStop() const
{
    return true;
}

void DrumOscillator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

void DrumOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float p = state.pitch;
    state.pitchOffset = GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + p)) + p + pitchOffset +
                        12.0f * std::log2(context.GetReferencePitch() * kDrumOneOver440);
}
} // namespace vyr

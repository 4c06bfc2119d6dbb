#include "Vyr/Oscillators/Additive.h"

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
std::array<ParameterId, Additive::kParameterCount> additiveIds{};
std::once_flag additiveIdsRegistered;

/** The largest float below 1: the pitch has always been scaled by it. */
constexpr float kAdditiveReferenceScale = 0.99999994f;
constexpr float kAdditiveOneTwelfth = 0.0833333358f;
/** 2^(60/12 - 5.75) puts note 69 on the reference pitch. */
constexpr float kAdditiveOctaveOffset = 5.75f;

constexpr const char* kFilterTypeNames[] = {"LP-BW", "BP-BW", "HP-BW", "LP-Res", "BP-Res", "HP-Res"};

/** The generic parameters "Param0" to "Param20" in their order. */
constexpr Additive::Parameter kGenericOrder[] = {
    Additive::kStretch,     Additive::kSlope,       Additive::kEvenOdd,    Additive::kCombFreq,
    Additive::kCombDepth,   Additive::kSafeBass,    Additive::kHarmShift,  Additive::kFilterType,
    Additive::kCutoff,      Additive::kQ,           Additive::kFilterOrder, Additive::kDissonance,
    Additive::kQuantizeDissonance, Additive::kFreqShift, Additive::kBeating, Additive::kDetune,
    Additive::kNumVoices,   Additive::kMaxHarmonics, Additive::kRampTime,  Additive::kStartPhase,
    Additive::kPhaseSpread};

struct FloatRow
{
    Additive::Parameter parameter;
    const char* name;
    const char* displayName;
    ParameterRange range;
    float defaultValue;
    ParameterUnit unit;
    /** Negative: linear. */
    float logOffset;
};

constexpr FloatRow kFloatRows[] = {
    {Additive::kStretch, "Stretch", "Stretch", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kSlope, "Slope", "Slope", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kEvenOdd, "EvenOdd", "EvenOdd", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kCombFreq, "CombFreq", "CombFreq", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kCombDepth, "CombDepth", "CombDepth", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kHarmShift, "HarmShift", "HarmShift", {0.0f, 48.0f}, 0.0f, ParameterUnit::SemiTones, -1.0f},
    {Additive::kCutoff, "Cutoff", "Cutoff", {20.0f, 20000.0f}, 20000.0f, ParameterUnit::Hertz, 0.0f},
    {Additive::kQ, "Q", "Q", {0.5f, 100.0f}, 1.0f, ParameterUnit::Generic, 0.0f},
    {Additive::kDissonance, "Dissonance", "Dissonance", {0.0f, 8.0f}, 1.0f, ParameterUnit::PercentNormalized, 0.125f},
    {Additive::kFreqShift, "FreqShift", "FreqShift", {0.0f, 20000.0f}, 0.0f, ParameterUnit::Hertz, 1.0f},
    {Additive::kBeating, "Beating", "Beating", {0.0f, 10.0f}, 0.0f, ParameterUnit::Hertz, 1.0f},
    {Additive::kDetune, "Detune", "Detune", {0.0f, 40.0f}, 0.0f, ParameterUnit::Cents, -1.0f},
    {Additive::kFilterOrder, "FilterOrder", "FilterOrder", {0.0f, 8.0f}, 4.0f, ParameterUnit::Generic, -1.0f},
    {Additive::kRampTime, "RampTime", "Ramp Time", {0.0f, 1000.0f}, 5.0f, ParameterUnit::MilliSeconds, 1.0f},
    {Additive::kStartPhase, "StartPhase", "Start Phase", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, -1.0f},
    {Additive::kPhaseSpread, "PhaseSpread", "Phase Spread", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, -1.0f},
};

const FloatRow* FindFloatRow(Additive::Parameter parameter)
{
    for (const FloatRow& row : kFloatRows)
        if (row.parameter == parameter)
            return &row;
    return nullptr;
}

String HarmShiftText(float value)
{
    if (std::abs(value) >= 1.0f)
        return String("%1 Semi").Arg(value, 2);
    return String("%1 Cents").Arg(value * 100.0f, 2);
}

void RegisterFloat(const FloatRow& row)
{
    ParameterDescription<float> description(row.name, row.range, row.unit, nullptr, row.defaultValue);
    description.displayName = row.displayName;
    if (row.logOffset >= 0.0f)
        description.SetLogMapper(row.range, row.logOffset);
    if (row.parameter == Additive::kHarmShift)
        description.valueToText = [](ParameterOwner*, const float& value) { return HarmShiftText(value); };
    additiveIds[row.parameter] = ParameterRegistry::Instance().Register(description);
}

void RegisterBool(Additive::Parameter parameter, const char* name, const char* displayName)
{
    ParameterDescription<bool> description(name, false);
    description.displayName = displayName;
    additiveIds[parameter] = ParameterRegistry::Instance().Register(description);
}

void RegisterInt(Additive::Parameter parameter, const char* name, const char* displayName, std::int32_t defaultValue,
                 std::int32_t low, std::int32_t high)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{low, high});
    description.displayName = displayName;
    if (parameter == Additive::kFilterType)
        // A display only: the control stays a slider and typed text follows the plain rules.
        description.valueToText = [](ParameterOwner*, const std::int32_t& value)
        {
            return value >= 0 && value < static_cast<std::int32_t>(std::size(kFilterTypeNames))
                       ? String(kFilterTypeNames[value])
                       : String::FromInt(value);
        };
    additiveIds[parameter] = ParameterRegistry::Instance().Register(description);
}

void RegisterAdditiveParameters()
{
    for (std::uint32_t p = 0; p < Additive::kParameterCount; ++p)
    {
        const auto parameter = static_cast<Additive::Parameter>(p);
        if (const FloatRow* row = FindFloatRow(parameter))
            RegisterFloat(*row);
        else if (parameter == Additive::kSafeBass)
            RegisterBool(parameter, "SafeBass", "Keep Bass");
        else if (parameter == Additive::kQuantizeDissonance)
            RegisterBool(parameter, "QuantizeDissonance", "QuantizeDissonance");
        else if (parameter == Additive::kFilterType)
            RegisterInt(parameter, "FilterType", "FilterType", 0, 0, 5);
        else if (parameter == Additive::kNumVoices)
            RegisterInt(parameter, "NumVoices", "NumVoices", 1, 1, 3);
        else if (parameter == Additive::kMaxHarmonics)
            RegisterInt(parameter, "MaxHarmonics", "Max Partials", 256, 1, 256);
    }
}

/** What a change of each parameter makes stale (none: stored only, read at voice starts or ramps). */
std::uint8_t StaleTables(Additive::Parameter parameter) noexcept
{
    using S = AdditiveSpectrum;
    switch (parameter)
    {
    case Additive::kStretch:
    case Additive::kDissonance:
    case Additive::kQuantizeDissonance:
    case Additive::kFreqShift:
    case Additive::kBeating:
    case Additive::kDetune:
    case Additive::kMaxHarmonics:
        return S::kFrequencies;
    case Additive::kSlope:
        return S::kSlopeWeights | S::kAmplitudes;
    case Additive::kEvenOdd:
        return S::kEvenOddWeights | S::kAmplitudes;
    case Additive::kCombFreq:
    case Additive::kCombDepth:
        return S::kCombWeights | S::kAmplitudes;
    case Additive::kSafeBass:
        return S::kAmplitudes;
    case Additive::kHarmShift:
        return S::kShiftWeights | S::kAmplitudes;
    case Additive::kCutoff:
    case Additive::kQ:
    case Additive::kFilterOrder:
    case Additive::kFilterType:
        return S::kFilterGains | S::kAmplitudes;
    default:
        return 0;
    }
}

float* FloatField(AdditiveState& s, Additive::Parameter parameter) noexcept
{
    AdditiveSpectrum& sp = s.spectrum;
    switch (parameter)
    {
    case Additive::kStretch: return &sp.stretch;
    case Additive::kSlope: return &sp.slope;
    case Additive::kEvenOdd: return &sp.evenOdd;
    case Additive::kCombFreq: return &sp.combFrequency;
    case Additive::kCombDepth: return &sp.combDepth;
    case Additive::kHarmShift: return &sp.harmonicShift;
    case Additive::kCutoff: return &sp.cutoff;
    case Additive::kQ: return &sp.q;
    case Additive::kDissonance: return &sp.dissonance;
    case Additive::kFreqShift: return &sp.frequencyShift;
    case Additive::kBeating: return &sp.beating;
    case Additive::kDetune: return &sp.detune;
    case Additive::kFilterOrder: return &sp.filterOrder;
    case Additive::kRampTime: return &s.rampTime;
    case Additive::kStartPhase: return &s.startPhase;
    case Additive::kPhaseSpread: return &s.phaseSpread;
    default: return nullptr;
    }
}

bool* BoolField(AdditiveState& s, Additive::Parameter parameter) noexcept
{
    if (parameter == Additive::kSafeBass)
        return &s.spectrum.keepBass;
    if (parameter == Additive::kQuantizeDissonance)
        return &s.spectrum.quantizeDissonance;
    return nullptr;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

AdditiveState::AdditiveState(Element* owner) noexcept : OscillatorState(owner) {}

void AdditiveState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    spectrum.sampleRate = GetSampleRate();
    spectrum.stale |= AdditiveSpectrum::kFrequencies;
    for (PartialBank& bank : banks)
    {
        bank.Clear();
        bank.SetCount(0);
        bank.rampRemaining = 0;
    }
}

void AdditiveState::OnFirstRender(RenderContext&)
{
    phaseInit = true;
    spectrum.sampleRate = GetSampleRate();
    spectrum.voiceCount = std::clamp(numVoices, 1, AdditiveSpectrum::kMaxVoices);
    for (std::int32_t j = 0; j < spectrum.voiceCount; ++j)
    {
        PartialBank& bank = banks[static_cast<std::size_t>(j)];
        bank.Clear();
        bank.SetCount(0);
        bank.rampRemaining = 0;
    }
    resyncCountdown = 0;
    MarkStale(AdditiveSpectrum::kEverything);
}

// ---- Registration -----------------------------------------------------------------------------------------

void Additive::RegisterParameters()
{
    std::call_once(additiveIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterAdditiveParameters();
                   });
}

ParameterId Additive::GetParameterId(Parameter parameter) noexcept
{
    return parameter < kParameterCount ? additiveIds[parameter] : 0;
}

Additive::Additive(const String& elementName) : Oscillator("Additive", elementName)
{
    RegisterParameters();
    SetDisplayType("Additive");
    SetStates(new State(this), new State(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint32_t p = 0; p < kParameterCount; ++p)
    {
        const auto parameter = static_cast<Parameter>(p);
        const ParameterId id = additiveIds[p];
        const int which = static_cast<int>(p);
        if (parameter == kFilterType || parameter == kNumVoices || parameter == kMaxHarmonics)
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, &Additive::GetInt,
                                                                          &Additive::SetInt, which));
        else if (parameter == kSafeBass || parameter == kQuantizeDissonance)
            infos.push_back(
                std::make_unique<ParameterInfo<bool>>(id, this, &Additive::GetBool, &Additive::SetBool, which));
        else
            infos.push_back(
                std::make_unique<ParameterInfo<float>>(id, this, &Additive::GetFloat, &Additive::SetFloat, which));
    }
    AddParameterInfos(std::move(infos));
}

Additive::~Additive() = default;

// ---- Parameters -------------------------------------------------------------------------------------------

// Modulation writes the voices' values every sub-block: only a value that really changed marks tables stale,
// so a held voice does not recompute its spectrum each time.

float Additive::GetFloat(State* s, int which) const
{
    const float* field = FloatField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0.0f;
}

void Additive::SetFloat(State* s, int which, float value)
{
    const auto parameter = static_cast<Parameter>(which);
    float* field = FloatField(*s, parameter);
    if (field == nullptr || *field == value)
        return;
    *field = value;
    if (const std::uint8_t tables = StaleTables(parameter); tables != 0)
        s->MarkStale(tables);
}

bool Additive::GetBool(State* s, int which) const
{
    const bool* field = BoolField(*s, static_cast<Parameter>(which));
    return field != nullptr && *field;
}

void Additive::SetBool(State* s, int which, bool value)
{
    const auto parameter = static_cast<Parameter>(which);
    bool* field = BoolField(*s, parameter);
    if (field == nullptr || *field == value)
        return;
    *field = value;
    s->MarkStale(StaleTables(parameter));
}

std::int32_t Additive::GetInt(State* s, int which) const
{
    switch (static_cast<Parameter>(which))
    {
    case kFilterType: return s->spectrum.filterType;
    case kNumVoices: return s->numVoices;
    case kMaxHarmonics: return static_cast<std::int32_t>(s->spectrum.maxPartials);
    default: return 0;
    }
}

void Additive::SetInt(State* s, int which, std::int32_t value)
{
    const auto parameter = static_cast<Parameter>(which);
    if (GetInt(s, which) == value)
        return;
    if (parameter == kFilterType)
        s->spectrum.filterType = value;
    else if (parameter == kNumVoices)
        s->numVoices = value;
    else if (parameter == kMaxHarmonics)
        // Stored as it is (a document keeps it); the partial list clamps it where it is used.
        s->spectrum.maxPartials = static_cast<std::uint32_t>(std::max(value, 0));
    if (const std::uint8_t tables = StaleTables(parameter); tables != 0)
        s->MarkStale(tables);
}

int Additive::GetNumChannels() const
{
    return 1;
}

ParameterId Additive::ResolveParameterId(ParameterId id) const
{
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < std::size(kGenericOrder))
        return additiveIds[kGenericOrder[index]];
    return id;
}

void Additive::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
    // The voice state is larger than the arena's first block.
    voiceMemory.ReserveInKeygroupOf(*this, sizeof(State));
}

// ---- Pitch ------------------------------------------------------------------------------------------------

void Additive::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    const float note = pitchOffset + state.pitch + 60.0f + tracked;
    const float hertz = context.GetReferencePitch() * kAdditiveReferenceScale *
                        std::exp2(note * kAdditiveOneTwelfth - kAdditiveOctaveOffset);
    const float rate = GetSampleRate();
    state.spectrum.fundamental = rate > 0.0f ? hertz / rate : 0.0f;
    state.MarkStale(AdditiveSpectrum::kFrequencies);
}
} // namespace vyr

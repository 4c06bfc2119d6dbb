/*
 * Gives the bowed string its parameters, its string data and its pitch. Registration fills one
 * process-wide array of ids; each oscillator's constructor then binds those ids to typed getters
 * and setters, which reach the state's fields through a switch per value type. The enum value is
 * the common key: it indexes the ids, selects the table row and picks the field, so a new
 * parameter has to be added in all of these places. The element itself holds the host-sync flag
 * and the last tempo, and switching the flag rewrites the stroke values in the prototype state.
 */
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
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
using Bowed = BowedStringOscillatorModal;

// Indexed by Bowed::Parameter and shared by all oscillators of this type. The entries are zero
// until registration has run, so nothing may bind or notify with them before that.
std::array<ParameterId, Bowed::kParameterCount> bowedIds{};
std::once_flag bowedIdsRegistered;

// The columns follow BowedStringData: name, density, radius, tension, Young's modulus. The first
// index is the stored instrument value, so the order must stay that of kInstrumentNames. A row
// left out would still compile, with a null name and zero density.
constexpr BowedStringData kBowedStringRows[BowedStringTable::kInstruments][BowedStringTable::kStrings] = {
    {{"Violin", 0.00041, 0.000165, 73.0, 6.25e10},
     {"Violin", 0.00072, 0.0003, 57.1, 1.95e10},
     {"Violin", 0.00161, 0.00044, 56.88, 4.56e9},
     {"Violin", 0.00279, 0.000425, 43.9, 4.79e9}},
    {{"Viola", 0.00082, 0.00018, 91.7, 8.13e10},
     {"Viola", 0.00126, 0.00022, 62.78, 5.53e10},
     {"Viola", 0.00217, 0.000335, 48.15, 8.01e9},
     {"Viola", 0.00487, 0.00036, 48.13, 1.81e10}},
    {{"Cello", 0.00166, 0.000375, 153.0, 2.5e10},
     {"Cello", 0.0025, 0.00044, 102.6, 2.5e10},
     {"Cello", 0.00616, 0.000605, 112.67, 8.6e9},
     {"Cello", 0.0212, 0.00072, 172.74, 2.24e10}}};

// The position is the stored value and must match BowStrokeGenerator::Mode, from kConstant at 0 to
// kManual at 8. The number of labels also sets the menu's range.
constexpr const char* kPlayingModeLabels[] = {"Constant", "Sautillé", "Fast Martelé", "Staccato", "Tremolo",
                                              "Detaché",  "Accentue", "Bouncing",     "Manual"};
constexpr const char* kStringLabels[] = {"Highest", "High", "Low", "Lowest"};

// Maps a generic position to a parameter. It differs from the enum order: position 3 is kDecay,
// whose enum value is 5, and kInstrument and kStringNumber come last. Reordering it changes what a
// generic id resolves to.
constexpr Bowed::Parameter kBowedGenericOrder[] = {
    Bowed::kBowForce,          Bowed::kBowVelocity,       Bowed::kBowPosition,     Bowed::kDecay,
    Bowed::kAbsorbtion,        Bowed::kAirAbsorbtion,     Bowed::kVelToForce,      Bowed::kVelToVelocity,
    Bowed::kBridgeVolume,      Bowed::kBowVolume,         Bowed::kDynamicFriction, Bowed::kInharmonicity,
    Bowed::kTensionMult,       Bowed::kPlayingMode,       Bowed::kStrokeDuration,  Bowed::kStrokeFreq,
    Bowed::kStrokePulseWidth,  Bowed::kStrokePhaseOffset, Bowed::kStrokeAttackSlope, Bowed::kStrokeReleaseSlope,
    Bowed::kBouncingDamp,      Bowed::kManualBowPosition, Bowed::kInstrument,      Bowed::kStringNumber};

// Decides between the int and float binding in the constructor, so it must name the same
// parameters as BowedIntField. One missing here would be bound as a float, find no field, read as
// 0 and lose its writes.
bool IsBowedInt(Bowed::Parameter parameter) noexcept
{
    return parameter == Bowed::kPlayingMode || parameter == Bowed::kInstrument || parameter == Bowed::kStringNumber;
}

struct BowedFloatRow
{
    Bowed::Parameter parameter;
    const char* name;
    const char* displayName;
    // Limits of the registered value, and also the span of the logarithmic mapping when that is
    // on.
    ParameterRange range;
    float defaultValue;
    ParameterUnit unit;
    bool logarithmic;
};

// One row for each of the 21 parameters that are not menus. Rows are found by their parameter
// field, so their order here does not matter, but a parameter without a row would keep the id 0.
// The stroke phase default 0.29444444 is 53/180, the same offset the stroke generator starts with.
constexpr BowedFloatRow kBowedFloats[] = {
    {Bowed::kBowForce, "BowForce", "Bow Force", {0.0f, 2.0f}, 0.7f, ParameterUnit::Generic, false},
    {Bowed::kBowVelocity, "BowVelocity", "Bow Velocity", {-1.0f, 1.0f}, 0.25f, ParameterUnit::Generic, false},
    {Bowed::kBowPosition, "BowPosition", "Bow Position", {0.01f, 0.49f}, 0.2f, ParameterUnit::PercentNormalized, false},
    {Bowed::kAbsorbtion, "Absorbtion", "HF Damping", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized, false},
    {Bowed::kAirAbsorbtion, "AirAbsorbtion", "Air Absortion", {0.0f, 1.0f}, 0.1f, ParameterUnit::PercentNormalized, false},
    {Bowed::kDecay, "Decay", "Decay", {0.1f, 1000.0f}, 1.0f, ParameterUnit::Seconds, true},
    {Bowed::kVelToForce, "VelToForce", "Vel To Force", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kVelToVelocity, "VelToVelocity", "Vel To Velocity", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kBridgeVolume, "BridgeVolume", "Bridge Volume", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kBowVolume, "BowVolume", "Bow Volume", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kDynamicFriction, "DynamicFriction", "Dynamic Friction", {0.0f, 0.5f}, 0.35f, ParameterUnit::PercentNormalized, false},
    {Bowed::kInharmonicity, "Inharmonicity", "Inharmonicity", {0.0f, 1.0f}, 0.1f, ParameterUnit::PercentNormalized, false},
    {Bowed::kTensionMult, "TensionMult", "Tension", {0.5f, 2.0f}, 1.0f, ParameterUnit::Generic, true},
    {Bowed::kStrokeDuration, "StrokeDuration", "Stroke Duration", {0.005f, 0.5f}, 0.2f, ParameterUnit::SyncSeconds, true},
    {Bowed::kStrokeFreq, "StrokeFreq", "Stroke Freq", {0.1f, 10.0f}, 2.0f, ParameterUnit::SyncHertz, true},
    {Bowed::kStrokePulseWidth, "StrokePulseWidth", "Stroke Pulse Width", {0.05f, 1.0f}, 0.25f, ParameterUnit::PercentNormalized, false},
    {Bowed::kStrokePhaseOffset, "StrokePhaseOffset", "Stroke Phase Offset", {0.0f, 1.0f}, 0.29444444f, ParameterUnit::PercentNormalized, false},
    {Bowed::kStrokeAttackSlope, "StrokeAttackSlope", "Stroke Attack Slope", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kStrokeReleaseSlope, "StrokeReleaseSlope", "Stroke Release Slope", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false},
    {Bowed::kBouncingDamp, "BouncingDamp", "Bouncing Damp", {0.0f, 1.0f}, 0.1f, ParameterUnit::PercentNormalized, false},
    {Bowed::kManualBowPosition, "ManualBowPosition", "Manual Bow Position", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, false},
};

// Shows the multiplier together with the resulting newtons, based on row 1 of the chosen
// instrument. For a cello at 1.5 that is 1.5 x 102.6 = 153.9 N.
String TensionText(ParameterOwner* element, float multiplier)
{
    // Without an element there is no instrument to ask, so the text falls back to 2, the cello,
    // which is also the menu's default.
    const std::int32_t instrument =
        element != nullptr ? element->GetParameterValue<std::int32_t>(bowedIds[Bowed::kInstrument]) : 2;
    const double tension = BowedStringTable::Data(instrument, 1).tension;
    return String("x %1 (%2 N)").Arg(multiplier, 2).Arg(static_cast<double>(multiplier) * tension, 1);
}

void RegisterBowedFloat(const BowedFloatRow& row)
{
    ParameterDescription<float> description(row.name, row.range, row.unit, nullptr, row.defaultValue);
    description.displayName = row.displayName;
    if (row.logarithmic)
        description.SetLogMapper(row.range, 0.0f);
    // Three parameters need their own text: force and velocity carry units the generic unit does
    // not give, and tension needs the element to look up its instrument. The lambdas capture
    // nothing, so they do not depend on the row's lifetime.
    if (row.parameter == Bowed::kBowForce)
        description.valueToText = [](ParameterOwner*, const float& value) { return String("%1 N").Arg(value, 2); };
    else if (row.parameter == Bowed::kBowVelocity)
        description.valueToText = [](ParameterOwner*, const float& value) { return String("%1 m/s").Arg(value, 2); };
    else if (row.parameter == Bowed::kTensionMult)
        description.valueToText = [](ParameterOwner* element, const float& value) { return TensionText(element, value); };
    bowedIds[row.parameter] = ParameterRegistry::Instance().Register(description);
}

// Count is deduced from the label array, so range and labels cannot drift apart: nine playing
// modes give 0 to 8. The labels must have static storage, because the text function keeps a
// reference to them after this call returns.
template <std::size_t Count>
void RegisterBowedMenu(Bowed::Parameter parameter, const char* name, const char* displayName, std::int32_t defaultValue,
                       const char* const (&labels)[Count])
{
    ParameterDescription<std::int32_t> description(name, defaultValue,
                                                   IntParameterRange{0, static_cast<std::int32_t>(Count) - 1});
    description.displayName = displayName;
    description.widgetKind = ParameterWidget::OptionList;
    // A value outside the labels is shown as its number instead of reading past the array.
    description.valueToText = [&labels](ParameterOwner*, const std::int32_t& value)
    { return value >= 0 && value < static_cast<std::int32_t>(Count) ? String(labels[value]) : String::FromInt(value); };
    bowedIds[parameter] = ParameterRegistry::Instance().Register(description);
}

constexpr const char* kInstrumentNames[] = {"Violin", "Viola", "Cello"};

// Walks the enum, so parameters are registered in enum order whatever the order of the float
// table. A second run would register everything again and replace the ids, which is why it is
// called only under the once flag.
void RegisterBowedParameters()
{
    for (std::uint32_t p = 0; p < Bowed::kParameterCount; ++p)
    {
        const auto parameter = static_cast<Bowed::Parameter>(p);
        if (parameter == Bowed::kPlayingMode)
            RegisterBowedMenu(parameter, "PlayingMode", "Playing Mode", 0, kPlayingModeLabels);
        else if (parameter == Bowed::kInstrument)
            RegisterBowedMenu(parameter, "Instrument", "Instrument", 2, kInstrumentNames);
        else if (parameter == Bowed::kStringNumber)
            RegisterBowedMenu(parameter, "StringNumber", "String Number", 0, kStringLabels);
        else
            for (const BowedFloatRow& row : kBowedFloats)
                if (row.parameter == parameter)
                    RegisterBowedFloat(row);
    }
}

// The one place that ties a float parameter to its field; GetFloat and SetFloat both use it, so
// reading and writing cannot disagree. Menu parameters and unknown values give null.
float* BowedFloatField(BowedStringOscillatorModalState& s, Bowed::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case Bowed::kBowForce: return &s.bowForce;
    case Bowed::kBowVelocity: return &s.bowVelocity;
    case Bowed::kBowPosition: return &s.bowPosition;
    // The field follows the display name "HF Damping", not the parameter's name.
    case Bowed::kAbsorbtion: return &s.hfDamping;
    case Bowed::kAirAbsorbtion: return &s.airDamping;
    case Bowed::kDecay: return &s.decay;
    case Bowed::kVelToForce: return &s.velToForce;
    case Bowed::kVelToVelocity: return &s.velToVelocity;
    case Bowed::kBridgeVolume: return &s.bridgeVolume;
    case Bowed::kBowVolume: return &s.bowVolume;
    case Bowed::kDynamicFriction: return &s.dynamicFriction;
    case Bowed::kInharmonicity: return &s.inharmonicity;
    case Bowed::kTensionMult: return &s.tensionMult;
    case Bowed::kStrokeDuration: return &s.strokeDuration;
    case Bowed::kStrokeFreq: return &s.strokeFreq;
    case Bowed::kStrokePulseWidth: return &s.strokePulseWidth;
    case Bowed::kStrokePhaseOffset: return &s.strokePhaseOffset;
    case Bowed::kStrokeAttackSlope: return &s.strokeAttackSlope;
    case Bowed::kStrokeReleaseSlope: return &s.strokeReleaseSlope;
    case Bowed::kBouncingDamp: return &s.bouncingDamp;
    case Bowed::kManualBowPosition: return &s.manualBowPosition;
    default: return nullptr;
    }
}

// The counterpart for the three menu parameters; null for the rest.
std::int32_t* BowedIntField(BowedStringOscillatorModalState& s, Bowed::Parameter parameter) noexcept
{
    switch (parameter)
    {
    case Bowed::kPlayingMode: return &s.playingMode;
    case Bowed::kInstrument: return &s.instrument;
    case Bowed::kStringNumber: return &s.stringNumber;
    default: return nullptr;
    }
}
} // namespace

const BowedStringData& BowedStringTable::Data(std::int32_t instrument, std::int32_t row) noexcept
{
    return kBowedStringRows[std::clamp(instrument, 0, kInstruments - 1)][std::clamp(row, 0, kStrings - 1)];
}

// Turns the menu's string number into a table row by counting from the other end: 0 gives row 3
// and 3 gives row 0. Clamping comes before the subtraction, so an extreme stored number cannot
// overflow it.
const BowedStringData& BowedStringTable::Row(std::int32_t instrument, std::int32_t stringNumber) noexcept
{
    return Data(instrument, kStrings - 1 - std::clamp(stringNumber, 0, kStrings - 1));
}

void BowedStringOscillatorModal::RegisterParameters()
{
    // Concurrent callers wait here until the first has finished, so on return the ids are filled
    // for each of them.
    std::call_once(bowedIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterBowedParameters();
                   });
}

// Gives 0 for kParameterCount and above, and for valid parameters as long as registration has not
// run.
ParameterId BowedStringOscillatorModal::GetParameterId(Parameter parameter) noexcept
{
    return parameter < kParameterCount ? bowedIds[parameter] : 0;
}

BowedStringOscillatorModal::BowedStringOscillatorModal(const String& elementName)
    : Oscillator("BowedStringOscillatorModal", elementName)
{
    // Must come before the loop below, which copies the ids out of bowedIds.
    RegisterParameters();
    SetDisplayType("Bowed String");
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint32_t p = 0; p < kParameterCount; ++p)
    {
        const auto parameter = static_cast<Parameter>(p);
        // Handed back to the getter and setter on each access, which lets one pair of functions
        // serve all parameters of a type.
        const int which = static_cast<int>(p);
        if (IsBowedInt(parameter))
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(bowedIds[p], this, &Bowed::GetInt,
                                                                          &Bowed::SetInt, which));
        else
            infos.push_back(std::make_unique<ParameterInfo<float>>(bowedIds[p], this, &Bowed::GetFloat,
                                                                   &Bowed::SetFloat, which));
    }
    // This id belongs to ProcessingElement and is only bound here. Its accessors take no state,
    // because the flag is held by the element and not by each voice.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Bowed::GetSyncToHost, &Bowed::SetSyncToHost));
    AddParameterInfos(std::move(infos));
}

BowedStringOscillatorModal::~BowedStringOscillatorModal() = default;

float BowedStringOscillatorModal::GetFloat(State* s, int which) const
{
    const float* field = BowedFloatField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0.0f;
}

// Stores the value as it comes, with no range check; a parameter without a float field is ignored.
void BowedStringOscillatorModal::SetFloat(State* s, int which, float value)
{
    if (float* field = BowedFloatField(*s, static_cast<Parameter>(which)))
        *field = value;
}

std::int32_t BowedStringOscillatorModal::GetInt(State* s, int which) const
{
    const std::int32_t* field = BowedIntField(*s, static_cast<Parameter>(which));
    return field != nullptr ? *field : 0;
}

// Also unchecked, so an instrument or string number outside the menu can end up in the state. The
// string table clamps for that reason.
void BowedStringOscillatorModal::SetInt(State* s, int which, std::int32_t value)
{
    if (std::int32_t* field = BowedIntField(*s, static_cast<Parameter>(which)))
        *field = value;
}

double BowedStringOscillatorModal::TakeTempo(double tempo) noexcept
{
    // NaN fails the comparison and infinity the second test, so lastTempo stays finite and above
    // 0, which SetSyncToHost relies on when it divides by it. Relaxed order is enough, as no other
    // data is published through this value.
    if (tempo > 0.0 && std::isfinite(tempo))
        lastTempo.store(tempo, std::memory_order_relaxed);
    return GetLastTempo();
}

// Synced, both stroke values count beats; otherwise they are seconds and hertz. At 120 bpm,
// switching on turns a duration of 0.2 s into 0.4 beats and a rate of 2 Hz into 1 beat per stroke;
// switching off gives 0.2 s and 2 Hz again.
void BowedStringOscillatorModal::SetSyncToHost(bool on)
{
    // Setting the same value twice must not convert twice: the duration would be scaled by the
    // tempo again.
    if (on == IsSyncedToHost())
        return;
    syncToHost.store(on, std::memory_order_relaxed);
    // lastTempo is always a valid tempo: no division by 0 here.
    const auto tempo = static_cast<float>(GetLastTempo());
    auto* state = static_cast<State*>(GetPrototypeState());
    if (state != nullptr)
    {
        const float beatsPerSecond = tempo * 0.016666668f;
        if (on)
            state->strokeDuration = state->strokeDuration * beatsPerSecond;
        else
            state->strokeDuration = state->strokeDuration * (59.999996f / tempo);
        // A rate and a period in beats are reciprocal, so the same formula serves both directions:
        // 2 / 2 = 1 on the way in, 2 / 1 = 2 on the way back.
        state->strokeFreq = beatsPerSecond / state->strokeFreq;
    }
    // Listeners are told only after the flag and both values have changed, so a listener that
    // reads back sees a matching set.
    NotifyParameterChanged(bowedIds[kStrokeDuration], true);
    NotifyParameterChanged(bowedIds[kStrokeFreq], true);
}

// Translates a generic id by its position; an index past the 24 entries returns the id unchanged.
ParameterId BowedStringOscillatorModal::ResolveParameterId(ParameterId id) const
{
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < std::size(kBowedGenericOrder))
        return bowedIds[kBowedGenericOrder[index]];
    return id;
}

int BowedStringOscillatorModal::GetNumChannels() const
{
    return 1;
}

// After the base's part, the prototype is prepared with the element's current block size and
// sample rate. Without a prototype nothing more happens.
void BowedStringOscillatorModal::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

void BowedStringOscillatorModal::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                             float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float v = state.pitch;
    // Distance of the note from the base note plus v, scaled by the tracking. At tracking 0 the
    // key has no influence and p is the offset + v + 60; at 1 the two v terms cancel.
    const float t = (notePitch - (static_cast<float>(GetBaseNote()) + v)) * GetNoteTracking();
    const float p = pitchOffset + (v + 60.0f) + t;
    // 5.75 is 69/12, so p = 69 gives 2^0 and thus the reference pitch. Note 69 with base note 60,
    // tracking 1 and no offset gets there: t = 9, p = 60 + 9. Each further 12 doubles the
    // frequency.
    state.frequency = context.GetReferencePitch() * 0.99999994f * std::exp2(p / 12.0f - 5.75f);
}
} // namespace vyr

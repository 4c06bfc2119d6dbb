/*
 * Translates the codes and raw values of the older products' files into the element types,
 * parameter names and modulation sources the engine uses, and writes them into elements. Constant
 * tables hold the translation, small lookups turn a code into a row, beats or a source string, and
 * the LFO, effect and modulation converters combine these and pass the results to setters. The
 * setters find a parameter by name and type and skip it when the element has no match, so one
 * table row can serve elements that differ. Order counts where tempo is involved: synchronisation
 * is switched on before a value in beats is written, because it changes how the value is treated.
 * No state is kept here between calls.
 */
#include "Vyr/Import/LegacyTables.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Parameters/FloatParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Samples/Readers/ChunkPayload.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vyr
{
namespace
{
// Marks for the last column of the effect table. S is a slot whose value is a row of the tempo
// table once the record is synced, N one that is always taken as a plain value. "StereoDelay" has
// two S slots, one for each delay time.
constexpr bool S = true;
constexpr bool N = false;

// The older products' insert effects by id; ids 700, 1600 and 2200 were never used.
constexpr LegacyEffectRow kLegacyEffects[] = {
    {100, "SimpleDelay", {"DelayTime", "Feedback", "Cutoff", "Mix", nullptr}, {S, N, N, N, N}},
    {200, "VyrFilter", {"Cutoff", "Q", nullptr, nullptr, nullptr}, {N, N, N, N, N}},
    {300, "BitCrusher", {"BitSize", "EffectiveSampleRate", "Cutoff", "Drive", "Mix"}, {N, N, N, N, N}},
    {400, "FilteredReverb", {"Cutoff", "DecayTime", "HighDamp", "Mix", nullptr}, {N, N, N, N, N}},
    {500, "Chorus", {"Speed", "DelayTime", "Depth", "Mix", nullptr}, {S, N, N, N, N}},
    {600, "Phaser", {"Speed", "MinFreq", "MaxFreq", "Depth", "Feedback"}, {S, N, N, N, N}},
    {800, "Flanger", {"Speed", "DelayTime", "Depth", "Feedback", "Mix"}, {S, N, N, N, N}},
    {900, "FxFilter", {"HighFreq", "HighQ", "LowFreq", "LowQ", nullptr}, {N, N, N, N, N}},
    {1000, "TwoBandEq", {"LowGain", "LowFreq", "HighFreq", "HighGain", nullptr}, {N, N, N, N, N}},
    {1100, "ThreeBandEq", {"LowGain", "MidGain", "MidFreq", "MidQ", "HighGain"}, {N, N, N, N, N}},
    {1200, "AutoWah", {"Gain", "Sensitivity", "Q", "Drive", nullptr}, {N, N, N, N, N}},
    {1300, "Limiter", {"Gain", "Threshold", "Release", "Ceiling", nullptr}, {N, N, N, N, N}},
    {1400, "Compressor", {"Ratio", "Threshold", "Attack", "Release", "MakeUp"}, {N, N, N, N, N}},
    {1500, "Tremolo", {"Freq", "Depth", nullptr, nullptr, nullptr}, {S, N, N, N, N}},
    {1700, "OneWayRotarySpeaker", {"Speed", "Depth", "MicDistance", "Mix", nullptr}, {N, N, N, N, N}},
    {1800, "TwoWayRotarySpeaker", {"LowSpeed", "HighSpeed", "Depth", "MicDistance", "CrossFrequency"},
     {N, N, N, N, N}},
    {1900, "RingModulator", {"Freq", "Mix", nullptr, nullptr, nullptr}, {N, N, N, N, N}},
    {2000, "Robotizer", {"Freq", "Depth", "FM", "Cutoff", "Mix"}, {N, N, N, N, N}},
    {2100, "CrossPhaser", {"Speed", "MinFreq", "MaxFreq", "Depth", "Feedback"}, {S, N, N, N, N}},
    {2300, "FatDelay", {"DelayTime", "Feedback", "Diffusion", "Cutoff", "Mix"}, {S, N, N, N, N}},
    {2400, "StereoDelay", {"LeftDelayTime", "RightDelayTime", "Feedback", "Cutoff", "Mix"}, {S, S, N, N, N}},
    {2500, "Autopan", {"Speed", "Depth", nullptr, nullptr, nullptr}, {S, N, N, N, N}},
    {2600, "FxDelay", {"DelayTime", "Feedback", "Cutoff", "Speed", "Mix"}, {S, N, N, N, N}},
    {2700, "VyrDrive", {"Drive", "Cutoff", "Q", "Gain", nullptr}, {N, N, N, N, N}},
    {2800, "DoubleDrive", {"PreDrive", "HighFreq", "LowFreq", "PostDrive", "Gain"}, {N, N, N, N, N}},
    {2900, "DelayedReverb", {"PreDelay", "DecayTime", "HighDamp", "Mix", nullptr}, {S, N, N, N, N}},
    {3000, "GateReverb", {"PreDelay", "DecayTime", "GateTime", "HighDamp", "Mix"}, {S, N, S, N, N}},
    {3100, "Gate", {"Threshold", "Attack", "Release", nullptr, nullptr}, {N, N, N, N, N}},
    {3200, "PingPongDelay", {"DelayTime", "Feedback", "Cutoff", "Spread", "Mix"}, {S, N, N, N, N}},
};

// Beats per legacy tempo division, by row.
constexpr float kLegacyTempoDivisions[] = {
    128.0f, 64.0f, 32.0f,  28.0f,  24.0f,    20.0f,    16.0f,      12.0f,       8.0f,
    4.0f,   2.0f,  1.0f,   0.5f,   0.25f,    0.125f,   6.0f,       3.0f,        1.5f,
    0.75f,  0.375f, 0.1875f, 8.0f / 3.0f, 4.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f,
};

// What a modulation code stands for. `depthSource` is a second source that controls the strength
// of the first, null when there is none; a null `source` means the code has no modulation.
struct LegacySourceRow
{
    const char* source;
    const char* depthSource;
};

// "%1" is replaced by the controller number. Depth sources don't go through that step, so the
// modulation wheel is written out in full below.
constexpr const char* kControllerSource = "@MIDI CC %1";
constexpr const char* kModWheel = "@MIDI CC 1";
constexpr const char* kAfterTouch = "@ChanAfterTouch";
// Codes 0 to 29; code 10 takes the record's controller number, 13 and 21 fixed ones (below).
constexpr LegacySourceRow kLegacySources[] = {
    {"$Keygroup/Pitch Env", nullptr},   {"$Keygroup/Pitch Env", nullptr},   {"$Keygroup/Amp. Env", nullptr},
    {"$Keygroup/Filter Env", nullptr},  {"$Keygroup/LFO1", nullptr},        {"$Keygroup/LFO2", nullptr},
    {"@VoiceParam KeyFollow", nullptr}, {"@PitchBend", nullptr},            {"@ChanAfterTouch", nullptr},
    {"@VoiceParam Velocity", nullptr},  {kControllerSource, nullptr},       {"$Keygroup/LFO1", kModWheel},
    {"$Keygroup/LFO2", kModWheel},      {kControllerSource, nullptr},       {"@Alternate", nullptr},
    {"@Random", nullptr},               {"$Program/GlobalLFO1", nullptr},   {"$Program/GlobalLFO2", nullptr},
    {"$Program/GlobalLFO1", kModWheel}, {"$Program/GlobalLFO2", kModWheel}, {"@OrganPan", nullptr},
    {kControllerSource, nullptr},       {"@PolyAfterTouch", nullptr},       {nullptr, nullptr},
    {"$Keygroup/LFO1", kAfterTouch},    {"$Keygroup/LFO2", kAfterTouch},    {"$Program/GlobalLFO1", kAfterTouch},
    {"$Program/GlobalLFO2", kAfterTouch}, {"@VoiceParam Velocity", nullptr}, {"@VoiceParam Velocity", nullptr},
};
// The codes that share the controller string and differ in where the number comes from: 10 takes
// it from the record, the other two have a fixed one.
constexpr std::int32_t kCodeController = 10;
constexpr std::int32_t kCodeModWheel = 13;
constexpr unsigned kModWheelController = 1;
constexpr std::int32_t kCodeBreathController = 21;
constexpr unsigned kBreathController = 34;

// Current LFO waveform options of the legacy waveforms 1 to 6; any other is the sine (0).
constexpr std::int32_t kLegacyWaveforms[] = {2, 6, 1, 3, 4, 5};

// Depths below this, negative ones included, are read as full depth by LfoInfo::Read.
constexpr float kLegacyMinimumDepth = 0.01f;
constexpr std::int32_t kLegacyModeCount = 5;

// Mode 1 is tempo-synced, mode 2 retriggers, mode 3 does both; ApplyLegacyLfo tests for
// retriggering itself.
bool IsSynchronisedMode(std::int32_t mode)
{
    return mode == 1 || mode == 3;
}

// Returns 0, the id for "no parameter", both when the name is unknown and when the parameter has
// another type. The setters rely on this to write nothing instead of a value of the wrong type.
ParameterId FindNamed(const Element& element, const char* name, ParameterType type)
{
    const ParameterId id = element.GetParameterId(name);
    if (id == 0)
        return 0;
    const ParameterInfoBase* info = element.FindParameterInfo(id);
    return info != nullptr && info->GetType() == type ? id : 0;
}
} // namespace

// Reads five values without a tag and corrects them only after the last one, so the position in
// the payload doesn't depend on what they hold.
void LfoInfo::Read(ChunkPayload& payload)
{
    waveform = payload.ReadI32();
    rate = payload.ReadF32();
    delay = payload.ReadF32();
    depth = payload.ReadF32();
    mode = payload.ReadI32();
    // A depth of 0.005 becomes 1, while 0.02 stays. A NaN passes this test and the next unchanged;
    // SetLegacyFloat replaces it later.
    if (depth < kLegacyMinimumDepth)
        depth = 1.0f;
    if (delay < 0.0f)
        delay = 0.0f;
    // A negative mode is left as it is and matches none of the modes tested later, so it acts like
    // 0.
    if (mode >= kLegacyModeCount)
        mode = 0;
}

// The rows are constants of static duration, so the pointer stays valid and callers have nothing
// to free.
const LegacyEffectRow* LegacyEffectRows(std::size_t& count)
{
    count = std::size(kLegacyEffects);
    return kLegacyEffects;
}

// Null for ids without a row, such as 700; callers have to test for it.
const LegacyEffectRow* FindLegacyEffectRow(std::int32_t id)
{
    for (const LegacyEffectRow& row : kLegacyEffects)
        if (row.id == id)
            return &row;
    return nullptr;
}

// `rate` is a row number stored as a float, not a frequency. 12.7 is floored to row 12 and gives
// 0.5 beats; values below 1 give row 0, 128 beats, and values from 26 up the last row, a twelfth
// of a beat.
float LegacyTempoDivisionBeats(float rate)
{
    constexpr int last = static_cast<int>(std::size(kLegacyTempoDivisions)) - 1;
    // Compared as floats first: converting a NaN or a huge value to an integer is undefined.
    if (!(rate >= 1.0f))
        return kLegacyTempoDivisions[0];
    if (rate >= static_cast<float>(last))
        return kLegacyTempoDivisions[last];
    return kLegacyTempoDivisions[static_cast<int>(std::floor(rate))];
}

// The legacy numbers start at 1 and the table at 0: waveform 1 becomes option 2, waveform 4 option
// 3. 0 and 7 both fall back to the sine.
std::int32_t LegacyLfoWaveform(std::int32_t waveform)
{
    if (waveform < 1 || waveform > static_cast<std::int32_t>(std::size(kLegacyWaveforms)))
        return 0;
    return kLegacyWaveforms[waveform - 1];
}

// Code 11 returns "$Keygroup/LFO1" with "@MIDI CC 1" as its depth source; code 10 with controller
// 74 returns "@MIDI CC 74" and no depth source. An empty result means there is no source, for a
// code out of range as well as for 23.
String LegacyModulationSource(std::int32_t code, unsigned controller, String& depthSource)
{
    // Cleared before any return, so a caller's earlier depth source can't survive an unknown code.
    depthSource = String();
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(kLegacySources)))
        return String();
    const LegacySourceRow& row = kLegacySources[code];
    if (row.depthSource != nullptr)
        depthSource = String(row.depthSource);
    if (row.source == nullptr)
        return String();
    if (code != kCodeController && code != kCodeModWheel && code != kCodeBreathController)
        return String(row.source);
    // `controller` counts for code 10 only; the other two codes ignore what the record holds.
    const unsigned number = code == kCodeModWheel          ? kModWheelController
                            : code == kCodeBreathController ? kBreathController
                                                            : controller;
    return String(kControllerSource).Arg(number);
}

// `retrigger` overrides the mode: 0 turns retriggering off, a positive number turns it on, and a
// negative one leaves it to the mode. The rate is a tempo row in modes 1 and 3 and a plain value
// otherwise.
void ApplyLegacyLfo(Element& lfo, const LfoInfo& info, int retrigger)
{
    SetLegacyInt(lfo, "WaveFormType", LegacyLfoWaveform(info.waveform));
    const bool retriggered = retrigger < 0 ? (info.mode == 2 || info.mode == 3) : retrigger != 0;
    SetLegacyInt(lfo, "Retrigger", retriggered ? 1 : 0);
    SetLegacyFloat(lfo, "Depth", info.depth);
    if (IsSynchronisedMode(info.mode))
    {
        // Switching synchronisation on converts the current rate: the beats are written after.
        SetLegacyBool(lfo, "SyncToHost", true);
        SetLegacyFloat(lfo, "Freq", LegacyTempoDivisionBeats(info.rate));
    }
    else
    {
        SetLegacyFloat(lfo, "Freq", info.rate);
        SetLegacyBool(lfo, "SyncToHost", false);
    }
    // LfoInfo::Read has already raised a negative delay to 0, but the preset reader stores it
    // unchanged, so it is tested here again.
    SetLegacyFloat(lfo, "DelayTime", info.delay < 0.0f ? 0.0f : info.delay);
}

// Makes one connection, or two when the code has a depth source: the second one modulates the
// ratio of the first. For code 11 the LFO drives the parameter and the modulation wheel sets how
// strongly.
void ConvertLegacyModulation(float amount, Element* element, std::int32_t code, const String& name,
                             ParameterId parameter, unsigned controller)
{
    if (element == nullptr)
        return;
    String depthSource;
    const String source = LegacyModulationSource(code, controller, depthSource);
    AddLegacyConnection(*element, name, parameter, source, LegacyRatio(amount));
    if (depthSource.IsEmpty())
        return;
    const String parameterName = ParameterRegistry::Instance().GetDescription(parameter).name;
    // The connection just added is looked up by its path, built from the parameter's name and its
    // own: ">Gain/Mod" for a connection "Mod" on "Gain". Both parts must match what
    // AddLegacyConnection was given, or the depth source is left out.
    Element* connection = element->FindElement(String(">") + parameterName + String("/") + name);
    if (connection == nullptr)
        return;
    const ParameterId ratio = connection->GetParameterId("Ratio");
    // The full ratio of 1 is used here, since the record's amount already sits on the first
    // connection.
    if (ratio != 0)
        AddLegacyConnection(*connection, String(), ratio, depthSource, 1.0f);
}

// Null for a missing record, id 0, an unknown id or a type the factory can't create; callers skip
// the effect in each case.
std::shared_ptr<Element> ConvertLegacyEffects(const EffectInfo* record)
{
    if (record == nullptr || record->id == 0)
        return nullptr;
    const LegacyEffectRow* row = FindLegacyEffectRow(record->id);
    if (row == nullptr)
        return nullptr;
    std::shared_ptr<Element> effect = ElementFactory::Instance().Create(String(row->typeName));
    if (effect == nullptr)
        return nullptr;
    // Set before the slots because SetLegacyFloat reads this flag back to decide whether a tempo
    // value may leave its range.
    SetLegacyBool(*effect, "SyncToHost", record->sync > 0);
    SetLegacyBool(*effect, "Bypass", record->bypass > 0);
    for (int slot = 0; slot < LegacyEffectRow::kSlotCount; ++slot)
    {
        const char* name = row->slots[static_cast<std::size_t>(slot)];
        // A null name marks a slot this effect doesn't use; whatever the record holds there is
        // ignored.
        if (name == nullptr)
            continue;
        const ParameterId id = effect->GetParameterId(name);
        const ParameterInfoBase* info = id != 0 ? effect->FindParameterInfo(id) : nullptr;
        if (info == nullptr)
            continue;
        const float value = record->floatValues[static_cast<std::size_t>(slot)];
        const std::int32_t whole = record->intValues[static_cast<std::size_t>(slot)];
        // Each slot has a float and a whole number in the record, and the type of the effect's own
        // parameter decides which of the two is used.
        switch (info->GetType())
        {
        case ParameterType::Float: {
            if (row->synchronisable[static_cast<std::size_t>(slot)] && record->sync != 0)
            {
                // Written directly, past the range limit of SetLegacyFloat, as the table gives
                // beats and its values are finite. A synced "FatDelay" with 12 in its first slot
                // gets a delay time of 0.5 beats.
                effect->SetParameter(id, LegacyTempoDivisionBeats(value));
                break;
            }
            SetLegacyFloat(*effect, name, value);
            break;
        }
        case ParameterType::Int:
            effect->SetParameter(id, whole);
            break;
        case ParameterType::Bool:
            effect->SetParameter(id, whole > 0);
            break;
        default:
            break;
        }
    }
    return effect;
}

// Replaces NaN and infinities with the parameter's default, or with 0 when the id is not a float
// parameter. The type test also makes the cast below valid.
float LegacyFinite(const Element& element, ParameterId id, float value)
{
    if (std::isfinite(value))
        return value;
    const ParameterInfoBase* info = element.FindParameterInfo(id);
    if (info == nullptr || info->GetType() != ParameterType::Float)
        return 0.0f;
    return static_cast<const ParameterDescription<float>&>(info->GetDescriptionBase()).defaultValue;
}

// Every step after the lookup relies on `id` naming a float parameter, which FindNamed has
// checked; that is why the description is cast without another test.
void SetLegacyFloat(Element& element, const char* name, float value)
{
    const ParameterId id = FindNamed(element, name, ParameterType::Float);
    if (id == 0)
        return;
    float finite = LegacyFinite(element, id, value);
    // Into the range as a document load would put it, so that a converted program saves and loads back the
    // same; a tempo-synced time keeps its beats.
    const auto& description =
        static_cast<const ParameterDescription<float>&>(element.FindParameterInfo(id)->GetDescriptionBase());
    const ParameterId sync = element.GetParameterId("SyncToHost");
    const bool synced = sync != 0 && element.GetParameter<bool>(sync);
    // With a maximum of 20, a value of 30 is written as 20. A synced time is exempt, because its
    // number counts beats while the range is meant for the unsynced unit.
    if (description.HasRange() && !(IsTempoUnit(description.unit) && synced))
        finite = std::clamp(finite, description.min, description.max);
    element.SetParameter(id, finite);
}

// Unlike floats, whole numbers are handed on as they come, with no range applied here.
void SetLegacyInt(Element& element, const char* name, std::int32_t value)
{
    if (const ParameterId id = FindNamed(element, name, ParameterType::Int))
        element.SetParameter(id, value);
}

void SetLegacyBool(Element& element, const char* name, bool value)
{
    if (const ParameterId id = FindNamed(element, name, ParameterType::Bool))
        element.SetParameter(id, value);
}

void SetLegacyString(Element& element, const char* name, const String& value)
{
    if (const ParameterId id = FindNamed(element, name, ParameterType::String))
        element.SetParameter(id, value);
}

// Three 32-bit numbers can't overflow a 64-bit sum, so the limit is applied to the exact result:
// 2147483647 + 100 + 0 stays 2147483647 instead of turning negative. Widening the first operand is
// enough, as the additions run from left to right.
std::int32_t LegacyTuneSum(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::int64_t sum = std::int64_t{a} + b + c;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The listener is optional, so converters can call this for each element without a test of their
// own.
void ReportLegacyElement(ElementLoadListener* listener, Element& element)
{
    if (listener != nullptr)
        listener->ElementLoading(element);
}

// Sets the name that source strings refer to as well as the one shown; an element without a
// "DisplayName" parameter gets only the first.
void NameSource(Element& source, const char* name)
{
    source.SetName(String(name));
    // What a loaded source shows when its document gives no display name.
    SetLegacyString(source, "DisplayName", String(name));
}

// A ratio that isn't finite becomes 0, so the connection exists but adds nothing. Applying it
// twice, as happens for ConvertLegacyModulation, changes nothing.
float LegacyRatio(float ratio)
{
    return std::isfinite(ratio) ? ratio : 0.0f;
}

// Modulation from legacy records enters an element here. `name` may be empty, as for a depth
// source, but a connection that has to be found again by its path needs one.
void AddLegacyConnection(Element& element, const String& name, ParameterId parameter, const String& source,
                         float ratio)
{
    ModulationRequest request;
    request.name = name;
    request.parameterId = parameter;
    request.source = source;
    request.ratio = LegacyRatio(ratio);
    request.saved = true;
    request.mode = 0;
    // Nothing else holds the unattached program's elements: no lock to take.
    element.AddConnection(request, false);
}
} // namespace vyr

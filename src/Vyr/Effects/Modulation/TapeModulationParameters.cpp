/*
 * Describes the controls of a tape chorus and a tape flanger as constant tables and registers them
 * with the parameter registry. Each effect has an ordered list of names; RegisterTapeSet walks it,
 * FindTapeSpec turns a name into its entry, and RegisterTapeSpec makes the typed description and
 * returns the id. The ids are kept in list order, and GetIds hands out that vector, which is empty
 * until the effect's RegisterParameters has run. Most controls are shared by both effects, so
 * their entries stand once and the few differences are applied at lookup. The wow depth also gets
 * its own value text.
 */
#include "Vyr/Effects/Modulation/TapeModulationParameters.h"

#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Decides which description RegisterTapeSpec builds: Bool a switch, NoiseReduction, Voices and
// FlangeMode a whole number, Float and WowMod a float. WowMod is separate because it has its own
// text and a different default in the flanger.
enum class TapeKind
{
    Float,
    Bool,
    NoiseReduction,
    Voices,
    FlangeMode,
    WowMod
};
// Read only for float descriptions; switches and whole numbers carry Linear without effect.
enum class TapeMapping
{
    Linear,
    Log,
    SyncLog
};

// One row for any kind of control. Limits and defaults are floats throughout: whole-number kinds
// cast them, and a switch is on when its default is not 0. The names are pointers to string
// literals, so a row can be copied freely.
struct TapeSpec
{
    const char* name;
    const char* displayName;
    TapeKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    ParameterUnit unit;
    TapeMapping mapping;
};

// Short names that keep the tables readable. Switches and enumerations also state the percent
// unit, but only float descriptions pass a unit on.
constexpr ParameterUnit kTapePercent = ParameterUnit::PercentNormalized;
constexpr ParameterUnit kTapeDb = ParameterUnit::Decibels;
constexpr ParameterUnit kTapeHz = ParameterUnit::Hertz;
constexpr ParameterUnit kTapeSeconds = ParameterUnit::Seconds;

/** The tape block; where the sets differ the entry is the chorus's, and FindTapeSpec makes the flanger's. */
constexpr TapeSpec kTapeBlock[] = {
    {"MagneticHardness", "Magnetic Hardness", TapeKind::Float, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"Hysteresis", "Magnetic Resistance", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent,
     TapeMapping::Linear},
    {"NoiseGain", "Noise Gain", TapeKind::Float, -80.0f, -20.0f, -80.0f, kTapeDb, TapeMapping::Linear},
    {"Spacing", "Spacing", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"Thickness", "Thickness", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"Azimuth", "Azimuth", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"TrackWidthRatio", "Width", TapeKind::Float, 0.0f, 1.0f, 0.8f, kTapePercent, TapeMapping::Linear},
    {"Speed", "Tape Speed", TapeKind::Float, 0.0f, 1.3f, 1.0f, kTapePercent, TapeMapping::Linear},
    {"WowMod", "Wow Depth", TapeKind::WowMod, 0.0f, 1.0f, 0.1f, kTapePercent, TapeMapping::Linear},
    {"WowRate", "Wow Rate", TapeKind::Float, 0.1f, 1.5f, 0.1f, kTapeHz, TapeMapping::Log},
    {"FlutterMod", "Flutter Depth", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"FlutterRate", "Flutter Rate", TapeKind::Float, 5.0f, 100.0f, 5.0f, kTapeHz, TapeMapping::Log},
    {"NoiseMod", "Random Depth", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"NoiseRate", "Random Rate", TapeKind::Float, 0.1f, 100.0f, 10.0f, kTapeHz, TapeMapping::Log},
    {"InputGain", "Input Gain", TapeKind::Float, -40.0f, 40.0f, 0.0f, kTapeDb, TapeMapping::Linear},
    {"OutputGain", "Output Gain", TapeKind::Float, -40.0f, 40.0f, 0.0f, kTapeDb, TapeMapping::Linear},
    {"ApplyPlayheadFilter", "Apply Playback Filter", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"NoiseReductionEncoder", "Noise Reduction Encoder", TapeKind::NoiseReduction, 0.0f, 3.0f, 0.0f,
     kTapePercent, TapeMapping::Linear},
    {"NoiseReductionDecoder", "Noise Reduction Decoder", TapeKind::NoiseReduction, 0.0f, 3.0f, 0.0f,
     kTapePercent, TapeMapping::Linear},
    {"ApplyRecordHead", "Apply Tape Simulation", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"ApplyTransport", "Apply Transport Modulations", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"Mix", "Mix", TapeKind::Float, 0.0f, 1.0f, 1.0f, kTapePercent, TapeMapping::Linear},
    {"NRLink", "Link NR Encoder and Decoder", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"Drive", "Drive", TapeKind::Float, 0.0f, 40.0f, 0.0f, kTapeDb, TapeMapping::Linear},
    {"NoiseSync", "Random Channel Unsync", TapeKind::Bool, 0.0f, 1.0f, 0.0f, kTapePercent,
     TapeMapping::Linear},
    {"DegradeDepth", "Demagnetization Depth", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent,
     TapeMapping::Linear},
    {"DegradeRate", "Demagnetization Rate", TapeKind::Float, 5.0f, 50.0f, 10.0f, kTapeHz, TapeMapping::Log},
    {"ApplyNoiseGate", "Apply Noise Gate", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"Feedback", "Feedback", TapeKind::Float, -1.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"ApplyCompander", "Apply Compander", TapeKind::Bool, 0.0f, 1.0f, 0.0f, kTapePercent,
     TapeMapping::Linear},
    {"ApplyFeedbackCompensation", "Compensate Feedback", TapeKind::Bool, 0.0f, 1.0f, 1.0f, kTapePercent,
     TapeMapping::Linear},
    {"LowLatencyMode", "Low Latency Mode", TapeKind::Bool, 0.0f, 1.0f, 0.0f, kTapePercent,
     TapeMapping::Linear},
    {"OutputPad", "Output Pad", TapeKind::Float, -15.0f, 15.0f, 0.0f, kTapeDb, TapeMapping::Linear},
};

// Looked up before the shared block. "Delay" is here rather than in the block because the two
// effects need different ranges: 1 to 10 ms in the chorus, 2 ms to 1 s in the flanger.
constexpr TapeSpec kTapeChorusOwn[] = {
    {"Voices", "Voices", TapeKind::Voices, 2.0f, 8.0f, 8.0f, ParameterUnit::Generic, TapeMapping::Linear},
    {"Delay", "Delay", TapeKind::Float, 0.001f, 0.01f, 0.001f, kTapeSeconds, TapeMapping::Log},
    {"Spread", "Stereo Spread", TapeKind::Float, 0.0f, 1.0f, 1.0f, kTapePercent, TapeMapping::Linear},
};

// The flanger's counterpart, also searched first. FlangeMode starts at 1, the second of its two
// labels, "LFO". LFOFreq is the one entry in these tables with the tempo-sync mapping.
constexpr TapeSpec kTapeFlangerOwn[] = {
    {"Fade", "Fade", TapeKind::Float, 0.01f, 0.3f, 0.01f, kTapePercent, TapeMapping::Linear},
    {"MaxRelativeDelay", "Flange Depth", TapeKind::Float, 0.001f, 0.015f, 0.005f, kTapeSeconds,
     TapeMapping::Log},
    {"RelativeDelay", "Manual Flange", TapeKind::Float, -1.0f, 1.0f, -1.0f, kTapePercent,
     TapeMapping::Linear},
    {"Delay", "Delay", TapeKind::Float, 0.002f, 1.0f, 0.015999999f, kTapeSeconds, TapeMapping::Log},
    {"PhaseInvert", "Phase Invert", TapeKind::Bool, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"FlangeMode", "Flange Mode", TapeKind::FlangeMode, 0.0f, 1.0f, 1.0f, kTapePercent, TapeMapping::Linear},
    {"LFOFreq", "LFO Rate", TapeKind::Float, 0.01f, 10.0f, 0.1f, ParameterUnit::SyncHertz,
     TapeMapping::SyncLog},
    {"LFOPhase", "LFO Phase", TapeKind::Float, -1.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"LFOShape", "LFO Shape", TapeKind::Float, -0.99f, 0.99f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"LFOSymmetry", "LFO Symmetry", TapeKind::Float, -1.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
    {"LFOSwing", "LFO Swing", TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear},
};

// The position here is the position in GetIds, so moving or inserting a name shifts the index of
// those after it. "Voices", for instance, is at index 28. The list holds the chorus's three own
// controls and the whole shared block.
const char* const kTapeChorusOrder[] = {"MagneticHardness",
                                        "Hysteresis",
                                        "NoiseGain",
                                        "Spacing",
                                        "Thickness",
                                        "Azimuth",
                                        "TrackWidthRatio",
                                        "Speed",
                                        "WowMod",
                                        "WowRate",
                                        "FlutterMod",
                                        "FlutterRate",
                                        "NoiseMod",
                                        "NoiseRate",
                                        "InputGain",
                                        "OutputGain",
                                        "ApplyPlayheadFilter",
                                        "NoiseReductionEncoder",
                                        "NoiseReductionDecoder",
                                        "ApplyRecordHead",
                                        "ApplyTransport",
                                        "Mix",
                                        "NRLink",
                                        "Drive",
                                        "NoiseSync",
                                        "DegradeDepth",
                                        "DegradeRate",
                                        "ApplyNoiseGate",
                                        "Voices",
                                        "Feedback",
                                        "Delay",
                                        "Spread",
                                        "ApplyCompander",
                                        "ApplyFeedbackCompensation",
                                        "LowLatencyMode",
                                        "OutputPad"};

// Again the order of the ids, but not the chorus's order: "Feedback" is at index 19 here and at 29
// there, so an index from one set must not be used in the other. The low-latency switch has a
// different name in this list, which FindTapeSpec translates.
const char* const kTapeFlangerOrder[] = {"Fade",
                                         "MaxRelativeDelay",
                                         "RelativeDelay",
                                         "Delay",
                                         "PhaseInvert",
                                         "MagneticHardness",
                                         "Hysteresis",
                                         "NoiseGain",
                                         "Spacing",
                                         "Thickness",
                                         "Azimuth",
                                         "TrackWidthRatio",
                                         "Speed",
                                         "WowMod",
                                         "WowRate",
                                         "FlutterMod",
                                         "FlutterRate",
                                         "NoiseMod",
                                         "NoiseRate",
                                         "Feedback",
                                         "InputGain",
                                         "OutputGain",
                                         "ApplyPlayheadFilter",
                                         "NoiseReductionEncoder",
                                         "NoiseReductionDecoder",
                                         "FlangeMode",
                                         "LFOFreq",
                                         "LFOPhase",
                                         "LFOShape",
                                         "LFOSymmetry",
                                         "LFOSwing",
                                         "ApplyRecordHead",
                                         "ApplyTransport",
                                         "Drive",
                                         "NoiseSync",
                                         "Mix",
                                         "NRLink",
                                         "DegradeDepth",
                                         "DegradeRate",
                                         "ApplyNoiseGate",
                                         "ApplyCompander",
                                         "ApplyFeedbackCompensation",
                                         "ApplyLowLatency",
                                         "OutputPad"};

// Filled once, under the flags below, and only read after that, so references returned by GetIds
// stay good.
std::vector<ParameterId> tapeChorusIds;
std::vector<ParameterId> tapeFlangerIds;
// One flag for each effect, so that either set can be registered without the other.
std::once_flag tapeChorusRegistered;
std::once_flag tapeFlangerRegistered;

/** The entry of a name in a set: its own controls first, then the tape block with the flanger's differences.
 */
TapeSpec FindTapeSpec(const char* name, bool flanger)
{
    // Own entries win over the block, so an effect can replace a shared control by giving an entry
    // of the same name here.
    const TapeSpec* own = flanger ? kTapeFlangerOwn : kTapeChorusOwn;
    const std::size_t ownCount = flanger ? std::size(kTapeFlangerOwn) : std::size(kTapeChorusOwn);
    for (std::size_t i = 0; i < ownCount; ++i)
        if (std::strcmp(own[i].name, name) == 0)
            return own[i];
    // The flanger calls the switch "ApplyLowLatency" while the block has it as "LowLatencyMode".
    // Only the search uses the block's name.
    const char* lookup = flanger && std::strcmp(name, "ApplyLowLatency") == 0 ? "LowLatencyMode" : name;
    // The loop works on a copy of each row, so the changes below leave the constant table as it is
    // for the other effect.
    for (TapeSpec spec : kTapeBlock)
        if (std::strcmp(spec.name, lookup) == 0)
        {
            // Puts the requested name back, so the flanger's switch is registered as
            // "ApplyLowLatency" while its label stays "Low Latency Mode".
            spec.name = name;
            // Wow depth starts at 0 in the flanger, against 0.1 in the chorus.
            if (flanger && spec.kind == TapeKind::WowMod)
                spec.defaultValue = 0.0f;
            // Feedback runs from 0 to 1 in the flanger, against -1 to 1 in the chorus. The default
            // of 0 fits both ranges.
            if (flanger && std::strcmp(name, "Feedback") == 0)
                spec.minimum = 0.0f;
            return spec;
        }
    // A name found in neither table becomes a plain 0 to 1 float labelled with the name itself.
    // The names in both lists above are found, so this only answers a later addition or a
    // misspelling, which would show up as an odd control and not as an error.
    return TapeSpec{name, name, TapeKind::Float, 0.0f, 1.0f, 0.0f, kTapePercent, TapeMapping::Linear};
}

// Returns the id that the registry gives. The switch handles the kinds that are not floats and
// returns from inside; the float kinds leave it and are built at the end. The owner name keeps the
// two effects' parameters of the same name apart.
ParameterId RegisterTapeSpec(const TapeSpec& spec, const char* owner, bool flanger)
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    switch (spec.kind)
    {
    case TapeKind::Bool:
    {
        ParameterDescription<bool> d(spec.name, spec.defaultValue != 0.0f);
        d.displayName = spec.displayName;
        d.ownerType = owner;
        return registry.Register(d);
    }
    case TapeKind::NoiseReduction:
    case TapeKind::FlangeMode:
    case TapeKind::Voices:
    {
        // The table's floats become whole numbers here. The limits in the tables are whole
        // already, so the casts lose nothing: Voices gives 2 to 8 with 8 as its default.
        ParameterDescription<std::int32_t> d(spec.name, static_cast<std::int32_t>(spec.defaultValue),
                                             IntParameterRange{static_cast<std::int32_t>(spec.minimum),
                                                               static_cast<std::int32_t>(spec.maximum)});
        if (spec.kind == TapeKind::NoiseReduction)
        {
            // Four labels for the range 0 to 3 that encoder and decoder both have. A new label
            // needs the count here and the maximum in both table rows raised with it.
            const char* const labels[] = {"None", "Basic PreEmphasis", "Type A", "Type B"};
            MakeEnumEntries(d, labels, 4);
        }
        else if (spec.kind == TapeKind::FlangeMode)
        {
            // Two labels for the range 0 to 1. Voices gets no labels and stays a plain number.
            const char* const labels[] = {"Manual", "LFO"};
            MakeEnumEntries(d, labels, 2);
        }
        d.displayName = spec.displayName;
        d.ownerType = owner;
        return registry.Register(d);
    }
    // Float and WowMod come through here to the float description below.
    default:
        break;
    }
    const ParameterRange range{spec.minimum, spec.maximum};
    ParameterDescription<float> d(spec.name, range, spec.unit, nullptr, spec.defaultValue);
    // A logarithmic scale cannot start at zero, so a row with this mapping needs a minimum above
    // it. The present ones keep to that, the lowest being 0.001 for the chorus's Delay and the
    // flanger's depth. Linear rows set no mapper.
    if (spec.mapping == TapeMapping::Log)
        d.SetLogMapper(range, 0.0f);
    else if (spec.mapping == TapeMapping::SyncLog)
        d.SetSyncFrequencyRange(spec.minimum, spec.maximum, 0.0f);
    // The effect is captured by value because the description keeps the function after this call
    // has returned. The text function gets only the depth and its owner, so a wow rate of 0 is
    // passed along.
    if (spec.kind == TapeKind::WowMod)
        d.valueToText = [flanger](ParameterOwner*, const float& value)
        {
            return flanger ? TapeFlangerProcessor::WowModText(value, 0.0f)
                           : TapeChorusProcessor::WowModText(value, 0.0f);
        };
    d.displayName = spec.displayName;
    d.ownerType = owner;
    return registry.Register(d);
}

// Looks up and registers the names one by one, so that ids[i] belongs to order[i]. The array's
// size is deduced, so a name added to a list needs no count changed.
template <std::size_t N>
void RegisterTapeSet(const char* const (&order)[N], const char* owner, bool flanger,
                     std::vector<ParameterId>& ids)
{
    // The parameters common to processing elements go first. Both effects come through here, so
    // this call must bear being repeated.
    ProcessingElement::RegisterParameters();
    ids.clear();
    for (const char* name : order)
        ids.push_back(RegisterTapeSpec(FindTapeSpec(name, flanger), owner, flanger));
}

// Builds the percentage and, in brackets, the pitch swing. The opening bracket is added here and
// the closing one comes with the unit, so a caller's unit has to end in ")". A depth of 0.1 shows
// as 10 percent.
String TapeWowModText(float value, float wowRate, const char* unit)
{
    // The time scale of the tape's wow belongs to a tape processor's state; none exists, so it is 0.
    constexpr double kTimeScale = 0.0;
    const float scaled = value * 0.3f;
    // Worked out in double and narrowed once at the end. The product is 0 for any finite wow rate,
    // as the time scale is one of its factors.
    const auto cents = static_cast<float>(static_cast<double>(scaled) * 10877.664340385265 *
                                          (kTimeScale * static_cast<double>(wowRate)));
    String text = String::FromFloat(100.0f * value, 1);
    text += String("%");
    text += String(" (\u2248 ");
    text += String::FromFloat(cents, 0);
    text += String(unit);
    return text;
}
} // namespace

// Later calls return without touching the ids. A thread that arrives during the first call waits
// until the vector is complete.
void TapeChorusProcessor::RegisterParameters()
{
    std::call_once(tapeChorusRegistered,
                   [] { RegisterTapeSet(kTapeChorusOrder, "TapeChorusProcessor", false, tapeChorusIds); });
}

// Returns a reference, not a copy. It does not register anything itself, so RegisterParameters has
// to come first.
const std::vector<ParameterId>& TapeChorusProcessor::GetIds() noexcept
{
    return tapeChorusIds;
}

// Differs from the flanger's text only in the unit, the shorter "cts".
String TapeChorusProcessor::WowModText(float value, float wowRate)
{
    return TapeWowModText(value, wowRate, " cts)");
}

// The true passed here selects the flanger's own table, its altered defaults and limits, and its
// wow text. It must match the name list and the owner beside it.
void TapeFlangerProcessor::RegisterParameters()
{
    std::call_once(tapeFlangerRegistered,
                   [] { RegisterTapeSet(kTapeFlangerOrder, "TapeFlangerProcessor", true, tapeFlangerIds); });
}

// Empty until the flanger's own registration has run; registering the chorus does not fill it.
const std::vector<ParameterId>& TapeFlangerProcessor::GetIds() noexcept
{
    return tapeFlangerIds;
}

// Static and free of any state, so the registered text function can call it without a processor at
// hand.
String TapeFlangerProcessor::WowModText(float value, float wowRate)
{
    return TapeWowModText(value, wowRate, " cents)");
}
} // namespace vyr

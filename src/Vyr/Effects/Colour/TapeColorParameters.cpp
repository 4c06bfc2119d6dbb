/*
 * Registers the 42 tape parameters from one constant table and keeps their ids in an array of the
 * same order. RegisterTapeColorParameters walks the table once per process, and RegisterTapeRow
 * turns each row into a typed description according to its kind. FormatWowDepth is attached to the
 * wow depth row and reads the wow rate back through the stored ids, so it relies on the
 * registration having run.
 */
#include "Vyr/Effects/Colour/ColourParameterSets.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
// Entry k is the id of kTapeRows[k]; the entries are 0 until the registration has filled them.
std::array<ParameterId, 42> tapeIds{};
std::once_flag tapeRegistered;
// Index of the "WowRate" row in kTapeRows. A row inserted above it must raise this number, or
// FormatWowDepth reads another parameter.
constexpr std::size_t kTapeWowRate = 9;
/** 2 pi 1200 / ln 2: cents per unit of relative delay-sweep speed. */
constexpr double kTapeCentsPerSweep = 10877.664340385265;

// Selects the value type of the description: the first two are floats, the two list kinds are
// integers with labels, and Text is a string.
enum class TapeKind
{
    Float,
    LogFloat,
    Bool,
    NoiseReduction,
    TextureMode,
    Text,
};

// Bool rows take only the default from the numbers, true above 0.5, and ignore min and max. Text
// rows use the name alone. A null displayName leaves the description's own display name as it is.
struct TapeRow
{
    const char* name;
    const char* displayName;
    TapeKind kind;
    float min;
    float max;
    float defaultValue;
    ParameterUnit unit;
};

constexpr ParameterUnit kPct = ParameterUnit::PercentNormalized;
constexpr ParameterUnit kDb = ParameterUnit::Decibels;
constexpr ParameterUnit kHz = ParameterUnit::Hertz;
constexpr ParameterUnit kNone = ParameterUnit::Generic;

// The order is a contract: it fixes the positions in the array that GetTapeColorParameterIds
// returns. A new row also needs the size raised here, in tapeIds and in the getter's type.
constexpr TapeRow kTapeRows[42] = {
    {"MagneticHardness", "Magnetic Hardness", TapeKind::Float, 0, 1, 1, kPct},
    {"Hysteresis", "Magnetic Resistance", TapeKind::Float, 0, 1, 0, kPct},
    {"NoiseGain", "Noise Gain", TapeKind::Float, -80, -20, -80, kDb},
    {"Spacing", nullptr, TapeKind::Float, 0, 1, 0, kPct},
    {"Thickness", nullptr, TapeKind::Float, 0, 1, 0, kPct},
    {"Azimuth", nullptr, TapeKind::Float, 0, 1, 0, kPct},
    {"TrackWidthRatio", "Width", TapeKind::Float, 0, 1, 0.8f, kPct},
    {"Speed", "Tape Speed", TapeKind::Float, 0, 1.3f, 1, kPct},
    {"WowMod", "Wow Depth", TapeKind::Float, 0, 1, 0, kPct},
    {"WowRate", "Wow Rate", TapeKind::LogFloat, 0.1f, 1.5f, 0.1f, kHz},
    {"FlutterMod", "Flutter Depth", TapeKind::Float, 0, 1, 0, kPct},
    {"FlutterRate", "Flutter Rate", TapeKind::LogFloat, 5, 100, 5, kHz},
    {"NoiseMod", "Random Depth", TapeKind::Float, 0, 1, 0, kPct},
    {"NoiseRate", "Random Rate", TapeKind::LogFloat, 0.1f, 100, 10, kHz},
    {"InputGain", "Input Gain", TapeKind::Float, -40, 40, 0, kDb},
    {"OutputGain", "Output Gain", TapeKind::Float, -40, 40, 0, kDb},
    {"ApplyPlayheadFilter", "Apply Playback Filter", TapeKind::Bool, 0, 0, 1, kNone},
    {"NoiseReductionEncoder", "Noise Reduction Encoder", TapeKind::NoiseReduction, 0, 3, 0, kNone},
    {"NoiseReductionDecoder", "Noise Reduction Decoder", TapeKind::NoiseReduction, 0, 3, 0, kNone},
    {"ApplyRecordHead", "Apply Tape Simulation", TapeKind::Bool, 0, 0, 1, kNone},
    {"ApplyTransport", "Apply Transport Modulations", TapeKind::Bool, 0, 0, 1, kNone},
    {"Mix", nullptr, TapeKind::Float, 0, 1, 1, kPct},
    {"NRLink", "Link NR Encoder and Decoder", TapeKind::Bool, 0, 0, 1, kNone},
    {"Drive", "Drive", TapeKind::Float, 0, 40, 0, kDb},
    {"NoiseSync", "Random Channel Unsync", TapeKind::Bool, 0, 0, 0, kNone},
    {"SpeakerMix", "Speaker Mix", TapeKind::Float, 0, 1, 1, kPct},
    {"SampleGain", "Texture Gain", TapeKind::Float, -40, 0, -12, kDb},
    {"SamplePath", nullptr, TapeKind::Text, 0, 0, 0, kNone},
    {"SpeakerPath", nullptr, TapeKind::Text, 0, 0, 0, kNone},
    {"SampleMode", "Texture Processing Mode", TapeKind::TextureMode, 0, 1, 0, kNone},
    {"Cutoff", "Texture Tone", TapeKind::Float, -1, 1, 0, ParameterUnit::VyrFilter},
    {"DegradeDepth", "Demagnetization Depth", TapeKind::Float, 0, 1, 0, kPct},
    {"DegradeRate", "Demagnetization Rate", TapeKind::LogFloat, 5, 50, 10, kHz},
    {"ApplyNoiseGate", "Apply Noise Gate", TapeKind::Bool, 0, 0, 1, kNone},
    {"ApplyGate", "Apply Noise Gate on Texture", TapeKind::Bool, 0, 0, 1, kNone},
    {"ApplyCompander", "Apply Compander", TapeKind::Bool, 0, 0, 0, kNone},
    {"ApplyTexture", "Apply Texture", TapeKind::Bool, 0, 0, 1, kNone},
    {"ApplySpeaker", "Apply Speaker", TapeKind::Bool, 0, 0, 1, kNone},
    {"SpeakerGain", "Speaker Gain", TapeKind::Float, -6, 6, 0, kDb},
    {"ApplyLowLatency", "Low Latency Mode", TapeKind::Bool, 0, 0, 0, kNone},
    {"OutputPad", "Output Pad", TapeKind::Float, -15, 15, 0, kDb},
    {"Amount", "Amount", TapeKind::Float, 0, 1, 1, kPct},
};
// The position of a label is the parameter's value, so the four entries match the range 0 to 3 of
// the noise reduction rows.
constexpr const char* kNoiseReductionLabels[] = {"None", "Basic PreEmphasis", "Type A", "Type B"};
constexpr const char* kTextureModeLabels[] = {"Pre Tape", "Post Tape"};

template <typename T> void NameTape(ParameterDescription<T>& description, const TapeRow& row)
{
    if (row.displayName != nullptr)
        description.displayName = row.displayName;
}

// Builds the description for the row's kind and returns the id that the registry gives it.
ParameterId RegisterTapeRow(const TapeRow& row)
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    switch (row.kind)
    {
    case TapeKind::Float:
    case TapeKind::LogFloat:
    {
        ParameterDescription<float> d(row.name, {row.min, row.max}, row.unit, nullptr, row.defaultValue);
        NameTape(d, row);
        // A logarithmic scale needs a lower end above 0; the LogFloat rows start at 0.1 or 5.
        if (row.kind == TapeKind::LogFloat)
            d.SetLogMapper({row.min, row.max});
        // The view compares characters; comparing the two pointers would not be reliable.
        if (std::string_view(row.name) == "WowMod")
            d.valueToText = &FormatWowDepth;
        return registry.Register(d);
    }
    case TapeKind::Bool:
    {
        ParameterDescription<bool> d(row.name, row.defaultValue > 0.5f);
        NameTape(d, row);
        return registry.Register(d);
    }
    case TapeKind::NoiseReduction:
    case TapeKind::TextureMode:
    {
        ParameterDescription<std::int32_t> d(
            row.name, static_cast<std::int32_t>(row.defaultValue),
            IntParameterRange{static_cast<std::int32_t>(row.min), static_cast<std::int32_t>(row.max)});
        NameTape(d, row);
        if (row.kind == TapeKind::NoiseReduction)
            MakeEnumEntries(d, kNoiseReductionLabels, 4);
        else
            MakeEnumEntries(d, kTextureModeLabels, 2);
        // Labels are shown; typed text is read as a number.
        d.textToValue = nullptr;
        return registry.Register(d);
    }
    case TapeKind::Text:
    default:
    {
        // A text starts empty whatever the row's numbers say, and it cannot be modulated.
        ParameterDescription<String> d(row.name, String(""), false, true);
        d.SetFlag(ParameterFlag::modulatable, false);
        // The registry registers texts by Add only: the mark the others get is set here.
        d.SetFlag(ParameterFlag::registered, true);
        return registry.Add(d);
    }
    }
}
} // namespace

// Shows the depth in percent and the peak pitch deviation it causes. A sine sweep of the delay has
// its greatest speed at 2 pi x rate x amplitude, and for small speeds the cents are proportional
// to it. Depth 0.5 with a span of 0.01 s and a rate of 1 Hz gives 0.15 x 10877.66 x 0.01, about 16
// cents. An owner that is null or of another type leaves rate or span at 0, and the text then
// shows 0 cents.
String FormatWowDepth(ParameterOwner* owner, const float& depth)
{
    float rate = 0.0f;
    float span = 0.0f;
    // The message thread's formatter: an element is asked what it is only here, never on the render path.
    if (const auto* element = dynamic_cast<const Element*>(owner))
        rate = element->GetParameter<float>(tapeIds[kTapeWowRate]);
    // A separate cast, since the span comes from another interface than the rate and an owner may
    // offer only one of them.
    if (const auto* source = dynamic_cast<const TapeWowSpanSource*>(owner))
        span = source->GetWowSpanSeconds();
    const float peak = 0.3f * depth;
    const auto cents = static_cast<float>(static_cast<double>(peak) * kTapeCentsPerSweep *
                                          (static_cast<double>(span) * static_cast<double>(rate)));
    return String::FromFloat(100.0f * depth, 2) + "%" + " (\xE2\x89\x88 " + String::FromFloat(cents, 0) +
           " cents)";
}

// May be called repeatedly and from several threads: one call does the work, and the others return
// only after the ids are complete.
void RegisterTapeColorParameters()
{
    std::call_once(tapeRegistered,
                   []
                   {
                       for (std::size_t k = 0; k < tapeIds.size(); ++k)
                           tapeIds[k] = RegisterTapeRow(kTapeRows[k]);
                   });
}

// Returns the live array, not a copy; the ids are valid only after RegisterTapeColorParameters.
const std::array<ParameterId, 42>& GetTapeColorParameterIds() noexcept
{
    return tapeIds;
}
} // namespace vyr

/*
 * Wraps the stereo delay kernel BidelqDsp as an element with parameters, voice states and host
 * tempo. Nearly everything hangs on one parameter index: it selects the registered id, the kernel
 * field through a member pointer, and the getter and setter bound in the constructor.
 * RegisterParameters has to fill the ids before an instance uses them, so the constructor calls it
 * first. A changed value lands in the kernel of a state, with a mark where derived data depends on
 * it. Process then passes the tempo and the first two channels to that kernel, whose delay memory
 * comes from the state's Prepare.
 */
#include "Vyr/Effects/Delays/Bidelq.h"

#include "Vyr/Effects/Delays/DualDelay.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/BoolParameterDescription.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all instances and indexed by Bidelq::Index. Entries are 0 until RegisterParameters has
// run.
std::array<ParameterId, Bidelq::kCount> bidelqIds{};
std::once_flag bidelqRegistered;

// The position is the stored value: 0 is "Drop", 1 "Linear", 2 "Cubic". The range and the entry
// count given at registration have to match this list.
constexpr const char* kBidelqInterpolationNames[] = {"Drop", "Linear", "Cubic"};

/** The float field of a parameter index (null for the switches and integers). */
float BidelqDsp::*BidelqFloatField(std::size_t index) noexcept
{
    switch (index)
    {
    case Bidelq::kTapeDrive:
        return &BidelqDsp::tapeDrive;
    case Bidelq::kTapeWarmth:
        return &BidelqDsp::tapeWarmth;
    case Bidelq::kDelayTime:
        return &BidelqDsp::delayTime;
    case Bidelq::kLowCut:
        return &BidelqDsp::lowCut;
    case Bidelq::kHighCut:
        return &BidelqDsp::highCut;
    case Bidelq::kPeakFreq:
        return &BidelqDsp::peakFreq;
    case Bidelq::kPeakGain:
        return &BidelqDsp::peakGain;
    case Bidelq::kPeakQ:
        return &BidelqDsp::peakQ;
    case Bidelq::kPeakCompensation:
        return &BidelqDsp::peakCompensation;
    case Bidelq::kFeedback:
        return &BidelqDsp::feedback;
    case Bidelq::kMix:
        return &BidelqDsp::mix;
    case Bidelq::kRotation:
        return &BidelqDsp::rotation;
    case Bidelq::kInputWidth:
        return &BidelqDsp::inputWidth;
    case Bidelq::kOutputWidth:
        return &BidelqDsp::outputWidth;
    case Bidelq::kDelayRatio:
        return &BidelqDsp::delayRatio;
    case Bidelq::kFeedbackRatio:
        return &BidelqDsp::feedbackRatio;
    case Bidelq::kInputRotation:
        return &BidelqDsp::inputRotation;
    case Bidelq::kOutputRotation:
        return &BidelqDsp::outputRotation;
    case Bidelq::kModDepth:
        return &BidelqDsp::modDepth;
    case Bidelq::kModRate:
        return &BidelqDsp::modRate;
    case Bidelq::kModChannelOffset:
        return &BidelqDsp::modChannelOffset;
    case Bidelq::kDispersionSpread:
        return &BidelqDsp::dispersionSpread;
    case Bidelq::kDispersionFreq:
        return &BidelqDsp::dispersionFreq;
    case Bidelq::kDiffusionSpread:
        return &BidelqDsp::diffusionSpread;
    case Bidelq::kDiffusionAmount:
        return &BidelqDsp::diffusionAmount;
    case Bidelq::kDuckerThreshold:
        return &BidelqDsp::duckerThreshold;
    case Bidelq::kDuckerAttack:
        return &BidelqDsp::duckerAttack;
    case Bidelq::kDuckerHold:
        return &BidelqDsp::duckerHold;
    case Bidelq::kDuckerDecay:
        return &BidelqDsp::duckerDecay;
    case Bidelq::kDuckerAttenuation:
        return &BidelqDsp::duckerAttenuation;
    // The null result is how the constructor tells the kinds apart. A new float index without a
    // case here would be taken for an integer and end up bound to GetInt and SetInt.
    default:
        return nullptr;
    }
}

// The counterpart for switches. The constructor asks it after the float lookup, and an index
// unknown to both is treated as an integer.
bool BidelqDsp::*BidelqBoolField(std::size_t index) noexcept
{
    switch (index)
    {
    case Bidelq::kTapeSaturation:
        return &BidelqDsp::tapeSaturation;
    case Bidelq::kReflection:
        return &BidelqDsp::reflection;
    case Bidelq::kModulation:
        return &BidelqDsp::modulation;
    case Bidelq::kDispersion:
        return &BidelqDsp::dispersion;
    case Bidelq::kDiffusion:
        return &BidelqDsp::diffusion;
    case Bidelq::kCrusher:
        return &BidelqDsp::crusher;
    case Bidelq::kFiltering:
        return &BidelqDsp::filtering;
    case Bidelq::kDuckerBypass:
        return &BidelqDsp::duckerBypass;
    default:
        return nullptr;
    }
}

// Selects the text conversions that BidelqFloat attaches to a description. Unit attaches none and
// leaves the description's own formatting by unit in place.
enum class Shown
{
    Unit,
    Percent,
    Degrees,
    SideRatio,
    StereoRotation
};

// One float parameter as plain data. Rows are found by their index field, so their order in the
// table has no effect on the ids.
struct FloatRow
{
    Bidelq::Index index;
    const char* name;
    const char* display;
    ParameterRange range;
    float value;
    ParameterUnit unit;
    Shown shown;
    /** Below 0: linear. */
    float logOffset;
    const char* help;
};

// Turns a row into a description. The description starts with the mapper built here, or with none,
// and a logarithmic one is set afterwards if the row asks for it.
ParameterDescription<float> BidelqFloat(const FloatRow& row)
{
    std::shared_ptr<ParameterMapper> mapper;
    // The delay time is stored in seconds or in beats depending on the sync mode, so it has a
    // mapper of its own. Its row keeps logOffset below 0, otherwise the call below would set
    // another mapper over this one.
    if (row.index == Bidelq::kDelayTime)
        mapper = std::make_shared<SyncLogMapper>(row.range, 0.01f);
    ParameterDescription<float> d(row.name, row.range, row.unit, std::move(mapper), row.value);
    // Rows with an offset of 0 all have ranges that start above 0. DispersionFreq starts at 0,
    // where a logarithm has no value, and therefore brings an offset of 20.
    if (row.logOffset >= 0.0f)
        d.SetLogMapper(row.range, row.logOffset);
    d.displayName = row.display;
    d.helpText = row.help;
    d.ownerType = "Bidelq";
    // Modulation and automation move the delay at once; the glide smooths it.
    d.smoothed = row.index != Bidelq::kDelayTime;
    // Percent and Degrees replace the output text alone. SideRatio and StereoRotation also need
    // their own parser, because their text holds more than a number.
    switch (row.shown)
    {
    case Shown::Percent:
        d.valueToText = Bidelq::FormatPercent;
        break;
    case Shown::Degrees:
        d.valueToText = DualDelay::FormatDegrees;
        break;
    case Shown::SideRatio:
        d.valueToText = DualDelay::FormatSideRatio;
        d.textToValue = DualDelay::ParseSideRatio;
        break;
    case Shown::StereoRotation:
        d.valueToText = Bidelq::FormatStereoRotation;
        d.textToValue = Bidelq::ParseStereoRotation;
        break;
    case Shown::Unit:
        break;
    }
    return d;
}

ParameterDescription<bool> BidelqBool(const char* name, const char* display, bool value, const char* help)
{
    ParameterDescription<bool> d(name, value);
    d.displayName = display;
    d.helpText = help;
    d.ownerType = "Bidelq";
    return d;
}

// The range is part of the description from the start. A parameter with named values gets its
// entries added by the caller afterwards.
ParameterDescription<std::int32_t> BidelqInt(const char* name, const char* display, std::int32_t value,
                                             IntParameterRange range, const char* help)
{
    ParameterDescription<std::int32_t> d(name, value, range);
    d.displayName = display;
    d.helpText = help;
    d.ownerType = "Bidelq";
    return d;
}

/** The number in a text, trimmed. */
bool ReadBidelqNumber(const String& text, float& number)
{
    // The number is overwritten even if the text does not parse, so callers must check the result
    // before they use it.
    bool ok = false;
    number = text.Trim().ToFloat(&ok);
    return ok;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

BidelqState::BidelqState(const BidelqState& other) noexcept : ProcessingElementState(other)
{
    // Copies the two settings parts of the kernel and nothing else. The rest stays as constructed,
    // because the delay memory handed to the other kernel belongs to the other state, and two
    // kernels writing into it would mix their echoes.
    static_cast<DualDelaySettings&>(dsp) = other.dsp;
    static_cast<BidelqSettings&>(dsp) = other.dsp;
}

// The clone carries the settings but no delay memory yet. ForVoice ties its buffers to the voice's
// pool, and the clone's own Prepare then takes them from there.
ElementState* BidelqState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void BidelqState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Bidelq*>(GetOwner());
    // The prototype holds values to be cloned and does not render, so it is spared the delay
    // memory. The same path serves a state without an owner and a sample rate that is 0, negative
    // or NaN.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
    {
        dsp.Prepare(sampleRate, nullptr);
        return;
    }
    // The size comes from the same FloatsFor that VoiceBytes uses. The two must stay in step, or a
    // voice's pool would be sized for a different amount than is taken here.
    dsp.Prepare(sampleRate, memory.Take(BidelqDsp::FloatsFor(sampleRate)));
    // A copied state received its interpolation as a bare field. Sending the value through the
    // setter, as SetInt does, lets the kernel act on it.
    dsp.SetInterpolation(dsp.interpolation);
    // Comes last, so that the kernel starts from a clean signal state on the memory it has just
    // been given.
    dsp.Reset();
}

void BidelqState::Reset()
{
    dsp.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void Bidelq::RegisterParameters()
{
    // Each constructor calls this, yet the descriptions must enter the registry once, and
    // concurrent first calls have to wait until the ids are filled.
    std::call_once(
        bidelqRegistered,
        []
        {
            // The base registration comes first because it provides the id of the host sync
            // switch, which the constructor binds next to the parameters of this element.
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            const auto plain = ParameterUnit::Generic;
            const auto hz = ParameterUnit::Hertz;
            const auto ms = ParameterUnit::MilliSeconds;
            const auto db = ParameterUnit::Decibels;
            // Fields in order: index, name, display name, range, default, unit, text form,
            // logarithm offset, help. An offset of -1 means a linear mapping, except for the delay
            // time, which has its own mapper.
            const FloatRow rows[] = {
                {kTapeDrive,
                 "TapeDrive",
                 "Tape Drive",
                 {0.0f, 1.0f},
                 0.0f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the amount of overdrive applied to the input of the delay"},
                {kTapeWarmth,
                 "TapeWarmth",
                 "Tape Warmth",
                 {0.0f, 1.0f},
                 0.5f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the amount of pre-emphasis applied before saturation"},
                {kDelayTime,
                 "DelayTime",
                 "Delay Time",
                 {DualDelayDsp::kMinSeconds, DualDelayDsp::kMaxSeconds},
                 0.125f,
                 ParameterUnit::SyncSeconds,
                 Shown::Unit,
                 -1.0f,
                 "Controls the main delay time between echoes. Right-click to toggle parameter lock"},
                {kLowCut,
                 "LowCut",
                 "Low Cut",
                 {20.0f, 4000.0f},
                 20.0f,
                 hz,
                 Shown::Unit,
                 0.0f,
                 "Controls the cutoff frequency of a lowcut / highpass filter applied to the feedback path"},
                {kHighCut,
                 "HighCut",
                 "High Cut",
                 {1000.0f, 20000.0f},
                 20000.0f,
                 hz,
                 Shown::Unit,
                 0.0f,
                 "Controls the cutoff frequency of a highcut / lowpass filter applied to the feedback path"},
                {kPeakFreq,
                 "PeakFreq",
                 "Peak Freq",
                 {20.0f, 20000.0f},
                 1000.0f,
                 hz,
                 Shown::Unit,
                 0.0f,
                 "Controls the center frequency of a peaking EQ filter applied to the delay feedback path"},
                {kPeakGain,
                 "PeakGain",
                 "Peak Gain",
                 {-20.0f, 20.0f},
                 0.0f,
                 db,
                 Shown::Unit,
                 -1.0f,
                 "Controls the gain in decibels of a peaking EQ filter applied to the delay feedback path"},
                // Linear, as the dual delay's: a logarithm over 0..20 has no value at 0.
                {kPeakQ,
                 "PeakQ",
                 "Peak Q",
                 {0.0f, 20.0f},
                 1.0f,
                 plain,
                 Shown::Unit,
                 -1.0f,
                 "Controls the Q / width of a peaking EQ filter applied to the delay feedback path"},
                {kPeakCompensation,
                 "PeakCompensation",
                 "Peak Compensation",
                 {0.0f, 1.0f},
                 1.0f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the amount of gain reduction that is applied to the Peaking EQ to avoid feedback "
                 "instability"},
                {kFeedback,
                 "Feedback",
                 "Feedback",
                 {0.0f, 1.0f},
                 0.3f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the amount of delay that is fed back to the input. Right-click to toggle "
                 "parameter "
                 "lock"},
                {kMix,
                 "Mix",
                 "Mix",
                 {0.0f, 1.0f},
                 0.5f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the ratio between dry and wet signal paths. Right-click to toggle parameter lock"},
                {kRotation,
                 "Rotation",
                 "Rotation",
                 {-180.0f, 180.0f},
                 0.0f,
                 plain,
                 Shown::Degrees,
                 -1.0f,
                 "Rotation or reflection angle applied to the stereo field in the feedback path"},
                {kInputWidth,
                 "InputWidth",
                 "Input Width",
                 {0.0f, 1.0f},
                 1.0f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the input stereo width before entering the delay, 0% corresponds to mono "
                 "conversion"},
                {kOutputWidth,
                 "OutputWidth",
                 "Output Width",
                 {0.0f, 1.0f},
                 1.0f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the width of the stereo image after the delay"},
                {kDelayRatio,
                 "DelayRatio",
                 "Delay L/R",
                 {-0.9f, 0.9f},
                 0.0f,
                 plain,
                 Shown::SideRatio,
                 -1.0f,
                 "Controls the ratio between left and rigth delay times. Use 0.66 for dotted, 0.5 for half "
                 "and "
                 "0.33 for triplet"},
                {kFeedbackRatio,
                 "FeedbackRatio",
                 "Feedback L/R",
                 {-0.9f, 0.9f},
                 0.0f,
                 plain,
                 Shown::SideRatio,
                 -1.0f,
                 "Controls the ratio between left and rigth feedback amounts"},
                {kInputRotation,
                 "InputRotation",
                 "Input Rotation",
                 {-1.0f, 1.0f},
                 0.0f,
                 plain,
                 Shown::StereoRotation,
                 -1.0f,
                 "Rotates the stereo input field. +45\xC2\xB0 corresponds to LR->MS conversion, while "
                 "-45\xC2\xB0 "
                 "does the opposite"},
                {kOutputRotation,
                 "OutputRotation",
                 "Output Rotation",
                 {-1.0f, 1.0f},
                 0.0f,
                 plain,
                 Shown::StereoRotation,
                 -1.0f,
                 "Rotates the stereo output field. -45\xC2\xB0 correspond to MS->LR conversion, while "
                 "+45\xC2\xB0 "
                 "does the opposite"},
                {kModDepth,
                 "ModDepth",
                 "Mod Depth",
                 {0.0f, 20.0f},
                 0.0f,
                 ParameterUnit::Cents,
                 Shown::Unit,
                 -1.0f,
                 "Controls the amount of modulation that is applied to the delay time"},
                {kModRate,
                 "ModRate",
                 "Mod Rate",
                 {0.1f, 10.0f},
                 1.0f,
                 hz,
                 Shown::Unit,
                 0.0f,
                 "Controls the rate of modulation that is applied to the delay time"},
                {kModChannelOffset,
                 "ModChannelOffset",
                 "Mod Channel Offset",
                 {0.0f, 1.0f},
                 1.0f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the difference between the modulation that is applied to the left and right "
                 "delays"},
                {kDispersionSpread,
                 "DispersionSpread",
                 "Dispersion Spread",
                 {1.0f, 100.0f},
                 20.0f,
                 ms,
                 Shown::Unit,
                 1.0f,
                 "Controls the length of the dispersive pulse"},
                {kDispersionFreq,
                 "DispersionFreq",
                 "Dispersion Frequency",
                 {0.0f, 20000.0f},
                 200.0f,
                 hz,
                 Shown::Unit,
                 20.0f,
                 "Controls the center frequency where the dispersion delay is maximal"},
                {kDiffusionSpread,
                 "DiffusionSpread",
                 "Diffusion Spread",
                 {1.0f, 100.0f},
                 20.0f,
                 ms,
                 Shown::Unit,
                 1.0f,
                 "Controls the length of the diffusion pattern"},
                {kDiffusionAmount,
                 "DiffusionAmount",
                 "Diffusion Amount",
                 {0.0f, 1.0f},
                 0.2f,
                 plain,
                 Shown::Percent,
                 -1.0f,
                 "Controls the levels of diffusive delays with respect to the main delay"},
                {kDuckerThreshold,
                 "DuckerThreshold",
                 "Ducker Threshold",
                 {-100.0f, 0.0f},
                 -10.0f,
                 db,
                 Shown::Unit,
                 -1.0f,
                 "Audio input threshold"},
                {kDuckerAttack,
                 "DuckerAttack",
                 "Ducker Attack",
                 {1.0f, 100.0f},
                 1.0f,
                 ms,
                 Shown::Unit,
                 0.0f,
                 "Attack time of the gate"},
                {kDuckerHold,
                 "DuckerHold",
                 "Ducker Hold",
                 {1.0f, 1000.0f},
                 1.0f,
                 ms,
                 Shown::Unit,
                 0.0f,
                 "Hold time of the gate"},
                {kDuckerDecay,
                 "DuckerDecay",
                 "Ducker Decay",
                 {10.0f, 1000.0f},
                 200.0f,
                 ms,
                 Shown::Unit,
                 0.0f,
                 "Decay time of the gate"},
                {kDuckerAttenuation,
                 "DuckerAttenuation",
                 "Ducker Attenuation",
                 {0.0f, 50.0f},
                 20.0f,
                 db,
                 Shown::Unit,
                 -1.0f,
                 "Ducker reduction amount"},
            };
            // Searches the table for the index. An index without a row registers nothing and keeps
            // the id 0, so a new float parameter needs a row here as well as a case in
            // BidelqFloatField.
            const auto registerFloat = [&](Index index)
            {
                for (const FloatRow& row : rows)
                    if (row.index == index)
                    {
                        ParameterDescription<float> d = BidelqFloat(row);
                        bidelqIds[index] = registry.Register(d);
                    }
            };
            const auto registerBool =
                [&](Index index, const char* name, const char* display, bool value, const char* help)
            {
                ParameterDescription<bool> d = BidelqBool(name, display, value, help);
                bidelqIds[index] = registry.Register(d);
            };
            // Registered in index order: the ids follow it.
            for (std::size_t i = 0; i < kCount; ++i)
            {
                const auto index = static_cast<Index>(i);
                // Switches and integers are named one by one, and whatever remains is looked up in
                // the float table. A new switch or integer therefore needs its own case here.
                switch (index)
                {
                case kTapeSaturation:
                    registerBool(index, "TapeSaturation", "Tape Sat On/Off", false, "Tape Saturation On/Off");
                    break;
                case kReflection:
                    registerBool(
                        index, "Reflection", "Reflection", false,
                        "Toggles between rotation and reflection modes, applied to the stereo feedback");
                    break;
                case kModulation:
                    registerBool(index, "Modulation", "Modulation On/Off", true, "");
                    break;
                case kDispersion:
                    registerBool(index, "Dispersion", "Dispersion On/Off", false, "");
                    break;
                case kDiffusion:
                    registerBool(index, "Diffusion", "Diffusion On/Off", false, "");
                    break;
                case kCrusher:
                    registerBool(index, "Crusher", "Crusher On/Off", false, "");
                    break;
                case kFiltering:
                    registerBool(index, "Filtering", "Filtering On/Off", true, "");
                    break;
                case kDuckerBypass:
                    registerBool(index, "DuckerBypass", "Ducker Bypass", true, "Ducker (On/Off)");
                    break;
                case kInterpolation:
                {
                    // The default 1 picks "Linear" from the names above, and the range 0 to 2
                    // covers exactly the three entries.
                    auto d = BidelqInt("Interpolation", "Interpolation", 1, IntParameterRange{0, 2}, "");
                    MakeEnumEntries(d, kBidelqInterpolationNames, 3);
                    bidelqIds[index] = registry.Register(d);
                    break;
                }
                case kCrusherFreq:
                {
                    // The value is a position in the kernel's rate table, not a frequency.
                    // Deriving the last position from the table's size keeps range and default
                    // right if the table grows.
                    const auto last = static_cast<std::int32_t>(BidelqDsp::kCrusherRates) - 1;
                    auto d = BidelqInt("CrusherFreq", "Crusher Freq", last, IntParameterRange{0, last},
                                       "Controls the sampling frequency of the virtual digital converter");
                    // Without this conversion the user would see the bare table position instead
                    // of a rate in kHz.
                    d.valueToText = FormatCrusherFreq;
                    bidelqIds[index] = registry.Register(d);
                    break;
                }
                case kCrusherBits:
                {
                    auto d = BidelqInt("CrusherBits", "Crusher Bits", 16, IntParameterRange{4, 16},
                                       "Controls the number of bits of the virtual digital converter");
                    bidelqIds[index] = registry.Register(d);
                    break;
                }
                default:
                    registerFloat(index);
                    break;
                }
            }
        });
}

ParameterId Bidelq::GetParameterIdAt(std::size_t index) noexcept
{
    // An index past the end gives 0, the same value an id has before registration, so a caller can
    // treat both as "no parameter".
    return index < kCount ? bidelqIds[index] : 0;
}

String Bidelq::FormatPercent(ParameterOwner*, const float& value)
{
    // The stored value is a fraction: 0.125 becomes "12.5 %".
    return String("%1 %").Arg(String::FromFloat(value * 100.0f, 1));
}

String Bidelq::FormatStereoRotation(ParameterOwner*, const float& value)
{
    if (value == 0.0f)
        return String("None");
    return String("%1\xC2\xB0 %2").Arg(String::FromFloat(45.0f * value, 1)).Arg(value >= 0.0f ? "R" : "L");
}

// Reads back what FormatStereoRotation writes and also accepts a plain number in degrees. On
// failure the value is left untouched.
bool Bidelq::ParseStereoRotation(ParameterOwner*, const String& text, float& value)
{
    if (text == String("None"))
    {
        value = 0.0f;
        return true;
    }
    float number = 0.0f;
    bool ok = false;
    // The letter marks where the number ends; it does not decide the sign, which comes from the
    // number itself.
    const char* side = text.Contains("R") ? "R" : (text.Contains("L") ? "L" : nullptr);
    if (side != nullptr)
    {
        // The number before the degree sign, or failing that before the side's letter.
        if (const auto degree = text.IndexOf("\xC2\xB0"))
            ok = ReadBidelqNumber(text.Left(*degree), number);
        // Reached if there is no degree sign or the text before it is not a number: "30 R" is cut
        // to "30 ", trimmed, and read as 30. IndexOf can be dereferenced here because Contains has
        // already found the letter.
        if (!ok)
            ok = ReadBidelqNumber(text.Left(*text.IndexOf(side)), number);
    }
    else
        ok = ReadBidelqNumber(text, number);
    if (ok)
        value = number * 0.022222223f;
    return ok;
}

String Bidelq::FormatCrusherFreq(ParameterOwner*, const std::int32_t& value)
{
    // Holds the position inside the table, so that a value outside the parameter's range shows the
    // nearest end instead of reading beyond the array.
    const auto index =
        static_cast<std::size_t>(std::clamp<std::int32_t>(value, 0, BidelqDsp::kCrusherRates - 1));
    return String("%1 kHz").Arg(BidelqDsp::kCrusherRateTable[index] / 1000);
}

Bidelq::Bidelq(const String& elementName)
    : DelayElement("Bidelq", elementName.IsEmpty() ? String("Bidelq") : elementName)
{
    // Must precede the infos and the generic table below, as both copy ids out of bidelqIds.
    RegisterParameters();
    SetDisplayType("Bidelq");
    // One state serves as the prototype and one as the live state. Both have the same type, which
    // the casts in this class rely on.
    SetStates(new BidelqState(this), new BidelqState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Binds one info per index. The index is stored with the info and passed back to the accessor,
    // so six functions serve the whole parameter set. The first lookup that finds a field decides
    // the value type, which has to agree with the type registered for that id.
    for (std::size_t i = 0; i < kCount; ++i)
    {
        if (BidelqFloatField(i) != nullptr)
            infos.push_back(std::make_unique<ParameterInfo<float>>(bidelqIds[i], this, &Bidelq::GetFloat,
                                                                   &Bidelq::SetFloat, i));
        else if (BidelqBoolField(i) != nullptr)
            infos.push_back(std::make_unique<ParameterInfo<bool>>(bidelqIds[i], this, &Bidelq::GetBool,
                                                                  &Bidelq::SetBool, i));
        else
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(bidelqIds[i], this, &Bidelq::GetInt,
                                                                          &Bidelq::SetInt, i));
    }
    // Bound to SetSyncToHost rather than to a plain field, so that a change made through the
    // parameter also converts the delay time.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Bidelq::GetSyncToHost, &Bidelq::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The generic numbering, independent of the index order: position 0 is the delay time, 1 the
    // delay ratio, 2 the feedback. Inserting or moving an entry shifts what the later numbers
    // address. The ducker's parameters are not listed and are reached through their own ids.
    const Index generic[] = {kDelayTime,
                             kDelayRatio,
                             kFeedback,
                             kFeedbackRatio,
                             kLowCut,
                             kHighCut,
                             kRotation,
                             kInputWidth,
                             kInputRotation,
                             kOutputWidth,
                             kOutputRotation,
                             kModulation,
                             kModDepth,
                             kModRate,
                             kModChannelOffset,
                             kInterpolation,
                             kMix,
                             kFiltering,
                             kPeakFreq,
                             kPeakGain,
                             kPeakQ,
                             kPeakCompensation,
                             kTapeSaturation,
                             kTapeDrive,
                             kTapeWarmth,
                             kReflection,
                             kDispersion,
                             kDispersionFreq,
                             kDispersionSpread,
                             kDiffusion,
                             kDiffusionAmount,
                             kDiffusionSpread,
                             kCrusher,
                             kCrusherFreq,
                             kCrusherBits};
    std::vector<ParameterId> table;
    for (const Index index : generic)
        table.push_back(bidelqIds[index]);
    SetGenericIdTable(std::move(table));
}

float Bidelq::GetFloat(BidelqState* s, std::size_t i) const
{
    // The field pointer is used unchecked. This holds because the constructor binds GetFloat and
    // SetFloat only to indices for which BidelqFloatField returned a field.
    return s->dsp.*BidelqFloatField(i);
}

void Bidelq::SetFloat(BidelqState* s, std::size_t i, float v)
{
    // Stored before the marks below, so that anything derived again because of a mark sees the new
    // value.
    s->dsp.*BidelqFloatField(i) = v;
    switch (i)
    {
    // How long the echoes last depends on how much is fed back and how far apart the repeats are,
    // so either change makes the known tail length obsolete.
    case kFeedback:
    case kDelayTime:
        InvalidateTail();
        break;
    // Affects both sides: the peak filter sits in the feedback path, so its gain changes the decay
    // of the echoes as well as the filter itself.
    case kPeakGain:
        InvalidateTail();
        s->dsp.MarkDirty();
        break;
    // These shape the filters without invalidating the tail; the kernel just has to be told that
    // its filter settings have changed.
    case kLowCut:
    case kHighCut:
    case kPeakFreq:
    case kPeakQ:
        s->dsp.MarkDirty();
        break;
    // Diffusion has a mark of its own, so moving these two does not mark the filters as changed.
    case kDiffusionAmount:
    case kDiffusionSpread:
        s->dsp.MarkDiffusionDirty();
        break;
    // The remaining floats need no mark here; storing the field is all that happens.
    default:
        break;
    }
}

bool Bidelq::GetBool(BidelqState* s, std::size_t i) const
{
    return s->dsp.*BidelqBoolField(i);
}

void Bidelq::SetBool(BidelqState* s, std::size_t i, bool v)
{
    // Used for all switches, none of which sets a mark or invalidates the tail. A switch that
    // comes to do so needs a case distinction like the one in SetFloat.
    s->dsp.*BidelqBoolField(i) = v;
}

std::int32_t Bidelq::GetInt(BidelqState* s, std::size_t i) const
{
    switch (i)
    {
    case kInterpolation:
        return s->dsp.interpolation;
    case kCrusherFreq:
        return s->dsp.crusherFreq;
    // Stands for the crusher's bit depth, the one integer index without a case of its own. A
    // further integer parameter would silently read that field until it gets a case here and in
    // SetInt.
    default:
        return s->dsp.crusherBits;
    }
}

void Bidelq::SetInt(BidelqState* s, std::size_t i, std::int32_t v)
{
    switch (i)
    {
    case kInterpolation:
        // Goes through the kernel's setter, unlike the two crusher values, which are stored as
        // plain fields.
        s->dsp.SetInterpolation(v);
        break;
    case kCrusherFreq:
        s->dsp.crusherFreq = v;
        break;
    default:
        s->dsp.crusherBits = v;
        break;
    }
}

void Bidelq::SetSyncToHost(bool on)
{
    // The conversion starts from the stored number, so running it twice for the same mode would
    // turn beats into beats again and change the delay.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<BidelqState*>(GetPrototypeState());
    // The field holds division beats while synced and seconds otherwise. Only the way back to
    // seconds is given the kernel's shortest and longest delay, since those limits are expressed
    // in seconds.
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->dsp.delayTime)
                               : tempo.BeatsToSeconds(prototype->dsp.delayTime, DualDelayDsp::kMinSeconds,
                                                      DualDelayDsp::kMaxSeconds);
    WriteConvertedValue(*this, bidelqIds[kDelayTime], prototype->dsp.delayTime, converted);
}

std::size_t Bidelq::VoiceBytes() const
{
    // Tells how much pool memory a voice's clone will want: the floats its Prepare takes, in
    // bytes, plus 64.
    return BidelqDsp::FloatsFor(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t Bidelq::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<BidelqState*>(context.GetElementState(*this));
    // Without a state in this context there is no kernel to ask, and the answer is -1, the value
    // BeatRepeat returns for its endless tail.
    if (state == nullptr)
        return -1;
    // The kernel works with its own copies of tempo and sync mode. They are refreshed here because
    // the sync mode may have changed since the last Process, and a synced delay time means a
    // different number of seconds at another tempo.
    state->dsp.tempo = tempo.lastTempo;
    state->dsp.tempoSync = tempo.sync;
    return state->dsp.GetTailLength();
}

void Bidelq::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool& silent)
{
    auto& state = static_cast<BidelqState&>(base);
    // Kept in the element as well, since SetSyncToHost and GetTailLength have no block at hand
    // whose tempo they read. It is stored before the channel check, so a narrow bus also keeps it
    // current.
    tempo.lastTempo = context.tempo;
    state.dsp.tempo = tempo.lastTempo;
    state.dsp.tempoSync = tempo.sync;
    // The kernel is stereo: a narrower bus passes unchanged.
    if (GetChannelCount() < 2)
        return;
    // Works in place on the first two channels. On a wider bus the others keep their input.
    state.dsp.Process(channels[0], channels[1], frames);
    // Echoes can still sound after the input has gone silent, so the output must not stay marked
    // as silent. The early return above leaves the flag as it came, matching the unchanged audio.
    silent = false;
}

// Lets time pass in the kernel without audio buffers. Tempo and sync mode are handed over as in
// Process, so that a synced delay time is read against the current tempo during these frames too.
void Bidelq::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<BidelqState&>(base);
    tempo.lastTempo = context.tempo;
    state.dsp.tempo = tempo.lastTempo;
    state.dsp.tempoSync = tempo.sync;
    state.dsp.ProcessIdle(frames);
}
} // namespace vyr

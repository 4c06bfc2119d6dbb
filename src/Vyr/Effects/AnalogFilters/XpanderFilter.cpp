/*
 * Wraps a multimode filter core as a processing element with parameters, per-voice states and note
 * handling. Parameter setters write straight into the core of the state they are given, and those
 * that affect the filter's design also raise coefficientsChanged. Prepare and incoming notes raise
 * the same flag, so a new rate or a new key reaches the coefficients too. Process hands the block
 * to the core. Frequency, resonance and key tracking use ids shared through FilterParameters; the
 * others are registered here, and both sets must exist before an element binds them.
 */
#include "Vyr/Effects/AnalogFilters/XpanderFilter.h"

#include "Vyr/Effects/AnalogFilters/XpanderModes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Holds only the ids this element registers itself; the shared ones are fetched from
// FilterParameters. All are 0 until registration has run.
struct XpanderIds
{
    ParameterId mode = 0;
    ParameterId distortionType = 0;
    ParameterId drive = 0;
    ParameterId fat = 0;
    ParameterId algorithm = 0;
    ParameterId oversampling = 0;
};
XpanderIds xpanderIds;
std::once_flag xpanderRegistered;

constexpr const char* kXpanderOwner = "XpanderFilter";
constexpr std::array<const char*, 3> kXpanderDistortionLabels{"Soft Sat", "Hard Clip", "Linear"};
constexpr std::array<const char*, 2> kXpanderAlgorithmLabels{"I", "II"};

ParameterDescription<std::int32_t> MakeXpanderEnum(const char* name, const char* displayName,
                                                   std::int32_t defaultValue, const char* const* labels,
                                                   std::int32_t count)
{
    // The range follows from the label count, so three labels allow 0 to 2 and adding a label
    // widens the range by itself.
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, count - 1});
    description.displayName = displayName;
    description.ownerType = kXpanderOwner;
    MakeEnumEntries(description, labels, count);
    return description;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

XpanderFilterState::XpanderFilterState(const XpanderFilterState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), core(other.core, pool)
{
}

ElementState* XpanderFilterState::Clone(MemoryPool& pool) const
{
    // The same pool holds the state object and supplies its core, so both share one lifetime and
    // the pool must outlive the clone.
    return new (pool) XpanderFilterState(*this, &pool);
}

void XpanderFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    // The base runs first, because the next line reads the rate and the channel count back through
    // its getters.
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    core.Prepare(GetSampleRate(), GetOutputNumChannels(0));
    // Coefficients depend on the sample rate, so those from an earlier preparation cannot be kept.
    core.coefficientsChanged = true;
}

void XpanderFilterState::Reset()
{
    core.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void XpanderFilter::RegisterParameters()
{
    std::call_once(
        xpanderRegistered,
        []
        {
            // The constructor binds the shared frequency, resonance and key tracking ids, so they
            // are registered within the same one-time call.
            FilterParameters::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            // Labels are copied in table order, which makes the parameter value the index of the
            // mode in XpanderModes.
            std::array<const char*, kXpanderModeCount> modeLabels{};
            for (std::size_t i = 0; i < modeLabels.size(); ++i)
                modeLabels[i] = XpanderModes()[i].label;
            auto mode = MakeXpanderEnum("Mode", "Mode", kXpanderLp4, modeLabels.data(), kXpanderModeCount);
            xpanderIds.mode = registry.Register(mode);
            auto distortion =
                MakeXpanderEnum("DistortionType", "Distortion Type", 0, kXpanderDistortionLabels.data(),
                                static_cast<std::int32_t>(kXpanderDistortionLabels.size()));
            xpanderIds.distortionType = registry.Register(distortion);

            ParameterDescription<float> drive("Drive", ParameterRange{-20.0f, 20.0f}, ParameterUnit::Decibels,
                                              nullptr, 0.0f);
            drive.ownerType = kXpanderOwner;
            xpanderIds.drive = registry.Register(drive);
            ParameterDescription<float> fat("Fat", ParameterRange{0.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, nullptr, 1.0f);
            fat.displayName = "Boost";
            fat.ownerType = kXpanderOwner;
            xpanderIds.fat = registry.Register(fat);

            auto algorithm = MakeXpanderEnum("Algorithm", "Algorithm", 0, kXpanderAlgorithmLabels.data(),
                                             static_cast<std::int32_t>(kXpanderAlgorithmLabels.size()));
            xpanderIds.algorithm = registry.Register(algorithm);
            ParameterDescription<std::int32_t> oversampling("Oversampling", 1, IntParameterRange{0, 1});
            oversampling.ownerType = kXpanderOwner;
            oversampling.valueToText = [](ParameterOwner*, const std::int32_t& value)
            {
                // The value counts doublings: 0 reads "1x" and 1 reads "2x". Holding it to 0..30
                // keeps the shift defined for a 32-bit int, where a negative count or a shift by
                // 31 or more would not be.
                const std::int32_t octaves = value < 0 ? 0 : std::min(value, 30);
                return String("%1x").Arg(1 << octaves);
            };
            xpanderIds.oversampling = registry.Register(oversampling);
        });
}

ParameterId XpanderFilter::GetModeId() noexcept
{
    return xpanderIds.mode;
}
ParameterId XpanderFilter::GetDistortionTypeId() noexcept
{
    return xpanderIds.distortionType;
}
ParameterId XpanderFilter::GetDriveId() noexcept
{
    return xpanderIds.drive;
}
ParameterId XpanderFilter::GetFatId() noexcept
{
    return xpanderIds.fat;
}
ParameterId XpanderFilter::GetAlgorithmId() noexcept
{
    return xpanderIds.algorithm;
}
ParameterId XpanderFilter::GetOversamplingId() noexcept
{
    return xpanderIds.oversampling;
}

XpanderFilter::XpanderFilter(const String& elementName) : BasicProcessingElement("XpanderFilter", elementName)
{
    // Must precede the bindings, which copy the ids by value.
    RegisterParameters();
    SetDisplayType("Xpander Filter");
    SetStates(new XpanderFilterState(this), new XpanderFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bindFloat = [&](ParameterId id, float (XpanderFilter::*get)(XpanderFilterState*) const,
                         void (XpanderFilter::*set)(XpanderFilterState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    auto bindInt = [&](ParameterId id, std::int32_t (XpanderFilter::*get)(XpanderFilterState*) const,
                       void (XpanderFilter::*set)(XpanderFilterState*, std::int32_t))
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, get, set)); };
    bindFloat(FilterParameters::FreqId(), &XpanderFilter::GetFreq, &XpanderFilter::SetFreq);
    bindFloat(FilterParameters::QId(), &XpanderFilter::GetQ, &XpanderFilter::SetQ);
    bindFloat(xpanderIds.drive, &XpanderFilter::GetDrive, &XpanderFilter::SetDrive);
    bindFloat(FilterParameters::KeyTrackingId(), &XpanderFilter::GetKeyTracking,
              &XpanderFilter::SetKeyTracking);
    bindFloat(xpanderIds.fat, &XpanderFilter::GetFat, &XpanderFilter::SetFat);
    bindInt(xpanderIds.mode, &XpanderFilter::GetMode, &XpanderFilter::SetMode);
    bindInt(xpanderIds.algorithm, &XpanderFilter::GetAlgorithm, &XpanderFilter::SetAlgorithm);
    bindInt(xpanderIds.oversampling, &XpanderFilter::GetOversampling, &XpanderFilter::SetOversampling);
    bindInt(xpanderIds.distortionType, &XpanderFilter::GetDistortionType, &XpanderFilter::SetDistortionType);
    AddParameterInfos(std::move(infos));
    // This table fixes the generic numbering independently of the binding order above: frequency
    // is bound first but is number 1 here, after the mode. Reordering the entries changes which
    // parameter a generic number reaches.
    SetGenericIdTable({xpanderIds.mode, FilterParameters::FreqId(), FilterParameters::QId(),
                       FilterParameters::KeyTrackingId(), xpanderIds.drive, xpanderIds.distortionType,
                       xpanderIds.fat, xpanderIds.algorithm, xpanderIds.oversampling});
}

void XpanderFilter::SetFreq(XpanderFilterState* s, float value)
{
    s->core.cutoff = value;
    // Setters store the value and leave the design work to the core, so several changes between
    // two blocks raise one flag and do not each cost a redesign.
    s->core.coefficientsChanged = true;
}
void XpanderFilter::SetQ(XpanderFilterState* s, float value)
{
    s->core.resonance = value;
    s->core.coefficientsChanged = true;
}
float XpanderFilter::GetDrive(XpanderFilterState* s) const
{
    // The core keeps only the linear gain, so the decibel value is recovered from it and may
    // differ from the one set by float rounding. The logarithm needs a gain above zero, which the
    // power in SetDrive gives over the parameter's range.
    return 20.0f * std::log10(s->core.driveGain);
}
void XpanderFilter::SetDrive(XpanderFilterState* s, float value)
{
    // Decibels to amplitude: 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
    const float gain = std::pow(10.0f, 0.05f * value);
    s->core.driveGain = gain;
    // Gain and target are set together, so no difference is left between them after a change. The
    // coefficients are not marked, as drive is a level and not part of the filter's design.
    s->core.driveTarget = gain;
}
void XpanderFilter::SetKeyTracking(XpanderFilterState* s, float value)
{
    s->core.keyTracking = value;
    s->core.coefficientsChanged = true;
}
void XpanderFilter::SetMode(XpanderFilterState* s, std::int32_t value)
{
    s->core.mode = value;
    s->core.coefficientsChanged = true;
}
void XpanderFilter::SetAlgorithm(XpanderFilterState* s, std::int32_t value)
{
    s->core.algorithm = value;
    s->core.coefficientsChanged = true;
}
void XpanderFilter::SetOversampling(XpanderFilterState* s, std::int32_t value)
{
    s->core.oversampling = value;
    s->core.coefficientsChanged = true;
}
void XpanderFilter::SetDistortionType(XpanderFilterState* s, std::int32_t value)
{
    s->core.distortionType = value;
    s->core.coefficientsChanged = true;
}

ParameterId XpanderFilter::GetParameterId(const char* parameterName) const
{
    // The element's own names are tried first and win over a shared one; 0 means not found. The
    // fallback lets the shared parameters be looked up by name on this element too.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

bool XpanderFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base loads first so that the older attribute, applied afterwards, is not overwritten.
    // The returned result is the base's alone, whether or not the older attribute is present.
    const bool result = BasicProcessingElement::LoadAttributes(node, version);
    // The older misspelt name wins where both are present.
    if (const std::optional<std::int32_t> legacy = XmlGetOptionalInt(node, "DistorsionType"))
        SetParameter(xpanderIds.distortionType, *legacy);
    return result;
}

void XpanderFilter::StoreNote(RenderContext& context, const Event& event)
{
    // The note goes into the state that belongs to this render context, so voices sounding
    // together each track their own key. Without a state there is nothing to tune, and the note is
    // dropped.
    auto* state = static_cast<XpanderFilterState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->core.note = static_cast<float>(event.data1);
    // The cutoff depends on the note through key tracking, so a new key needs new coefficients
    // even when no parameter has moved.
    state->core.coefficientsChanged = true;
}

void XpanderFilter::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    // Both this and NoteOn store the note, so a further note reaching a voice that is already
    // running retunes it as well. Storing the same note twice only repeats the same value.
    StoreNote(context, event);
}

void XpanderFilter::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t XpanderFilter::GetTailLength(RenderContext&)
{
    // One second of frames, 44100 at 44100 Hz, whatever the cutoff and resonance are.
    return static_cast<std::int32_t>(GetSampleRate());
}

void XpanderFilter::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool& silent)
{
    // Set on every block, because the filter can still ring from its stored history after its
    // input has gone quiet.
    silent = false;
    auto& state = static_cast<XpanderFilterState&>(base);
    // Working memory for the block comes from the context's scratch pool, which the core receives
    // with each call.
    state.core.Process(channels, GetChannelCount(), frames, context.GetScratchPool());
}
} // namespace vyr

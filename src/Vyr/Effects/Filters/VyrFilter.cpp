/*
 * Wraps a filter cascade, held in each state, as a processing element with a bipolar cut-off, a Q
 * and a choice of mapping law. Prepare sizes the cascade for the channels and rate, and Process
 * hands it the channels through ProcessBipolarCascade. Loading runs the common attribute code
 * first and then adjusts the result for documents of older format versions. The tail length is
 * worked out from the cascade's present setting, so it changes with cut-off and resonance.
 */
#include "Vyr/Effects/Filters/VyrFilter.h"

#include "Vyr/Effects/Distortion/BipolarFilterTail.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct VyrFilterIds
{
    ParameterId cutoff = 0;
    ParameterId q = 0;
    ParameterId mappingMode = 0;
};
VyrFilterIds vyrFilterIds;
std::once_flag vyrFilterRegistered;

// The index is the stored "MappingMode" value. The parameter range 0 to 2 and kVyrFilterLegacyMode
// both depend on this order and length.
constexpr std::array<const char*, 3> kVyrFilterModeLabels{"Standard", "Legacy 1", "Legacy 2"};
/** The table-driven law older documents were made with. */
constexpr std::int32_t kVyrFilterLegacyMode = 2;
// LoadAttributes puts any document with a lower version on the legacy law. Raising this number
// therefore also moves version 1 documents there unless that test is changed with it.
constexpr int kVyrFilterFormatVersion = 1;
} // namespace

VyrFilterState::VyrFilterState(Element* owner) noexcept : ProcessingElementState(owner)
{
    // Init comes first so that the position and resonance set next are applied to an initialised
    // cascade.
    cascade.Init();
    cascade.SetPosition(0.0f);
    cascade.SetResonance(0.0f);
}

void VyrFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    // The base goes first, since the channel count and rate passed to the cascade are read back
    // from it.
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    cascade.Prepare(GetOutputNumChannels(0), GetSampleRate());
}

void VyrFilter::RegisterParameters()
{
    std::call_once(
        vyrFilterRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            ParameterDescription<float> cutoff("Cutoff", ParameterRange{-1.0f, 1.0f},
                                               ParameterUnit::VyrFilter, nullptr, 0.0f);
            cutoff.ownerType = "VyrFilter";
            vyrFilterIds.cutoff = registry.Add(cutoff);
            ParameterDescription<float> q("Q", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr,
                                          0.0f);
            q.ownerType = "VyrFilter";
            vyrFilterIds.q = registry.Add(q);
            ParameterDescription<std::int32_t> mode("MappingMode", 0, IntParameterRange{0, 2});
            mode.ownerType = "VyrFilter";
            mode.displayName = "Mapping Mode";
            // Each entry takes its array index as value, so a label added to the array appears
            // here by itself, but the integer range above has to be widened by hand.
            for (std::size_t i = 0; i < kVyrFilterModeLabels.size(); ++i)
                mode.entries.push_back({static_cast<std::int32_t>(i), String(kVyrFilterModeLabels[i])});
            mode.setupEnum();
            mode.valueToText = &VyrFilter::MappingModeToText;
            vyrFilterIds.mappingMode = registry.Add(mode);
        });
}

ParameterId VyrFilter::GetCutoffId() noexcept
{
    return vyrFilterIds.cutoff;
}
ParameterId VyrFilter::GetQId() noexcept
{
    return vyrFilterIds.q;
}
ParameterId VyrFilter::GetMappingModeId() noexcept
{
    return vyrFilterIds.mappingMode;
}

String VyrFilter::MappingModeToText(ParameterOwner*, const std::int32_t& value)
{
    // Tested before the cast: -1 as an unsigned index would be a huge number and read far outside
    // the array.
    if (value < 0 || value >= static_cast<std::int32_t>(kVyrFilterModeLabels.size()))
        return String("");
    return String(kVyrFilterModeLabels[static_cast<std::size_t>(value)]);
}

VyrFilter::VyrFilter(const String& elementName) : BasicProcessingElement("VyrFilter", elementName)
{
    // The ids used for the bindings below are 0 until this has run.
    RegisterParameters();
    SetDisplayType("VYR Filter");
    SetStates(new VyrFilterState(this), new VyrFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(vyrFilterIds.cutoff, this, &VyrFilter::GetCutoff,
                                                           &VyrFilter::SetCutoff));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(vyrFilterIds.q, this, &VyrFilter::GetQ, &VyrFilter::SetQ));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        vyrFilterIds.mappingMode, this, &VyrFilter::GetMappingMode, &VyrFilter::SetMappingMode));
    AddParameterInfos(std::move(infos));
}

void VyrFilter::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Set through the reference, so the caller receives it too. A document that comes back with
    // this version keeps its own mapping mode in LoadAttributes.
    version = kVyrFilterFormatVersion;
    BasicProcessingElement::SaveAttributes(node, version);
}

// The common loader has to run first: the values set afterwards are meant to win over what it
// loaded. Its result is returned unchanged, so a missing "VyrFreq" does not count as a failed
// load.
bool VyrFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        // If the attribute is absent or is not a number, the cut-off stays as the common loader
        // left it. A stored 1.5 is held to 1, which reads the table at 800 instead of 1000.
        float position = 0.0f;
        // The table-driven law reads its table at 400 x + 400: the value stays within [-1, 1].
        if (node != nullptr && node->QueryFloatAttribute("VyrFreq", &position) == tinyxml2::XML_SUCCESS)
            Element::SetParameter(vyrFilterIds.cutoff, std::clamp(position, -1.0f, 1.0f));
    }
    // Covers every version below the current one, whether or not a "VyrFreq" was found.
    if (version < kVyrFilterFormatVersion)
        Element::SetParameter(vyrFilterIds.mappingMode, kVyrFilterLegacyMode);
    return loaded;
}

std::int32_t VyrFilter::GetTailLength(RenderContext& context)
{
    // Prefers the state belonging to this render context, so the tail matches the settings being
    // rendered; the live state stands in when the context has none.
    auto* state = static_cast<VyrFilterState*>(context.GetElementState(*this));
    if (state == nullptr)
        state = static_cast<VyrFilterState*>(GetLiveState());
    return BipolarFilterTailSamples(GetSampleRate(), {&state->cascade});
}

std::int32_t BipolarFilterTailSamples(float sampleRate,
                                      std::initializer_list<const VyrFilterHelper2*> cascades)
{
    // A tenth of a second, or longer while a low resonant cut-off rings: sleeping must not cut it off.
    double seconds = 0.1;
    // Takes the longest ring, not the sum. At 48000 Hz a ring of 0.5 s gives 24000 samples, while
    // a ring under 0.1 s, or an empty list, gives 4800.
    for (const VyrFilterHelper2* cascade : cascades)
        seconds = std::max(seconds, BipolarFilterRingSeconds(*cascade, cascade->GetPosition()));
    return static_cast<std::int32_t>(static_cast<double>(sampleRate) * seconds);
}

void VyrFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool&)
{
    ProcessBipolarCascade(static_cast<VyrFilterState&>(base).cascade, channels, GetChannelCount(), frames);
}

void ProcessBipolarCascade(VyrFilterHelper2& cascade, float* const* channels, std::size_t busChannels,
                           std::uint32_t frames) noexcept
{
    // The cascade receives bare channel pointers without a count and goes by the number it was
    // prepared for. With two prepared channels and a bus of one it would read a pointer that is
    // not there, so the block is left unfiltered instead.
    if (busChannels < static_cast<std::size_t>(cascade.GetChannelCount()))
        return;
    cascade.Process(channels, static_cast<std::int32_t>(frames));
}
} // namespace vyr

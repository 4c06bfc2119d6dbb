/*
 * Puts the stereo widening kernel into the engine: registers its four parameters, ties them to the
 * kernel values held in each state, and runs the kernel in place on the channel buffers. The
 * constructor registers the ids before it builds anything from them. A state renders only after
 * Prepare has given its kernel delay lines, from the heap or, for a clone, from the voice's arena.
 * The arena's share is requested ahead of time with the same size formula Prepare uses, so the two
 * must change together.
 */
#include "Vyr/Effects/Colour/Widener.h"

#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
struct WidenerIds
{
    ParameterId delay = 0;
    ParameterId width = 0;
    ParameterId shelfFreq = 0;
    ParameterId shelfGain = 0;
};
WidenerIds widenerIds;
std::once_flag widenerRegistered;
/** The widget kind the side shelf's two controls carry: a secondary control. */
constexpr std::int32_t kWidenerSecondaryWidget = 2;

ParameterId RegisterWidenerShelf(const char* name, const char* displayName, ParameterRange range,
                                 float defaultValue, ParameterUnit unit, bool logarithmic)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "Widener";
    description.widgetKind = kWidenerSecondaryWidget;
    if (logarithmic)
        description.SetLogMapper(range);
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

ElementState* WidenerState::Clone(MemoryPool& pool) const
{
    // The clone is placed in the arena and also remembers it: that pointer is what later makes
    // Prepare take the delay lines from the arena instead of the heap.
    return new (pool) WidenerState(*this, &pool);
}

void WidenerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Element* owner = GetOwner();
    const float rate = GetSampleRate();
    // The prototype keeps its parameter values but no lines. A state that leaves here unprepared
    // still renders, because the kernel returns early without lines and leaves the buffers as they
    // are. The negated comparison also turns away a rate that is not a number.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(rate > 0.0f))
        return;
    const std::uint32_t block = std::max<std::uint32_t>(GetMaxBlockSize(), 1);
    float* memory = nullptr;
    if (voicePool != nullptr)
    {
        // A null result must not reach PrepareChannels, which reads null as a request for heap
        // lines and would then allocate on the thread that starts the voice.
        memory = voicePool->AllocateArray<float>(WidenerDsp::FloatsFor(block, rate));
        // Memory refused: the voice passes its sound unchanged.
        if (memory == nullptr)
            return;
    }
    // For the element's own states memory is still null here, so the kernel sizes its lines on the
    // heap.
    kernel.PrepareChannels(block, GetOutputNumChannels(0), rate, memory);
}

void Widener::RegisterParameters()
{
    // Each constructor comes through here, so the flag keeps later instances from registering the
    // same names again; they find the ids already filled in.
    std::call_once(widenerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       WidenerIds& ids = widenerIds;
                       ids.delay = RegisterColourFloat("Delay", "Delay", {-15.0f, 15.0f}, 0.0f,
                                                       ParameterUnit::MilliSeconds, "Widener");
                       ids.width = RegisterColourFloat("Width", "Width", {-1.0f, 1.0f}, 0.0f,
                                                       ParameterUnit::PercentNormalized, "Widener");
                       ids.shelfFreq =
                           RegisterWidenerShelf("HighShelfFreqSide", "Extra Width Freq", {2000.0f, 20000.0f},
                                                10000.0f, ParameterUnit::Hertz, true);
                       ids.shelfGain =
                           RegisterWidenerShelf("HighSelfGainSide", "Extra Width Gain", {-15.0f, 15.0f}, 0.0f,
                                                ParameterUnit::Decibels, false);
                   });
}

ParameterId Widener::GetDelayId() noexcept
{
    return widenerIds.delay;
}
ParameterId Widener::GetWidthId() noexcept
{
    return widenerIds.width;
}
ParameterId Widener::GetShelfFreqId() noexcept
{
    return widenerIds.shelfFreq;
}
ParameterId Widener::GetShelfGainId() noexcept
{
    return widenerIds.shelfGain;
}

Widener::Widener(const String& elementName) : BasicProcessingElement("Widener", elementName)
{
    RegisterParameters();
    SetDisplayType("VYR Wide");
    SetStates(new WidenerState(this), new WidenerState(this));
    const WidenerIds& ids = widenerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.delay, this, &Widener::GetDelay, &Widener::SetDelay));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.width, this, &Widener::GetWidth, &Widener::SetWidth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.shelfFreq, this, &Widener::GetShelfFreq,
                                                           &Widener::SetShelfFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.shelfGain, this, &Widener::GetShelfGain,
                                                           &Widener::SetShelfGain));
    AddParameterInfos(std::move(infos));
    // The generic order differs from the order of the infos above: Width comes first here, Delay
    // first there. Generic ids follow this table, so reordering it would point them at other
    // parameters.
    SetGenericIdTable({ids.width, ids.delay, ids.shelfFreq, ids.shelfGain});
}

std::int32_t Widener::GetTailLength(RenderContext&)
{
    // Every state of the element is prepared at the element's rate: the longest delay is the same for each.
    return static_cast<std::int32_t>(std::ceil(0.001f * WidenerDsp::kMaxDelayMs * GetSampleRate()));
}

void Widener::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    if (GetChannelCount() < 2)
        return;
    // The cast holds because the constructor and Clone create nothing but WidenerState objects for
    // this element.
    static_cast<WidenerState&>(base).kernel.Process(channels, frames);
}

bool Widener::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base runs first, so values from the older attribute names are applied on top of what it
    // loaded. The result is the base's alone; the older names do not affect it.
    const bool loaded = BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloatInRange(*this, node, "WidenerWidth", widenerIds.width);
        LoadLegacyFloatInRange(*this, node, "WidenerDelay", widenerIds.delay);
    }
    return loaded;
}

void Widener::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Widener::SetParent(Element* newParent)
{
    // The reservation follows the base call so that the keygroup is looked up from the new parent.
    // It is repeated here because moving the element can put it in a different keygroup, whose
    // voices then need the room.
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Widener::ReserveVoiceMemory()
{
    // Held to at least 1, as in WidenerState::Prepare, so that the request covers the array a
    // voice will ask for. The size depends on block size and rate, which is why PrepareSecondState
    // renews it.
    const std::uint32_t block = std::max<std::uint32_t>(GetMaxBlockSize(), 1);
    // Room for the arena's rounding of the one array.
    voiceMemory.ReserveInKeygroupOf(*this,
                                    WidenerDsp::FloatsFor(block, GetSampleRate()) * sizeof(float) + 64);
}
} // namespace vyr

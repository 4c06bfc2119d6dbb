#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include "Vyr/Utils/Bus.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr std::uint32_t kBasicProcessingElementSlot = ProcessingElement::kSubBlockSize;

} // namespace

BasicProcessingElement::BasicProcessingElement(const String& typeName, const String& elementName)
    : ProcessingElement(typeName, elementName)
{
}

void BasicProcessingElement::ProcessIdle(RenderContext&, ProcessingElementState&, std::uint32_t) {}

void BasicProcessingElement::SetOutputBus(unsigned index, Bus* bus)
{
    ProcessingElement::SetOutputBus(index, bus);
    const std::uint32_t before = channelCount;
    processingBus = bus;
    layout = bus != nullptr ? static_cast<std::uint32_t>(bus->GetLayout()) : 0;
    // The bus's own count: a layout it does not know has no channel pointers to read.
    channelCount = bus != nullptr ? static_cast<std::uint32_t>(bus->GetNumChannels()) : 0;
    // Owners prepare an insert before they hand it their bus: what the live state sizes per channel must
    // follow the bus it will process.
    if (IsPrepared() && bus != nullptr && channelCount != before)
        PrepareSecondState();
}

void BasicProcessingElement::PrepareSecondState()
{
    ProcessingElement::PrepareSecondState();
    tailRequery = true;
}

void BasicProcessingElement::InvalidateTail()
{
    tailRequery = true;
}

unsigned BasicProcessingElement::GetInputCount() const
{
    return 1;
}

std::pair<std::int32_t, std::int32_t> BasicProcessingElement::GetInputConfig(unsigned) const
{
    return {1, 1};
}

bool BasicProcessingElement::UpdateSleep(RenderContext& context, std::uint32_t frames)
{
    if (tailRequery)
    {
        // Cleared first: an element that cannot answer yet asks again from inside GetTailLength.
        tailRequery = false;
        tailLength = GetTailLength(context);
    }
    else if (silentSamples == 0)
    {
        // The first silent block after sound: the tail may have changed while sound played.
        tailLength = GetTailLength(context);
    }
    if (tailLength == -1)
    {
        asleep = false;
        silentSamples += frames;
        return true;
    }
    // The count before this block decides: a tail of n samples is rendered whole, then the effect sleeps.
    if (!asleep && silentSamples < static_cast<std::uint64_t>(static_cast<std::int64_t>(tailLength)))
    {
        silentSamples += frames;
        return true;
    }
    asleep = true;
    silentSamples += frames;
    return false;
}

void BasicProcessingElement::Idle(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    state.subBlockOffset = 0;
    if (state.HasFlag(ElementState::kAllConstant))
    {
        ProcessIdle(context, state, frames);
        return;
    }
    state.SetFlag(ElementState::kAllConstant, true);
    for (std::uint32_t j = 0; kBasicProcessingElementSlot * j < frames; ++j)
    {
        ApplySubBlockModulation(context, &state, j);
        ProcessIdle(context, state, std::min(frames - kBasicProcessingElementSlot * j, kBasicProcessingElementSlot));
        state.subBlockOffset += kBasicProcessingElementSlot;
    }
}

void BasicProcessingElement::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    const bool silentInput = processingBus == nullptr || processingBus->IsSilent();
    if (!silentInput)
    {
        silentSamples = 0;
        asleep = false;
    }
    else if (!UpdateSleep(context, frames))
    {
        Idle(context, frames, state);
        return;
    }

    state.subBlockOffset = 0;
    if (processingBus == nullptr)
        return;
    float* const* channels = processingBus->GetWritePointers();
    bool silent = silentInput;
    if (channels == nullptr)
        return;

    if (state.HasFlag(ElementState::kAllConstant))
    {
        Process(context, state, frames, channels, silent);
        return;
    }
    ProcessSubBlocks(context, frames, state, channels, silent);
}

// Out of line: a block taken whole saves no more registers than its one call needs.
[[gnu::noinline]] void BasicProcessingElement::ProcessSubBlocks(RenderContext& context, std::uint32_t frames,
                                                                ProcessingElementState& state,
                                                                float* const* channels, bool& silent)
{
    state.SetFlag(ElementState::kAllConstant, true);
    const std::uint32_t count = std::min(channelCount, kMaxChannels);
    float* pointers[kMaxChannels];
    state.subBlocking = true;
    for (std::uint32_t j = 0; kBasicProcessingElementSlot * j < frames; ++j)
    {
        for (std::uint32_t c = 0; c < count; ++c)
            pointers[c] = channels[c] + state.subBlockOffset;
        ApplySubBlockModulation(context, &state, j);
        Process(context, state, std::min(frames - kBasicProcessingElementSlot * j, kBasicProcessingElementSlot), pointers, silent);
        state.subBlockOffset += kBasicProcessingElementSlot;
    }
    state.subBlocking = false;
}
} // namespace vyr

/*
 * Runs a block's event list through a subclass's transformation unless the element is bypassed.
 * ProcessEvents finds the state, applies pending values, tests the flag, refreshes modulation and
 * only then calls DoProcessEvents. The "Bypass" binding writes through SetBypassed like direct
 * callers, so both reach OnBypassChanged.
 */
#include "Vyr/Engine/Runtime/EventProcessor.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

namespace vyr
{
EventProcessor::EventProcessor(const String& typeName, const String& elementName)
    : Element(typeName, elementName), description(typeName)
{
    // The bypass accessors cast to EventProcessorState unchecked, so replacement states must
    // derive from it.
    SetStates(new EventProcessorState(this), new EventProcessorState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(Element::GetBypassId(), this, &EventProcessor::GetBypass,
                                                          &EventProcessor::SetBypass));
    AddParameterInfos(std::move(infos));
}

EventProcessor::~EventProcessor() = default;

bool EventProcessor::ProcessesWhenBypassed() const
{
    return false;
}

void EventProcessor::ProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Declared first, so that each early return below also gives the scratch memory back.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    ElementState* state = context.GetElementState(*this);
    if (state == nullptr)
        return;
    // Comes before the bypass test, so that a pending change of the flag can count in this very
    // block.
    ApplyPendingParameters();
    if (IsBypassed(state) && !ProcessesWhenBypassed())
        return;
    RefreshModulation(context, frames, state);
    DoProcessEvents(context, events, frames);
}

void EventProcessor::DoProcessEvents(RenderContext&, EventList&, std::uint32_t) {}

void EventProcessor::OnBypassChanged(EventProcessorState&) {}

bool EventProcessor::IsBypassed(const ElementState* state) noexcept
{
    // A null state counts as not bypassed.
    return state != nullptr && static_cast<const EventProcessorState*>(state)->bypassed;
}

void EventProcessor::SetBypassed(EventProcessorState& state, bool bypassed)
{
    if (state.bypassed == bypassed)
        return;
    state.bypassed = bypassed;
    OnBypassChanged(state);
}

bool EventProcessor::GetBypass(ElementState* state) const
{
    return IsBypassed(state);
}

void EventProcessor::SetBypass(ElementState* state, bool bypass)
{
    if (state != nullptr)
        SetBypassed(*static_cast<EventProcessorState*>(state), bypass);
}
} // namespace vyr

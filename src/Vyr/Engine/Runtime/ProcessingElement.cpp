#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Runtime/ProcessingElementSteps.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Utils/Bus.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vyr
{
namespace
{
std::atomic<ParameterId> syncToHostId{0};

/** Queued events expected in one intake, beyond the block's own. */
constexpr std::size_t kQueuedEventsReserve = 16;

/** Stable insertion sort by time: intake lists are short and mostly sorted, and std::stable_sort may take a
    buffer from the heap. */
void SortByTime(EventList& list) noexcept
{
    for (std::size_t i = 1; i < list.size(); ++i)
    {
        if (list[i - 1].time <= list[i].time)
            continue;
        const Event moving = list[i];
        std::size_t j = i;
        while (j > 0 && list[j - 1].time > moving.time)
        {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = moving;
    }
}

bool IsParameterEvent(EventType type) noexcept
{
    return type == EventType::SetFloatParameter || type == EventType::SetIntParameter
           || type == EventType::SetBoolParameter;
}
} // namespace

void ProcessingElement::RegisterParameters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Element::RegisterParameters();
        // Held by each element that binds it: its getter and setter take no state.
        ParameterDescription<bool> syncToHost("SyncToHost", false, false, true);
        syncToHost.displayName = "Synchronize to host tempo";
        syncToHost.helpText = "Synchronize to host tempo";
        syncToHost.SetFlag(ParameterFlag::modulatable, false);
        syncToHostId.store(ParameterRegistry::Instance().Register(syncToHost));
        // The modulation classes every tree holds, in a fixed order (ids follow it).
        SignalConnection::RegisterParameters();
        ControlSignalMapper::RegisterParameters();
        ControlSignalSource::RegisterParameters();
    });
}

ParameterId ProcessingElement::GetSyncToHostId() noexcept
{
    return syncToHostId.load();
}

ProcessingElement::ProcessingElement(const String& typeName, const String& elementName)
    : Element(typeName, elementName), displayType(typeName)
{
    SetStates(new ProcessingElementState(this), new ProcessingElementState(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(Element::GetBypassId(), this, &ProcessingElement::GetBypass,
                                                          &ProcessingElement::SetBypass));
    infos.push_back(std::make_unique<ParameterInfo<String>>(Element::GetDisplayTypeId(), this,
                                                            &ProcessingElement::GetDisplayTypeText, nullptr));
    AddParameterInfos(std::move(infos));
}

ProcessingElement::~ProcessingElement()
{
    // Listeners hear of the death while the element is still a processing element.
    EmitDestroyed();
    for (Bus* bus : outputBuses)
        if (bus != nullptr)
            bus->RemoveUser();
}

// ---- Rendering ------------------------------------------------------------------------------------------------

namespace
{
/** Render's sub-block loop, out of line: a block taken whole sets up no more than its one call. */
__attribute__((noinline)) void RenderSubBlocks(ProcessingElement& element, RenderContext& context,
                                               std::uint32_t frames, ProcessingElementState& state, bool varying)
{
    std::uint32_t subBlock = 0;
    for (std::uint32_t done = 0; done < frames; ++subBlock)
    {
        const std::uint32_t length = std::min(ProcessingElement::kSubBlockSize, frames - done);
        if (varying)
            element.ApplySubBlockModulation(context, &state, subBlock);
        element.ProcessSubBlock(context, state, length);
        done += length;
        state.subBlockOffset = done;
    }
    state.subBlocking = false;
}
} // namespace

[[gnu::noinline]] void detail::RenderSharedSources(const std::vector<ProcessingElement*>& sources,
                                                   RenderContext& context, std::uint32_t frames)
{
    for (ProcessingElement* source : sources)
    {
        if (source->IsPerVoice())
            continue;
        source->ApplyPendingParameters();
        source->EnsureOutput(context, frames, source->GetLiveState());
    }
}

void ProcessingElement::Process(RenderContext& context, std::uint32_t frames)
{
    // Nothing on the render path throws: the scratch pool is given back at the end, not by a scope guard.
    MemoryPool& scratch = context.GetScratchPool();
    const MemoryPool::Position saved = scratch.GetPosition();
    // Once per element, voice and block: a voice's state filed at home is found without a call.
    ElementState* state = StateOf(context, *this);
    if (state == nullptr)
    {
        detail::GiveBack(scratch, saved);
        return;
    }
    detail::ProcessWithState(*this, context, frames, *state, scratch, saved);
}

void ProcessingElement::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    state.subBlockOffset = 0;
    state.subBlocking = true;
    // The block's modulation refresh says whether any parameter moves within the block.
    const bool varying = !state.HasFlag(ElementState::kAllConstant);
    // With no sub-block values to write, an element that renders any length alike takes the block whole.
    if (varying || !rendersAnyLength)
    {
        RenderSubBlocks(*this, context, frames, state, varying);
        return;
    }
    if (frames > 0)
        ProcessSubBlock(context, state, frames);
    state.subBlockOffset = frames;
    state.subBlocking = false;
}

void ProcessingElement::ProcessSubBlock(RenderContext&, ProcessingElementState&, std::uint32_t) {}

std::int32_t ProcessingElement::GetTailLength(RenderContext&)
{
    return -1;
}

void ProcessingElement::InvalidateTail() {}

void ProcessingElement::EnsureOutput(RenderContext&, std::uint32_t, ElementState*) {}

// ---- Events -----------------------------------------------------------------------------------------------------

void ProcessingElement::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                                      std::uint32_t frames)
{
    EventList list{ArenaAllocator<Event>(&context.GetSourcePool())};
    // Room for the block and a few queued events at once: every regrowth leaves its old array in the pool.
    list.reserve(count + kQueuedEventsReserve);
    DrainPendingEvents(list);
    if (filtersQueuedEvents && filtersEvents)
        std::erase_if(list, [&](Event& event) { return !FilterEvent(context, event); });
    for (std::size_t i = 0; i < count; ++i)
    {
        Event event = events[i];
        if (!filtersEvents || FilterEvent(context, event))
            list.push_back(event);
    }
    SortByTime(list);

    for (EventProcessor* processor : eventProcessors)
        processor->ProcessEvents(context, list, frames);

    HandleEvents(context, list);
    for (ProcessingElement* source : sources)
        if (source->receivesEvents)
            source->HandleEvents(context, list);
    ForwardEvents(context, list, frames);
}

void ProcessingElement::HandleEvents(RenderContext& context, const EventList& events)
{
    for (const Event& event : events)
        HandleEvent(context, event);
}

void ProcessingElement::HandleEvent(RenderContext&, const Event& event)
{
    if (!IsParameterEvent(event.type))
        return;
    if ((event.data2 & 0xFF) == Event::kParameterOfVoice)
        return;
    if (event.parameter.target != nullptr && event.parameter.target != this)
        return;
    const auto id = static_cast<ParameterId>(event.data1);
    switch (event.type)
    {
    case EventType::SetFloatParameter:
        if (GetParameterInfo<float>(id) != nullptr)
            SetParameterDeferred(id, event.parameter.floatValue, false);
        break;
    case EventType::SetIntParameter:
        if (GetParameterInfo<std::int32_t>(id) != nullptr)
            SetParameterDeferred(id, static_cast<std::int32_t>(event.parameter.intValue), false);
        break;
    case EventType::SetBoolParameter:
        if (GetParameterInfo<bool>(id) != nullptr)
            SetParameterDeferred(id, event.parameter.boolValue, false);
        break;
    default:
        break;
    }
}

bool ProcessingElement::FilterEvent(RenderContext&, Event&)
{
    return true;
}

void ProcessingElement::ForwardEvents(RenderContext&, EventList&, std::uint32_t) {}

bool ProcessingElement::QueueEvent(const Event& event)
{
    if (!acceptsQueuedEvents.load(std::memory_order_relaxed))
        return false;
    return ParkEvent(event);
}

bool ProcessingElement::ParkEvent(const Event& event)
{
    return pendingEvents != nullptr && pendingEvents->TryPush(event);
}

bool ProcessingElement::QueueEvent(double position)
{
    return QueueEvent(Event::MakeLocate(0, position));
}

void ProcessingElement::ReservePendingEvents(std::size_t capacity)
{
    pendingEvents = std::make_unique<EventRing>(capacity);
}

void ProcessingElement::DrainPendingEvents(EventList& list)
{
    if (pendingEvents == nullptr)
        return;
    Event event;
    while (pendingEvents->TryPop(event))
    {
        // Late by at least one block: they go first, in the order queued, ahead of this block's events.
        event.time = 0;
        list.push_back(event);
    }
}

// ---- Child lists --------------------------------------------------------------------------------------------

namespace
{
/** Inserts an element that a shared pointer may already own (made by the factory) or a raw new one. */
void Insert(Element& parent, Element* child)
{
    if (ElementPtr shared = child->GetSharedPointer())
        parent.InsertOwnedChild(shared);
    else
        parent.AdoptChild(child);
}
} // namespace

void ProcessingElement::AddControlSignalSource(ProcessingElement* source)
{
    if (source == nullptr)
        return;
    const String& current = source->GetName();
    if (current.IsEmpty())
        source->SetName(MakeUniqueName(String(source->GetDisplayType()) + " ", 1));
    else if (FindOwnedChildByName(current) != nullptr)
        source->SetName(MakeUniqueName(current + " ", 1));
    Insert(*this, source);
    sources.push_back(source);
    if (IsPrepared())
        source->Prepare(GetMaxBlockSize(), GetSampleRate());
    SourceAdded.Emit(this, source);
}

void ProcessingElement::RemoveControlSignalSource(ProcessingElement* source)
{
    const auto found = std::find(sources.begin(), sources.end(), source);
    if (found == sources.end())
        return;
    sources.erase(found);
    SourceRemoved.Emit(this, source);
    // Kept alive elsewhere, it must not go on running in the voices through connections whose paths no
    // longer lead to it: they go unbound, as when it goes, before its states leave the voices.
    if (auto* signal = dynamic_cast<ControlSignalSource*>(source))
        signal->ForgetConnections();
    RemoveOwnedChild(source);
}

void ProcessingElement::AddEventProcessor(EventProcessor* processor)
{
    if (processor == nullptr)
        return;
    if (processor->GetName().Get().IsEmpty())
        processor->SetName(MakeUniqueName("EventProcessor", 0));
    Insert(*this, processor);
    eventProcessors.push_back(processor);
    EventProcessorAdded.Emit(this, processor);
}

void ProcessingElement::RemoveEventProcessor(EventProcessor* processor)
{
    const auto found = std::find(eventProcessors.begin(), eventProcessors.end(), processor);
    if (found == eventProcessors.end())
        return;
    eventProcessors.erase(found);
    EventProcessorRemoved.Emit(this, processor);
    RemoveOwnedChild(processor);
}

void ProcessingElement::RemoveAllEventProcessors()
{
    while (!eventProcessors.empty())
        RemoveEventProcessor(eventProcessors.back());
}

// ---- Output buses -------------------------------------------------------------------------------------------

void ProcessingElement::SetOutputBus(unsigned index, Bus* bus)
{
    if (index >= outputBuses.size())
        outputBuses.resize(index + 1, nullptr);
    if (outputBuses[index] != bus)
    {
        if (outputBuses[index] != nullptr)
            outputBuses[index]->RemoveUser();
        if (bus != nullptr)
            bus->AddUser();
        outputBuses[index] = bus;
    }
    MoveVoicePlanEpoch();
    if (index == 0)
        for (ProcessingElement* source : sources)
            source->SetOutputBus(0, bus);
    OutputBusChanged.Emit(this, index);
}

Bus* ProcessingElement::GetOutputBus(unsigned index) const noexcept
{
    return index < outputBuses.size() ? outputBuses[index] : nullptr;
}

ChannelLayout ProcessingElement::GetOutputLayout(unsigned index) const noexcept
{
    const Bus* bus = GetOutputBus(index);
    return bus != nullptr ? bus->GetLayout() : ChannelLayout{};
}

int ProcessingElement::GetOutputNumChannels(unsigned index) const noexcept
{
    return vyr::GetNumChannels(GetOutputLayout(index));
}

Bus* ProcessingElement::FindOutputBusByName(const String& busName) const
{
    for (Bus* bus : outputBuses)
        if (bus != nullptr && bus->GetName() == busName)
            return bus;
    return nullptr;
}

void ProcessingElement::RemoveOutputBus(Bus* bus)
{
    const auto found = std::find(outputBuses.begin(), outputBuses.end(), bus);
    if (found == outputBuses.end() || bus == nullptr)
        return;
    bus->RemoveUser();
    outputBuses.erase(found);
    MoveVoicePlanEpoch();
}

void ProcessingElement::RemoveOutputBusByName(const String& busName)
{
    RemoveOutputBus(FindOutputBusByName(busName));
}

unsigned ProcessingElement::GetInputCount() const
{
    return 1;
}

std::pair<std::int32_t, std::int32_t> ProcessingElement::GetInputConfig(unsigned) const
{
    return {1, 1};
}

// ---- Element operations -----------------------------------------------------------------------------------------

void ProcessingElement::PrepareSecondState()
{
    // A bypassed element without output never renders; its live state can wait until it gets a bus.
    if (outputBuses.empty() && IsBypassed(GetPrototypeState()))
        return;
    Element::PrepareSecondState();
    // Envelopes and LFOs work out their step lengths from the rate: they are prepared with their owner.
    for (ProcessingElement* source : sources)
        source->Prepare(GetMaxBlockSize(), GetSampleRate());
}

// ---- Bindings -------------------------------------------------------------------------------------------------

bool ProcessingElement::GetBypass(ElementState* state) const
{
    return IsBypassed(state);
}

void ProcessingElement::SetBypass(ElementState* state, bool bypass)
{
    if (state == nullptr)
        return;
    static_cast<ProcessingElementState*>(state)->bypassed = bypass;
    // Queuing threads read this copy, never the state that the audio thread writes.
    if (state == GetPrototypeState())
        acceptsQueuedEvents.store(!bypass, std::memory_order_relaxed);
}

String ProcessingElement::GetDisplayTypeText(ElementState*) const
{
    return displayType;
}
} // namespace vyr

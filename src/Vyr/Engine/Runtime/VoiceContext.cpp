#include "Vyr/Engine/Runtime/VoiceContext.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <algorithm>

namespace vyr
{
VoiceContext::VoiceContext() : arena(kArenaSize), sideArena(kArenaSize) {}

VoiceContext::VoiceContext(std::byte* arenaBlock) : arena(arenaBlock, kArenaSize), sideArena(kArenaSize) {}

VoiceContext::VoiceContext(const LentArenas& lent)
    : arena(lent.arenaFirst, lent.arenaFirstBytes, kArenaSize),
      sideArena(lent.sideFirst, lent.sideFirstBytes, kArenaSize)
{
    // The lists of blocks have room reserved: lending can only fail on a size the pool refuses.
    arena.LendBlock(lent.arenaSpare, kArenaSize);
    sideArena.LendBlock(lent.sideSpare, kArenaSize);
}

VoiceContext::~VoiceContext()
{
    DestroyStates();
}

namespace
{
/** Marks the slot of a removed state: probes go on past it, as the states filed after it may lie beyond. */
const char removedStateMark = 0;
const Element* const kRemovedState = reinterpret_cast<const Element*>(&removedStateMark);
} // namespace

std::size_t VoiceContext::HomeSlotOf(const Element& element) noexcept
{
    return element.GetSerial() & (kNumStateSlots - 1);
}

void VoiceContext::Init(RenderContext& context, const Event& event, Keygroup* owner)
{
    MoveHoldCount();
    startEvent = event;
    hasCurrentEvent = false;
    noteId = event.IsNote() ? event.note.noteId.ValueOr(0) : 0;
    if (event.IsNote() && !event.note.noteId.HasValue())
        noteId = NextEventId();
    voiceId = NextEventId();
    keygroup = owner;
    const auto absolute = static_cast<std::int64_t>(context.GetRunningSampleCount() + context.GetSubBlockOffset())
                          + event.time;
    startStamp = static_cast<std::uint64_t>(std::max<std::int64_t>(absolute, 0));
    allocationTime = context.GetRunningSampleCount();
    unisonIndex = 0;
    unisonCount = 1;
    numPendingEvents = 0;
    state = State::Pending;
}

void VoiceContext::Start(RenderContext&)
{
    MoveHoldCount();
    currentEvent = startEvent;
    hasCurrentEvent = true;
    sustainMark = 0;
    state = State::Playing;
}

bool VoiceContext::Retarget(RenderContext&, const Event& event)
{
    if (state != State::Playing)
        return false;
    SetCurrentEvent(event);
    return true;
}

bool VoiceContext::Release(RenderContext&, const Event& event)
{
    if (state != State::Playing)
        return false;
    SetCurrentEvent(event);
    state = State::Released;
    return true;
}

void VoiceContext::Stop()
{
    MoveHoldCount();
    if (state == State::Playing)
        for (CounterNode* node = counters; node != nullptr; node = node->next)
            if (*node->counter > 0)
                --*node->counter;
    state = State::Stopping;
}

void VoiceContext::Reset()
{
    MoveHoldCount();
    DestroyStates();
    counters = nullptr;
    keygroup = nullptr;
    stolen = false;
    stealGain = 1.0f;
    stealStep = 0.0f;
    sustainMark = 0;
    hasCurrentEvent = false;
    numPendingEvents = 0;
    unisonIndex = 0;
    unisonCount = 1;
    state = State::Idle;
    // The states are gone; only now may their memory be reused.
    arena.Rewind();
    sideArena.Rewind();
    // Only this thread writes it: no read-modify-write. A layer that ends fences after its voices' resets
    // before it waits out the walks that may have read a life before (WaitForChokeWalks).
    life.store(life.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void VoiceContext::DestroyStates() noexcept
{
    // Forgotten before they are destroyed: a destructor that looks a state up finds none.
    StateNode* const first = filed;
    filed = nullptr;
    overflow = nullptr;
    if (filledSlots > 0)
        slots.fill(StateSlot{});
    filledSlots = 0;
    // The nodes go with the side arena's rewind: only the states are visited.
    for (StateNode* node = first; node != nullptr; node = node->nextFiled)
        MemoryPool::Destroy(node->state);
}

void VoiceContext::StartStealFade(std::uint32_t samples)
{
    MoveHoldCount();
    stolen = true;
    if (samples == 0)
    {
        stealGain = 0.0f;
        stealStep = 0.0f;
        return;
    }
    stealStep = stealGain / static_cast<float>(samples);
}

bool VoiceContext::AdvanceStealFade(std::uint32_t frames) noexcept
{
    if (stealStep > 0.0f)
    {
        stealGain -= stealStep * static_cast<float>(frames);
        if (stealGain <= 0.0f)
        {
            stealGain = 0.0f;
            stealStep = 0.0f;
        }
    }
    return stolen && stealGain <= 0.0f;
}

ElementState* VoiceContext::FindElementState(const Element& element) const noexcept
{
    // The table is never full, so the probe ends at a free slot.
    for (std::size_t i = HomeSlotOf(element);; i = (i + 1) & (kNumStateSlots - 1))
    {
        const StateSlot& slot = slots[i];
        if (slot.element == &element)
            return slot.state;
        if (slot.element == nullptr)
            break;
    }
    for (const StateNode* node = overflow; node != nullptr; node = node->nextOverflow)
        if (node->element == &element)
            return node->state;
    return nullptr;
}

ElementState* VoiceContext::GetElementState(RenderContext& context, Element& element)
{
    // The context makes states for its current voice: this one, for the length of the call.
    VoiceContext* const current = context.GetCurrentVoice();
    context.SetCurrentVoice(this);
    ElementState* state = context.GetElementState(element);
    context.SetCurrentVoice(current);
    return state;
}

bool VoiceContext::AddElementState(Element& element, ElementState* elementState) noexcept
{
    if (FindElementState(element) != nullptr)
        return false;
    return AddUnfiledElementState(element, elementState);
}

bool VoiceContext::AddUnfiledElementState(Element& element, ElementState* elementState) noexcept
{
    if (elementState == nullptr)
        return false;
    // A state that owns nothing and finds a slot needs no node: Reset has nothing to do for it, and the
    // voice's end touches none of the lines of states its blocks never read.
    const bool slotFree = filledSlots < kMaxFilledStateSlots;
    const bool destroyed = !element.VoiceStateOwnsNothing();
    StateNode* node = nullptr;
    if (destroyed || !slotFree)
    {
        node = sideArena.New<StateNode>(StateNode{&element, elementState, nullptr, nullptr});
        if (node == nullptr)
            return false;
    }
    // A state the voice's passes found missing is there from now on.
    MoveHoldCount();
    if (destroyed)
    {
        node->nextFiled = filed;
        filed = node;
    }
    if (slotFree)
    {
        std::size_t i = HomeSlotOf(element);
        while (slots[i].element != nullptr && slots[i].element != kRemovedState)
            i = (i + 1) & (kNumStateSlots - 1);
        if (slots[i].element == nullptr)
            ++filledSlots;
        slots[i] = StateSlot{&element, elementState};
        return true;
    }
    node->nextOverflow = overflow;
    overflow = node;
    return true;
}

void VoiceContext::RemoveElementState(const Element& element) noexcept
{
    MoveHoldCount();
    bool found = false;
    for (std::size_t i = HomeSlotOf(element); slots[i].element != nullptr; i = (i + 1) & (kNumStateSlots - 1))
        if (slots[i].element == &element)
        {
            slots[i] = StateSlot{kRemovedState, nullptr};
            found = true;
            break;
        }
    if (!found)
    {
        StateNode** link = &overflow;
        while (*link != nullptr && (*link)->element != &element)
            link = &(*link)->nextOverflow;
        if (*link == nullptr)
            return;
        *link = (*link)->nextOverflow;
    }
    // The node stays on the filed chain, without a state, until Reset; a state that owns nothing has no node
    // there, and its memory waits for the rewind.
    for (StateNode* node = filed; node != nullptr; node = node->nextFiled)
        if (node->element == &element && node->state != nullptr)
        {
            MemoryPool::Destroy(node->state);
            node->state = nullptr;
            node->element = nullptr;
            return;
        }
}

bool VoiceContext::AddVoiceCounter(int* counter) noexcept
{
    auto* node = sideArena.New<CounterNode>(CounterNode{counter, counters});
    if (node == nullptr)
        return false;
    counters = node;
    return true;
}

bool VoiceContext::QueuePendingEvent(const Event& event) noexcept
{
    if (numPendingEvents == kPendingEventCapacity)
        return false;
    MoveHoldCount();
    pendingEvents[numPendingEvents++] = event;
    return true;
}

void VoiceContext::SetCurrentEvent(const Event& event) noexcept
{
    MoveHoldCount();
    currentEvent = event;
    hasCurrentEvent = true;
}

void VoiceContext::SetUnison(int index, int count) noexcept
{
    MoveHoldCount();
    unisonIndex = index;
    unisonCount = count;
}

void intrusive_ptr_add_ref(VoiceContext* voice) noexcept
{
    voice->references.fetch_add(1, std::memory_order_relaxed);
}

void intrusive_ptr_release(VoiceContext* voice) noexcept
{
    if (voice->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (voice->pool != nullptr)
        voice->pool->Release(voice);
    else
        delete voice;
}
} // namespace vyr

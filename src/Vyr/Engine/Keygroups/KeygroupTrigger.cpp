// The keygroup's triggering: what it does with the events its layer hands it (trigger mode, sync, latch),
// and how a voice starts, moves to a new note and is released on it (trigger rules, per-note values).
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <algorithm>
#include <limits>

namespace vyr
{
namespace
{
/** The mark a layer puts on a note-on it hands back at a beat or bar. */
constexpr std::int32_t kSyncedMark = 1;

bool IsSynced(const Event& event) noexcept
{
    return event.reserved == kSyncedMark;
}

/** The note-off a velocity-0 note-on stands for. */
Event MakeNoteOffFor(const Event& noteOn) noexcept
{
    Event noteOff = Event::Make(EventType::NoteOff, noteOn.time);
    noteOff.port = noteOn.port;
    noteOff.channel = noteOn.channel;
    noteOff.layer = -1;
    noteOff.data1 = noteOn.data1;
    noteOff.note.vol = 1.0f;
    return noteOff;
}

/** The note-on a release trigger starts with: the note-off's note and velocity and per-note values. */
Event MakeReleaseNoteOn(const Event& noteOff) noexcept
{
    Event noteOn = Event::Make(EventType::NoteOn, noteOff.time);
    noteOn.port = noteOff.port;
    noteOn.channel = noteOff.channel;
    noteOn.layer = noteOff.layer;
    noteOn.data1 = noteOff.data1;
    noteOn.data2 = noteOff.data2;
    noteOn.note.noteId = noteOff.note.noteId;
    noteOn.note.vol = noteOff.note.vol;
    noteOn.note.pan = noteOff.note.pan;
    noteOn.note.tune = noteOff.note.tune;
    return noteOn;
}

bool ReleasesAtStart(std::int32_t mode) noexcept
{
    return mode != VoiceSource::kTriggerOn;
}

bool ChildrenKeepToOwnStates(const Element& element) noexcept;

/** Whether the element and everything under it keep a state per voice, their modulation holders and
    connections too, and every connection takes its values from a source that does: an element out of the
    voices starts, releases and renders every voice on its one live state, and a source out of them renders
    its values once for all. A source per voice elsewhere (the layer's glide) has its own state in each voice
    as well. */
bool KeepsToOwnStates(const Element& element) noexcept
{
    if (!element.IsPerVoice())
        return false;
    for (const ElementParamEnvelope* holder : element.GetModulationHolders())
    {
        if (holder == nullptr)
            continue;
        if (!holder->IsPerVoice())
            return false;
        for (const std::uint32_t mode : {0u, 1u})
            for (const SignalConnection* connection : holder->GetConnectionList(mode))
            {
                if (connection == nullptr)
                    continue;
                const ControlSignalSource* source = connection->GetSource();
                if (!connection->IsPerVoice() || (source != nullptr && !source->IsPerVoice()))
                    return false;
            }
    }
    // An insert chain's inserts are among the children, and they enter and leave it under the chain's lock
    // alone: while an editor holds it the children are not walked, and the answer is no (the layer then cuts
    // its voices at the event, as for a keygroup whose voices have not shown themselves private).
    RecursiveLock* const chainLock = element.GetInsertChainLockIfAny();
    if (chainLock == nullptr)
        return ChildrenKeepToOwnStates(element);
    const ScopedRecursiveTryLock chain(*chainLock);
    return chain.IsLocked() && ChildrenKeepToOwnStates(element);
}

bool ChildrenKeepToOwnStates(const Element& element) noexcept
{
    for (const ElementPtr& child : element.GetOwnedChildren())
        if (child != nullptr && !KeepsToOwnStates(*child))
            return false;
    return true;
}
} // namespace

// ---- Events from the layer
// ---------------------------------------------------------------------------------------

void Keygroup::HandleLayerEvent(RenderContext& context, const Event& event)
{
    switch (event.type)
    {
    case EventType::NoteOn:
        HandleNoteOn(context, event);
        break;
    case EventType::NoteOff:
        HandleNoteOff(context, event);
        break;
    case EventType::SequenceStart:
        StartLoops(context, false);
        break;
    case EventType::SequenceStop:
        StopLoops(context, true);
        break;
    case EventType::TransportStart:
        StartLoops(context, true);
        break;
    case EventType::TransportStop:
        // The layer has released every voice already.
        StopLoops(context, false);
        break;
    case EventType::SetFloatParameter:
    case EventType::SetIntParameter:
    case EventType::SetBoolParameter:
        HandleEvent(context, event);
        break;
    default:
        break;
    }
}

void Keygroup::HandleNoteOn(RenderContext& context, const Event& event)
{
    Layer* owner = GetLayer();
    if (owner == nullptr)
        return;
    if (event.data2 <= 0)
    {
        // A velocity-0 note-on releases but never starts a release trigger.
        if (!latchTrigger)
        {
            owner->ReleaseVoices(context, MakeNoteOffFor(event), *this);
            DropDeferredNotes(event.data1);
        }
        return;
    }
    if (latchTrigger)
    {
        if (triggerSync != kSyncImmediate && !IsSynced(event))
        {
            owner->DeferEvent(context, event, triggerSync, *this);
            return;
        }
        // Pressing a latched key again releases it.
        if (owner->ReleaseVoices(context, MakeNoteOffFor(event), *this))
            return;
        owner->StartVoices(context, event, *this);
        return;
    }
    if (triggerSync == kSyncImmediate || IsSynced(event))
        owner->StartVoices(context, event, *this);
    else
        owner->DeferEvent(context, event, triggerSync, *this);
}

void Keygroup::HandleNoteOff(RenderContext& context, const Event& event)
{
    Layer* owner = GetLayer();
    if (owner == nullptr)
        return;
    if (triggerMode != kTriggerOn)
    {
        StartOrDefer(context, MakeReleaseNoteOn(event));
        return;
    }
    if (latchTrigger)
        return;
    owner->ReleaseVoices(context, event, *this);
    DropDeferredNotes(event.data1);
}

void Keygroup::DropDeferredNotes(std::int32_t key)
{
    if (triggerSync == kSyncImmediate)
        return;
    if (Layer* owner = GetLayer())
        owner->DropDeferredEvents(key, triggerSync);
}

void Keygroup::StartOrDefer(RenderContext& context, const Event& event)
{
    Layer* owner = GetLayer();
    if (triggerSync == kSyncImmediate)
        owner->StartVoices(context, event, *this);
    else
        owner->DeferEvent(context, event, triggerSync, *this);
}

bool Keygroup::StartsVoicesAlone(const Event& noteOn) const noexcept
{
    return !latchTrigger && GetExclusiveGroup() < 1 && (triggerRule == kRuleAll || slots.size() < 2) &&
           noteOn.note.oscIndex.present == 0 &&
           (VoicesHaveStayedPrivate() || (!HasSeenSharedState() && KeepsVoicesToOwnStates()));
}

bool Keygroup::ReleasesVoicesAlone() const noexcept
{
    return ReleasesHaveStayedPrivate() || (!HasSeenSharedState() && KeepsVoicesToOwnStates());
}

bool Keygroup::KeepsVoicesToOwnStates() const noexcept
{
    return KeepsToOwnStates(*this);
}

bool Keygroup::IsPlayable(RenderContext&, const Event&)
{
    return std::any_of(slots.begin(), slots.end(),
                       [](const OscillatorSlot& slot) { return slot.contract->IsReady(); });
}

// ---- Voice start
// ---------------------------------------------------------------------------------------------------

void Keygroup::BeginVoice(RenderContext& context, VoiceContext&)
{
    VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return;
    StartVoice(context, voice->GetStartEvent());
}

void Keygroup::RetargetVoice(RenderContext& context, VoiceContext&, const Event& event)
{
    NoteOn(context, event);
}

void Keygroup::ReleaseVoice(RenderContext& context, VoiceContext&, const Event& event)
{
    NoteOff(context, event);
}

std::int32_t Keygroup::GetModulationStartOffset(const Event& event) const noexcept
{
    if (triggerMode != kTriggerOffEnvelope && triggerMode != kTriggerOffVelocityEnvelope)
        return 0;
    const Layer* owner = GetLayer();
    if (owner == nullptr || !event.IsNote() || event.data1 < 0 || event.data1 >= MidiState::kKeyCount)
        return 0;
    const MidiState::NoteRecord& record = owner->GetMidiState().notes[static_cast<std::size_t>(event.data1)];
    if (!record.onTime.has_value() || !record.offTime.has_value())
        return 0;
    // A note-off older than the last note-on (the key struck again before this voice started) says nothing
    // of how long it was held. A hold beyond the offset's range saturates rather than wrap to a short one.
    const std::int64_t held = *record.offTime - *record.onTime;
    if (held <= 0)
        return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(held, std::numeric_limits<std::int32_t>::max()));
}

void Keygroup::StartVoice(RenderContext& context, const Event& event)
{
    VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return;
    // The voice's state is a snapshot of the prototype with the values set since the last block.
    ApplyPendingParameters();
    // A state the voice could not file (its arena is full) would be the shared live state: the voice then
    // plays nothing rather than write into every other voice's values.
    auto* state = static_cast<KeygroupState*>(context.GetElementState(*this));
    if (state == nullptr || voice->FindElementState(*this) != state)
        return;
    state->mutedLastBlock = IsMutedInHierarchy() || !IsAudibleUnderSolo();
    if (event.IsNote())
        state->rangeGain = ComputeRangeGain(event.data1, event.data2);

    // What the synth element's start does, with the modulation starting that far in: a release-triggered
    // voice's envelopes have gone through the time the key was held.
    StartModulationVoices(context, event, GetModulationStartOffset(event), state);
    StartVoiceOnInserts(context, event);
    StartVoiceOnBusRouters(context, event);
    ChooseOscillators(context, event, *state);

    if (event.IsNote())
        ApplyNoteValues(*voice, event, *state);
    if (ReleasesAtStart(triggerMode))
        NoteOff(context, event);
}

bool Keygroup::IsOscillatorReady(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < slots.size() &&
           slots[static_cast<std::size_t>(index)].contract->IsReady();
}

void Keygroup::ChooseOscillators(RenderContext& context, const Event& event, KeygroupState& state)
{
    const auto count = static_cast<std::int32_t>(slots.size());
    if (event.IsNote() && event.note.oscIndex.present != 0)
    {
        // An index outside the list leaves every ready oscillator to start at its first render.
        const std::int32_t index = event.note.oscIndex.value;
        if (IsOscillatorReady(index))
        {
            slots[static_cast<std::size_t>(index)].element->StartVoice(context, event);
            state.SetOscillatorIndex(index);
        }
        return;
    }
    if (triggerRule == kRuleAll || count < 2)
    {
        for (OscillatorSlot& slot : slots)
            if (slot.contract->IsReady())
                slot.element->StartVoice(context, event);
        return;
    }
    // After the list shrank the position may point past its end: it starts over.
    const std::int32_t current = nextOscillator >= 0 && nextOscillator < count ? nextOscillator : 0;
    if (IsOscillatorReady(current))
        slots[static_cast<std::size_t>(current)].element->StartVoice(context, event);
    state.SetOscillatorIndex(current);
    AdvanceRule(current, count);
}

void Keygroup::AdvanceRule(std::int32_t current, std::int32_t count)
{
    if (triggerRule == kRuleCycle)
    {
        nextOscillator = (current + 1) % count;
        return;
    }
    if (triggerRule == kRuleRandom)
    {
        nextOscillator = random.nextInt(count);
        return;
    }
    // Random cycle: each pass plays every oscillator once, and a pass never starts with the one that ended
    // the pass before. The bag's capacity is the oscillator count, so refilling never allocates.
    if (randomCycleBag.empty())
    {
        std::int32_t first = random.nextInt(count);
        while (first == current)
            first = random.nextInt(count);
        randomCycleBag.push_back(first);
        for (std::int32_t place = 1; place < count; ++place)
        {
            std::int32_t drawn = random.nextInt(count);
            while (std::find(randomCycleBag.begin(), randomCycleBag.end(), drawn) != randomCycleBag.end())
                drawn = random.nextInt(count);
            randomCycleBag.push_back(drawn);
        }
        std::swap(randomCycleBag.front(), randomCycleBag.back());
    }
    nextOscillator = randomCycleBag.back();
    randomCycleBag.pop_back();
}

// ---- Re-target and release
// ---------------------------------------------------------------------------------------

void Keygroup::NoteOn(RenderContext& context, const Event& event)
{
    BasicSynthElement::NoteOn(context, event);
    VoiceContext* voice = context.GetCurrentVoice();
    const auto* state =
        voice != nullptr ? static_cast<const KeygroupState*>(voice->FindElementState(*this)) : nullptr;
    const std::int32_t index = state != nullptr ? state->GetOscillatorIndex() : -1;
    if (index < 0)
    {
        for (OscillatorSlot& slot : slots)
            if (slot.contract->IsReady() && voice != nullptr)
                if (StartedStateOf(context, *voice, *slot.element) != nullptr)
                    slot.element->NoteOn(context, event);
    }
    else if (IsOscillatorReady(index) && voice != nullptr)
    {
        ProcessingElement& oscillator = *slots[static_cast<std::size_t>(index)].element;
        if (StartedStateOf(context, *voice, oscillator) != nullptr)
            oscillator.NoteOn(context, event);
    }
}

void Keygroup::NoteOff(RenderContext& context, const Event& event)
{
    VoiceContext* voice = context.GetCurrentVoice();
    const auto* state =
        voice != nullptr ? static_cast<const KeygroupState*>(voice->FindElementState(*this)) : nullptr;
    const std::int32_t index = state != nullptr ? state->GetOscillatorIndex() : -1;
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const OscillatorSlot& slot = slots[i];
        if ((index >= 0 && static_cast<std::size_t>(index) != i) || !slot.contract->IsReady())
            continue;
        // Only a voice's own state is released; one the voice never started is skipped.
        if (voice != nullptr && voice->FindElementState(*slot.element) != nullptr)
            slot.element->NoteOff(context, event);
    }
    NoteOffOnInserts(context, event);
    // The Gain's envelope goes on while the first oscillator plays to its own end (a one-shot sample): the
    // note-off must not cut it short.
    const ElementParamEnvelope* keptGain = !slots.empty() && !slots.front().contract->CanEndVoiceOnStop()
                                               ? GetParameterModulation(GetGainId())
                                               : nullptr;
    for (ElementParamEnvelope* holder : GetModulationHolders())
        if (holder != keptGain)
            holder->NoteOff(context, event);

    if (voice != nullptr && EndsVoiceOnRelease())
        if (Layer* owner = GetLayer())
            owner->FadeVoice(*voice);
}

bool Keygroup::EndsVoiceOnRelease() const
{
    // With every oscillator gone there is nothing to ask: the voice ends with the fade.
    if (slots.empty())
        return true;
    if (const ElementParamEnvelope* gain = GetParameterModulation(GetGainId()))
        for (const SignalConnection* connection : gain->GetConnectionList(0))
            if (connection != nullptr && !connection->IsBypassed())
                return false;
    if (!slots.front().contract->CanEndVoiceOnStop())
        return false;
    return std::none_of(slots.begin(), slots.end(),
                        [](const OscillatorSlot& slot) { return slot.contract->KeepsSoundingAfterStop(); });
}
} // namespace vyr

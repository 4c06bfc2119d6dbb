// What a layer does with each event: the filter at its intake, the queue of the block with the events held
// back for a beat or a bar, and the handling of one queued event at its position.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Layers/VoiceSource.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr std::int32_t kPedalDown = 64;
/** A release trigger whose note-on velocity is unknown (and whose release velocity is 0) plays at this. */
constexpr std::int32_t kUnknownVelocity = 100;
/** Note kind of the note-offs the layer sends itself when the pedal is lifted. */
constexpr std::int32_t kPedalNoteOff = 1;
/** The highest fixed velocity. */
constexpr float kMaxVelocity = 127.0f;
/** The mark of an event released from a next-beat or next-bar list: it has waited already. */
constexpr std::int32_t kLayerEventsSyncedMark = 1;
/** The layer's own mark on the queued copy of a held note: this plus the note's index among the returning
    notes. Events come in with 0 there, so no outside event is taken for one. */
constexpr std::int32_t kReturningMark = 0x100;

/** A note-on of velocity 0 or less is a note-off (it would match no velocity range and stay stuck). */
void MakeSilentNoteOnANoteOff(Event& event) noexcept
{
    if (event.type == EventType::NoteOn && event.data2 <= 0)
    {
        event.type = EventType::NoteOff;
        event.data2 = 0;
    }
}

bool LayerEventsIsKey(std::int32_t key) noexcept
{
    return key >= 0 && key < MidiState::kKeyCount;
}

/** The note-off that releases a voice for an event that is none (a controller, a pedal, a stop). */
Event ReleaseEventFor(const VoiceContext& voice, const Event& trigger) noexcept
{
    Event release = voice.GetCurrentEvent();
    release.type = EventType::NoteOff;
    release.time = trigger.time;
    release.data2 = 0;
    return release;
}
} // namespace

// ---- Velocity curve ---------------------------------------------------------------------------------------

std::int32_t Layer::ApplyVelocityCurve(std::int32_t velocity, float curve) noexcept
{
    // Velocities of 0 or less (and a curve that is no number) pass unchanged: the curve would take a power of
    // a negative number otherwise.
    if (curve == 0.0f || velocity <= 0 || std::isnan(curve))
        return velocity;
    if (curve > 1.0f)
        return static_cast<std::int32_t>(std::min(curve, kMaxVelocity));
    curve = std::max(curve, -1.0f);
    // Single precision for the factor (1/126), the exponent, the power, the product and the sum; the rounding
    // in double: the curve's table of values depends on exactly this.
    const float x = std::min(static_cast<float>(velocity - 1) * 0.007936508f, 1.0f);
    const float exponent = std::log(0.5f - 0.5f * curve) * -1.442695f;
    const float shaped = std::pow(x, exponent) * 126.0f + 1.0f;
    return static_cast<std::int32_t>(std::floor(static_cast<double>(shaped) + 0.5));
}

bool Layer::IsPedalDown() const noexcept
{
    return previousMidi.controllers[MidiState::kSustainPedal] >= kPedalDown;
}

// ---- Intake -----------------------------------------------------------------------------------------------

bool Layer::FilterEvent(RenderContext& context, Event& event)
{
    // The base adds the transposition, which a layer does not have; its answer does not count here.
    (void)SynthSoloElement::FilterEvent(context, event);
    MakeSilentNoteOnANoteOff(event);
    if (!event.IsSupportedType())
        return true;
    if (event.layer >= 0)
        return event.layer == layerIndex;
    if (event.IsNote())
        return lowKey <= event.data1 && event.data1 <= highKey;
    return true;
}

void Layer::QueueHeldBack(std::vector<HeldNote>& list, std::int64_t position, std::uint32_t frames)
{
    if (list.empty() || position < 0 || position >= static_cast<std::int64_t>(frames))
        return;
    for (const HeldNote& held : list)
    {
        // Both lists fit in the reserved room, so this never drops one in practice.
        if (returningNotes.size() == returningNotes.capacity())
            break;
        Event event = held.event;
        event.reserved = kReturningMark + static_cast<std::int32_t>(returningNotes.size());
        returningNotes.push_back(held);
        queue.PushAt(event, position);
    }
    list.clear();
}

void Layer::HandBackHeldNote(RenderContext& context, const Event& queued)
{
    const auto index = static_cast<std::size_t>(queued.reserved - kReturningMark);
    if (index >= returningNotes.size() || returningNotes[index].keygroup == nullptr || !IsActivated())
        return;
    Event event = queued;
    event.reserved = kLayerEventsSyncedMark;
    returningNotes[index].keygroup->HandleLayerEvent(context, event);
}

void Layer::ForgetHeldNotes(const VoiceSource* keygroup)
{
    const auto heldBy = [keygroup](const HeldNote& held) { return held.keygroup == keygroup; };
    std::erase_if(nextBeatEvents, heldBy);
    std::erase_if(nextBarEvents, heldBy);
    for (HeldNote& held : returningNotes)
        if (held.keygroup == keygroup)
            held.keygroup = nullptr;
}

void Layer::ForgetKeys()
{
    currentMidi.Reset();
    previousMidi.Reset();
    nextBeatEvents.clear();
    nextBarEvents.clear();
}

void Layer::ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Unread events of the last block go: they have had their block. Those of a block the layer skipped
    // have not, and stay ahead of this block's.
    if (!eventsParked)
    {
        queue.Clear();
        returningNotes.clear();
    }
    eventsParked = false;
    if (GetMidiMute())
        return;
    QueueBlockEvents(events);
    // Counts the host cannot give (none, or beyond any block) never fall in one.
    const auto samplesTo = [frames](double samples) -> std::int64_t {
        return samples >= 0.0 && samples < static_cast<double>(frames) ? static_cast<std::int64_t>(samples)
                                                                       : -1;
    };
    QueueHeldBack(nextBeatEvents, samplesTo(context.samplesToNextBeat), frames);
    QueueHeldBack(nextBarEvents, samplesTo(context.samplesToNextBar), frames);
    // Stable: a held-back event comes after the block's own events of the same time.
    queue.Sort();
}

void Layer::QueueBlockEvents(const EventList& events)
{
    // Room stays for the notes that return from hold-back and the note-offs a pedal release adds. When a
    // block brings more than the rest, note-ons go first: a lost note-off would leave a voice hanging.
    const std::size_t room = queue.GetFreeRoom() - std::min(queue.GetFreeRoom(), kQueueRoomForLayerEvents);
    if (events.size() <= room)
    {
        for (const Event& event : events)
            queue.Push(event);
        return;
    }
    std::size_t othersLeft = 0;
    for (const Event& event : events)
        othersLeft += event.IsNoteOn() ? 0 : 1;
    std::size_t pushed = 0;
    for (const Event& event : events)
    {
        const bool noteOn = event.IsNoteOn();
        if (noteOn && pushed + othersLeft >= room)
            continue;
        if (pushed == room)
            break;
        queue.Push(event);
        ++pushed;
        othersLeft -= noteOn ? 0 : 1;
    }
}

void Layer::DeferEvent(RenderContext&, const Event& event, int sync, VoiceSource& keygroup)
{
    std::vector<HeldNote>* list =
        sync == kNextBeat ? &nextBeatEvents : (sync == kNextBar ? &nextBarEvents : nullptr);
    // The lists hold what the layer reserved for them: the audio thread never grows them, so a note beyond
    // that many waiting for one beat is dropped.
    if (list != nullptr && list->size() < list->capacity())
        list->push_back(HeldNote{event, &keygroup, sync});
}

void Layer::DropDeferredEvents(std::int32_t key, int sync)
{
    const auto ofKey = [key](const HeldNote& held) { return held.event.data1 == key; };
    if (sync == kNextBeat)
        std::erase_if(nextBeatEvents, ofKey);
    else if (sync == kNextBar)
        std::erase_if(nextBarEvents, ofKey);
    else
        return;
    // A note already queued for its boundary later in this block goes too.
    for (HeldNote& held : returningNotes)
        if (held.sync == sync && held.event.data1 == key)
            held.keygroup = nullptr;
}

// ---- One queued event -------------------------------------------------------------------------------------

bool Layer::TakesWhileInactive(const Event& event) const noexcept
{
    switch (event.type)
    {
    case EventType::LayerActivation:
        return true;
    case EventType::Controller:
        return event.data1 == MidiState::kSustainPedal || event.data1 == MidiState::kAllSoundsOff ||
               event.data1 == MidiState::kAllNotesOff;
    case EventType::NoteOff:
        // Voices started before the layer was switched off still get their note-offs.
        return event.note.noteKind != 0 ||
               (LayerEventsIsKey(event.data1) && previousMidi.notes[static_cast<std::size_t>(event.data1)].count > 0);
    default:
        return false;
    }
}

void Layer::ProcessQueuedEvent(RenderContext& context, const Event& incoming)
{
    if (incoming.reserved >= kReturningMark)
    {
        HandBackHeldNote(context, incoming);
        return;
    }
    Event event = incoming;
    MakeSilentNoteOnANoteOff(event);
    if (!IsActivated() && !TakesWhileInactive(event))
        return;

    // Note-on times are the running count plus the event's place in the block: in the order they arrived.
    const std::uint64_t blockTime = context.GetRunningSampleCount();
    currentMidi.ProcessEvent(blockTime, event);
    if (event.IsNote() && !LayerEventsIsKey(event.data1))
        return;

    switch (event.type)
    {
    case EventType::NoteOn:
        HandleNoteOn(context, event);
        break;
    case EventType::NoteOff:
        HandleNoteOff(context, event);
        break;
    case EventType::Controller:
        HandleController(context, event);
        break;
    case EventType::LayerActivation:
        if (event.layerActivation.layer == this && (event.data1 == 0 || event.data1 == 1))
            SetActivated(event.data1 == 1);
        break;
    case EventType::TransportStop:
        ReleaseAllVoices(context, event);
        HandToAllKeygroups(context, event);
        break;
    case EventType::VoiceFade:
        HandleVoiceFade(context, event);
        break;
    case EventType::SetFloatParameter:
    case EventType::SetIntParameter:
    case EventType::SetBoolParameter:
        HandleVoiceParameter(event);
        break;
    default:
        HandToAllKeygroups(context, event);
        break;
    }
    previousMidi.ProcessEvent(blockTime, event);
}

void Layer::HandleNoteOn(RenderContext& context, const Event& event)
{
    const std::int32_t velocity = ApplyVelocityCurve(event.data2, velocityCurve);
    Event shaped = event;
    shaped.data2 = velocity;
    const Event& handed = velocityCurve != 0.0f ? shaped : event;
    for (const KeyMapEntry& entry : keyMap[static_cast<std::size_t>(event.data1)])
        if (entry.Takes(velocity) && entry.keygroup->GetTriggerMode() == VoiceSource::kTriggerOn)
            entry.keygroup->HandleLayerEvent(context, handed);
}

void Layer::HandleNoteOff(RenderContext& context, const Event& event)
{
    const std::int32_t key = event.data1;
    if (IsPedalDown())
    {
        // The pedal holds the voices: they are released when it is lifted.
        const bool mono = playMode >= kMonoRetrigger;
        if (mono)
        {
            for (Node& node : voices.InOrder())
                if (node.voice->GetSustainMark() == 1 && node.voice->GetCurrentEvent().data1 == key)
                    node.voice->SetSustainMark(2);
        }
        else
        {
            auto [first, last] = voices.WithKey(key);
            for (; first != last; ++first)
                if (first->voice->GetSustainMark() == 1)
                    first->voice->SetSustainMark(2);
        }
        return;
    }

    const MidiState::NoteRecord& record = previousMidi.notes[static_cast<std::size_t>(key)];
    for (const KeyMapEntry& entry : keyMap[static_cast<std::size_t>(key)])
    {
        const std::int32_t mode = entry.keygroup->GetTriggerMode();
        if (mode == VoiceSource::kTriggerOn)
        {
            if (event.note.noteKind == 0)
                entry.keygroup->HandleLayerEvent(context, event);
            continue;
        }
        std::int32_t velocity = 0;
        if (mode == 1 || mode == 2)
        {
            velocity = record.onTime.has_value() ? static_cast<std::int32_t>(record.velocity) : event.data2;
            if (velocity == 0)
                velocity = kUnknownVelocity;
            velocity = ApplyVelocityCurve(velocity, velocityCurve);
        }
        else if (mode == 3 || mode == 4)
        {
            velocity = event.data2;
        }
        else
        {
            continue;
        }
        if (!entry.Takes(velocity))
            continue;
        Event release = event;
        release.data2 = velocity;
        entry.keygroup->HandleLayerEvent(context, release);
    }
}

void Layer::HandleController(RenderContext& context, const Event& event)
{
    switch (event.data1)
    {
    case MidiState::kAllNotesOff:
        for (Node& node : voices.InOrder())
        {
            VoiceContext& voice = *node.voice;
            if (voice.GetSustainMark() != 0)
            {
                voice.SetSustainMark(2);
                continue;
            }
            context.SetCurrentVoice(&voice);
            ReleaseVoice(context, node, ReleaseEventFor(voice, event));
        }
        context.SetCurrentVoice(nullptr);
        break;
    case MidiState::kAllSoundsOff:
        for (Node& node : voices.InOrder())
            if (!node.voice->IsStolen() && node.voice->GetState() != VoiceContext::State::Stopping)
                FadeNode(node);
        break;
    case MidiState::kSustainPedal:
        HandleSustainPedal(context, event);
        break;
    default:
        break;
    }
}

void Layer::HandleSustainPedal(RenderContext& context, const Event& event)
{
    const bool down = IsPedalDown();
    if (event.data2 >= kPedalDown && !down)
    {
        for (Node& node : voices.InOrder())
            if (node.voice->GetState() == VoiceContext::State::Playing && node.voice->GetSustainMark() == 0)
                node.voice->SetSustainMark(1);
        return;
    }
    if (event.data2 >= kPedalDown || !down)
        return;

    for (Node& node : voices.InOrder())
    {
        VoiceContext& voice = *node.voice;
        if (voice.GetSustainMark() == 2)
        {
            context.SetCurrentVoice(&voice);
            ReleaseVoice(context, node, ReleaseEventFor(voice, event));
        }
        voice.SetSustainMark(0);
    }
    context.SetCurrentVoice(nullptr);

    // The keys the pedal held and the player has let go: their note-offs follow at the pedal's sample, for
    // the release triggers of those keys (keygroups that trigger on note-ons skip them by their kind).
    for (std::int32_t key = 0; key < MidiState::kKeyCount; ++key)
    {
        const MidiState::NoteRecord& record = previousMidi.notes[static_cast<std::size_t>(key)];
        if (!record.sustained || record.count != 0)
            continue;
        Event noteOff(event.time, static_cast<int>(EventType::NoteOff), event.port, event.channel, key, 0);
        noteOff.note.noteKind = kPedalNoteOff;
        queue.PushAt(noteOff, event.time);
    }
    queue.Sort();
}

void Layer::ReleaseAllVoices(RenderContext& context, const Event& trigger)
{
    for (Node& node : voices.InOrder())
    {
        context.SetCurrentVoice(node.voice.get());
        ReleaseVoice(context, node, ReleaseEventFor(*node.voice, trigger));
    }
    context.SetCurrentVoice(nullptr);
}

void Layer::HandleVoiceFade(RenderContext& context, const Event& event)
{
    auto [first, last] = voices.WithNoteId(event.voiceFade.voiceId);
    for (; first != last; ++first)
    {
        VoiceContext& voice = *first->voice;
        if (event.voiceFade.killVoice)
        {
            // Ending the voice ends its key for the keyboard too.
            Event noteOff(event.time, static_cast<int>(EventType::NoteOff), -1, -1, voice.GetKey(), 0);
            const std::uint64_t blockTime = context.GetRunningSampleCount();
            currentMidi.ProcessEvent(blockTime, noteOff);
            previousMidi.ProcessEvent(blockTime, noteOff);
        }
        voice.QueuePendingEvent(event);
    }
}

void Layer::HandleVoiceParameter(const Event& event)
{
    // Parameters of the layer itself were set at the intake; only per-voice values are left to deliver.
    if ((event.data2 & 0xFF) != Event::kParameterOfVoice)
        return;
    auto [first, last] = voices.WithNoteId(event.parameter.voiceId);
    for (; first != last; ++first)
        first->voice->QueuePendingEvent(event);
}

void Layer::HandToAllKeygroups(RenderContext& context, const Event& event)
{
    for (std::size_t i = 0; i < keygroups.size(); ++i)
        keygroups[i]->HandleLayerEvent(context, event);
}
} // namespace vyr

// How a layer starts and releases voices in each play mode, and where its glides start from.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Layers/VoiceSteadyBlock.h"

namespace vyr
{
namespace
{
using State = VoiceContext::State;

// A key outside 0 to kKeyCount - 1 counts as not held, so callers can pass an event's data1
// unchecked; the range test must come before the index.
bool IsHeld(const MidiState& midi, std::int32_t key) noexcept
{
    return key >= 0 && key < MidiState::kKeyCount && midi.notes[static_cast<std::size_t>(key)].count > 0;
}

/** Whether both carry a note id, and the same one. */
bool SameNoteId(const Event& a, const Event& b) noexcept
{
    // Two notes without an id do not match here: ReleasePoly deals with that case itself.
    return a.note.noteId.HasValue() && b.note.noteId.HasValue() && a.note.noteId.value == b.note.noteId.value;
}

/** The note-on that takes a mono voice back to a key still held, at the note-off's place. */
Event MakeReturnNoteOn(const Event& noteOff, std::int32_t key, std::int32_t velocity) noexcept
{
    Event noteOn(noteOff.time, static_cast<int>(EventType::NoteOn), noteOff.port, noteOff.channel, key,
                 velocity);
    noteOn.layer = -1;
    return noteOn;
}
} // namespace

// ---- One voice through its keygroup -----------------------------------------------------------------------

// Each of the three first takes back what the voice's record holds of its states (VoiceSteadyBlock): the
// envelope's step and the gain's values, which a start, re-target or release reads and moves.

void Layer::StartVoice(RenderContext& context, Node& node)
{
    HandBackSteady(node.steady);
    // The counter is read before and compared after both calls below, so the source learns of a
    // shared start whether the voice or the source made it.
    const std::uint64_t sharedBefore = context.GetSharedVoiceStarts();
    node.voice->Start(context);
    node.source->BeginVoice(context, *node.voice);
    node.source->NoteVoiceStart(context.GetSharedVoiceStarts() != sharedBefore);
}

void Layer::RetargetVoice(RenderContext& context, Node& node, const Event& event)
{
    HandBackSteady(node.steady);
    // When the voice declines the re-target, its source is not told, and the two stay in step.
    if (node.voice->Retarget(context, event))
        node.source->RetargetVoice(context, *node.voice, event);
}

void Layer::ReleaseVoice(RenderContext& context, Node& node, const Event& event)
{
    HandBackSteady(node.steady);
    const std::uint64_t sharedBefore = context.GetSharedVoiceStarts();
    // As with a re-target, the source hears of a release only when the voice accepts it.
    if (node.voice->Release(context, event))
    {
        node.source->ReleaseVoice(context, *node.voice, event);
        node.source->NoteVoiceRelease(context.GetSharedVoiceStarts() != sharedBefore);
    }
}

// ---- Starting ---------------------------------------------------------------------------------------------

Event Layer::MakeGlideCopy(const Event& event) const
{
    // The previous state has not taken this note-on yet: its latest note is the one played before.
    Event copy = event;
    // With 60 played before and 64 struck now, the copy carries 60, the key to glide from. With no
    // earlier note the result is negative and the copy keeps its own key.
    const int last = previousMidi.GetLastNote(true);
    if (last >= 0)
        copy.data1 = last;
    return copy;
}

// Makes the unison voices from `first` up to voicesPerNote and leaves them Pending; the voice pass
// starts them. With four voices per note and one already re-targeted, `first` is 1 and voices 1, 2
// and 3 of 4 are made; with `first` at the full count, none.
void Layer::StartNewVoices(RenderContext& context, const Event& event, VoiceSource& keygroup,
                           std::int32_t first, bool withGlide)
{
    if (!keygroup.IsPlayable(context, event))
        return;
    const std::int32_t count = voicesPerNote;
    const Event glide = withGlide ? MakeGlideCopy(event) : event;
    for (std::int32_t index = first; index < count; ++index)
    {
        VoiceContextRef voice = AcquireVoice(context, event);
        // Voices inserted on earlier turns stay: a note may sound with fewer than its full count.
        if (voice == nullptr)
            return;
        voice->Init(context, event, VoiceSource::AsVoicePlayer(&keygroup));
        // After Init, which starts every voice as unison 0 of 1.
        voice->SetUnison(index, count);
        Node* node = voices.Insert(std::move(voice), &keygroup);
        if (node == nullptr)
        {
            // The voice never joined the set, so it must leave the count that the limits work
            // with.
            --countedVoices;
            return;
        }
        // The pass renders from here to its own end: a note-on at frame 20 of a 64-frame block
        // gives the voice 44 frames in that block.
        node->renderedTo = eventFrame;
        // PendingVoicesStartAlone reads this to decide whether a later event can go ahead without
        // bringing every voice up to its frame.
        node->startsAlone = eventStartsAlone;
        // The voice pass hands this to the glide when it starts the voice (starting overwrites it).
        if (withGlide)
            node->voice->SetCurrentEvent(glide);
    }
}

void Layer::StartVoices(RenderContext& context, const Event& event, VoiceSource& keygroup)
{
    switch (playMode)
    {
    case kMonoRetrigger:
    {
        auto& order = voices.InOrder();
        for (auto it = order.begin(); it != order.end();)
        {
            // The iterator moves on before the node is touched, as RemoveNode takes the node out
            // of the list being walked.
            Node& node = *it++;
            VoiceContext& voice = *node.voice;
            // A pending voice has not sounded yet, so it can go at once; one that sounds needs a
            // fade. Stolen and stopping voices are already on their way out.
            if (voice.GetState() == State::Pending)
            {
                context.SetCurrentVoice(&voice);
                RemoveNode(node);
            }
            else if (!voice.IsStolen() && voice.GetState() != State::Stopping)
            {
                FadeNode(node);
            }
        }
        StartNewVoices(context, event, keygroup, 0, false);
        break;
    }
    case kMonoPortamento:
    case kMonoPortamentoSlide:
    {
        const bool slide = playMode == kMonoPortamentoSlide;
        if (voices.Empty())
        {
            // With no voice to move, only the slide mode glides, from the key played before; plain
            // portamento starts on the new key itself.
            StartNewVoices(context, event, keygroup, 0, slide);
            break;
        }
        std::int32_t retargeted = 0;
        auto& order = voices.InOrder();
        for (auto it = order.begin(); it != order.end();)
        {
            Node& node = *it++;
            VoiceContext& voice = *node.voice;
            switch (voice.GetState())
            {
            case State::Playing:
                if (voice.IsStolen())
                    break;
                // With two voices per note and three playing, the first two move to the new key,
                // the third fades, and StartNewVoices below gets 2 and adds none.
                if (retargeted < voicesPerNote)
                {
                    // Legato: the sounding voice moves on to the new key, without a new attack.
                    voice.SetCurrentEvent(event);
                    // Marks the moved voice for the pedal just as StartPendingVoice marks a new
                    // one.
                    if (IsPedalDown())
                        voice.SetSustainMark(1);
                    context.SetCurrentVoice(&voice);
                    RetargetVoice(context, node, event);
                    ++retargeted;
                }
                else
                {
                    FadeNode(node);
                }
                break;
            case State::Pending:
                // Its note-on is superseded before it was heard; StartNewVoices below fills the
                // gap with a voice for the new key.
                context.SetCurrentVoice(&voice);
                RemoveNode(node);
                break;
            default:
                if (!voice.IsStolen() && voice.GetState() != State::Stopping)
                    FadeNode(node);
                break;
            }
        }
        // Only the unison voices that no playing voice could stand in for are made new.
        StartNewVoices(context, event, keygroup, retargeted, slide);
        break;
    }
    case kPolyPortamento:
        StartNewVoices(context, event, keygroup, 0, true);
        break;
    default:
        StartNewVoices(context, event, keygroup, 0, false);
        break;
    }
    context.SetCurrentVoice(nullptr);
}

// ---- Releasing --------------------------------------------------------------------------------------------

std::int32_t Layer::FindKeyToReturnTo(std::int32_t key) const
{
    if (key < 0 || key >= MidiState::kKeyCount)
        return -1;
    const MidiState::NoteRecord& record = currentMidi.notes[static_cast<std::size_t>(key)];
    if (!record.onTime.has_value())
        return -1;
    // Looks only before this key's own press: with 60, 64 and 67 pressed in that order and held,
    // letting go of 67 leads back to 64, not to a key pressed later.
    return currentMidi.GetLastNoteBefore(static_cast<std::uint64_t>(*record.onTime), false);
}

// Releases at most voicesPerNote voices, the share of one note-on. With two voices per note and a
// key struck twice, the first note-off takes the two oldest voices and leaves the other two for
// the second.
bool Layer::ReleasePoly(RenderContext& context, const Event& event, VoiceSource& keygroup)
{
    const bool byNoteId = event.note.noteId.HasValue();
    bool released = false;
    // Each turn searches from the start again, as the release before it changed the states that
    // the search goes by.
    for (std::int32_t repeat = 0; repeat < voicesPerNote; ++repeat)
    {
        // Oldest first: one key's voices are kept in the order they were taken.
        Node* chosen = nullptr;
        auto [first, last] = voices.WithKey(event.data1);
        for (; first != last; ++first)
        {
            const VoiceContext& voice = *first->voice;
            const State state = voice.GetState();
            // A stopping voice has ended: choosing it would take a turn from one that sounds.
            if (first->source != &keygroup || voice.IsStolen() || state == State::Released ||
                state == State::Stopping)
                continue;
            const Event& start = voice.GetStartEvent();
            // A note-off with an id releases only voices started with that id; one without an id
            // leaves voices that have one alone, even on the same key.
            if (byNoteId ? SameNoteId(start, event) : !start.note.noteId.HasValue())
            {
                chosen = &*first;
                break;
            }
        }
        if (chosen == nullptr)
            break;
        context.SetCurrentVoice(chosen->voice.get());
        if (chosen->voice->GetState() == State::Pending)
        {
            // Note-on and note-off in one slice: the voice sounds, and is released at once.
            StartVoice(context, *chosen);
            if (playMode == kPolyPortamento)
                portamento->StartGlideFrom(context, event);
        }
        ReleaseVoice(context, *chosen, event);
        // Tells that a matching voice was found, whether or not the voice accepted the release.
        released = true;
    }
    return released;
}

bool Layer::ReleaseMonoRetrigger(RenderContext& context, const Event& event)
{
    bool released = false;
    std::int32_t returnKey = -1;
    auto& order = voices.InOrder();
    for (auto it = order.begin(); it != order.end();)
    {
        Node& node = *it++;
        VoiceContext& voice = *node.voice;
        // Stopping voices are let through: they are not faded again, but their key can still lead
        // back to an earlier one.
        if (voice.IsStolen() || voice.GetState() == State::Released)
            continue;
        const std::int32_t key = voice.GetCurrentEvent().data1;
        // The note-off was for another key: with 60 and then 64 held, letting go of 60 leaves the
        // voice on 64 sounding.
        if (IsHeld(currentMidi, key))
            continue;
        const std::int32_t earlier = FindKeyToReturnTo(key);
        if (earlier >= 0)
        {
            if (voice.GetState() != State::Stopping)
                FadeNode(node);
            // Only remembered here: striking the key starts voices, which would change the list
            // during the walk. However many voices are faded, the key is struck once, after the
            // loop.
            returnKey = earlier;
            continue;
        }
        context.SetCurrentVoice(&voice);
        if (voice.GetState() == State::Pending)
            RemoveNode(node);
        else
            ReleaseVoice(context, node, event);
        released = true;
    }
    context.SetCurrentVoice(nullptr);
    if (returnKey < 0)
        return released;

    // The key still held is struck again, with a new attack, as the one key press it already was.
    const auto slot = static_cast<std::size_t>(returnKey);
    // Copied rather than referenced, because the note-on processed below writes to this record,
    // and its old time is needed afterwards.
    const MidiState::NoteRecord before = currentMidi.notes[slot];
    Event noteOn = MakeReturnNoteOn(event, returnKey, before.velocity);
    noteOn.note.vol = event.note.vol;
    noteOn.note.pan = event.note.pan;
    noteOn.note.tune = event.note.tune;
    ProcessQueuedEvent(context, noteOn);
    for (MidiState* midi : {&currentMidi, &previousMidi})
    {
        // The old press time keeps the key's place in the order that FindKeyToReturnTo searches.
        midi->SetNoteOnTime(static_cast<unsigned>(slot), before.onTime);
        MidiState::NoteRecord& record = midi->notes[slot];
        // Undoes the extra press: a count of 1 that the strike made 2 goes back to 1, so the key's
        // single note-off still ends it.
        if (record.count > 0)
            --record.count;
    }
    // Fading voices to return to an earlier key does not by itself count as a release.
    return released;
}

bool Layer::ReleaseMonoPortamento(RenderContext& context, const Event& event, VoiceSource& keygroup)
{
    bool released = false;
    const bool byNoteId = event.note.noteId.HasValue();
    auto& order = voices.InOrder();
    for (auto it = order.begin(); it != order.end();)
    {
        Node& node = *it++;
        VoiceContext& voice = *node.voice;
        if (voice.GetState() == State::Pending)
        {
            if (node.source == &keygroup && (!byNoteId || SameNoteId(event, voice.GetStartEvent())))
            {
                context.SetCurrentVoice(&voice);
                RemoveNode(node);
                released = true;
            }
            continue;
        }
        // The current event, not the start event, holds the key: a voice started on 60 and moved
        // legato to 64 is judged by 64.
        const std::int32_t key = voice.GetCurrentEvent().data1;
        if (IsHeld(currentMidi, key))
            continue;
        const std::int32_t earlier = FindKeyToReturnTo(key);
        context.SetCurrentVoice(&voice);
        if (earlier >= 0)
        {
            // Back to the latest key still held: a playing voice glides there.
            const Event noteOn = MakeReturnNoteOn(
                event, earlier, currentMidi.notes[static_cast<std::size_t>(earlier)].velocity);
            // Stored before the re-target so that the next note-off judges the voice by the key it
            // went back to.
            voice.SetCurrentEvent(noteOn);
            RetargetVoice(context, node, noteOn);
            continue;
        }
        ReleaseVoice(context, node, event);
        released = true;
    }
    return released;
}

bool Layer::ReleaseVoices(RenderContext& context, const Event& event, VoiceSource& keygroup)
{
    if (!event.IsNote())
        return false;
    bool released = false;
    switch (playMode)
    {
    case kMonoRetrigger:
        // Takes no keygroup: the walk covers the whole layer's voices, as a mono layer's new note
        // ends them whichever keygroup they belong to.
        released = ReleaseMonoRetrigger(context, event);
        break;
    case kMonoPortamento:
    case kMonoPortamentoSlide:
        if (!voices.Empty())
            released = ReleaseMonoPortamento(context, event, keygroup);
        break;
    default:
        released = ReleasePoly(context, event, keygroup);
        break;
    }
    // The handlers may leave the last voice they dealt with set as current; it is cleared here for
    // them all.
    context.SetCurrentVoice(nullptr);
    return released;
}
} // namespace vyr

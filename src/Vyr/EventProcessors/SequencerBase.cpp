// The sequencer base: transport, spans, control events, relocation and the groove and manager lookup.
#include "Vyr/EventProcessors/SequencerBase.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/EventProcessors/EventListSort.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/StepSequencer/NoteDivision.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// The range works because SequenceStart to RecordOff lie together in the enum; a type added
// between them would be dispatched too. The other types go straight to HandleControlEvent, without
// a look at their timing.
bool IsDispatched(EventType type) noexcept
{
    return (type >= EventType::SequenceStart && type <= EventType::RecordOff) || type == EventType::SceneChange;
}

/** Tempo / 60 / sample rate; 0 for a tempo or rate that is no usable number, which holds the clock. */
double BeatsPerSample(const RenderContext& context) noexcept
{
    const double value = static_cast<double>(context.tempo) / 60.0 / context.GetSampleRate();
    // For example, 120 beats a minute at 48000 Hz give 1/24000 beat per sample. A negative tempo
    // ends as 0 too.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}
} // namespace

SequencerBase::~SequencerBase() = default;

// Stores the path only; the groove itself is looked up in PostLoad.
void SequencerBase::SetGroovePath(const String& value)
{
    if (value != groovePath)
        groovePath = value;
}

void SequencerBase::SetSequenceableManagerPath(const String& value)
{
    if (value != sequenceableManagerPath)
        sequenceableManagerPath = value;
}

void SequencerBase::SetGroovePositionDepth(float value)
{
    groovePositionDepth = value;
    OnGroovePositionDepthChanged();
}

void SequencerBase::SetGrooveVelocityDepth(float value)
{
    grooveVelocityDepth = value;
    OnGrooveVelocityDepthChanged();
}

void SequencerBase::SetResolution(std::int32_t value)
{
    resolution = value;
    OnResolutionChanged();
}

double SequencerBase::GetStepsPerWholeNote() const noexcept
{
    return NoteDivisionValue(resolution);
}

std::uint64_t SequencerBase::GetNumDroppedEvents() const noexcept
{
    return pendingEvents.GetNumDropped() + nextBeatEvents.GetNumDropped() + nextBarEvents.GetNumDropped();
}

String SequencerBase::GetSequenceablePath() const
{
    return GetPath();
}

bool SequencerBase::QueueEvent(const Event& event)
{
    return pendingEvents.Push(event);
}

void SequencerBase::PostLoad()
{
    EventProcessor::PostLoad();
    // The base connects to nothing but its groove: a reload starts from no connection.
    DisconnectAll();
    groove = nullptr;
    if (Element* found = groovePath.IsEmpty() ? nullptr : FindElement(groovePath))
    {
        if (found->GetTypeName().Get() == String("Groove"))
        {
            groove = static_cast<Groove*>(found);
            groove->GetSignals().Destroyed.Connect(this, &SequencerBase::OnGrooveDeleted);
            groove->Changed.Connect(this, &SequencerBase::OnGrooveChanged);
        }
    }
    // Called even when no groove was found, so that a subclass can drop what it derived from an
    // earlier one.
    OnGrooveChanged();
    manager = sequenceableManagerPath.IsEmpty() ? nullptr : FindElement(sequenceableManagerPath);
    // Only the manager's own class carries its type name.
    if (manager != nullptr && manager->GetTypeName().Get() == String("SequenceableManager"))
        RegisterWithManager(*static_cast<SequenceableManager*>(manager));
}

void SequencerBase::OnGrooveDeleted(Element*)
{
    // The pointer is cleared before the hook runs, so that a subclass does not read the groove
    // being destroyed.
    groove = nullptr;
    OnGrooveChanged();
}

void SequencerBase::OnBypassChanged(EventProcessorState& state)
{
    if (!state.bypassed)
        relocatePending = true;
}

// Moves the events due in this block to the list and makes the rest relative to the next block:
// with 256 frames, times 10 and 300 give one event at 10 and leave one at 44. The count stops at
// the first event that is not due, so an earlier one queued behind it waits as well.
void SequencerBase::TakePendingEvents(EventList& events, std::uint32_t frames)
{
    std::size_t due = 0;
    while (due < pendingEvents.Size() && static_cast<std::uint64_t>(pendingEvents[due].time) < frames)
        ++due;
    for (std::size_t i = 0; i < due; ++i)
        events.push_back(pendingEvents[i]);
    pendingEvents.RemoveFront(due);
    for (std::size_t i = 0; i < pendingEvents.Size(); ++i)
        pendingEvents[i].time -= frames;
}

// Fires the whole queue when the beat or bar falls within this block: 100.7 samples away puts all
// its events at sample 100. Otherwise the queue is kept for a later block.
bool SequencerBase::TakeTimedEvents(BoundedEventQueue& queue, double samplesAway, EventList& events,
                                    std::uint32_t frames)
{
    // Compared unsigned, so a beat or bar already behind never fires.
    if (queue.IsEmpty() || !std::isfinite(samplesAway) || samplesAway < 0.0 || samplesAway >= frames)
        return false;
    const auto time = static_cast<std::int64_t>(samplesAway);
    for (std::size_t i = 0; i < queue.Size(); ++i)
    {
        Event event = queue[i];
        event.time = time;
        events.push_back(event);
    }
    queue.Clear();
    return true;
}

bool SequencerBase::AddLoopWrap(const RenderContext& context, EventList& events, std::uint32_t frames) const
{
    if (!context.hostLooping || context.transportState != 1 || beatsPerSample <= 0.0)
        return false;
    const double distance = context.loopEnd - context.songPosition;
    // Written as a negated test so that a NaN distance is refused as well.
    if (!(distance >= 0.0 && distance < frames * beatsPerSample))
        return false;
    // Rounds to the nearest sample: 0.01 beat at 1/24000 beat per sample is sample 240. A distance
    // of 255.6 samples in a block of 256 rounds to 256 and adds no event.
    const double time = std::floor(distance / beatsPerSample + 0.5);
    if (!(time < frames))
        return false;
    events.push_back(Event::Make(EventType::LoopWrap, static_cast<std::int64_t>(time)));
    return true;
}

void SequencerBase::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    beatsPerSample = BeatsPerSample(context);
    if (context.positionJump)
        relocatePending = true;
    BeginBlock(context, frames);

    // The host loop's wrap goes into the block's list (the chain after it sees the host loop too); the events
    // of the sequencer's own queues act within this pass only: left in the list, every sequencer after it in
    // the chain would take the song manager's selects and starts meant for this one.
    if (AddLoopWrap(context, events, frames))
        SortEventsByTime(events);
    MemoryPool& scratch = context.GetScratchPool();
    EventList own{ArenaAllocator<Event>(&scratch)};
    own.reserve(3 * kQueueCapacity);
    TakePendingEvents(own, frames);
    TakeTimedEvents(nextBeatEvents, context.samplesToNextBeat, own, frames);
    TakeTimedEvents(nextBarEvents, context.samplesToNextBar, own, frames);
    EventList merged{ArenaAllocator<Event>(&scratch)};
    const std::size_t needed = events.size() + own.size();
    // The copy is made only if the pool's current block also keeps room for the output list
    // reserved below.
    if (!own.empty() && scratch.GetAvailableInCurrentBlock() >= (needed + kOutputRoom) * sizeof(Event) + 256)
    {
        merged.reserve(needed);
        merged.insert(merged.end(), events.begin(), events.end());
        merged.insert(merged.end(), own.begin(), own.end());
        SortEventsByTime(merged);
    }
    else if (!own.empty())
    {
        // No room for a copy of a very long list: the own events go into it (as the chain then sees them).
        events.insert(events.end(), own.begin(), own.end());
        SortEventsByTime(events);
        own.clear();
    }
    const EventList& work = own.empty() ? events : merged;

    // The output stays apart from the list being walked: adding to events during the loop could
    // move the storage that work refers to.
    EventList output{ArenaAllocator<Event>(&context.GetScratchPool())};
    output.reserve(kOutputRoom);

    // For example, 512 frames with events at 0, 100 and 300 give the spans 0 to 100, 100 to 300
    // and 300 to 512.
    std::uint32_t spanStart = 0;
    std::size_t index = 0;
    while (frames > 0)
    {
        std::uint32_t spanEnd = frames;
        // Every event due at the span start acts before the span renders; the span ends at the next one.
        while (index < work.size())
        {
            const auto time = static_cast<std::uint64_t>(work[index].time);
            if (time > spanStart)
            {
                spanEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(time, frames));
                break;
            }
            const Event& event = work[index];
            if (IsDispatched(event.type))
                Dispatch(context, event);
            else
                HandleControlEvent(context, event);
            ++index;
        }
        if (releasePending)
        {
            ReleaseAll(output, spanStart);
            releasePending = false;
        }
        // The handlers only raise this flag, so a pattern change, a start and a loop wrap at one
        // sample cause a single relocation, which sees the pattern and the start beat they left
        // behind.
        if (relocatePending)
        {
            UpdateSamplesPerStep(context);
            relocatePending = false;
            SetPosition(output, spanStart, RelocationPosition(context, spanStart));
        }
        if (playState == 1 && spanEnd > spanStart)
        {
            const std::uint32_t length = spanEnd - spanStart;
            if (record && recordEnabled)
                ProcessIncomingEvents(context, work, length, spanStart);
            Render(context, output, length, spanStart);
            // Advanced after Render, which therefore sees the position of the span's first sample;
            // 240 samples at 1/24000 beat each add 0.01.
            position += length * beatsPerSample;
        }
        if (spanEnd >= frames)
            break;
        spanStart = spanEnd;
    }
    EndBlock();

    // Records this block's notes as held or ended, so that a later stop or jump knows which keys
    // to release.
    emittedNotes.ProcessEvents(context.GetRunningSampleCount() + context.GetSubBlockOffset(),
                               std::span<const Event>(output.data(), output.size()));
    events.insert(events.end(), output.begin(), output.end());
    SortEventsByTime(events);
    if (playState == 1)
        PositionChanged.Emit(position);
}

void SequencerBase::Dispatch(RenderContext& context, const Event& event)
{
    const SequencerTiming timing = GetSequencerTiming(event);
    if (timing == SequencerTiming::Now)
    {
        HandleControlEvent(context, event);
        return;
    }
    // TakeTimedEvents sets the real time once the beat or bar comes. The timing becomes Now
    // because the event then passes through here again, and would otherwise be put off each time.
    Event later = event;
    later.time = 0;
    SetSequencerTiming(later, SequencerTiming::Now);
    (timing == SequencerTiming::NextBeat ? nextBeatEvents : nextBarEvents).Push(later);
}

void SequencerBase::HandleControlEvent(RenderContext& context, const Event& event)
{
    const double eventBeat = context.beatPosition + static_cast<double>(event.time) * beatsPerSample;
    switch (event.type)
    {
    case EventType::SequenceStart:
    case EventType::TransportStart:
    {
        const std::int32_t argument = event.type == EventType::SequenceStart ? GetSequencerArgument(event) : 0;
        // Argument 0, which a transport start counts as, ties the position to the host's song
        // position; any other value makes it count from startBeat.
        followHost = argument == 0;
        startBeat = eventBeat;
        const double offset = event.type == EventType::SequenceStart ? GetStartOffset(event) : 0.0;
        // Moving the start back makes playback begin inside the pattern: a start at beat 10 with
        // offset 3 gives startBeat 7, from which RelocationPosition gets 3. The minimum limits the
        // step to startBeat itself: offset 12 gives 0, not -2.
        if (argument != 0 && offset != 0.0 && std::isfinite(offset))
            startBeat -= std::min(offset, startBeat);
        if (playState == 0)
            OnStart(context, event);
        relocatePending = true;
        playState = 1;
        return;
    }
    case EventType::SequenceStop:
    case EventType::TransportStop:
        startBeat = eventBeat;
        if (playState != 0)
        {
            playState = 0;
            OnStop(context, event);
            // Only flagged, as there is no output list here; DoProcessEvents sends the note-offs
            // before the next span renders.
            if (emittedNotes.HasHeldNotes())
                releasePending = true;
        }
        record = false;
        return;
    case EventType::RecordOn:
        record = true;
        BackupCurrent();
        return;
    case EventType::RecordOff:
        record = false;
        return;
    case EventType::LoopWrap:
        relocatePending = true;
        return;
    case EventType::SceneChange:
        SetCurrent(GetSequencerArgument(event));
        return;
    default:
        return;
    }
}

double SequencerBase::PositionAfter(const RenderContext& context, std::uint32_t samples, double beats) const noexcept
{
    const double w = beatsPerSample;
    const double loopLength = context.loopEnd - context.loopStart;
    double p = beats + samples * w;
    const bool inLoop = context.hostLooping && context.transportState == 1 && loopLength > 0.0 &&
                        beats >= context.loopStart - w && beats <= context.loopEnd + w;
    if (!inLoop || !std::isfinite(p))
        return p;
    // Folded in one step: a loop far shorter than a block (the host decides) would take endless passes.
    const double limit = context.loopEnd - w;
    // With a loop from 4 to 8, position 8.5 folds to 4.5 and 17 folds to 5, three lengths back.
    // The limit lies one sample before the loop end, so a position within that last sample already
    // counts as the next pass.
    if (p >= limit)
    {
        p -= (std::floor((p - limit) / loopLength) + 1.0) * loopLength;
        if (!(p < limit))
            p = context.loopStart;
    }
    return p;
}

double SequencerBase::RelocationPosition(const RenderContext& context, std::uint32_t spanStart) const noexcept
{
    if (followHost)
        return PositionAfter(context, spanStart, context.songPosition);
    // Beats since the start, never negative: at beat 10.5 with startBeat 7, a span at sample 0
    // gets 3.5. The span's own offset is added because beatPosition belongs to the block's first
    // sample.
    return std::max(0.0, context.beatPosition - startBeat + spanStart * beatsPerSample);
}

// Sustained keys are released too, even with a count of 0. The reset keeps a second call from
// sending the same note-offs again.
void SequencerBase::ReleaseAll(EventList& output, std::int64_t time)
{
    for (int key = 0; key < MidiState::kKeyCount; ++key)
    {
        const MidiState::NoteRecord& note = emittedNotes.notes[static_cast<std::size_t>(key)];
        if (note.count != 0 || note.sustained)
            ReleaseNote(key, output, time);
    }
    emittedNotes.Reset();
}

void SequencerBase::SetPosition(EventList& output, std::int64_t time, double beats)
{
    position = beats;
    // Old notes are released before Relocate, so that a note it starts at the same sample is not
    // cut off by them. This also settles a release still pending, hence the cleared flag.
    ReleaseAll(output, time);
    releasePending = false;
    PositionChanged.Emit(position);
    Relocate(output, time);
}

void SequencerBase::ReleaseNote(int key, EventList& output, std::int64_t time)
{
    Event off = Event::Make(EventType::NoteOff, time);
    off.data1 = key;
    off.port = midiInput;
    off.channel = midiChannel;
    off.layer = -1;
    off.note.vol = 1.0f;
    output.push_back(off);
}

// These hooks do nothing by default; a subclass overrides what it needs. In a pass BeginBlock
// comes first; a span then has UpdateSamplesPerStep and Relocate if a relocation is pending, and,
// while playing, ProcessIncomingEvents (when recording) and Render. EndBlock comes once, after the
// last span.
void SequencerBase::OnStop(RenderContext&, const Event&) {}
void SequencerBase::OnStart(RenderContext&, const Event&) {}
void SequencerBase::UpdateSamplesPerStep(RenderContext&) {}
void SequencerBase::Relocate(EventList&, std::int64_t) {}
void SequencerBase::BeginBlock(RenderContext&, std::uint32_t) {}
void SequencerBase::Render(RenderContext&, EventList&, std::uint32_t, std::uint32_t) {}
void SequencerBase::ProcessIncomingEvents(RenderContext&, const EventList&, std::uint32_t, std::uint32_t) {}
void SequencerBase::EndBlock() {}
void SequencerBase::OnGrooveChanged() {}
void SequencerBase::OnGroovePositionDepthChanged() {}
void SequencerBase::OnGrooveVelocityDepthChanged() {}

void SequencerBase::OnResolutionChanged()
{
    ResolutionChanged.Emit();
}
} // namespace vyr

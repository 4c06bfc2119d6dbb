// The arpeggiator's block: intake of the incoming events (key tracking, latch, step recording,
// pass-through), the rebuild schedule, the chord re-trigger, the release after a bypass, and the output list.
#include "Vyr/EventProcessors/Arpeggiator.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The level a recorded velocity gives: 1 -> 0, 127 -> 1 (1/126 in single precision). */
constexpr float kVelocityToLevel = 0.007936508f;

// A key counts as held while it is down or while the pedal keeps it on. TakeIn uses this to tell
// whether the last key has gone.
bool IsHeldKey(const MidiState::NoteRecord& record) noexcept
{
    return record.count > 0 || record.sustained;
}

} // namespace

// Time is walked in slices: steps run up to each event before that event is taken in, so an event
// can only affect steps from its own time on. After the last event the remaining frames run as one
// more slice.
void Arpeggiator::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    auto& state = *static_cast<ArpeggiatorState*>(context.GetElementState(*this));
    tempo = context.tempo;
    sampleRate = GetSampleRate() > 0.0f ? GetSampleRate() : context.GetSampleRate();
    const bool bypassed = IsBypassed(&state);

    EventList output{ArenaAllocator<Event>(&context.GetScratchPool())};
    output.reserve(events.size() + 256);
    if (state.flush)
    {
        ReleaseHeldKeys(output);
        state.flush = false;
    }

    std::uint32_t previous = 0;
    for (const Event& event : events)
    {
        // Times are clamped to the previous event and the block end, so the unsigned time -
        // previous cannot wrap. After an event at 100, one stamped 90 is handled at 100.
        const auto time = static_cast<std::uint32_t>(std::clamp<std::int64_t>(event.time, previous, frames));
        // Events that share a time share one rebuild, so a chord struck at once gives one pattern
        // with all its keys instead of a partial one per key.
        if (rebuildPending && time != previous)
        {
            BuildPattern(context, refreshKeys, time);
            rebuildPending = false;
        }
        AdvanceSteps(context, output, previous, time - previous, state);
        TakeIn(context, event, output, bypassed);
        previous = time;
    }
    if (frames > previous)
    {
        // With no frames left after the last event, the pending rebuild is not done here and the
        // flag stays set beyond this block.
        if (rebuildPending)
        {
            if (ModeInUse() == kChord && !pattern.empty())
                RetriggerChord(context, output, previous);
            else
                BuildPattern(context, refreshKeys, previous);
            rebuildPending = false;
        }
        AdvanceSteps(context, output, previous, frames - previous, state);
    }

    // In bypass the incoming events stay in the list and TakeIn copies none of them to the output,
    // so appending does not double them. The appended events may be earlier than the last incoming
    // one, hence the sort.
    if (bypassed)
    {
        events.insert(events.end(), output.begin(), output.end());
        SortByTime(events);
    }
    else
    {
        events.assign(output.begin(), output.end());
    }
}

void Arpeggiator::TakeIn(RenderContext& context, const Event& event, EventList& output, bool bypassed)
{
    const bool isNote = event.IsNote();
    if (event.IsNoteOn() && record)
        RecordStep(event);
    // Notes played while recording never reach liveKeys, so they set steps without joining the
    // chord. The update comes first because the release test below has to see the key state after
    // this event.
    if (!(isNote && record))
        liveKeys.ProcessEvent(context.GetRunningSampleCount() + context.GetSubBlockOffset(), event);
    if (isNote && !record)
    {
        if (event.IsNoteOn())
        {
            // The note-on is kept per key: ReleaseHeldKeys and RetriggerChord later take its port,
            // channel and layer from here, and the latter its velocity too.
            if (event.data1 >= 0 && event.data1 < MidiState::kKeyCount)
                lastNoteOn[static_cast<std::size_t>(event.data1)] = event;
            ScheduleRebuild(true);
        }
        else if (!hold)
        {
            // Once nothing is held the pattern and clock are cleared at once, so the next key
            // starts from the first step. With hold on, releases skip this branch and the pattern
            // plays on.
            if (std::none_of(liveKeys.notes.begin(), liveKeys.notes.end(), IsHeldKey))
                ResetClock();
            ScheduleRebuild(true);
        }
        return;
    }
    if (event.type == EventType::Controller)
    {
        if (event.data1 == MidiState::kSustainPedal)
        {
            // The pedal is consumed here: it changes which keys count as held and is not passed
            // on.
            ScheduleRebuild(true);
            return;
        }
        if (event.data1 == MidiState::kAllSoundsOff || event.data1 == MidiState::kAllNotesOff)
            ScheduleRebuild(true);
    }
    if (!bypassed)
        output.push_back(event);
}

void Arpeggiator::RecordStep(const Event& event)
{
    const std::int32_t n = recordIndex;
    // A full recording ignores further notes; the index does not wrap round to overwrite the first
    // steps.
    if (n < 0 || n >= kMaxSteps)
        return;
    // The first recorded key becomes the reference for the offsets. With 60 first, a later 67 is
    // stored as offset 7.
    if (n == 0)
        recordBaseNote = event.data1;
    Step& step = steps[static_cast<std::size_t>(n)];
    step.offset = event.data1 - recordBaseNote;
    step.state = 1;
    // Velocity 64 gives 63/126, a level of 0.5. RetriggerChord maps a level back with level * 126
    // + 1.
    step.level = static_cast<float>(event.data2 - 1) * kVelocityToLevel;
    const ParameterIds& ids = GetParameterIds();
    if (stepCCId >= 0 && stepCCId < MidiState::kControllerCount)
    {
        step.cc = liveKeys.controllers[static_cast<std::size_t>(stepCCId)];
        EmitParameterChanged(*this, ids.stepCC[static_cast<std::size_t>(n)]);
    }
    EmitParameterChanged(*this, ids.stepState[static_cast<std::size_t>(n)]);
    EmitParameterChanged(*this, ids.stepOffset[static_cast<std::size_t>(n)]);
    EmitParameterChanged(*this, ids.stepLevel[static_cast<std::size_t>(n)]);
    recordIndex = n + 1;
    EmitParameterChanged(*this, ids.recordIndex);
}

void Arpeggiator::ReleaseHeldKeys(EventList& output)
{
    for (std::size_t key = 0; key < liveKeys.notes.size(); ++key)
    {
        // Only keys that are physically down get a note-off here; a key kept on by the pedal alone
        // has a count of 0 and is covered by the pedal event below.
        if (liveKeys.notes[key].count <= 0)
            continue;
        const Event& on = lastNoteOn[key];
        Event off = Event::Make(EventType::NoteOff, 0);
        off.port = on.port;
        off.channel = on.channel;
        off.layer = on.layer;
        off.data1 = static_cast<std::int32_t>(key);
        off.note.vol = 1.0f;
        off.note.noteId = on.note.noteId;
        output.push_back(off);
    }
    if (liveKeys.controllers[MidiState::kSustainPedal] >= 64)
    {
        Event pedal = Event::Make(EventType::Controller, 0);
        pedal.port = -1;
        pedal.channel = -1;
        pedal.layer = -1;
        pedal.data1 = MidiState::kSustainPedal;
        output.push_back(pedal);
    }
}

// Adds the new keys of a changed chord to the chord already sounding, without waiting for the next
// step. It compares the old and new patterns and starts only the pitches that the old one lacked.
void Arpeggiator::RetriggerChord(RenderContext& context, EventList& output, std::uint32_t time)
{
    // The copy stays in room reserved at construction: a pattern can be far too large for the stack.
    oldPattern.assign(pattern.begin(), pattern.end());
    BuildPattern(context, refreshKeys, time);
    const std::size_t oldCount = oldPattern.size();
    const std::size_t newCount = pattern.size();

    std::size_t first = 0;
    std::size_t last = newCount;
    std::size_t oldFirst = 0;
    std::size_t oldLast = oldCount;
    if (octaveMode != kRepeatKeys)
    {
        const auto copies = static_cast<std::size_t>(std::abs(OctaveInUse()) + 1);
        const auto strikes = static_cast<std::size_t>(StrikesInUse());
        // The pattern is laid out as equal chord groups, one per strike within each octave copy.
        // Four keys, two copies and two strikes give 16 entries, so a group is 4 entries and there
        // are 4 groups.
        const std::size_t newGroup = newCount / copies / strikes;
        const std::size_t oldGroup = oldCount / copies / strikes;
        // An empty new pattern also ends here, before the division by newGroup.
        if (newGroup == 0)
            return;
        const std::size_t groups = newCount / newGroup;
        // patternPosition points at the next group, so the sounding one is the group before it,
        // wrapping at 0. With 4 groups and position 3 this gives group 2: entries 8 to 11 of the
        // new pattern, and 6 to 8 of an old three-key one.
        const std::size_t played = (patternPosition + groups - 1) % groups;
        first = played * newGroup;
        last = first + newGroup;
        oldFirst = std::min(played * oldGroup, oldCount);
        oldLast = std::min(oldFirst + oldGroup, oldCount);
    }

    const std::uint32_t count = StepCountInUse();
    // stepIndex is the step to come, so the sounding step is one back; with 8 steps, index 0 gives
    // step 7.
    const Step& lastStep = steps[(stepIndex % count + count - 1) % count];
    for (std::size_t i = first; i < last; ++i)
    {
        const PatternEntry& candidate = pattern[i];
        const bool known = std::any_of(oldPattern.begin() + static_cast<std::ptrdiff_t>(oldFirst),
                                       oldPattern.begin() + static_cast<std::ptrdiff_t>(oldLast),
                                       [&](const PatternEntry& old) { return old.pitch == candidate.pitch; });
        // A new note borrows its remaining length from the last sounding note so that they end
        // together. With nothing sounding there is no length to borrow and the note is left out.
        if (known || soundingNotes.empty())
            continue;
        const Event& source = lastNoteOn[candidate.sourceKey % MidiState::kKeyCount];
        const float stepLevel = lastStep.level * 126.0f + 1.0f;
        // A blend of 0 takes the step's velocity and 1 the key's own. Level 0.5 is velocity 64;
        // with a key at 100 and a blend of 0.5 the result is 82.
        const float velocity = (static_cast<float>(source.data2) - stepLevel) * velocityBlend + stepLevel;
        Event on = Event::Make(EventType::NoteOn, time);
        on.port = source.port;
        on.channel = source.channel;
        on.layer = source.layer;
        on.data1 = candidate.pitch;
        on.data2 = static_cast<std::int32_t>(velocity);
        on.note.vol = 1.0f;
        output.push_back(on);
        AddSoundingNote(output,
                        SoundingNote{candidate.sourceKey, candidate.pitch, soundingNotes.back().samplesLeft,
                                     lastStep.state == 3},
                        time);
    }
}

// Called when the last key goes, from TakeIn or from BuildPattern. Clearing clockRunning makes the
// next BuildPattern start the clock afresh, and clearing lastPitchValid frees the random and
// Markov choices from avoiding an old pitch. The latched keys are left alone.
void Arpeggiator::ResetClock() noexcept
{
    pattern.clear();
    markovCandidates.clear();
    clockBeat = 0.0;
    lastPlayedStep = 0;
    currentStep.store(0, std::memory_order_relaxed);
    clockRunning = false;
    lastPitchValid = false;
    patternRebuilt = false;
    previousPatternLength = 0;
    markovLastPitchClass = -1;
    markovRepeatCount = 0;
    patternPosition = 0;
    stepIndex = 0;
}
} // namespace vyr

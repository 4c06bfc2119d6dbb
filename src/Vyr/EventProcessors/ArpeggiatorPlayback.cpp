// The arpeggiator's step clock: the steps of one span of the block with their notes, gates, controller
// values and note-offs.
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/EventProcessors/EventListSort.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
// PlayStep clamps a step's state to 0..3. State 1 has no name here and sounds as a plain note. A
// linked step only lengthens the gate of a sounding step before it.
constexpr std::int32_t kStepOff = 0;
constexpr std::int32_t kStepLinked = 2;
constexpr std::int32_t kStepTied = 3;

/** A gate in samples as a whole count: negative lengths (a groove that pulls back) give 0, and lengths no
    counter can hold are cut. */
std::uint32_t GateSamples(double samples, bool roundUp) noexcept
{
    const double whole = roundUp ? std::ceil(samples) : std::floor(samples);
    // The negated comparison also sends NaN to 0, whose conversion to an integer would be
    // undefined.
    if (!(whole > 0.0))
        return 0;
    constexpr auto kLongest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return whole >= kLongest ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(whole);
}
} // namespace

void Arpeggiator::SortByTime(EventList& events) noexcept
{
    SortEventsByTime(events);
}

double Arpeggiator::ShiftedBeat(double beat) const noexcept
{
    return swing.GetShiftedPosition(beat, static_cast<double>(grooveAmount));
}

std::uint32_t Arpeggiator::ChordSize() const noexcept
{
    // Undoes the repetition in the pattern: 12 entries with one extra octave and two strikes give
    // 12 / 2 / 2 = 3 notes per chord.
    const auto copies = static_cast<std::uint32_t>(std::abs(OctaveInUse()) + 1);
    return static_cast<std::uint32_t>(pattern.size()) / copies / static_cast<std::uint32_t>(StrikesInUse());
}

// Cuts the span into runs ending at the next step or at the end of the span. A step plays in a run
// of zero length, where the order of calls matters: plain notes that are due end first, then the
// step sounds, then due tied notes end, so these overlap the new note. PlayStep leaves
// samplesToNextStep above zero, which keeps the loop moving.
void Arpeggiator::AdvanceSteps(RenderContext& context, EventList& output, std::uint32_t start,
                               std::uint32_t length, const ArpeggiatorState& state)
{
    std::uint32_t position = 0;
    while (position < length)
    {
        std::uint32_t span = length - position;
        // Without a tempo the clock holds; notes already sounding still end.
        if (clockRunning && !ClockHeld())
        {
            // The step falls on the first whole sample at or after its exact time, and the
            // remainder is carried. With 100.5 samples to go, 101 pass and -0.5 is left; the next
            // step adds its 100.5 and comes 100 samples later, so rounding does not build up.
            const double due = std::ceil(samplesToNextStep);
            if (due >= 0.0)
                span = static_cast<std::uint32_t>(std::min(static_cast<double>(span), due));
            ReleaseDueNotes(output, position, start, span, false);
            if (due != 0.0)
            {
                samplesToNextStep -= span;
            }
            else
            {
                PlayStep(context, output, start + position, state);
                span = 0;
            }
        }
        else
        {
            ReleaseDueNotes(output, position, start, span, false);
        }
        ReleaseDueNotes(output, position, start, span, true);
        position += span;
    }
    // The release passes append note-offs in list order, not time order. The sort is stable, so
    // events on the same sample keep the order in which they were pushed.
    SortByTime(output);
}

void Arpeggiator::PlayStep(RenderContext& context, EventList& output, std::uint32_t time,
                           const ArpeggiatorState& state)
{
    const std::uint32_t count = StepCountInUse();
    stepIndex %= count;
    const Step& step = steps[stepIndex];
    const std::int32_t stepState = std::clamp(step.state, 0, 3);
    const std::int32_t modeValue = ModeInUse();
    // Relies on the random modes being neighbours in the enumeration.
    const bool randomMode = modeValue >= kRandom && modeValue <= kRandomCycleOctave;
    const bool chordGroups = modeValue == kChord && octaveMode != kRepeatKeys;
    const bool bypassed = IsBypassed(&state);
    const auto length = static_cast<std::uint32_t>(pattern.size());

    if (patternRebuilt)
    {
        if (length == 0)
        {
            patternPosition = 0;
        }
        else if (length != previousPatternLength && lastPitchValid)
        {
            // Continues from the last pitch played when the pattern changed length. If 64 was last
            // and the pattern is now 60, 62, 64, 67, the match at index 2 sets the position to 3
            // and 67 follows. Without a match the wrapped position stands.
            patternPosition %= length;
            if (modeValue != kChord && !randomMode)
            {
                for (std::uint32_t i = 0; i < length; ++i)
                {
                    if (pattern[i].pitch == lastPlayedPitch)
                    {
                        patternPosition = (i + 1) % length;
                        break;
                    }
                }
            }
        }
        patternRebuilt = false;
    }

    // A linked step prolongs an earlier note, so the reported step does not move; an off step does
    // move it.
    if (stepState != kStepLinked)
    {
        lastPlayedStep = stepIndex;
        currentStep.store(static_cast<std::int32_t>(stepIndex), std::memory_order_relaxed);
    }
    if (stepState != kStepLinked && stepState != kStepOff)
    {
        PatternEntry entry;
        bool chosen = false;
        if (modeValue == kMarkovian)
        {
            if (NextMarkovNote(entry))
            {
                chosen = true;
                lastPlayedPitch = entry.pitch;
                lastPitchValid = true;
                const std::int32_t pitchClass = entry.pitch % 12;
                // Counts repeats by pitch class, so 60 followed by 72 is a run of two.
                if (pitchClass == markovLastPitchClass)
                {
                    ++markovRepeatCount;
                }
                else
                {
                    markovLastPitchClass = pitchClass;
                    markovRepeatCount = 1;
                }
            }
        }
        else if (length > 0)
        {
            chosen = true;
            std::uint32_t groupSize = 0;
            if (chordGroups)
            {
                groupSize = ChordSize();
                // A rebuild with fewer chords can leave the position past the last one.
                if (groupSize > 0)
                    patternPosition %= length / groupSize;
            }
            entry = pattern[patternPosition % length];
            lastPlayedPitch = entry.pitch;
            lastPitchValid = true;
        }

        const Event& source = lastNoteOn[entry.sourceKey % MidiState::kKeyCount];
        // Bypass and a missing note-on silence the step only: the pattern position below still
        // advances whenever an entry was chosen.
        if (chosen && source.IsNoteOn() && !bypassed)
        {
            // A level of 0..1 maps to 1..127. Level 0.5 gives 64; with a played velocity of 100
            // and a blend of 0.5 the result is 82. All notes of a chord share this one value.
            const float stepLevel = step.level * 126.0f + 1.0f;
            const auto played =
                static_cast<float>(latchedKeys.notes[entry.sourceKey % MidiState::kKeyCount].velocity);
            const auto velocity = static_cast<std::int32_t>(stepLevel + (played - stepLevel) * velocityBlend);

            std::uint32_t linked = 1;
            // The search wraps past the last step, and the bound on count ends it when every other
            // step is linked.
            while (linked < count && steps[(stepIndex + linked) % count].state == kStepLinked)
                ++linked;
            const double stepBeats = StepBeats();
            // Measured between shifted beats, so the gate follows the groove. Unshifted, 0.25
            // beats at tempo 120 and 48000 Hz last 6000 samples; a step size of 0.5 with a step
            // length of 1 halves that to 3000.
            const double gate = (ShiftedBeat(clockBeat + linked * stepBeats) - ShiftedBeat(clockBeat)) *
                                60.0 * static_cast<double>(state.stepLength) *
                                static_cast<double>(step.size) * sampleRate / tempo;
            const std::uint32_t gateSamples = GateSamples(gate, stepState == kStepTied);

            const auto sound = [&](const PatternEntry& note)
            {
                const Event& from = lastNoteOn[note.sourceKey % MidiState::kKeyCount];
                Event on = Event::Make(EventType::NoteOn, time);
                on.port = from.port;
                on.channel = from.channel;
                on.layer = from.layer;
                on.data1 = note.pitch + step.offset;
                on.data2 = velocity;
                on.note.vol = 1.0f;
                output.push_back(on);
                // Stores the pitch with the step's offset included, so the note-off matches even
                // if the offset is changed meanwhile.
                AddSoundingNote(output,
                                SoundingNote{note.sourceKey, on.data1, gateSamples, stepState == kStepTied},
                                time);
            };
            if (modeValue != kChord)
            {
                sound(entry);
            }
            else if (!chordGroups)
            {
                for (const PatternEntry& note : pattern)
                    sound(note);
            }
            else
            {
                // In this mode the position counts chords, not entries: position 2 with 3 notes
                // per chord plays entries 6 to 8.
                const std::uint32_t groupSize = ChordSize();
                const std::uint32_t first = patternPosition * groupSize;
                for (std::uint32_t i = first; i < first + groupSize && i < length; ++i)
                    sound(pattern[i]);
            }
        }

        if (chosen && modeValue != kMarkovian)
        {
            if (chordGroups)
            {
                const std::uint32_t groupSize = ChordSize();
                const std::uint32_t groups = groupSize > 0 ? length / groupSize : 1;
                patternPosition = (patternPosition + 1) % groups;
            }
            else
            {
                patternPosition = (patternPosition + 1) % length;
                // A random mode gets a new pattern after each full pass.
                if (randomMode && patternPosition == 0)
                    BuildPattern(context, false, time);
            }
        }
    }

    // Linked steps send their controller value too, and it does not depend on a note having
    // sounded.
    if (stepState != kStepOff && !bypassed && stepCCId >= 0)
    {
        Event controller = Event::Make(EventType::Controller, time);
        controller.port = -1;
        controller.channel = -1;
        controller.layer = -1;
        controller.data1 = stepCCId;
        controller.data2 = step.cc;
        output.push_back(controller);
    }

    const double stepBeats = StepBeats();
    // Added rather than assigned, to keep the fraction left over from the previous step.
    samplesToNextStep +=
        (ShiftedBeat(clockBeat + stepBeats) - ShiftedBeat(clockBeat)) * 60.0 * sampleRate / tempo;
    // Every step lasts at least one sample: a groove that pulls the next step back must not stall the clock.
    if (!(samplesToNextStep > 0.0))
        samplesToNextStep = 1.0;
    stepIndex = (stepIndex + 1) % count;
    // The clock counts unshifted beats; the groove enters through differences and does not
    // accumulate in it.
    clockBeat += stepBeats;
}

// AdvanceSteps calls this once for plain and once for tied notes with the same span, so each note
// is counted down once per run. A note with 30 samples left in a run of 64 ends 30 samples into
// it; one with exactly 64 left drops to 0 and ends at the start of the next run. The separate test
// for 0 is what ends notes in a run of zero length.
void Arpeggiator::ReleaseDueNotes(EventList& output, std::uint32_t position, std::uint32_t start,
                                  std::uint32_t span, bool tied)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < soundingNotes.size(); ++i)
    {
        SoundingNote note = soundingNotes[i];
        if (note.tied == tied && (note.samplesLeft < span || note.samplesLeft == 0))
        {
            output.push_back(
                MakeNoteOff(note, static_cast<std::int64_t>(start) + position + note.samplesLeft));
            continue;
        }
        if (note.tied == tied)
            note.samplesLeft -= span;
        // Closing the gaps in place keeps the notes in starting order, which AddSoundingNote needs
        // to find the oldest at the front.
        soundingNotes[kept++] = note;
    }
    soundingNotes.resize(kept);
}

// The reserved capacity is the limit, so room for at least one note must be reserved before a step
// plays.
void Arpeggiator::AddSoundingNote(EventList& output, const SoundingNote& note, std::uint32_t time)
{
    if (soundingNotes.size() >= soundingNotes.capacity())
    {
        // Full: the oldest note ends now rather than the list growing on the audio thread.
        output.push_back(MakeNoteOff(soundingNotes.front(), time));
        soundingNotes.erase(soundingNotes.begin());
    }
    soundingNotes.push_back(note);
}

Event Arpeggiator::MakeNoteOff(const SoundingNote& note, std::int64_t time) const noexcept
{
    // The pitch is the one stored when the note started, while port, channel and layer are read
    // from the source key's entry at the moment of release.
    const Event& from = lastNoteOn[note.sourceKey % MidiState::kKeyCount];
    Event off = Event::Make(EventType::NoteOff, time);
    off.port = from.port;
    off.channel = from.channel;
    off.layer = from.layer;
    off.data1 = note.pitch;
    off.note.vol = 1.0f;
    return off;
}
} // namespace vyr

// The MIDI player on the audio thread: intake of the block's events, the tick clock that plays the phrase
// between them, the loop, the held notes and what every stop releases.
#include "Vyr/EventProcessors/MidiPlayer.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// With these two factors both a beat and a sample are whole numbers of ticks. At 48000 Hz and 120
// BPM a beat is 288,000,000 ticks and a sample 12,000, which makes 24,000 samples per beat, or
// half a second.
constexpr double kTicksPerBeatPerHertz = 6000.0;
constexpr double kTicksPerSamplePerBpm = 100.0;
/** Kept below 2^53, so every tick count stays exact as a double. */
constexpr double kMaxTicks = 9007199254740992.0;
constexpr std::int32_t kBendCentre = 8192;

Event PlayerEvent(EventType type, std::int64_t time, std::int32_t channel, std::int32_t data1, std::int32_t data2)
{
    Event event(time, static_cast<int>(type), -1, channel, data1, data2);
    event.layer = -1;
    return event;
}

/** Samples until `ticks` more ticks have passed, rounded up; 0 when already reached. */
std::int64_t SamplesUntil(std::int64_t ticks, std::int64_t ticksPerSample) noexcept
{
    // With 12,000 ticks per sample, 12,001 ticks give 2 samples and 12,000 give 1, so an entry is
    // never played before its time.
    return ticks <= 0 ? 0 : (ticks + ticksPerSample - 1) / ticksPerSample;
}
} // namespace

std::int64_t MidiPlayer::Ticks(double beats) const noexcept
{
    // Rounds to the nearest tick. The clamp comes before the cast because converting a double too
    // large for 64 bits is undefined.
    const double ticks = std::floor(beats * kTicksPerBeatPerHertz * sampleRate + 0.5);
    return static_cast<std::int64_t>(std::clamp(ticks, -kMaxTicks, kMaxTicks));
}

std::int64_t MidiPlayer::TicksPerSample() const noexcept
{
    // DoProcessEvents keeps the tempo at 1 or more, so this is at least 100 and can be used as a
    // divisor.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(tempo) * kTicksPerSamplePerBpm + 0.5));
}

std::int64_t MidiPlayer::LengthTicks() const noexcept
{
    // Written as a negated test so that NaN also counts as no length.
    if (!(length > 0.0))
        return 0;
    const std::int64_t ticks = Ticks(length);
    // Below one sample the loop would wrap at every pass of the same sample.
    return ticks < TicksPerSample() ? 0 : ticks;
}

void MidiPlayer::Emit(EventList& out, const Event& event) noexcept
{
    // Pushing beyond the capacity would allocate on the audio thread. The caller therefore has to
    // reserve the list first; an unreserved one would take nothing.
    if (out.size() < out.capacity())
        out.push_back(event);
}

Event MidiPlayer::NoteOff(const HeldNote& note, std::int64_t time) const noexcept
{
    // Held notes store the phrase's own number, so the transposition in force is added again here:
    // 60 held under a transposition of 3 is released as 63.
    return PlayerEvent(EventType::NoteOff, time, note.channel & 0x0F, note.note + transposition, 0);
}

// Both clocks start at the same tick and advance together, but a loop folds back just the
// position. The note clock runs on, so a note longer than the loop still ends at its proper time.
void MidiPlayer::Start(std::int64_t startTick) noexcept
{
    playing = true;
    position = startTick;
    noteClock = startTick;
    nextEntry = 0;
}

void MidiPlayer::FoldIntoLoop(std::int64_t lengthTicks) noexcept
{
    // Needs a length above 0. With a length of 100, position 250 loses (150 / 100 + 1) * 100 = 200
    // and becomes 50, and position 100 becomes 0. A negative position, before the start of the
    // phrase, stays as it is.
    if (position >= lengthTicks)
        position -= ((position - lengthTicks) / lengthTicks + 1) * lengthTicks;
}

void MidiPlayer::OnBypassChanged(EventProcessorState&)
{
    // Just a note for the next DoProcessEvents, which has the lists that the resulting events must
    // go into.
    bypassChanged = true;
}

// Undoes what the phrase has left sounding: pedal, bend and held notes. The flags and the list are
// emptied on the way, so a second call sends nothing.
void MidiPlayer::ReleaseAll(std::int64_t time, EventList& out) noexcept
{
    if (sustainSent)
    {
        sustainSent = false;
        Emit(out, PlayerEvent(EventType::Controller, time, -1, 64, 0));
    }
    if (bendMoved)
    {
        bendMoved = false;
        // Data bytes 0 and 64 make 64 * 128 = 8192, the bend centre.
        Emit(out, PlayerEvent(EventType::PitchBend, time, -1, 0, 64));
    }
    for (const HeldNote& note : held)
        Emit(out, NoteOff(note, time));
    held.clear();
}

void MidiPlayer::Hold(const HeldNote& note, std::int64_t time, EventList& out) noexcept
{
    if (held.size() == held.capacity())
    {
        // Full (notes longer than the loop pile up): the one that would end first goes now.
        const auto first = std::min_element(held.begin(), held.end(), [](const HeldNote& a, const HeldNote& b)
                                            { return a.offTick < b.offTick; });
        Emit(out, NoteOff(*first, time));
        *first = held.back();
        // Filling the gap with the last note avoids shifting the list, since the order of held
        // notes carries no meaning.
        held.pop_back();
    }
    held.push_back(note);
}

void MidiPlayer::PlayEntry(const Entry& entry, std::int64_t time, EventList& out) noexcept
{
    const std::int32_t channel = entry.channel & 0x0F;
    switch (entry.kind)
    {
    case Entry::kNote:
    {
        // A note transposed out of range is neither sent nor held: 120 with a transposition of 10
        // would be 130.
        const std::int32_t note = entry.data1 + transposition;
        if (note < 0 || note > 127)
            return;
        Emit(out, PlayerEvent(EventType::NoteOn, time, channel, note, entry.data2));
        // The end is measured on the note clock, which a loop does not turn back. The number is
        // stored without the transposition because NoteOff adds it.
        Hold(HeldNote{noteClock + Ticks(entry.length), entry.channel, entry.data1}, time, out);
        break;
    }
    case Entry::kController:
        Emit(out, PlayerEvent(EventType::Controller, time, channel, entry.data1, entry.data2));
        // Remembers whether the last pedal message left the pedal down, so that ReleaseAll lifts
        // it just when needed.
        if (entry.data1 == 64)
            sustainSent = entry.data2 >= 64;
        break;
    case Entry::kPitchBend:
        // Splits the bend into its low and high seven bits: 10000 goes out as 16 and 78, since 78
        // * 128 + 16 = 10000.
        Emit(out, PlayerEvent(EventType::PitchBend, time, channel, entry.bend & 0x7F, (entry.bend >> 7) & 0x7F));
        // A later entry back at the centre does not clear the flag; ReleaseAll does, at the cost
        // of one extra centre message.
        if (entry.bend != kBendCentre)
            bendMoved = true;
        break;
    default:
        Emit(out, PlayerEvent(EventType::ChannelPressure, time, channel, entry.data1, 0));
        break;
    }
}

// Plays `count` samples by jumping from one due moment to the next. Each pass finds the nearest of
// the stretch's end, the phrase's end, a note's end and the next entry. If something is due now,
// it is done, skip becomes 0 and the same sample is looked at again; the clocks move on once
// nothing more is due.
void MidiPlayer::Advance(RenderContext& context, std::int64_t start, std::int64_t count, EventList& out) noexcept
{
    if (!playing)
    {
        ReleaseAll(start, out);
        return;
    }
    const std::int64_t perSample = TicksPerSample();
    const std::int64_t lengthTicks = LengthTicks();
    std::int64_t done = 0;
    while (done < count)
    {
        std::int64_t skip = count - done;
        bool pastEnd = false;
        if (lengthTicks > 0)
        {
            // The end is tested before the entries, so an entry timed at the phrase's length or
            // later does not sound.
            const std::int64_t toEnd = SamplesUntil(lengthTicks - position, perSample);
            if (toEnd == 0)
            {
                if (!loop)
                {
                    // Staying in the playing state while the transport runs keeps DoProcessEvents
                    // from starting the phrase again at the next block.
                    if (!(context.transportState == 1 && autoPlay))
                    {
                        playing = false;
                        ReleaseAll(start + done, out);
                        return;
                    }
                    // At the end, silent, until the transport stops: no entry is due any more.
                    pastEnd = true;
                }
                else
                {
                    nextEntry = 0;
                    // Keeps the overshoot, so the loop does not drift: with a length of
                    // 288,000,000 ticks, position 288,005,000 continues at 5,000. Held notes are
                    // left to end by themselves.
                    FoldIntoLoop(lengthTicks);
                    skip = 0;
                }
            }
            else
            {
                skip = std::min(skip, toEnd);
            }
        }
        // Note ends are handled before entries, so a key repeated without a gap gets its note-off
        // ahead of the new note-on.
        for (std::size_t i = 0; i < held.size();)
        {
            // Released from the sample at which less than one sample remains to its end.
            const std::int64_t remaining = held[i].offTick - noteClock;
            const std::int64_t until = remaining <= 0 ? 0 : remaining / perSample;
            if (until == 0)
            {
                Emit(out, NoteOff(held[i], start + done));
                // The next note moves into slot i, so the index must not advance.
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                skip = 0;
                continue;
            }
            skip = std::min(skip, until);
            ++i;
        }
        if (!pastEnd && nextEntry < sequence.size())
        {
            const Entry& entry = sequence[nextEntry];
            if (SamplesUntil(Ticks(entry.time) - position, perSample) == 0)
            {
                // An entry on a muted channel is still consumed, so the ones behind it keep their
                // time.
                if (!channelBypass[static_cast<std::size_t>(entry.channel & 0x0F)])
                    PlayEntry(entry, start + done, out);
                ++nextEntry;
                // Another pass at this sample plays the other notes of a chord, and releases a
                // note of length 0 right after its note-on.
                skip = 0;
            }
            else
            {
                skip = std::min(skip, SamplesUntil(Ticks(entry.time) - position, perSample));
            }
        }
        if (skip > 0)
        {
            // Both clocks take the same whole number of ticks, so no rounding error builds up.
            position += skip * perSample;
            noteClock += skip * perSample;
            done += skip;
        }
    }
}

void MidiPlayer::HandleInputEvent(const Event& event, EventList& out) noexcept
{
    // With nothing to play, or with the transport in charge, keys have no trigger role and
    // everything passes.
    if (sequence.empty() || autoPlay)
    {
        Emit(out, event);
        return;
    }
    const bool noteOn = event.IsNoteOn();
    const bool noteOff = event.IsNoteOff();
    // Each note-on restarts the phrase. With base note 60, key 67 sets a transposition of 7, and
    // then just the note-off of 67 stops it. Other notes are swallowed, while events that are not
    // notes pass.
    if (transpose)
    {
        if (noteOn)
        {
            if (playing)
                ReleaseAll(event.time, out);
            // Must follow the release above, because the note-offs are computed with the old
            // transposition.
            transposition = event.data1 - baseNote;
            Start(0);
        }
        else if (playing && noteOff && event.data1 == transposition + baseNote)
        {
            playing = false;
            ReleaseAll(event.time, out);
        }
        else if (!event.IsNote())
        {
            Emit(out, event);
        }
        return;
    }
    if (noteOn && event.data1 == baseNote)
    {
        if (playing)
            ReleaseAll(event.time, out);
        transposition = 0;
        Start(0);
        return;
    }
    if (playing && noteOff && event.data1 == baseNote)
    {
        playing = false;
        ReleaseAll(event.time, out);
        return;
    }
    // Without Transpose, keys other than the base note pass and can be played alongside the
    // phrase.
    Emit(out, event);
}

void MidiPlayer::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    auto* state = context.GetElementState(*this);
    // A tempo of 0 or less (or NaN) would stop the clock, or run it backwards.
    tempo = context.tempo >= 1.0f ? std::min(context.tempo, 10000.0f) : 120.0f;
    sampleRate = GetSampleRate() > 0.0f ? GetSampleRate() : context.GetSampleRate();
    const bool bypassed = IsBypassed(state);

    EventList out{ArenaAllocator<Event>(&context.GetScratchPool())};
    // Has to come before the first Emit, which drops whatever exceeds the capacity. The input's
    // size is added so that passed events do not use up the player's own room.
    out.reserve(kMaxOutputEvents + events.size());
    if (bypassChanged)
    {
        bypassChanged = false;
        if (bypassed)
        {
            // Straight into the incoming list, which reaches the program while the output is dropped.
            EventList releases{ArenaAllocator<Event>(&context.GetScratchPool())};
            // Room for exactly what ReleaseAll can send: one note-off per held note, one pedal
            // message and one bend message.
            releases.reserve(held.size() + 2);
            ReleaseAll(0, releases);
            events.insert(events.end(), releases.begin(), releases.end());
        }
        else
        {
            Emit(out, PlayerEvent(EventType::Controller, 0, -1, 123, 127));
        }
    }
    if (autoPlay)
    {
        if (context.transportState == 1 && !playing)
        {
            const double song = std::isfinite(context.songPosition) ? context.songPosition : 0.0;
            // Joins the phrase at the song's position. A negative position is kept, so the phrase
            // then waits for beat 0.
            Start(Ticks(song));
            transposition = 0;
            // With a 4-beat loop, starting at beat 10 enters the phrase at beat 2.
            if (const std::int64_t lengthTicks = LengthTicks(); loop && lengthTicks > 0)
                FoldIntoLoop(lengthTicks);
            // Uses the folded position, so it must come after the fold. Entries before it are not
            // caught up; if none is left, the index equals the phrase's size and nothing is due
            // until a loop.
            nextEntry = static_cast<std::size_t>(
                std::find_if(sequence.begin(), sequence.end(),
                             [this](const Entry& entry) { return Ticks(entry.time) >= position; }) -
                sequence.begin());
        }
        else if (context.transportState == 0 && playing)
        {
            playing = false;
            ReleaseAll(0, out);
        }
    }
    std::int64_t last = 0;
    const auto end = static_cast<std::int64_t>(frames);
    for (const Event& event : events)
    {
        // Keeps time from running backwards within the block: after an event at 100, one marked 40
        // is handled as if at 100, and the stretch passed to Advance is never negative.
        const std::int64_t time = std::clamp<std::int64_t>(event.time, last, end);
        // Plays up to but not including the event's sample. A phrase started by a note-on at
        // sample 100 can therefore still play its first entry at 100.
        if (time != last)
            Advance(context, last, time - last, out);
        HandleInputEvent(event, out);
        last = time;
    }
    if (last != end)
        Advance(context, last, end - last, out);
    // The output replaces the whole list, which is why events that should pass are emitted into
    // it.
    if (!bypassed)
        events.assign(out.begin(), out.end());
}
} // namespace vyr

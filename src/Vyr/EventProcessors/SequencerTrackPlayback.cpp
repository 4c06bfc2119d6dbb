// The phrase track's playback: the current phrase looped on the song position, note ends, the loop point,
// relocation and the restart of the note in progress after a jump.
#include "Vyr/EventProcessors/SequencerTrack.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/EventProcessors/EventListSort.h"
#include "Vyr/EventProcessors/Groove.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
int NoteOnVelocity(double velocity) noexcept
{
    // 0..1 to 1..127: a note-on never has velocity 0.
    const double v = std::isfinite(velocity) ? std::clamp(velocity, 0.0, 1.0) : 0.0;
    return static_cast<int>(v * 126.0 + 1.0);
}

int ControllerValue(double value) noexcept
{
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return static_cast<int>(v * 127.0);
}

int BendValue(double bend) noexcept
{
    const double b = std::isfinite(bend) ? std::clamp(bend, -1.0, 1.0) : 0.0;
    return static_cast<int>(b > 0.0 ? b * 8191.0 + 8192.0 : b * 8192.0 + 8192.0);
}

bool IsSevenBit(std::int32_t number) noexcept
{
    return number >= 0 && number <= 127;
}

/** Slack of a truncation: a time the song position's rounding puts a hair below a sample stays on it. */
constexpr double kTruncationSlack = 1.0e-6;

/** A sample count from beats, rounded or truncated (never negative or beyond what a block could hold). */
std::int64_t Samples(double beats, double samplesPerBeat, bool nearest) noexcept
{
    const double x = beats * samplesPerBeat + (nearest ? 0.5 : kTruncationSlack);
    if (!(x > 0.0))
        return 0;
    return x >= 4.0e9 ? std::int64_t{4'000'000'000} : static_cast<std::int64_t>(nearest ? std::floor(x) : x);
}
} // namespace

Sequence* SequencerTrack::PlayableSequence() const noexcept
{
    Sequence* sequence = GetCurrentSequence();
    if (sequence == nullptr || !sequence->IsPlayable())
        return nullptr;
    // A loop shorter than a sample would take a pass per loop without end.
    if (sequence->GetLength() < GetBeatsPerSample())
        return nullptr;
    return sequence;
}

Event SequencerTrack::MakeEvent(EventType type, std::int64_t time, int data1, int data2) const noexcept
{
    Event event = Event::Make(type, time);
    event.port = GetMidiInput();
    event.channel = GetMidiChannel();
    event.layer = -1;
    event.data1 = data1;
    event.data2 = data2;
    event.note.vol = 1.0f;
    return event;
}

double SequencerTrack::GrooveMapped(double beats) const noexcept
{
    const Groove* element = GetGroove();
    if (element == nullptr)
        return beats;
    const double depth = GetGroovePositionDepthValue() * element->GetPositionDepth();
    return element->GetTemplate().GetShiftedPosition(beats, depth);
}

void SequencerTrack::ReleaseNote(int key, EventList& output, std::int64_t time)
{
    SequencerBase::ReleaseNote(key, output, time);
    const auto found = std::find_if(soundingNotes.begin(), soundingNotes.end(),
                                    [key](const SequenceEvent& note) { return note.note == key; });
    if (found != soundingNotes.end())
        soundingNotes.erase(found);
}

void SequencerTrack::EndSoundingNotes(EventList& output, std::int64_t time) noexcept
{
    for (auto note = soundingNotes.rbegin(); note != soundingNotes.rend(); ++note)
        output.push_back(MakeEvent(EventType::NoteOff, time, note->note, 0));
    soundingNotes.clear();
}

void SequencerTrack::AddSoundingNote(const SequenceEvent& note, EventList& output, std::int64_t time) noexcept
{
    if (soundingNotes.size() >= soundingNotes.capacity())
    {
        // Full: the note that ends first makes room (the list may not be in order yet).
        auto first = soundingNotes.begin();
        for (auto it = soundingNotes.begin(); it != soundingNotes.end(); ++it)
            if (it->End() < first->End())
                first = it;
        output.push_back(MakeEvent(EventType::NoteOff, time, first->note, 0));
        soundingNotes.erase(first);
    }
    soundingNotes.push_back(note);
}

void SequencerTrack::SortSoundingNotes() noexcept
{
    // Latest end first, equal ends in the order they came: the back is the next to end.
    for (std::size_t i = 1; i < soundingNotes.size(); ++i)
    {
        const SequenceEvent moving = soundingNotes[i];
        std::size_t j = i;
        while (j > 0 && soundingNotes[j - 1].End() < moving.End())
        {
            soundingNotes[j] = soundingNotes[j - 1];
            --j;
        }
        soundingNotes[j] = moving;
    }
}

void SequencerTrack::Render(RenderContext& context, EventList& output, std::uint32_t frames, std::uint32_t offset)
{
    const Sequence* sequence = PlayableSequence();
    if (sequence == nullptr)
    {
        // Nothing plays now (no phrase, or one that cannot play): what sounded still ends.
        if (releaseAll)
        {
            releaseAll = false;
            EndSoundingNotes(output, offset);
        }
        return;
    }
    const double samplesPerBeat = static_cast<double>(context.GetSampleRate()) * 60.0 / context.tempo;
    if (!(std::isfinite(samplesPerBeat) && samplesPerBeat > 0.0))
        return;
    const double length = sequence->GetLength();
    const std::uint32_t playEnd = sequence->GetPlayEnd();
    const std::int64_t spanEnd = std::int64_t{offset} + frames;
    double beatsLeft = frames / samplesPerBeat;
    double done = 0.0;
    // Each piece but the last ends at the loop point, and a loop is at least a sample long: this bounds the
    // passes even where the position is too large for the beats of a span to move it.
    for (std::uint32_t pass = 0; beatsLeft > 0.0 && pass <= frames + 1; ++pass)
    {
        double u = std::fmod(GetPosition() + done, length);
        if (u < 0.0)
            u += length;
        if (!std::isfinite(u))
            return;
        const std::int64_t pieceStart = offset + Samples(done, samplesPerBeat, false);
        if (releaseAll)
        {
            releaseAll = false;
            EndSoundingNotes(output, pieceStart);
        }
        if (chasePending)
        {
            chasePending = false;
            RestartNoteInProgress(context, pieceStart, output);
        }
        const double start = offset + std::floor(done * samplesPerBeat + 0.5);
        bool started = false;
        for (; playIndex < playEnd; ++playIndex)
        {
            const SequenceEvent& event = sequence->GetEvent(playIndex);
            const double t = offset + std::floor((GrooveMapped(event.position) - u + done) * samplesPerBeat + 0.5);
            if (!(t < static_cast<double>(spanEnd)))
                break;
            if (t < start)
                continue;
            const auto time = static_cast<std::int64_t>(t);
            // A document may hold any number: what no MIDI message can carry is not played.
            if ((event.type == SequenceEvent::Type::Note && !IsSevenBit(event.note)) ||
                (event.type == SequenceEvent::Type::ControlChange && !IsSevenBit(event.cc)))
                continue;
            switch (event.type)
            {
            case SequenceEvent::Type::Note:
                output.push_back(MakeEvent(EventType::NoteOn, time, event.note, NoteOnVelocity(event.velocity)));
                AddSoundingNote(event, output, time);
                started = true;
                break;
            case SequenceEvent::Type::ControlChange:
                output.push_back(MakeEvent(EventType::Controller, time, event.cc, ControllerValue(event.value)));
                break;
            case SequenceEvent::Type::PitchBend:
            {
                const int v = BendValue(event.bend);
                output.push_back(MakeEvent(EventType::PitchBend, time, v & 0x7F, v >> 7));
                break;
            }
            default:
                break;
            }
        }
        if (started)
            SortSoundingNotes();
        SortEventsByTime(output);

        const double piece = std::min(length - u, beatsLeft);
        const double pieceEnd = u + piece;
        while (!soundingNotes.empty())
        {
            const SequenceEvent& note = soundingNotes.back();
            const double end = GrooveMapped(note.End());
            if (!(end < pieceEnd))
                break;
            const std::int64_t tt = offset + Samples(std::max(end - u, 0.0) + done, samplesPerBeat, false);
            // Before the events of its time: a note-off goes ahead of a note-on of the same time.
            auto at = std::find_if(output.begin(), output.end(), [tt](const Event& e) { return e.time >= tt; });
            output.insert(at, MakeEvent(EventType::NoteOff, tt, note.note, 0));
            soundingNotes.pop_back();
        }
        if (playEnd == 0)
            playIndex = 0;
        else if (playIndex >= playEnd)
            playIndex -= playEnd;
        if (pieceEnd >= length)
        {
            // The loop point: what still sounds ends there, and the next pass starts from the first event
            // (also past controllers placed beyond the length, which would otherwise hold the player).
            releaseAll = true;
            playIndex = 0;
        }
        beatsLeft -= piece;
        done += piece;
    }
}

void SequencerTrack::RestartNoteInProgress(RenderContext& context, std::int64_t time, EventList& output) noexcept
{
    const Sequence* sequence = PlayableSequence();
    if (sequence == nullptr)
        return;
    const double p = PositionAfter(context, static_cast<std::uint32_t>(time), context.songPosition);
    const auto from = sequence->FindEventAt(p);
    if (!from)
        return;
    for (std::size_t i = *from; i < sequence->GetNumEvents(); ++i)
    {
        const SequenceEvent& note = sequence->GetEvent(i);
        if (note.type != SequenceEvent::Type::Note || !(note.position <= p && p < note.End()) ||
            !IsSevenBit(note.note))
            continue;
        const double velocity = std::isfinite(note.velocity) ? std::clamp(note.velocity, 0.0, 1.0) : 0.0;
        Event on = MakeEvent(EventType::NoteOn, time, note.note,
                             std::max(1, static_cast<int>(std::floor(velocity * 127.0 + 0.5))));
        on.note.noteKind = 2;
        on.note.startPosition = std::max(p - note.position, 0.0);
        output.push_back(on);
        AddSoundingNote(note, output, time);
        SortEventsByTime(output);
        return;
    }
}

void SequencerTrack::Relocate(EventList&, std::int64_t)
{
    SyncPlayIndex();
    if (!soundingNotes.empty())
    {
        releaseAll = true;
        ForgetHeldNotes();
    }
    if (GetChaseOnRelocate())
        chasePending = true;
}
} // namespace vyr

// The phrase track's recording: presses, releases, controllers and bends of a span into pending tables,
// replace mode erasing what the position passes, and the commit into the current phrase once per block.
#include "Vyr/EventProcessors/SequencerTrack.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <cmath>

namespace vyr
{
namespace
{
/** The double nearest 1/127: recorded values are multiplied by it (not divided by 127). */
constexpr double kSevenBitScale = 0.007874015748031496;
/** The length of a press whose release has not come. */
constexpr double kHeldLength = 0.00001;

double WrapInto(double beats, double length) noexcept
{
    double wrapped = std::fmod(beats, length);
    if (wrapped < 0.0)
        wrapped += length;
    return wrapped;
}
} // namespace

void SequencerTrack::ProcessIncomingEvents(RenderContext&, const EventList& input, std::uint32_t frames,
                                           std::uint32_t offset)
{
    Sequence* sequence = PlayableSequence();
    if (sequence == nullptr)
        return;
    const double beatsPerSample = GetBeatsPerSample();
    const double p0 = GetPosition();
    // Replace mode: what the span passes goes (taken out of the list once, at the end of the block).
    if (!GetOverdub())
        sequence->MarkEventsRemoved(p0, frames * beatsPerSample);
    for (const Event& event : input)
    {
        const auto time = static_cast<std::uint64_t>(event.time);
        if (time < offset || time >= std::uint64_t{offset} + frames)
            continue;
        RecordEvent(event, p0 + static_cast<double>(time - offset) * beatsPerSample);
    }
}

void SequencerTrack::RecordEvent(const Event& event, double at) noexcept
{
    const bool isNote = event.IsNote();
    if (isNote && (event.data1 < 0 || event.data1 > 127))
        return;
    if (event.IsNoteOn())
    {
        HeldKey& key = heldNotes[static_cast<std::size_t>(event.data1)];
        if (key.count >= key.presses.size())
        {
            ++droppedRecordings;
            return;
        }
        key.presses[key.count++] = HeldPress{SequenceEvent(event.data1, at, kHeldLength, event.data2 * kSevenBitScale),
                                             false};
        return;
    }
    if (isNote)
    {
        ReleasePress(event.data1, at);
        return;
    }
    if (event.type != EventType::Controller && event.type != EventType::PitchBend)
        return;
    if (recordedControls.size() >= recordedControls.capacity())
    {
        ++droppedRecordings;
        return;
    }
    if (event.type == EventType::Controller)
    {
        SequenceEvent control;
        control.SetControlChange(event.data1, at, event.data2 * kSevenBitScale);
        recordedControls.push_back(control);
        return;
    }
    const int w = event.data2 * 128 + event.data1;
    const double bend = w <= 8192 ? (w - 8192) / 8192.0 : (w - 8192) / 8191.0;
    recordedControls.push_back(SequenceEvent(at, bend));
}

void SequencerTrack::ReleasePress(int key, double at) noexcept
{
    // The oldest press of the key whose release has not come takes this one.
    HeldKey& held = heldNotes[static_cast<std::size_t>(key)];
    for (std::uint32_t i = 0; i < held.count; ++i)
    {
        HeldPress& press = held.presses[i];
        if (press.released)
            continue;
        const double d = at - press.note.position;
        if (d > 0.0)
        {
            press.note.length = d;
            press.released = true;
            return;
        }
        // Released where it was pressed: no note.
        for (std::uint32_t j = i + 1; j < held.count; ++j)
            held.presses[j - 1] = held.presses[j];
        --held.count;
        return;
    }
}

void SequencerTrack::ForgetHeldNotes() noexcept
{
    for (HeldKey& key : heldNotes)
        key.count = 0;
}

void SequencerTrack::GatherCommits(double length) noexcept
{
    const double grid = 4.0 / GetStepsPerWholeNote();
    commits.clear();
    for (HeldKey& key : heldNotes)
    {
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < key.count; ++i)
        {
            const HeldPress& press = key.presses[i];
            if (!press.released)
            {
                key.presses[kept++] = press;
                continue;
            }
            SequenceEvent note = press.note;
            if (GetQuantize())
                note.position = std::floor(note.position / grid + 0.5) * grid;
            note.position = WrapInto(note.position, length);
            commits.push_back(note);
        }
        key.count = kept;
    }
    for (SequenceEvent control : recordedControls)
    {
        control.position = WrapInto(control.position, length);
        commits.push_back(control);
    }
    recordedControls.clear();
}

void SequencerTrack::EndBlock()
{
    Sequence* sequence = GetCurrentSequence();
    if (sequence == nullptr)
        return;
    if (!sequence->IsPlayable())
    {
        sequence->CompactRemoved();
        // Nothing can be placed in it: what was pending goes, the keys still down stay.
        GatherCommits(1.0);
        commits.clear();
        return;
    }
    bool changed = sequence->HasRemovedMarks();
    sequence->CompactRemoved();
    GatherCommits(sequence->GetLength());
    if (!commits.empty() && sequence->AddEvents(commits.data(), commits.size()) > 0)
        changed = true;
    if (changed)
    {
        SyncPlayIndex();
        NotifyChanged();
    }
    if (!dropsReported && droppedRecordings + sequence->GetNumDropped() > 0)
    {
        dropsReported = true;
        EventsDropped.Emit(droppedRecordings + sequence->GetNumDropped());
    }
}
} // namespace vyr

/*
 * Fills, joins and saves tracks while keeping each one ordered by timestamp. Load and
 * MergeIntoFirstTrack sort, while the two inserts find their place by binary search and so depend
 * on that order; code that changes the public track lists directly must preserve it. MakeTracks
 * sets aside the room that TryInsertEvent later works within.
 */
#include "Vyr/Utils/MidiSequence.h"

#include "Vyr/Utils/MidiFileReader.h"
#include "Vyr/Utils/MidiFileWriter.h"

#include <algorithm>
#include <exception>

namespace vyr
{
bool MidiSequence::Load(InputStream& stream)
{
    tracks.clear();
    try
    {
        MidiFileInfo info;
        MidiFileReader(stream).ReadTracks(tracks, info);
        for (auto& track : tracks)
            std::stable_sort(track.begin(), track.end(),
                             [](const MidiEvent& a, const MidiEvent& b)
                             { return a.timestamp < b.timestamp; });
        format = info.format;
        division = info.division;
        return true;
    }
    catch (const std::exception&) // "bad midi file", or memory running out
    {
        // Drops whatever tracks were read before the failure.
        tracks.clear();
        tracks.shrink_to_fit();
        format = 0;
        division = 1;
        return false;
    }
}

bool MidiSequence::Save(OutputStream& stream) const
{
    if (tracks.empty())
        return false;
    // This constructor leaves conversion and the conductor track off: times are already ticks, and
    // no tempo or meter is written. A division outside 1 to 65,535 makes WriteTracks return false.
    MidiFileWriter writer(stream);
    writer.division = division;
    return writer.WriteTracks(tracks);
}

void MidiSequence::Reserve(size_t n)
{
    for (auto& track : tracks)
        track.reserve(n);
}

void MidiSequence::MakeTracks(size_t count, size_t events)
{
    // Cleared first, so no list keeps its old events or room.
    tracks.clear();
    tracks.resize(count);
    for (MidiEventList& track : tracks)
        track.reserve(events);
}

void MidiSequence::MergeIntoFirstTrack(size_t spare)
{
    if (tracks.empty())
        return;
    size_t total = 0;
    for (const MidiEventList& track : tracks)
        total += track.size();
    MidiEventList merged;
    // The one large allocation comes before any track is emptied; if it throws, the sequence is
    // unchanged.
    merged.reserve(total + spare);
    for (MidiEventList& track : tracks)
    {
        merged.insert(merged.end(), track.begin(), track.end());
        // Swapping with a temporary frees the track's storage, which clear() would keep.
        MidiEventList().swap(track);
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.timestamp < b.timestamp; });
    tracks.front() = std::move(merged);
}

bool MidiSequence::TryInsertEvent(size_t track, const MidiEvent& event) noexcept
{
    // The index is not checked here, whereas InsertEvent throws for a missing track.
    MidiEventList& events = tracks[track];
    if (events.size() >= events.capacity())
        return false;
    // Copied first: the event may lie in this very track, whose slots the move below rewrites.
    const MidiEvent copy = event;
    // Finds the first later event: among times 0, 10, 10, 20, a new 10 goes in front of the 20.
    const auto position =
        std::upper_bound(events.begin(), events.end(), copy.timestamp,
                         [](int64_t time, const MidiEvent& e) { return time < e.timestamp; });
    events.insert(position, copy); // within the capacity: nothing is allocated and nothing moves elsewhere
    return true;
}

void MidiSequence::InsertEvent(size_t track, const MidiEvent& event)
{
    auto& events = tracks.at(track);
    const auto position =
        std::upper_bound(events.begin(), events.end(), event.timestamp,
                         [](int64_t time, const MidiEvent& e) { return time < e.timestamp; });
    // Reallocates when the track is full, which invalidates references into it.
    events.insert(position, event);
}
} // namespace vyr

#pragma once

#include "Vyr/Utils/MidiEvent.h"

#include <cstddef>
#include <vector>

namespace vyr
{
class InputStream;
class OutputStream;

/** A standard MIDI file in memory: one list of events per track, each ordered by timestamp (equal
    timestamps in insertion order), times in ticks of the division.

    Threads: any thread, one at a time; scripts load and save on the asynchronous command worker. */
class MidiSequence
{
  public:
    /** Format 1, division 960, no tracks. */
    MidiSequence() = default;

    /** Replaces the content with the file's tracks. On any failure the sequence is left empty with format
        0 and division 1, and the result is false. */
    bool Load(InputStream& stream);
    /** Writes a format-1 file of every track at this division. False, writing nothing, without tracks;
        false when a write failed (the file may then be partly written). */
    bool Save(OutputStream& stream) const;

    /** Gives every track room for at least n events, so inserting up to n keeps references valid. */
    void Reserve(size_t n);
    /** Inserts after every event of the track whose timestamp is not later. The track must exist. */
    void InsertEvent(size_t track, const MidiEvent& event);

    /** That many empty tracks, each with room for exactly `events` events, which TryInsertEvent never
        passes. Throws std::bad_alloc (or std::length_error) when memory runs out. */
    void MakeTracks(size_t count, size_t events);
    /** The events of every track moved into the first, in time order (equal times in track order), the
        other tracks left empty without room; the first keeps `spare` events of room beyond its own. */
    void MergeIntoFirstTrack(size_t spare);
    /** InsertEvent within the track's room: false, changing nothing, when the track is full. Never
        allocates, and the track's storage never moves. The track must exist. */
    bool TryInsertEvent(size_t track, const MidiEvent& event) noexcept;

    int format = 1;
    /** Ticks per quarter note; a file's value is taken as its unsigned 16-bit number (SMPTE not
        interpreted). */
    int division = 960;
    std::vector<MidiEventList> tracks;
};
} // namespace vyr

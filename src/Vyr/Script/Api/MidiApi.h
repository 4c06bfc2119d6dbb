#pragma once

#include "Vyr/Utils/MidiSequence.h"

#include <cstddef>

struct lua_State;

namespace vyr
{
/** Room a loaded sequence's first track keeps beyond its events, so that a script can add to it; the other
    tracks of a loaded file come empty and keep none. */
inline constexpr std::size_t kLoadedTrackSpareEvents = 1024;

/** The script classes `MidiEvent` (a value a script builds, or a handle on an event inside a sequence) and
    `MidiSequence` (shared with the command that made it), into the table on top of the stack (`vyr`).
    Raises Lua errors. Threads: the loading thread. */
void RegisterMidiClasses(lua_State* state);

/** Gives every track room for exactly `events` events; a track never grows past its room afterwards.
    Throws std::bad_alloc (or std::length_error) when memory runs out. */
void ReserveTracks(MidiSequence& sequence, std::size_t tracks, std::size_t events);
/** The events of every track moved into the first, in time order (equal times in track order), the other
    tracks left empty; the first keeps kLoadedTrackSpareEvents of room. */
void MergeIntoFirstTrack(MidiSequence& sequence);
/** Inserts after every event not later than it, within the track's room; false when the track is full. */
bool InsertWithinRoom(MidiEventList& track, const MidiEvent& event) noexcept;
} // namespace vyr

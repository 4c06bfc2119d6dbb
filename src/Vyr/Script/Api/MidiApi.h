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

} // namespace vyr

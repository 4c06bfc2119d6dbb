#pragma once

#include "Vyr/Utils/Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace juce
{
class MidiBuffer;
}

namespace vyr
{
// The plug-in's translation between the host's MIDI buffer and engine events. Threads: the audio thread;
// nothing here allocates while the vectors and the MIDI buffer have room.

/** Appends the buffer's channel messages as events on port 0, time stamps clamped into the block (0 to
    numFrames - 1), in buffer order (which is time order). System and malformed messages are dropped; a
    note-on of velocity 0 becomes a note-off. Stops, returning false, when `events` has no room left
    (its capacity is never grown). */
bool AppendMidiEvents(const juce::MidiBuffer& midi, int numFrames, std::vector<Event>& events);

/** Whether an event travels to the host's MIDI output: only MIDI channel messages (types 128 to 224),
    never the engine's own types. */
bool IsHostMidiType(EventType type) noexcept;

/** Bytes a MIDI buffer holds for `events` three-byte messages (time stamp, size and data each). */
constexpr std::size_t MidiBufferBytesFor(std::size_t events) noexcept
{
    return events * (sizeof(int) + sizeof(std::uint16_t) + 3);
}

/** Adds the MIDI channel messages among the events to the buffer at offset + time stamp, the time clamped
    into [0, numFrames - 1] first; every other event type is left out. Messages that would take the buffer
    past `room` bytes (what it has reserved: growing would allocate) are dropped. Returns how many were
    added. */
std::size_t AddHostMidiEvents(const std::vector<Event>& events, int offset, int numFrames,
                              juce::MidiBuffer& midi, std::size_t room);
} // namespace vyr

#pragma once

#include "Vyr/StepSequencer/SequenceEvent.h"
#include "Vyr/Utils/MidiEvent.h"
#include "Vyr/Utils/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vyr
{
/*  One phrase of the phrase track: a name, a loop length in beats and its events ordered by position (events
    of equal position in the order they were added). playEnd is the index of the first note at or beyond the
    loop length: the player plays the events below it.

    Events are kept by value in room reserved at construction (Capacity), beside a sorted table of their ids,
    so adding, removing, copying and clearing never allocate: the audio thread records into a sequence and
    copies one for the undo at a record start. An event that does not fit is dropped and counted.

    A length that is not a positive finite number is kept (a document may hold one) but the sequence then
    plays and records nothing (IsPlayable).

    Threads: one at a time; the owner guards it. Construction, Save, Load and MakeMidiEvents allocate. */
class Sequence
{
  public:
    /** Events one sequence holds: several minutes of dense playing. */
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit Sequence(std::size_t capacity = kDefaultCapacity);
    /** The source's room, name and length; copies of its events with fresh ids. */
    Sequence(const Sequence& other);
    /** Name and length, then copies of the source's events (fresh ids from this sequence's own counter),
        as many as this one has room for. Allocates nothing. */
    Sequence& operator=(const Sequence& other) noexcept;

    const String& GetName() const noexcept { return name; }
    void SetName(const String& text) noexcept { name = text; }
    double GetLength() const noexcept { return length; }
    /** Keeps events beyond the new length; recomputes playEnd. */
    void SetLength(double beats) noexcept;
    /** The length is a positive finite number. */
    bool IsPlayable() const noexcept;

    std::size_t GetNumEvents() const noexcept { return events.size(); }
    /** index < GetNumEvents(). */
    const SequenceEvent& GetEvent(std::size_t index) const noexcept { return events[index]; }
    const std::vector<SequenceEvent>& GetEvents() const noexcept { return events; }
    std::uint32_t GetPlayEnd() const noexcept { return playEnd; }
    std::uint64_t GetNextId() const noexcept { return nextId; }
    std::size_t GetCapacity() const noexcept { return events.capacity(); }
    /** Events refused for want of room since construction. */
    std::uint64_t GetNumDropped() const noexcept { return dropped; }
    bool HasEventId(std::uint64_t id) const noexcept;

    /** Removes every event; name, length and the id counter stay. */
    void Clear() noexcept;
    /** A copy with the next id, placed after the events of equal or earlier position; empty when the
        sequence is full (the event is dropped and counted). */
    std::optional<std::uint64_t> AddEvent(const SequenceEvent& event) noexcept;
    /** Copies of the batch's events (ids in batch order), as AddEvent of each would place them, in one
        merge: recording commits many at once into a long phrase. The batch is reordered. Answers how many
        were added (the rest, beyond the room, are dropped and counted). */
    std::size_t AddEvents(SequenceEvent* batch, std::size_t count) noexcept;
    /** Stable re-sort by position and playEnd. */
    void Sort() noexcept;
    /** The events starting in [start, start + duration) of the loop (reduced modulo the length, wrapping at
        its end); true when any went. */
    bool RemoveEvents(double start, double duration) noexcept;
    /** As RemoveEvents, but the events only turn into marks that play nothing and keep their places until
        CompactRemoved: replace mode erases as the position passes, span by span, and moving the rest of a
        long phrase each time would cost a block its deadline. */
    bool MarkEventsRemoved(double start, double duration) noexcept;
    bool HasRemovedMarks() const noexcept { return !removedIds.empty(); }
    /** An event MarkEventsRemoved turned into a mark. */
    static bool IsRemovedMark(const SequenceEvent& event) noexcept;
    /** Takes the marks out of the list and their ids out of the table, in one pass each. */
    void CompactRemoved() noexcept;
    /** The first event starting at or after position - tolerance. */
    std::optional<std::size_t> FindEventFrom(double position, double tolerance) const noexcept;
    /** The first event with start <= position <= start + length. */
    std::optional<std::size_t> FindEventAt(double position) const noexcept;

    /** The events as note, controller and bend messages on the first channel, at sample times for the rate
        and tempo (times before the start are the start), ordered by time. */
    MidiEventList MakeMidiEvents(double sampleRate, double tempo) const;

    /** Appends a "Sequence" element with its events. */
    void Save(tinyxml2::XMLNode& parent) const;
    /** Reads a "Sequence" element into this one (children over the events it holds, in place, then fresh
        ones), then sorts: a document out of order still plays whole. */
    void Load(const tinyxml2::XMLElement& element);

  private:
    void UpdatePlayEnd() noexcept;
    /** The first index whose position is not below `position` (the list is ordered by position). */
    std::size_t LowerBound(double position) const noexcept;
    /** Marks [first, last) of the list removed. */
    void Mark(std::size_t first, std::size_t last) noexcept;
    /** The runs of the list in [start, start + duration) of the loop: up to two, as [first, last) pairs. */
    std::size_t SpanRuns(double start, double duration, std::size_t (&runs)[4]) const noexcept;

    std::uint64_t nextId = 0;
    String name;
    std::vector<SequenceEvent> events;
    std::vector<std::uint64_t> ids;
    /** Ids of the events marked removed, waiting for CompactRemoved. */
    std::vector<std::uint64_t> removedIds;
    double length = 1.0;
    std::uint32_t playEnd = 0;
    std::uint64_t dropped = 0;
};
} // namespace vyr

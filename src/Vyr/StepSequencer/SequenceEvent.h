#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
/*  One event of a phrase: a note, a controller change or a pitch bend at a beat position from the phrase's
    start. Velocities and controller values are 0 to 1, bends -1 to 1; only the fields of the event's own
    type mean anything. A plain value, copied freely. Any thread. */
struct SequenceEvent
{
    enum class Type : std::uint32_t
    {
        Invalid = 0,
        Note = 1,
        ControlChange = 2,
        PitchBend = 3,
    };

    Type type = Type::Invalid;
    /** Given by the owning sequence; 0 for an event of no sequence. */
    std::uint64_t id = 0;
    double position = 0.0;
    std::int32_t note = 0;
    double length = 1.0;
    double velocity = 0.0;
    std::int32_t cc = 0;
    double value = 0.0;
    double bend = 0.0;

    SequenceEvent() = default;
    explicit SequenceEvent(std::uint64_t eventId) : id(eventId) {}
    SequenceEvent(std::int32_t noteNumber, double at, double duration, double noteVelocity)
        : type(Type::Note), position(at), note(noteNumber), length(duration), velocity(noteVelocity)
    {
    }
    SequenceEvent(double at, double bendValue) : type(Type::PitchBend), position(at), bend(bendValue) {}

    /** Makes it a note; the other fields stay as they are. */
    void SetNote(std::int32_t noteNumber, double at, double duration, double noteVelocity) noexcept;
    /** Makes it a controller change; the other fields stay as they are. */
    void SetControlChange(std::int32_t controller, double at, double controllerValue) noexcept;
    double End() const noexcept { return position + length; }

    /** Appends one "event" element. */
    void Save(tinyxml2::XMLNode& parent) const;
    /** An "event" element of a known type or the older "note" form; false (the event untouched) otherwise.
        Values that are missing or no finite number take the defaults. */
    bool Load(const tinyxml2::XMLElement& element) noexcept;
};

/** "Invalid", "Note", "ControlChange" or "PitchBend". */
const char* SequenceEventTypeName(SequenceEvent::Type type) noexcept;
} // namespace vyr

/*
 * Builds, compares, classifies and sorts the engine's fixed-size events, and hands out ids from a
 * shared counter. Construction starts from an all-zero event and fills in only what the type
 * needs, which comparison relies on because it covers the whole payload whatever the type. Sorting
 * works in place on plain copies.
 */
#include "Vyr/Utils/Event.h"

#include <atomic>
#include <cstring>

namespace vyr
{
Event::Event(std::int64_t eventTime, int status, int eventPort, int eventChannel, int eventData1,
             int eventData2)
{
    switch (status)
    {
    case static_cast<int>(EventType::NoteOff):
    case static_cast<int>(EventType::NoteOn):
        // A note-on without velocity is a note-off; a note-off stays one whatever its release velocity.
        type = (status == static_cast<int>(EventType::NoteOn) && eventData2 > 0) ? EventType::NoteOn
                                                                                 : EventType::NoteOff;
        // Kept for note-offs too, where it is the release velocity.
        data2 = eventData2;
        // Clears the whole payload, padding included, so that equal notes also match byte for
        // byte.
        note = NotePayload{};
        note.vol = 1.0f;
        break;
    case static_cast<int>(EventType::PolyPressure):
    case static_cast<int>(EventType::Controller):
    case static_cast<int>(EventType::PitchBend):
        type = static_cast<EventType>(status);
        data2 = eventData2;
        break;
    case static_cast<int>(EventType::ProgramChange):
    case static_cast<int>(EventType::ChannelPressure):
        // One data byte only: whatever came as the second is not part of the message.
        type = static_cast<EventType>(status);
        break;
    default:
        // Unknown status, or one that still carries its channel: an empty event the engine ignores.
        return;
    }
    // Reached only for a known status: 144 gets its fields here, while 147 (a note-on with its
    // channel still in it) has already returned with everything 0.
    time = eventTime;
    port = eventPort;
    channel = eventChannel;
    layer = -1;
    data1 = eventData1;
}

// Layer stays 0 here, unlike the -1 for all layers that the MIDI constructor sets.
Event Event::Make(EventType eventType, std::int64_t eventTime)
{
    Event event;
    event.type = eventType;
    event.time = eventTime;
    return event;
}

Event Event::MakeLayerActivation(std::int64_t eventTime, Element* targetLayer, bool activate)
{
    Event event = Make(EventType::LayerActivation, eventTime);
    event.data1 = activate ? 1 : 0;
    // Writes 8 of the 48 payload bytes; the others keep the zeros of the default event.
    event.layerActivation.layer = targetLayer;
    return event;
}

Event Event::MakeLocate(std::int64_t eventTime, double beats)
{
    Event event = Make(EventType::Locate, eventTime);
    event.locate.beats = beats;
    return event;
}

bool Event::IsSupportedType(EventType eventType) noexcept
{
    switch (eventType)
    {
    case EventType::NoteOff:
    case EventType::NoteOn:
    case EventType::PolyPressure:
    case EventType::Controller:
    case EventType::ProgramChange:
    case EventType::ChannelPressure:
    case EventType::PitchBend:
    case EventType::VoiceFade:
    case EventType::SetFloatParameter:
    case EventType::SetIntParameter:
    case EventType::SetBoolParameter:
        return true;
    // Layer, sequence, transport, scene and script modulation events end up here, as does None. A
    // new type stays inside the element until it is listed above.
    default:
        return false;
    }
}

bool Event::operator==(const Event& other) const noexcept
{
    // A Locate event is compared over all 48 bytes, not just its 8 of beats, so leftover bytes
    // behind a short payload would make equal events differ.
    return type == other.type && time == other.time && reserved == other.reserved && port == other.port &&
           channel == other.channel && layer == other.layer && data1 == other.data1 && data2 == other.data2 &&
           std::memcmp(payloadBytes, other.payloadBytes, kPayloadSize) == 0;
}

std::int32_t NextEventId() noexcept
{
    // Unsigned so that wrapping after four billion ids is defined; relaxed, since only uniqueness matters.
    static std::atomic<std::uint32_t> counter{0};
    // fetch_add returns the value before the addition, so 1 is added again and the first caller
    // gets 1.
    return static_cast<std::int32_t>(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

void SortEventsByTime(Event* events, std::size_t count) noexcept
{
    for (std::size_t i = 1; i < count; ++i)
    {
        // Events already in order cost one comparison and no copy. Equal times stop here too,
        // which keeps their order.
        if (events[i - 1].time <= events[i].time)
            continue;
        // Copied out first, since the shift below overwrites its place. With times 0, 5, 3 the 5
        // moves up one and the 3 lands at index 1.
        Event moving = events[i];
        std::size_t j = i;
        while (j > 0 && events[j - 1].time > moving.time)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}
} // namespace vyr

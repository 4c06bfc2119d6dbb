/*
 * Gives scripts MIDI events and sequences as two classes in the table `vyr`. An event is a value
 * whose status byte is split into type and channel by masks; a sequence is reached through
 * functions that check the handle and the one-based track number first and throw on a bad one. The
 * find functions share one binary search, which needs each track in ascending time order.
 */
#include "Vyr/Script/Api/MidiApi.h"

#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vyr
{
namespace midi_classes
{
// ---- MidiEvent ---------------------------------------------------------------------------------------------

std::int64_t TimeOf(std::int64_t time)
{
    // Negative times become 0, both for new events and for the times searched for.
    return std::max<std::int64_t>(time, 0);
}

// Serves as the class table's "__call". Lua passes the called table itself as the first argument,
// which is the unused TableValue; the script's own arguments follow.
lua::Value<MidiEvent> Construct(lua::TableValue, std::int64_t timestamp, std::int64_t channel, std::int64_t type,
                                std::int64_t byte1, std::int64_t byte2)
{
    MidiEvent event;
    event.timestamp = TimeOf(timestamp);
    // Type fills the upper four bits and channel the lower four: type 144 with channel 2 gives
    // 146. Channels count from 0, and 16 wraps to 0.
    event.status = static_cast<std::uint8_t>((type & 0xF0) | (channel & 0x0F));
    // Data bytes of a channel message have seven bits, so 200 is stored as 72.
    event.byte1 = static_cast<std::uint8_t>(byte1 & 0x7F);
    event.byte2 = static_cast<std::uint8_t>(byte2 & 0x7F);
    return {event};
}

double Timestamp(MidiEvent& event)
{
    return static_cast<double>(event.timestamp);
}
int Channel(MidiEvent& event)
{
    return event.status & 0x0F;
}
void SetChannel(MidiEvent& event, std::int64_t channel)
{
    event.status = static_cast<std::uint8_t>((event.status & 0xF0) | (channel & 0x0F));
}
int Type(MidiEvent& event)
{
    // Without the channel bits the result compares directly with the constants of `Event`: status
    // 146 reads as 144, NoteOn.
    return event.status & 0xF0;
}
void SetType(MidiEvent& event, std::int64_t type)
{
    // Keeps the channel: type 144 set on status 0x83 gives 0x93.
    event.status = static_cast<std::uint8_t>((type & 0xF0) | (event.status & 0x0F));
}
int Byte1(MidiEvent& event)
{
    return event.byte1;
}
void SetByte1(MidiEvent& event, std::int64_t value)
{
    event.byte1 = static_cast<std::uint8_t>(value & 0xFF);
}
int Byte2(MidiEvent& event)
{
    return event.byte2;
}
void SetByte2(MidiEvent& event, std::int64_t value)
{
    event.byte2 = static_cast<std::uint8_t>(value & 0xFF);
}

// ---- MidiSequence -----------------------------------------------------------------------------------------

MidiSequence& Present(MidiSequence* sequence)
{
    if (sequence == nullptr)
        throw std::runtime_error("MidiSequence: invalid MidiSequence");
    return *sequence;
}

// The caller supplies the error text, since searching and inserting report a bad track
// differently. Testing for track < 1 first keeps a negative number from becoming a huge size_t in
// the second comparison.
MidiEventList& TrackOf(MidiSequence* sequence, std::int32_t track, const char* error)
{
    MidiSequence& present = Present(sequence);
    if (track < 1 || static_cast<std::size_t>(track) > present.tracks.size())
        throw std::runtime_error(error);
    return present.tracks[static_cast<std::size_t>(track) - 1];
}

MidiEventList& SearchedTrack(MidiSequence* sequence, std::int32_t track)
{
    return TrackOf(sequence, track, "MidiSequence: track out of bounds");
}

/** The first position whose time is not before (lower) or after (upper) the time. */
std::size_t Bound(const MidiEventList& events, std::int64_t time, bool upper)
{
    // The two comparisons differ only for events exactly at the time: with events at 0, 10, 10 and
    // 20, time 10 gives position 1 for lower and 3 for upper.
    const auto before = [](const MidiEvent& e, std::int64_t t) { return e.timestamp < t; };
    const auto after = [](std::int64_t t, const MidiEvent& e) { return t < e.timestamp; };
    const auto found = upper ? std::upper_bound(events.begin(), events.end(), time, after)
                             : std::lower_bound(events.begin(), events.end(), time, before);
    return static_cast<std::size_t>(found - events.begin());
}

lua::OptionalValue Index(std::size_t oneBased)
{
    lua::OptionalValue value;
    value.kind = lua::OptionalValue::Kind::Number;
    value.number = static_cast<double>(oneBased);
    return value;
}

// The first event at or after the time. With events at 0, 10, 10 and 20, time 10 answers 2; time
// 25 gives the end position and so no answer.
lua::OptionalValue FindAt(MidiSequence* sequence, std::int32_t track, std::int64_t time)
{
    const MidiEventList& events = SearchedTrack(sequence, track);
    const std::size_t position = Bound(events, TimeOf(time), false);
    return position < events.size() ? Index(position + 1) : lua::OptionalValue{};
}

// The first event strictly after the time: in the same track, time 10 answers 4, passing both
// events at 10.
lua::OptionalValue FindNextAt(MidiSequence* sequence, std::int32_t track, std::int64_t time)
{
    const MidiEventList& events = SearchedTrack(sequence, track);
    const std::size_t position = Bound(events, TimeOf(time), true);
    return position < events.size() ? Index(position + 1) : lua::OptionalValue{};
}

// The last event strictly before the time. The zero-based position of the first event not before
// it equals the one-based index of its predecessor, so nothing is added: time 10 answers 1, and
// time 0 answers nothing.
lua::OptionalValue FindPreviousAt(MidiSequence* sequence, std::int32_t track, std::int64_t time)
{
    const MidiEventList& events = SearchedTrack(sequence, track);
    const std::size_t position = Bound(events, TimeOf(time), false);
    // Nothing when no event lies at or after the time either: the last event is not the answer then.
    return position > 0 && position < events.size() ? Index(position) : lua::OptionalValue{};
}

double NumEvents(MidiSequence* sequence, std::int32_t track)
{
    return static_cast<double>(SearchedTrack(sequence, track).size());
}

/** A handle on the stored event that shares the ownership of the sequence: the track's storage never moves,
    so the handle designates its (track, position) slot as long as it lives. */
std::shared_ptr<MidiEvent> GetEvent(MidiSequence* sequence, std::int32_t track, std::int32_t index)
{
    MidiEventList& events = SearchedTrack(sequence, track);
    if (index < 1 || static_cast<std::size_t>(index) > events.size())
        throw std::runtime_error("MidiSequence: eventIndex out of bounds");
    // Argument 1 of the running Lua call is the sequence, so this must be called from a binding
    // where that holds.
    std::shared_ptr<void> owner = lua::SharedOwnerOf(lua::CallingState(), 1);
    // The aliasing constructor points at the event but counts references on the sequence, which
    // therefore outlives the script's own handle on it while an event handle remains.
    return std::shared_ptr<MidiEvent>(owner, &events[static_cast<std::size_t>(index) - 1]);
}

void InsertEvent(MidiSequence* sequence, std::int32_t track, const MidiEvent& event)
{
    // Called for its checks alone. They must come first: the next line dereferences the sequence,
    // and track 0 would wrap when 1 is subtracted.
    TrackOf(sequence, track, "MidiSequence: invalid track number");
    // A full track is refused and not enlarged, since moving its storage would leave the pointers
    // given out by GetEvent dangling.
    if (!sequence->TryInsertEvent(static_cast<std::size_t>(track) - 1, event))
        throw std::runtime_error("MidiSequence: buffer is full");
}

double NumTracks(MidiSequence& sequence)
{
    return static_cast<double>(sequence.tracks.size());
}
double Format(MidiSequence& sequence)
{
    return static_cast<double>(static_cast<std::uint32_t>(sequence.format));
}
double Division(MidiSequence& sequence)
{
    // Read as unsigned: a stored -1 appears as 4294967295, and SetDivision turns that number back
    // into -1.
    return static_cast<double>(static_cast<std::uint32_t>(sequence.division));
}
void SetDivision(MidiSequence& sequence, std::uint32_t division)
{
    sequence.division = static_cast<int>(division);
}
} // namespace midi_classes

void RegisterMidiClasses(lua_State* state)
{
    using namespace midi_classes;
    // An absolute index, because the table does not stay on top while the classes are built.
    const int vyrIndex = lua_gettop(state);
    {
        lua::ClassRegistration registration(state, lua::ClassOf<MidiEvent>(), "MidiEvent");
        // No setter is given for "timestamp": a changed time could break the order that the
        // searches in a track depend on.
        registration.Property<&Timestamp, nullptr>("timestamp")
            .Property<&Channel, &SetChannel>("channel")
            .Property<&midi_classes::Type, &midi_classes::SetType>("type")
            .Property<&midi_classes::Type, &midi_classes::SetType>("status")
            .Property<&Byte1, &SetByte1>("byte1")
            .Property<&Byte2, &SetByte2>("byte2");
        lua_pushvalue(state, vyrIndex);
        registration.Into("MidiEvent");
    }
    // The class table builds events when called.
    lua_getfield(state, vyrIndex, "MidiEvent");
    // This metatable goes on the class table itself, not on the events, and only after Into has
    // stored that table under its name, where it is fetched from.
    lua_createtable(state, 0, 1);
    lua::PushFunction<&Construct>(state, "MidiEvent");
    lua_setfield(state, -2, "__call");
    lua_setmetatable(state, -2);
    lua_pop(state, 1);

    lua::ClassRegistration registration(state, lua::ClassOf<MidiSequence>(), "MidiSequence");
    // "division" and "ppq" are two names for one field, so a write through either shows in both.
    registration.NoOperators()
        .Property<&NumTracks, nullptr>("numTracks")
        .Property<&Format, nullptr>("format")
        .Property<&Division, &SetDivision>("division")
        .Property<&Division, &SetDivision>("ppq")
        .Function<&FindAt>("findAt")
        .Function<&FindNextAt>("findNextAt")
        .Function<&FindPreviousAt>("findPreviousAt")
        .Function<&NumEvents>("getNumEventsForTrack")
        .Function<&GetEvent>("getEvent")
        .Function<&InsertEvent>("insertEvent");
    lua_pushvalue(state, vyrIndex);
    registration.Into("MidiSequence");
}
} // namespace vyr

/*
 * Converts engine events to Lua tables and back, shifting ports, channels, layers and slices
 * between the engine's 0-based and the script's 1-based numbers. PushEvent writes just the fields
 * that the event's type uses; EventFromTable reads them with raw lookups, clamps MIDI data to 7
 * bits and throws a C++ exception when a required field is missing. Voice ids travel as userdata
 * kept in a weak registry table, so InitVoiceIds has to run before an event with a note id is
 * pushed.
 */
#include "Vyr/Script/LuaEventTables.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

namespace vyr::LuaEventTables
{
namespace
{
const char* const kVoiceIdsKey = "voiceIdsToUserData";

/** The binding layer's failure to convert a value, as scripts see it. */
class CastFailure : public std::exception
{
  public:
    const char* what() const noexcept override { return "unable to make cast"; }
};

// Takes fractions too, despite its name: vol, pan, tune and bend pass through unchanged. The table
// must be on top of the stack, and it is on top again afterwards.
void SetInteger(lua_State* state, const char* key, lua_Number value)
{
    lua_pushnumber(state, value);
    lua_setfield(state, -2, key);
}

/** The number under the key, read raw; none unless it is a Lua number. */
std::optional<lua_Number> NumberField(lua_State* state, int index, const char* key)
{
    // The index must be absolute, since the pushed key would shift a negative one. A numeric
    // string such as "60" counts as absent, because the type is tested without conversion.
    lua_pushstring(state, key);
    lua_rawget(state, index);
    std::optional<lua_Number> value;
    if (lua_type(state, -1) == LUA_TNUMBER)
        value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

/** Lua's integer conversion: toward zero; NaN gives 0 and the range is that of 32 bits. */
std::int32_t ToInt(lua_Number value)
{
    // NaN is the one value that differs from itself. It and the out-of-range values are sorted out
    // first, as casting them to an integer would be undefined.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

/** One less, the lowest value staying itself (a script's 1-based number to the engine's 0-based one). */
std::int32_t MinusOne(std::int32_t value)
{
    return value == std::numeric_limits<std::int32_t>::min() ? value : value - 1;
}

std::int32_t Clamp7(std::int32_t value)
{
    return value < 0 ? 0 : (value > 127 ? 127 : value);
}

std::int32_t ClampedField(lua_State* state, int index, const char* key, std::int32_t absent)
{
    // A "note" of 130.7 is cut to 130 and then limited to 127; the fallback for a missing field is
    // returned unclamped.
    const std::optional<lua_Number> value = NumberField(state, index, key);
    return value ? Clamp7(ToInt(*value)) : absent;
}

float FloatField(lua_State* state, int index, const char* key, float absent)
{
    const std::optional<lua_Number> value = NumberField(state, index, key);
    return value ? static_cast<float>(*value) : absent;
}

void ReadNoteFields(lua_State* state, int index, Event& event)
{
    lua_pushstring(state, "id");
    lua_rawget(state, index);
    if (const std::optional<std::uint32_t> id = ReadVoiceId(state, -1))
        event.note.noteId.Set(static_cast<std::int32_t>(*id));
    lua_pop(state, 1);
    event.note.vol = FloatField(state, index, "vol", 1.0f);
    event.note.pan = FloatField(state, index, "pan", 0.0f);
    event.note.tune = FloatField(state, index, "tune", 0.0f);
}

void ReadOscIndex(lua_State* state, int index, Event& event)
{
    // Negative numbers and NaN fail the comparison and leave the index unset. The low 16 bits are
    // stored as signed: 40000 becomes -25536, which PushEvent's unsigned cast turns back into
    // 40000.
    if (const std::optional<lua_Number> osc = NumberField(state, index, "oscIndex"); osc && *osc >= 0.0)
        event.note.oscIndex.Set(static_cast<std::int16_t>(static_cast<std::uint16_t>(ToInt(*osc) & 0xFFFF)));
}
} // namespace

void InitVoiceIds(lua_State* state)
{
    // The second table becomes the metatable of the first. Its mode "v" makes the values weak, so
    // the registry alone does not keep a voice id alive once the script has dropped it.
    lua_newtable(state);
    lua_newtable(state);
    lua_pushstring(state, "v");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_setfield(state, LUA_REGISTRYINDEX, kVoiceIdsKey);
}

void PushVoiceId(lua_State* state, std::uint32_t id)
{
    // Userdata without an equality metamethod compares by identity, so handing out the same box
    // for the same id lets a script compare ids and use them as table keys.
    lua_getfield(state, LUA_REGISTRYINDEX, kVoiceIdsKey);
    lua_pushnumber(state, id);
    lua_rawget(state, -2);
    if (lua_type(state, -1) == LUA_TUSERDATA)
    {
        lua_remove(state, -2);
        return;
    }
    lua_pop(state, 1);
    void* box = lua_newuserdata(state, sizeof(id));
    std::memcpy(box, &id, sizeof(id));
    lua_pushnumber(state, id);
    lua_pushvalue(state, -2);
    // The stack holds table, box, key and value here, so -4 is the registry table; the box stays
    // behind as the result.
    lua_rawset(state, -4);
    lua_remove(state, -2);
}

std::optional<std::uint32_t> ReadVoiceId(lua_State* state, int index)
{
    // Light userdata has a type of its own and is refused; the length test keeps the copy within
    // the block.
    if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) < sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t id = 0;
    std::memcpy(&id, lua_touserdata(state, index), sizeof(id));
    return id;
}

void ForgetVoiceId(lua_State* state, std::uint32_t id)
{
    // A box the script still holds stays readable; a later PushVoiceId for the same number makes a
    // new one, unequal to the old.
    lua_getfield(state, LUA_REGISTRYINDEX, kVoiceIdsKey);
    if (lua_istable(state, -1))
    {
        lua_pushnumber(state, id);
        lua_pushnil(state);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}

void PushEvent(lua_State* state, const Event& event)
{
    // Twelve is the largest field count, reached by a note-on with id, oscIndex, slice, input,
    // channel and layer, so the table need not grow while it is filled.
    lua_createtable(state, 0, 12);
    const auto type = static_cast<std::int32_t>(event.type);
    SetInteger(state, "type", type);
    switch (event.type)
    {
    case EventType::NoteOff:
    case EventType::NoteOn:
        SetInteger(state, "note", event.data1);
        SetInteger(state, "velocity", event.data2);
        SetInteger(state, "vol", event.note.vol);
        SetInteger(state, "pan", event.note.pan);
        SetInteger(state, "tune", event.note.tune);
        if (event.note.noteId.HasValue())
        {
            PushVoiceId(state, static_cast<std::uint32_t>(event.note.noteId.value));
            lua_setfield(state, -2, "id");
        }
        if (event.note.oscIndex.HasValue())
            SetInteger(state, "oscIndex", static_cast<std::uint16_t>(event.note.oscIndex.value));
        // The 1 is added after the conversion to lua_Number, so the largest unsigned slice does
        // not wrap to 0.
        if (event.type == EventType::NoteOn && event.note.noteKind == 3)
            SetInteger(state, "slice", static_cast<lua_Number>(static_cast<std::uint32_t>(event.note.slice)) + 1);
        break;
    case EventType::PolyPressure:
        SetInteger(state, "note", event.data1);
        SetInteger(state, "value", event.data2);
        break;
    case EventType::Controller:
        SetInteger(state, "controller", event.data1);
        SetInteger(state, "value", event.data2);
        break;
    case EventType::ProgramChange:
        SetInteger(state, "program", event.data1);
        break;
    case EventType::ChannelPressure:
        SetInteger(state, "value", event.data1);
        break;
    case EventType::PitchBend:
    {
        // The first data byte holds the low 7 bits, the second the high 7. The two halves have
        // different divisors so that both ends reach full scale: 0 gives -1, 8192 gives 0 and
        // 16383 gives 8191 / 8191 = 1.
        const int value = event.data2 * 128 + event.data1;
        const float bend = value < 8192 ? static_cast<float>(value - 8192) / 8192.0f
                                        : static_cast<float>(value - 8192) / 8191.0f;
        SetInteger(state, "bend", bend);
        break;
    }
    default:
        break;
    }
    // In port, channel and layer -1 stands for "not set", and the field is then left out of the
    // table.
    if (event.port != -1)
        SetInteger(state, "input", event.port + 1);
    if (event.channel != -1)
        SetInteger(state, "channel", event.channel + 1);
    if (event.layer != -1)
        SetInteger(state, "layer", event.layer + 1);
}

Event EventFromTable(lua_State* state, int index)
{
    // Made absolute once, for the helpers that push keys before they read. Each helper pops what
    // it pushed, so a throw leaves the stack at its entry height.
    if (index < 0)
        index = lua_gettop(state) + index + 1;
    const std::optional<lua_Number> typeField = NumberField(state, index, "type");
    const std::int32_t type = typeField ? ToInt(*typeField) : 0;
    Event event;
    switch (type)
    {
    case 144:
    {
        event.type = EventType::NoteOn;
        event.data1 = ClampedField(state, index, "note", 0);
        const std::optional<lua_Number> velocity = NumberField(state, index, "velocity");
        if (!velocity)
            throw CastFailure();
        event.data2 = Clamp7(ToInt(*velocity));
        // A slice other than 0 makes this a slice note (kind 3), and oscIndex is then not read.
        // Slice 5 of the script is stored as 4.
        if (const std::optional<lua_Number> slice = NumberField(state, index, "slice"); slice && *slice != 0.0)
        {
            event.note.noteKind = 3;
            event.note.slice = MinusOne(ToInt(*slice));
        }
        else
            ReadOscIndex(state, index, event);
        ReadNoteFields(state, index, event);
        break;
    }
    case 128:
        event.type = EventType::NoteOff;
        event.data1 = ClampedField(state, index, "note", 0);
        event.data2 = ClampedField(state, index, "velocity", 0);
        ReadOscIndex(state, index, event);
        ReadNoteFields(state, index, event);
        // The note is over for the script, so a later note with this id number gets fresh
        // userdata.
        if (event.note.noteId.HasValue())
            ForgetVoiceId(state, static_cast<std::uint32_t>(event.note.noteId.value));
        break;
    case 160:
        event.type = EventType::PolyPressure;
        event.data1 = ClampedField(state, index, "note", 0);
        event.data2 = ClampedField(state, index, "value", 0);
        break;
    case 176:
    {
        event.type = EventType::Controller;
        const std::optional<lua_Number> controller = NumberField(state, index, "controller");
        if (!controller)
            throw CastFailure();
        event.data1 = Clamp7(ToInt(*controller));
        event.data2 = ClampedField(state, index, "value", 0);
        break;
    }
    case 192:
        event.type = EventType::ProgramChange;
        event.data1 = ClampedField(state, index, "program", 0);
        break;
    case 208:
        event.type = EventType::ChannelPressure;
        event.data1 = ClampedField(state, index, "value", 0);
        break;
    case 224:
    {
        event.type = EventType::PitchBend;
        const float bend = FloatField(state, index, "bend", 0.0f);
        // Inverse of the scaling in PushEvent. A bend of 0.5 gives 4095.5, cut to 4095, plus 8192
        // is 12287, which splits into 127 (low) and 95 (high).
        const float scaled = bend > 0.0f ? bend * 8191.0f : bend * 8192.0f;
        std::int32_t value = (scaled == scaled ? ToInt(static_cast<lua_Number>(scaled)) : 0) + 8192;
        value = value < 0 ? 0 : (value > 16383 ? 16383 : value);
        event.data1 = value % 128;
        event.data2 = value / 128;
        break;
    }
    default:
        throw std::runtime_error("doesn't understand event");
    }
    // A missing field and a 0 both end as -1, the mark for "not set".
    const auto oneBased = [&](const char* key)
    {
        const std::optional<lua_Number> value = NumberField(state, index, key);
        return value ? MinusOne(ToInt(*value)) : -1;
    };
    event.port = oneBased("input");
    event.channel = oneBased("channel");
    event.layer = oneBased("layer");
    return event;
}
} // namespace vyr::LuaEventTables

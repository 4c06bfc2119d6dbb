#pragma once

#include "Vyr/Utils/Event.h"

#include <cstdint>
#include <optional>

struct lua_State;

namespace vyr
{
/*  The table form of engine events that scripts receive and post ("type", "note", "velocity", "vol", "pan",
    "tune", "id", "oscIndex", "slice", "controller", "value", "program", "bend", "input", "channel",
    "layer"), and voice ids: 4-byte full userdata holding an event id, kept unique per id while the script
    holds one through the weak registry table "voiceIdsToUserData".

    Tables are read raw (no metamethods run). Threads: the thread that runs the state. */
namespace LuaEventTables
{
/** Creates the weak registry table and the global __nextVoiceId. */
void InitVoiceIds(lua_State* state);
/** Pushes the table of a MIDI channel-message event. */
void PushEvent(lua_State* state, const Event& event);
/** Pushes the voice-id userdata of the id: the one the script still holds, else a new one, remembered. */
void PushVoiceId(lua_State* state, std::uint32_t id);
/** The id of a voice-id value: a full userdata of at least 4 bytes; anything else gives none. */
std::optional<std::uint32_t> ReadVoiceId(lua_State* state, int index);
/** Forgets the id's userdata. */
void ForgetVoiceId(lua_State* state, std::uint32_t id);
/** The event a posted table describes (time 0). Throws std::runtime_error "doesn't understand event" for a
    missing or unknown type, and a std::exception "unable to make cast" for a note-on without a number
    velocity or a controller event without a number controller. */
Event EventFromTable(lua_State* state, int index);
} // namespace LuaEventTables
} // namespace vyr

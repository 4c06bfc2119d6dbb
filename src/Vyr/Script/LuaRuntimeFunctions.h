#pragma once

struct lua_State;

namespace vyr
{
class LuaManager;

/** Registers the script class "LuaManager" with its methods (setVoiceParameter, fadeIn, fadeOut, fade,
    fade2, setHasProgramUI, the transport getters, getTime, setTime, postEvent, println, setKeyColour,
    resetKeyColour, sendScriptModulation, sendScriptModulation2), the globals postMidiEvent and
    __nextVoiceId, and sets "__LuaManager" to the manager. Threads: the state's thread, protected. */
void RegisterRuntimeFunctions(lua_State* state, LuaManager* manager);

/** A colour text as setKeyColour reads it: "#RRGGBB", "AARRGGBB" (with or without '#', any case) or a
    colour name; false when it is none of these. No heap allocation. Threads: any (the name table is built
    by the first call, which RegisterRuntimeFunctions makes). */
bool ParseKeyColour(const char* text, unsigned int& argb);
} // namespace vyr

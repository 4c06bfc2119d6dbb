#pragma once

struct lua_State;

namespace vyr
{
class ScriptProcessor;

/** The engine's face in a script's state: the global class `Event` with the seven channel-message statuses,
    the table `vyr` with the element classes and their parameter-id constants (RegisterElementClasses), the
    placement globals (`this`, `Program` ...: RegisterPlacementGlobals), and `__API_VERSION__` and
    `__SCRIPT_API_VERSION__` (the processor's recorded version; the current one without a processor).
    Call once per state, after parameter registration and before "vyr.init". Raises Lua errors.
    Threads: the loading thread. */
void RegisterEngineApi(lua_State* state, ScriptProcessor* processor);

/** RegisterEngineApi in protected mode; throws LuaError when the state refuses. */
void RegisterEngineApiProtected(lua_State* state, ScriptProcessor* processor);
} // namespace vyr

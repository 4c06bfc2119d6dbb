#pragma once

struct lua_State;

namespace vyr
{
/** The command classes of scripts (`AsyncCommand`, `AsyncScriptCommand` and each command with its result)
    into the table on top of the stack (`vyr`), and the starting functions as globals. Raises Lua errors.
    Threads: the loading thread. */
void RegisterCommandApi(lua_State* state);
} // namespace vyr

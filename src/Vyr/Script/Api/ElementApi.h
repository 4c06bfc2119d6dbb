#pragma once

struct lua_State;

namespace vyr
{
class ScriptProcessor;

/** The element classes of the table `vyr` (the table on top of the stack), `Element` to `SamplePlayer` with
    their bases and parameter-id constants, each element class answering every Lua operator with "No such
    operator defined". Raises Lua errors. */
void RegisterElementClasses(lua_State* state);

/** The globals `this` and `__ScriptProcessor` (handles of the processor), and `Synth`, `Part`, `Program` and
    `Layer`: handles of its nearest ancestor of each class, else nil. Raises Lua errors. */
void RegisterPlacementGlobals(lua_State* state, ScriptProcessor* processor);
} // namespace vyr

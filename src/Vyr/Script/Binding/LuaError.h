#pragma once

#include <stdexcept>
#include <string>

struct lua_State;

namespace vyr
{
/** A failed call into a script: a syntax or runtime error, an error raised by a native function, exhausted
    memory or an exceeded time budget. Carries the Lua message as it stood on the state's stack (the message
    handler's location prefix included) and the state it came from. Threads: the thread that ran the state. */
class LuaError : public std::runtime_error
{
  public:
    LuaError(lua_State* state, const std::string& message) : std::runtime_error(message), luaState(state) {}

    lua_State* GetState() const noexcept { return luaState; }

  private:
    lua_State* luaState;
};
} // namespace vyr

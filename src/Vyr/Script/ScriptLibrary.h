#pragma once

#include <cstdint>
#include <span>

struct lua_State;

namespace vyr::ScriptLibrary
{
/** One module of the built-in script library: its dotted name and its Lua text, which is not followed by a
    NUL (the texts lie back to back); the length alone ends it. */
struct BuiltInModule
{
    const char* name;
    const char* text;
    std::uint32_t length;
};

/** The built-in modules in table order (generated at build time from src/Vyr/Script/Library). Any thread. */
std::span<const BuiltInModule> BuiltInModules() noexcept;

/** The process-wide in-memory module table: filled once from BuiltInModules, then only read. The module of
    that exact name, or null. Any thread; no allocation after the first call (which is made off the audio
    thread by Install). */
const BuiltInModule* FindModule(const char* name, std::size_t length) noexcept;

/** Registers the global table "LuaMemoryLoader" with its function "loader" and appends that function to
    package.loaders. Raises Lua errors. Threads: the thread that builds the state. */
void InstallMemoryLoader(lua_State* state);
} // namespace vyr::ScriptLibrary

#pragma once

#include <cstddef>

struct lua_State;

namespace vyr
{
/*  The libraries a script's state opens and what is taken out of them.

    Opened, in this order: base, package, table, debug, string, math and "bit" (53-bit bitwise functions);
    io and os are not. Taken out: debug.sethook (the time budget's hook must stay), package.loadlib and the
    two native-module searchers. Every chunk loader (load, loadstring, loadfile, dofile, require's file
    searcher) refuses binary chunks, which Lua 5.1 runs without verifying. Files are read only below the
    folders of package.path and never while the state runs on the audio thread. print writes to the script's
    console. After Lua's searchers come the one through the virtual file system (ResourceLoader) and the
    built-in library's (ScriptLibrary); on the audio thread a file module that was not loaded while the
    script loaded is refused. The binding layer's `class` is global.

    Threads: the thread that runs the state, inside a protected call. */
namespace LuaSandbox
{
/** The registry field holding the search path the host set: files are read only below its folders. */
inline constexpr const char* kSearchPathKey = "vyr.searchPath";
/** Registry key of the debug library, kept for the library's own modules once "vyr.init" hides the global. */
inline constexpr const char* kPrivateDebugKey = "vyr.debug";

/** Opens and trims the libraries, installs the checked loaders. May raise Lua errors. */
void OpenLibraries(lua_State* state);
/** luaL_loadbuffer that refuses a binary chunk; 0, or an error status with the message pushed. */
int LoadChunk(lua_State* state, const char* text, std::size_t length, const char* chunkName);
/** Loads a script file the way loadfile does: only below the folders of package.path, never on the audio
    thread, never a binary chunk; the chunk is named "@<file name>". 0, or an error status with the message
    pushed. */
int LoadScriptFile(lua_State* state, const char* fileName);
/** Opens the "bit" library as a global table. */
int OpenBitLibrary(lua_State* state);
} // namespace LuaSandbox
} // namespace vyr

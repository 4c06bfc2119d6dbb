#pragma once

struct lua_State;

namespace vyr::ResourceLoader
{
/*  require's searcher of Lua modules through the virtual file system: along package.path, on the resource
    volume and sound-bank volumes as well as native disks. It comes after the sandbox's searcher of native
    files and before the built-in library's, so a file found on the path wins over a built-in module.

    A file on a virtual volume is read only when it lies below the folder of one template of the search
    path the host set (as native files are), and never on the audio thread: there it finds nothing.

    Threads: the thread that runs the state, inside a protected call. */

/** Registers the global table "ResourceLoader" with its function "loader" and appends that function to
    package.loaders. Raises Lua errors. */
void Install(lua_State* state);

/** Loads the file through its volume as a Lua chunk named by the path text itself, reading it in pieces of
    1,024 bytes; a binary chunk is refused. 0 with the chunk pushed, or the Lua status with the message
    pushed. Not on the audio thread. */
int LoadFile(lua_State* state, const char* pathText);
} // namespace vyr::ResourceLoader

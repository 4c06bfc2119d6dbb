#pragma once

struct lua_State;

namespace vyr
{
class ScriptProcessor;

/*  What scripts learn of the product and the machine. The product sets its version and bundle identifier at
    start-up; the main display's size is read on the message thread (JUCE allows no other) and handed to every
    later script load, 1024 x 768 until then and without a display.

    Threads: any, except CacheDisplaySize. */
struct ScriptHostInfo
{
    /** Static texts (kept by pointer). */
    static void SetProduct(const char* version, const char* bundleIdentifier);
    /** Reads the total area of the main display. Threads: the message thread; elsewhere it does nothing. */
    static void CacheDisplaySize();
    static void SetDisplaySize(int width, int height);
};

/** The globals `__VERSION__`, `__PLAYER__` and `System`, and the function `getLocation(name)`: "Desktop",
    "Home", "Documents", "Music" and "Temp" give the user's folders and "Script" the folder of the
    processor's script path, all resolved now, once; any other name gives the program path of the nearest
    program above the processor, read at the call ("" without one). Raises Lua errors. */
void RegisterHostGlobals(lua_State* state, ScriptProcessor* processor);
} // namespace vyr

/*
 * Fills a fresh Lua state with the global names a script works with, and offers the same work
 * behind lua_cpcall, so that a Lua error reaches C++ callers as an exception. Each table is
 * created on the stack, filled while it is on top and then stored as a global.
 */
#include "Vyr/Script/Api/EngineApi.h"

#include "Vyr/Script/Api/ElementApi.h"
#include "Vyr/Script/Api/HostGlobals.h"
#include "Vyr/Script/Api/MidiApi.h"
#include "Vyr/Script/Async/CommandApi.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Script/ScriptProcessor.h"

#include "Vyr/Script/Binding/LuaError.h"

#include <lua.hpp>

#include <initializer_list>
#include <string>

namespace vyr
{
namespace
{
struct Constant
{
    const char* name;
    lua_Number value;
};

// Expects the target table on top; lua_setfield pops the value, so the table is on top again for
// the next constant.
void SetConstants(lua_State* state, std::initializer_list<Constant> constants)
{
    for (const Constant& constant : constants)
    {
        lua_pushnumber(state, constant.value);
        lua_setfield(state, -2, constant.name);
    }
}
} // namespace

void RegisterEngineApi(lua_State* state, ScriptProcessor* processor)
{
    lua_createtable(state, 0, 7);
    // Status bytes with the channel bits at zero: NoteOn is 144, or 0x90, the form in which a
    // MidiEvent's "type" reads.
    SetConstants(state, {{"NoteOn", 144},
                         {"NoteOff", 128},
                         {"ControlChange", 176},
                         {"ProgramChange", 192},
                         {"PitchBend", 224},
                         {"PolyAfterTouch", 160},
                         {"AfterTouch", 208}});
    lua_setglobal(state, "Event");

    lua_createtable(state, 0, 19);
    // These calls find the table on top of the stack and must leave it there for the next one.
    RegisterElementClasses(state);
    RegisterMidiClasses(state);
    RegisterCommandApi(state);
    lua_pushvalue(state, -1);
    lua_setglobal(state, "vyr");
    lua_pop(state, 1);

    lua_pushnumber(state, ScriptProcessor::kScriptApiVersion);
    lua_setglobal(state, "__API_VERSION__");
    lua_pushnumber(state, processor != nullptr ? processor->GetScriptApiVersion()
                                               : ScriptProcessor::kScriptApiVersion);
    lua_setglobal(state, "__SCRIPT_API_VERSION__");
    RegisterPlacementGlobals(state, processor);
    RegisterHostGlobals(state, processor);
}

void RegisterEngineApiProtected(lua_State* state, ScriptProcessor* processor)
{
    const int status = lua_cpcall(
        state,
        [](lua_State* luaState) -> int
        {
            RegisterEngineApi(luaState, static_cast<ScriptProcessor*>(lua_touserdata(luaState, 1)));
            return 0;
        },
        processor);
    if (status != 0)
    {
        const char* text = lua_tostring(state, -1);
        // Copied before the pop, since Lua may collect the string once it is off the stack.
        const std::string message = text != nullptr ? text : "<no error message>";
        lua_pop(state, 1);
        throw LuaError(state, message);
    }
}
} // namespace vyr

/*
 * Builds the script's view of asynchronous commands: the classes of their handles and the
 * functions that start them. RegisterCommandApi expects the table that receives the classes on top
 * of the Lua stack. It registers the common base first, then the script command class derived from
 * it, then the concrete classes, and last the starting functions. The small functions above it
 * back the base class's members and only forward to the command, so a script polls a handle
 * instead of waiting on it.
 */
#include "Vyr/Script/Async/CommandApi.h"

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/BrowseForFileCommand.h"
#include "Vyr/Script/Async/DataCommands.h"
#include "Vyr/Script/Async/ElementLoadCommands.h"
#include "Vyr/Script/Async/MidiFileCommands.h"
#include "Vyr/Script/Async/OutputCommand.h"
#include "Vyr/Script/Async/PlaybackOptionsCommand.h"
#include "Vyr/Script/Async/PurgeCommand.h"
#include "Vyr/Script/Async/StateCommands.h"
#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

namespace vyr
{
namespace command_classes
{
using Command = AsyncCommandManager::Command;

void Cancel(Command& command)
{
    // Only files a request and returns; a script learns from `finished` or `state` whether the
    // command has ended.
    command.RequestCancel();
}

double Id(Command& command)
{
    // A double holds whole ids exactly up to 2^53.
    return static_cast<double>(command.GetId());
}

bool Finished(Command& command)
{
    const Command::State state = command.GetState();
    // True for a cancelled command as well, so a script that needs the outcome must also read
    // `success`.
    return state == Command::Finished || state == Command::Cancelled;
}

lua::OptionalValue State(Command& command)
{
    // Indexed by the numeric value of Command::State, so the names must keep the order of that
    // enum: a state of 2 reads "finished".
    static const char* const kNames[] = {"pending", "running", "finished", "cancelled"};
    const int state = command.GetState();
    lua::OptionalValue value;
    // A number outside the four names leaves the value without a text instead of reading past the
    // array.
    if (state >= 0 && state < 4)
    {
        value.kind = lua::OptionalValue::Kind::Text;
        value.text = String(kNames[state]);
    }
    return value;
}

double Progress(Command& command)
{
    return command.GetProgress();
}

bool Success(Command& command)
{
    return command.IsSuccessful();
}

} // namespace command_classes

void RegisterCommandApi(lua_State* state)
{
    using namespace command_classes;
    // Kept as an absolute index, because each registration pushes its own entries above the table.
    const int vyrIndex = lua_gettop(state);
    {
        // Two handles of one command compare equal through the shared address comparison: one command, one id.
        lua::ClassRegistration registration(state, lua::ClassOf<Command>(), "AsyncCommand");
        registration.Function<&Cancel>("cancel")
            .Property<&Id, nullptr>("id")
            .Property<&Finished, nullptr>("finished")
            .Property<&State, nullptr>("state")
            .Property<&Progress, nullptr>("progress")
            .Property<&Success, nullptr>("success");
        // Into gets a copy of the table on top of the stack, so the original stays at vyrIndex for
        // the next class.
        lua_pushvalue(state, vyrIndex);
        registration.Into("AsyncCommand");
    }
    {
        // Names Command as its base, so it follows that class's registration.
        lua::ClassRegistration registration(state, lua::ClassOf<AsyncScriptCommand>(), "AsyncScriptCommand",
                                            &lua::ClassOf<Command>());
        lua_pushvalue(state, vyrIndex);
        registration.Into("AsyncScriptCommand");
    }
    // The class functions take the table from the top of the stack, so both blocks above must
    // leave the stack as they found it.
    script_commands::RegisterBrowseForFileCommandClass(state);
    script_commands::RegisterStateCommandClasses(state);
    script_commands::RegisterDataCommandClasses(state);
    script_commands::RegisterMidiFileCommandClasses(state);
    script_commands::RegisterPurgeCommandClass(state);
    script_commands::RegisterElementLoadCommandClasses(state);
    script_commands::RegisterPlaybackOptionsCommandClass(state);
    script_commands::RegisterBrowseForFileCommand(state);
    script_commands::RegisterStateCommands(state);
    script_commands::RegisterDataCommands(state);
    script_commands::RegisterMidiFileCommands(state);
    script_commands::RegisterPurgeCommand(state);
    script_commands::RegisterOutputCommand(state);
    script_commands::RegisterElementLoadCommands(state);
    script_commands::RegisterPlaybackOptionsCommand(state);
}
} // namespace vyr

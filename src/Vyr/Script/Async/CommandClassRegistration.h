#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <typeinfo>

namespace vyr::script_commands
{
/** Registers the command class T as `name`, derived from `AsyncScriptCommand`, into the table on top of the
    stack, with the members `addMembers` adds to the registration; commands of type T are then shown as it. */
template <typename T, typename AddMembers> void RegisterCommandClass(lua_State* state, const char* name, AddMembers addMembers)
{
    const int tableIndex = lua_gettop(state);
    lua::ClassRegistration registration(state, lua::ClassOf<T>(), name, &lua::ClassOf<AsyncScriptCommand>());
    addMembers(registration);
    lua_pushvalue(state, tableIndex);
    registration.Into(name);
    lua::RegisterDynamicClass(state, typeid(T), lua::ClassOf<T>());
}

/** A command class without members of its own. */
template <typename T> void RegisterCommandClass(lua_State* state, const char* name)
{
    RegisterCommandClass<T>(state, name, [](lua::ClassRegistration&) {});
}
} // namespace vyr::script_commands

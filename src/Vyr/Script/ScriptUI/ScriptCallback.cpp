#include "Vyr/Script/ScriptUI/ScriptCallback.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/Binding/LuaError.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <lua.hpp>

#include <string>

namespace vyr::ScriptUI
{
ScriptCallback::~ScriptCallback()
{
    // The widget manager dies before its Lua state is closed, so the reference is still the state's.
    if (state != nullptr)
        luaL_unref(state, LUA_REGISTRYINDEX, reference);
}

void ScriptCallback::Set(lua_State* caller, int stackIndex)
{
    lua_pushvalue(caller, stackIndex);
    const int next = luaL_ref(caller, LUA_REGISTRYINDEX);
    lua_State* previousState = state;
    const int previous = reference;
    // The main state, also when a coroutine assigns: the reference outlives the coroutine.
    state = lua::MainState(caller);
    reference = next;
    if (previousState != nullptr)
        luaL_unref(previousState, LUA_REGISTRYINDEX, previous);
}

void ScriptCallback::Push(lua_State* caller) const
{
    if (state == nullptr)
        lua_pushnil(caller);
    else
        lua_rawgeti(caller, LUA_REGISTRYINDEX, reference);
}

int ScriptCallback::PushFunctionAndWidget(Widget& widget)
{
    if (state == nullptr)
        return -1;
    const int top = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
    if (lua_type(state, -1) != LUA_TFUNCTION)
    {
        lua_settop(state, top);
        return -1;
    }
    lua::PushObject(state, &widget);
    return top;
}

void ScriptCallback::Finish(int base, int arguments)
{
    // Under a time budget: a callback that never returns must not hold the audio thread.
    LuaManager* manager = LuaManager::FromState(state);
    const int status = manager != nullptr
                           ? manager->CallBudgeted(state, arguments)
                           : (lua_pushcfunction(state, &LuaManager::MessageHandler), lua_insert(state, base + 1),
                              lua_pcall(state, arguments, 0, base + 1));
    if (status == 0)
    {
        lua_settop(state, base);
        return;
    }
    const char* text = lua_tostring(state, -1);
    std::string message = text != nullptr ? text : "<no error message>";
    lua_settop(state, base);
    throw LuaError(state, message);
}
} // namespace vyr::ScriptUI

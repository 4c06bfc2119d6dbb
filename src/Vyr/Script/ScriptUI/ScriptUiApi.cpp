#include "Vyr/Script/ScriptUI/ScriptUiApi.h"

#include "Vyr/Script/Binding/LuaError.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <lua.hpp>

#include <string>

namespace vyr::ScriptUI
{
namespace
{
/** A panel keeps its properties and its children in its environment table. */
int PanelIndex(lua_State* state)
{
    lua_getfenv(state, 1);
    lua_pushvalue(state, 2);
    lua_rawget(state, -2);
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_getmetatable(state, 1);
        lua_getfield(state, -1, "methods");
        lua_pushvalue(state, 2);
        lua_rawget(state, -2);
    }
    return 1;
}

int PanelNewIndex(lua_State* state)
{
    lua_getfenv(state, 1);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, -3);
    return 0;
}

int PanelAdd(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TUSERDATA);
    lua_getfenv(state, 1);
    lua_getfield(state, -1, "__children");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, "__children");
    }
    lua_pushvalue(state, 2);
    lua_rawseti(state, -2, static_cast<int>(lua_objlen(state, -2)) + 1);
    return 0;
}

int Register(lua_State* state)
{
    auto* widgetManager = static_cast<WidgetManager*>(lua_touserdata(state, 1));
    lua_pushlightuserdata(state, widgetManager);
    lua_setfield(state, LUA_REGISTRYINDEX, "__WidgetManager");

    lua_newuserdata(state, 1);
    lua_newtable(state); // properties
    lua_createtable(state, 2, 0);
    lua_pushnumber(state, 0);
    lua_rawseti(state, -2, 1);
    lua_pushnumber(state, 0);
    lua_rawseti(state, -2, 2);
    lua_setfield(state, -2, "size");
    lua_setfenv(state, -2);
    lua_newtable(state); // metatable
    lua_pushcfunction(state, PanelIndex);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, PanelNewIndex);
    lua_setfield(state, -2, "__newindex");
    lua_newtable(state);
    lua_pushcfunction(state, PanelAdd);
    lua_setfield(state, -2, "__add");
    lua_setfield(state, -2, "methods");
    lua_setmetatable(state, -2);
    lua_setglobal(state, "__mainPanel");
    return 0;
}
} // namespace

void RegisterUiApi(lua_State* state, WidgetManager* widgetManager)
{
    if (lua_cpcall(state, Register, widgetManager) != 0)
    {
        const char* text = lua_tostring(state, -1);
        std::string message = text != nullptr ? text : "<no error message>";
        lua_pop(state, 1);
        throw LuaError(state, message);
    }
}
} // namespace vyr::ScriptUI

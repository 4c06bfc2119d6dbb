#include "Vyr/Script/Binding/LuaBinding.h"

#include <cstring>

namespace vyr::lua
{
namespace
{
/** The metatable field that names an object's class; a light userdata key cannot clash with script keys. */
char classKey;

/** The registry key of a class's metatable. */
void PushMetatableKey(lua_State* state, const ClassInfo& info)
{
    lua_pushlightuserdata(state, const_cast<ClassInfo*>(&info));
}

const ClassInfo* ClassOfValue(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(void*) ||
        lua_getmetatable(state, index) == 0)
        return nullptr;
    lua_pushlightuserdata(state, &classKey);
    lua_rawget(state, -2);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    return info;
}

void Append(char* buffer, std::size_t& used, const char* text)
{
    const std::size_t room = detail::kMessageSize - 1 - used;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(buffer + used, text, length);
    used += length;
    buffer[used] = '\0';
}
const char kClassFunction[] = R"(
local setmetatable, rawset, error, type = setmetatable, rawset, error, type
local G = _G
local function construct(cls, ...)
  local object = setmetatable({}, cls)
  local init = cls.__init
  if init then init(object, ...) end
  return object
end
function class(name)
  if type(name) ~= "string" then error("class name should be a string", 2) end
  local cls = {}
  cls.__index = cls
  setmetatable(cls, {__call = construct})
  rawset(G, name, cls)
  return function(base)
    setmetatable(cls, {__call = construct, __index = base})
  end
end
)";
} // namespace

void OpenClassFunction(lua_State* state)
{
    if (luaL_loadbuffer(state, kClassFunction, sizeof(kClassFunction) - 1, "=class") != 0)
        lua_error(state);
    lua_call(state, 0, 0);
}

bool IsObjectOf(lua_State* state, int index, const ClassInfo& info)
{
    for (const ClassInfo* found = ClassOfValue(state, index); found != nullptr; found = found->base)
        if (found == &info)
            return true;
    return false;
}

void* ObjectAddress(lua_State* state, int index)
{
    void* object = nullptr;
    std::memcpy(&object, lua_touserdata(state, index), sizeof(object));
    return object;
}

void PushObjectOf(lua_State* state, void* object, const ClassInfo& info)
{
    if (object == nullptr)
    {
        lua_pushnil(state);
        return;
    }
    PushMetatableKey(state, info);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1))
        return; // the nil of an unregistered class
    void* box = lua_newuserdata(state, sizeof(object));
    std::memcpy(box, &object, sizeof(object));
    lua_insert(state, -2);
    lua_setmetatable(state, -2);
}

ClassRegistration::ClassRegistration(lua_State* luaState, ClassInfo& info, const char* name,
                                     const ClassInfo* base)
    : state(luaState)
{
    info.name = name;
    info.base = base;
    lua_newtable(state); // metatable
    lua_newtable(state); // methods
    methodsIndex = lua_gettop(state);
    if (base != nullptr)
    {
        lua_newtable(state);
        PushMetatableKey(state, *base);
        lua_rawget(state, LUA_REGISTRYINDEX);
        if (lua_istable(state, -1))
            lua_getfield(state, -1, "__index");
        else
            lua_pushnil(state);
        lua_remove(state, -2);
        lua_setfield(state, -2, "__index");
        lua_setmetatable(state, methodsIndex);
    }
    lua_pushvalue(state, methodsIndex);
    lua_setfield(state, methodsIndex - 1, "__index");
    lua_pushlightuserdata(state, &classKey);
    lua_pushlightuserdata(state, &info);
    lua_rawset(state, methodsIndex - 1);
    // Scripts cannot replace or read the metatable of a native object.
    lua_pushboolean(state, 0);
    lua_setfield(state, methodsIndex - 1, "__metatable");
    PushMetatableKey(state, info);
    lua_pushvalue(state, methodsIndex - 1);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

ClassRegistration& ClassRegistration::RawFunction(const char* name, lua_CFunction function)
{
    lua_pushcfunction(state, function);
    lua_setfield(state, methodsIndex, name);
    return *this;
}

void ClassRegistration::Finish()
{
    if (methodsIndex == 0)
        return;
    lua_settop(state, methodsIndex - 2);
    methodsIndex = 0;
}

namespace detail
{
void FormatNoMatch(char* buffer, const char* name, const char* result, const char* const* argNames,
                   std::size_t count)
{
    std::size_t used = 0;
    buffer[0] = '\0';
    Append(buffer, used, "No matching overload found, candidates:\n");
    Append(buffer, used, result);
    Append(buffer, used, " ");
    Append(buffer, used, name != nullptr ? name : "?");
    Append(buffer, used, "(");
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            Append(buffer, used, ",");
        Append(buffer, used, argNames[i]);
    }
    Append(buffer, used, ")");
}

void FormatException(char* buffer, std::exception_ptr exception)
{
    std::size_t used = 0;
    buffer[0] = '\0';
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const LuaError& error)
    {
        Append(buffer, used, error.what());
    }
    catch (const std::runtime_error& error)
    {
        Append(buffer, used, "std::runtime_error: '");
        Append(buffer, used, error.what());
        Append(buffer, used, "'");
    }
    catch (const std::exception& error)
    {
        Append(buffer, used, "std::exception: '");
        Append(buffer, used, error.what());
        Append(buffer, used, "'");
    }
    catch (...)
    {
        Append(buffer, used, "unknown exception");
    }
    if (buffer[0] == '\0')
        Append(buffer, used, "error");
}
} // namespace detail
} // namespace vyr::lua

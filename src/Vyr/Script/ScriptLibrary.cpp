#include "Vyr/Script/ScriptLibrary.h"

#include "Vyr/Script/LuaSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vyr::ScriptLibrary
{
namespace
{
struct Entry
{
    std::string_view name;
    const BuiltInModule* module;
};

/** Sorted by name; a name given twice keeps its first entry. */
const std::vector<Entry>& Table()
{
    static const std::vector<Entry> table = []
    {
        std::vector<Entry> entries;
        for (const BuiltInModule& module : BuiltInModules())
        {
            const std::string_view name(module.name);
            const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                             [](const Entry& e, std::string_view n) { return e.name < n; });
            if (at == entries.end() || at->name != name)
                entries.insert(at, Entry{name, &module});
        }
        return entries;
    }();
    return table;
}

/** Lua's strict-mode module, carried unchanged: it reads the debug library as it loads, after "vyr.init" has
    hidden the global. */
constexpr std::string_view kStrictModule = "strict";

/** Runs the chunk on the stack top in an environment that sees the globals, except that "debug" is the
    library's own reference to the debug library. */
void GiveTheDebugLibrary(lua_State* state)
{
    lua_createtable(state, 0, 1);
    lua_getfield(state, LUA_REGISTRYINDEX, LuaSandbox::kPrivateDebugKey);
    lua_setfield(state, -2, "debug");
    lua_createtable(state, 0, 1);
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, -2);
    lua_setfenv(state, -2);
}

int Loader(lua_State* state)
{
    std::size_t length = 0;
    const char* name = luaL_checklstring(state, 1, &length);
    const BuiltInModule* module = FindModule(name, length);
    if (module == nullptr)
    {
        // require appends this text to its not-found message: it ends with the name.
        lua_pushvalue(state, 1);
        return 1;
    }
    if (LuaSandbox::LoadChunk(state, module->text, module->length, module->name) != 0)
        return luaL_error(state, "error loading module '%s' from buffer '%s':\n\t%s", module->name,
                          module->name, lua_tostring(state, -1));
    if (std::string_view(module->name) == kStrictModule)
        GiveTheDebugLibrary(state);
    return 1;
}

const luaL_Reg kFunctions[] = {{"loader", Loader}, {nullptr, nullptr}};
} // namespace

const BuiltInModule* FindModule(const char* name, std::size_t length) noexcept
{
    const std::vector<Entry>& table = Table();
    const std::string_view key(name, length);
    const auto at = std::lower_bound(table.begin(), table.end(), key,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
    return at != table.end() && at->name == key ? at->module : nullptr;
}

void InstallMemoryLoader(lua_State* state)
{
    (void)Table();
    luaL_register(state, "LuaMemoryLoader", kFunctions);
    lua_pop(state, 1);
    lua_getglobal(state, LUA_LOADLIBNAME);
    lua_getfield(state, -1, "loaders");
    lua_getglobal(state, "LuaMemoryLoader");
    lua_getfield(state, -1, "loader");
    lua_rawseti(state, -3, static_cast<int>(lua_objlen(state, -3)) + 1);
    lua_pop(state, 3);
}
} // namespace vyr::ScriptLibrary

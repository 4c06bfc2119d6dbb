/*
 * Builds the Lua environment a script runs in: OpenLibraries opens the chosen libraries, then
 * overwrites Lua's own loaders and print with the functions here and rebuilds package.loaders.
 * Text from load, loadstring, loadfile, dofile and SearchLuaFile ends in LoadChunk, which refuses
 * binary chunks. Disk files pass LoadCheckedFile first, which compares the canonical path with the
 * search path kept in the registry. Both leave a chunk or a message on the stack and return a
 * status, which the script-facing wrappers turn into nil plus message or into a raised error. The
 * bit functions share Arg and Push, which keep values within 53 bits.
 */
#include "Vyr/Script/LuaSandbox.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ResourceLoader.h"
#include "Vyr/Script/ScriptLibrary.h"

#include <lua.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyr::LuaSandbox
{
namespace
{
const char* const kBinaryRefused = "attempt to load a binary chunk";

// ---- Chunks ----------------------------------------------------------------------------------------------

int LoadString(lua_State* state)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    // Without a name the text itself names the chunk, as in Lua's own loadstring.
    const char* name = luaL_optstring(state, 2, text);
    if (LoadChunk(state, text, length, name) != 0)
    {
        // The message is on top; putting nil below it gives the script the pair nil, message.
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    return 1;
}

/** load(function [, name]): the pieces are gathered first, so the binary test sees the chunk's start. */
int Load(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(state, 2, "=(load)");
    // Fixes the reader at index 1 and the name at index 2, because the buffer may leave a varying
    // number of pieces on the stack above them.
    lua_settop(state, 2);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (;;)
    {
        lua_pushvalue(state, 1);
        lua_call(state, 0, 1);
        if (lua_isnil(state, -1))
        {
            lua_pop(state, 1);
            break;
        }
        if (!lua_isstring(state, -1))
            return luaL_error(state, "reader function must return a string");
        // An empty piece ends the input just as nil does, so "return", " 1", "" compiles "return
        // 1".
        if (lua_objlen(state, -1) == 0)
        {
            lua_pop(state, 1);
            break;
        }
        // Pops the piece into the buffer. The stack has to be back at the buffer's own level here
        // before the next round pushes the reader again.
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    if (LoadChunk(state, text, length, name) != 0)
    {
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    return 1;
}

// ---- Files -----------------------------------------------------------------------------------------------

/** True when the canonical form of the file lies below the folder of one template of the search path the
    host set (not package.path, which the script may change). */
bool IsInSearchFolders(lua_State* state, const char* canonicalFile)
{
    // The path string stays on the stack until the end of the function, which keeps the pointers
    // into it valid.
    lua_getfield(state, LUA_REGISTRYINDEX, kSearchPathKey);
    const char* path = lua_tostring(state, -1);
    bool allowed = false;
    for (const char* entry = path; entry != nullptr && *entry != '\0' && !allowed;)
    {
        const char* end = std::strchr(entry, ';');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        char folder[PATH_MAX];
        // The folder of a template is what comes before its last '/' preceding the '?'.
        std::size_t folderLength = 0;
        // For "/a/scripts/?.lua" the last '/' before '?' is at index 10, so the first 10
        // characters, "/a/scripts", are the folder.
        for (std::size_t i = 0; i < length && entry[i] != '?'; ++i)
            if (entry[i] == '/')
                folderLength = i;
        // A template such as "?.lua" or "/?.lua" yields length 0 and allows nothing, and neither
        // does a folder too long for the array.
        if (folderLength > 0 && folderLength < sizeof(folder))
        {
            std::memcpy(folder, entry, folderLength);
            folder[folderLength] = '\0';
            char canonicalFolder[PATH_MAX];
            // The folder is resolved like the file, so links and ".." on either side do not
            // disturb the comparison. A folder that does not exist allows nothing.
            if (realpath(folder, canonicalFolder) != nullptr)
            {
                const std::size_t n = std::strlen(canonicalFolder);
                // The character after the prefix must be '/': with folder "/a/scripts", the file
                // "/a/scripts2/x.lua" has '2' there and is refused. The root "/" already ends in
                // its slash, hence its own case.
                allowed = std::strncmp(canonicalFile, canonicalFolder, n) == 0 &&
                          (canonicalFile[n] == '/' || (n == 1 && canonicalFolder[0] == '/'));
            }
        }
        entry = end != nullptr ? end + 1 : nullptr;
    }
    lua_pop(state, 1);
    return allowed;
}

/** Loads a script file that the sandbox allows; 0, or an error status with the message pushed. */
int LoadCheckedFile(lua_State* state, const char* fileName)
{
    // This test comes before the first disk access, since realpath already touches the file
    // system.
    LuaManager* manager = LuaManager::FromState(state);
    if (manager != nullptr && manager->IsRealtime())
    {
        lua_pushfstring(state, "cannot read %s: no file access on the audio thread", fileName);
        return LUA_ERRFILE;
    }
    char canonical[PATH_MAX];
    if (realpath(fileName, canonical) == nullptr)
    {
        lua_pushfstring(state, "cannot open %s", fileName);
        return LUA_ERRFILE;
    }
    if (!IsInSearchFolders(state, canonical))
    {
        lua_pushfstring(state, "cannot read %s: outside the script folders", fileName);
        return LUA_ERRFILE;
    }
    // Opens the resolved path that was just compared with the folders, rather than resolving
    // fileName again. Messages still show the name the caller gave.
    FILE* file = std::fopen(canonical, "rb");
    if (file == nullptr)
    {
        lua_pushfstring(state, "cannot open %s", fileName);
        return LUA_ERRFILE;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0)
    {
        std::fclose(file);
        lua_pushfstring(state, "cannot read %s", fileName);
        return LUA_ERRFILE;
    }
    // Read into memory from the pool with no Lua call in between, so the file is always closed.
    void* bytes = lua_newuserdata(state, static_cast<std::size_t>(size) + 1);
    // The chunk's length is the count really read, which can be less than size. The spare byte in
    // the block means that an empty file still gets a non-empty one.
    const std::size_t got = std::fread(bytes, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    const char* text = static_cast<const char*>(bytes);
    std::size_t length = got;
    // A first line starting with '#' is skipped, as Lua's own file loader does.
    if (length > 0 && text[0] == '#')
        while (length > 0 && *text != '\n')
        {
            // The newline itself is kept, so line numbers in messages still match the file:
            // "#x\nreturn 1" is compiled as "\nreturn 1".
            ++text;
            --length;
        }
    // The leading '@' tells Lua that the chunk name is a file name. The string stays on the stack
    // while LoadChunk uses it.
    lua_pushfstring(state, "@%s", fileName);
    const int status = LoadChunk(state, text, length, lua_tostring(state, -1));
    // Leave only the chunk (or the message).
    lua_remove(state, -2);
    lua_remove(state, -2);
    return status;
}

// The script's loadfile. A name is required, so there is no reading from standard input, and
// failures come back as nil plus message.
int LoadFile(lua_State* state)
{
    const char* fileName = luaL_checkstring(state, 1);
    if (LoadCheckedFile(state, fileName) != 0)
    {
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    return 1;
}

// The script's dofile: unlike loadfile it raises a load failure as an error, and it passes on
// whatever the chunk returns.
int DoFile(lua_State* state)
{
    const char* fileName = luaL_checkstring(state, 1);
    // With only the file name left below, the number of results after the call is the stack height
    // minus 1.
    lua_settop(state, 1);
    if (LoadCheckedFile(state, fileName) != 0)
        return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - 1;
}

/** require's searcher of Lua files along package.path. */
int SearchLuaFile(lua_State* state)
{
    const char* moduleName = luaL_checkstring(state, 1);
    if (LuaManager* manager = LuaManager::FromState(state); manager != nullptr && manager->IsRealtime())
    {
        // No file access on the audio thread: only the built-in modules are served there.
        std::size_t length = 0;
        const char* name = lua_tolstring(state, 1, &length);
        if (ScriptLibrary::FindModule(name, length) != nullptr)
        {
            // A string result tells require to go on to the next searcher, so the one that serves
            // built-in modules gets its turn. Raising an error instead would end the search.
            lua_pushliteral(state, "");
            return 1;
        }
        return luaL_error(state, "cannot load module '%s': modules must be required while the script loads",
                          moduleName);
    }
    // A dotted name becomes a relative path: "a.b" with the template "/s/?.lua" gives
    // "/s/a/b.lua".
    const char* name = luaL_gsub(state, moduleName, ".", "/");
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "path");
    const char* path = lua_tostring(state, -1);
    if (path == nullptr)
        return luaL_error(state, "package.path must be a string");
    for (const char* entry = path; *entry != '\0';)
    {
        const char* end = std::strchr(entry, ';');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        if (length > 0)
        {
            lua_pushlstring(state, entry, length);
            const char* fileName = luaL_gsub(state, lua_tostring(state, -1), "?", name);
            // Opening for reading only tests that the file is there. Once one is found the search
            // ends: if LoadCheckedFile refuses it or it does not compile, an error is raised and
            // later templates are not tried.
            if (FILE* file = std::fopen(fileName, "r"))
            {
                std::fclose(file);
                if (LoadCheckedFile(state, fileName) != 0)
                    return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", moduleName,
                                      fileName, lua_tostring(state, -1));
                return 1;
            }
            lua_pushfstring(state, "\n\tno file '%s'", fileName);
            // Removes the file name and the template from under the message, so each miss leaves
            // just its message on the stack.
            lua_remove(state, -2);
            lua_remove(state, -2);
        }
        entry = end != nullptr ? end + 1 : entry + length;
    }
    // With an empty package.path the loop does not run and the top value is that empty string,
    // which adds nothing to require's message.
    return 1; // the last file tried
}

// Joins the arguments with tabs and ends with a newline before handing over one string: print("a",
// 1) sends "a\t1\n". Without a manager the text is dropped.
int Print(lua_State* state)
{
    const int count = lua_gettop(state);
    luaL_Buffer buffer;
    lua_getglobal(state, "tostring");
    luaL_buffinit(state, &buffer);
    for (int i = 1; i <= count; ++i)
    {
        // The global tostring sits just above the arguments and is addressed from the bottom,
        // since buffer pieces may lie above it. It is looked up on each print, so a script's
        // replacement is used.
        lua_pushvalue(state, count + 1);
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        if (lua_tostring(state, -1) == nullptr)
            return luaL_error(state, "'tostring' must return a string to 'print'");
        if (i > 1)
            luaL_addchar(&buffer, '\t');
        luaL_addvalue(&buffer);
    }
    luaL_addchar(&buffer, '\n');
    luaL_pushresult(&buffer);
    if (LuaManager* manager = LuaManager::FromState(state))
        manager->Print(lua_tostring(state, -1));
    return 0;
}

// ---- bit -------------------------------------------------------------------------------------------------

constexpr std::uint64_t kMask53 = (std::uint64_t{1} << 53) - 1;

// Reads an argument as its low 53 bits in two's complement, so -1 becomes 9007199254740991. A
// missing or non-numeric argument raises a Lua error.
std::uint64_t Arg(lua_State* state, int index)
{
    return static_cast<std::uint64_t>(luaL_checkinteger(state, index)) & kMask53;
}

// Cuts the result to 53 bits, which a Lua number (a double) holds exactly. Operations may
// therefore leave stray higher bits for this to clear.
int Push(lua_State* state, std::uint64_t value)
{
    lua_pushnumber(state, static_cast<lua_Number>(value & kMask53));
    return 1;
}

// Shows a number as the other functions see it: cast(-1) gives 9007199254740991, so results are
// never negative.
int BitCast(lua_State* state)
{
    return Push(state, Arg(state, 1));
}

// The complement also sets bits 53 to 63, which Push clears: bnot(0) gives 9007199254740991.
int BitNot(lua_State* state)
{
    return Push(state, ~Arg(state, 1));
}

// Folds the arguments from left to right; the first is required and alone is returned unchanged.
// With 12 and 10, band gives 8, bor 14 and bxor 6.
template <typename Op> int Fold(lua_State* state, Op op)
{
    std::uint64_t value = Arg(state, 1);
    for (int i = 2, n = lua_gettop(state); i <= n; ++i)
        value = op(value, Arg(state, i));
    return Push(state, value);
}

int BitAnd(lua_State* state)
{
    return Fold(state, [](std::uint64_t a, std::uint64_t b) { return a & b; });
}

int BitOr(lua_State* state)
{
    return Fold(state, [](std::uint64_t a, std::uint64_t b) { return a | b; });
}

int BitXor(lua_State* state)
{
    return Fold(state, [](std::uint64_t a, std::uint64_t b) { return a ^ b; });
}

// The count is taken modulo 64, which keeps the C++ shift defined. Bits pushed past bit 52 are
// lost: lshift(1, 52) is 4503599627370496 and lshift(1, 53) is 0.
int BitLeftShift(lua_State* state)
{
    return Push(state, Arg(state, 1) << (Arg(state, 2) & 63));
}

// Zeros come in from the left, as the argument is already an unsigned 53-bit value: rshift(-1, 1)
// gives 4503599627370495.
int BitRightShift(lua_State* state)
{
    return Push(state, Arg(state, 1) >> (Arg(state, 2) & 63));
}

// Copies the sign bit in from the left. For arshift(-8, 1) the value is widened to a 64-bit -8,
// shifted to -4 and cut by Push to 9007199254740988.
int BitArithmeticRightShift(lua_State* state)
{
    std::uint64_t value = Arg(state, 1);
    const unsigned shift = static_cast<unsigned>(Arg(state, 2) & 63);
    // Bit 52 is the sign of a 53-bit value.
    if ((value >> 52) & 1)
        value |= ~kMask53;
    return Push(state, static_cast<std::uint64_t>(static_cast<std::int64_t>(value) >> shift));
}

const luaL_Reg kBitFunctions[] = {
    {"cast", BitCast},       {"bnot", BitNot},        {"band", BitAnd},
    {"bor", BitOr},          {"bxor", BitXor},        {"lshift", BitLeftShift},
    {"rshift", BitRightShift}, {"arshift", BitArithmeticRightShift}, {nullptr, nullptr},
};

// Runs the opener through lua_call, as Lua 5.1 expects: luaopen_package, for one, needs the
// environment of a running C function. The table it returns is dropped, because the opener has
// already set the globals.
void OpenLibrary(lua_State* state, lua_CFunction opener, const char* name)
{
    lua_pushcfunction(state, opener);
    lua_pushstring(state, name);
    lua_call(state, 1, 0);
}

// Does nothing when the global is not a table.
void SetNil(lua_State* state, const char* table, const char* field)
{
    lua_getglobal(state, table);
    if (lua_istable(state, -1))
    {
        lua_pushnil(state);
        lua_setfield(state, -2, field);
    }
    lua_pop(state, 1);
}
} // namespace

int LoadScriptFile(lua_State* state, const char* fileName)
{
    return LoadCheckedFile(state, fileName);
}

// Looks at the first byte only, which is the escape character that begins a precompiled chunk and
// cannot begin Lua source. Empty text skips the test and compiles to a chunk that does nothing.
int LoadChunk(lua_State* state, const char* text, std::size_t length, const char* chunkName)
{
    if (length > 0 && text[0] == LUA_SIGNATURE[0])
    {
        lua_pushstring(state, kBinaryRefused);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(state, text, length, chunkName);
}

// luaL_register leaves the new table on the stack, where "bits" is added to tell scripts the
// width.
int OpenBitLibrary(lua_State* state)
{
    luaL_register(state, "bit", kBitFunctions);
    lua_pushnumber(state, 53);
    lua_setfield(state, -2, "bits");
    return 1;
}

// The order matters: the base library sets its own load functions and print, so the replacements
// have to be registered after it.
void OpenLibraries(lua_State* state)
{
    OpenLibrary(state, luaopen_base, "");
    OpenLibrary(state, luaopen_package, LUA_LOADLIBNAME);
    OpenLibrary(state, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(state, luaopen_debug, LUA_DBLIBNAME);
    OpenLibrary(state, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(state, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(state, OpenBitLibrary, "bit");

    SetNil(state, LUA_DBLIBNAME, "sethook");
    // The registry gets the same table as the global, not a copy, so sethook is missing from both.
    lua_getglobal(state, LUA_DBLIBNAME);
    lua_setfield(state, LUA_REGISTRYINDEX, kPrivateDebugKey);
    SetNil(state, LUA_LOADLIBNAME, "loadlib");
    lua_register(state, "loadstring", LoadString);
    lua_register(state, "load", Load);
    lua_register(state, "loadfile", LoadFile);
    lua_register(state, "dofile", DoFile);
    lua_register(state, "print", Print);

    // package.loaders: the preload searcher as Lua has it, then ours for Lua files; no native modules.
    lua_getglobal(state, LUA_LOADLIBNAME);
    lua_pushstring(state, "");
    lua_setfield(state, -2, "cpath");
    lua_getfield(state, -1, "loaders");
    // The new list takes slot 1 from the old one and puts SearchLuaFile in slot 2. Replacing the
    // field works because require reads package.loaders on each search.
    lua_createtable(state, 2, 0);
    lua_rawgeti(state, -2, 1);
    lua_rawseti(state, -2, 1);
    lua_pushcfunction(state, SearchLuaFile);
    lua_rawseti(state, -2, 2);
    lua_setfield(state, -3, "loaders");
    lua_pop(state, 2);

    // Install appends to package.loaders, so it must run after the shortened list is in place; its
    // searcher lands in slot 3.
    ResourceLoader::Install(state);
    ScriptLibrary::InstallMemoryLoader(state);
    lua::OpenClassFunction(state);
}
} // namespace vyr::LuaSandbox

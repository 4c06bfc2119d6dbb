/*
 * Lets require load Lua modules from virtual paths, which start with '$'. Install appends Loader
 * to package.loaders; Loader fills each template of package.path, checks the file against the
 * host's search path in the registry and hands it to LoadFile. LoadFile streams it into lua_load
 * through ReadResourcePiece, and a ResourceLoaderReading carries the outcome back. C++ exceptions
 * are caught here before they can cross Lua's C code, and errors are raised as Lua errors.
 */
#include "Vyr/Script/ResourceLoader.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/LuaSandbox.h"
#include "Vyr/Utils/InputStream.h"

#include <lua.hpp>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace vyr::ResourceLoader
{
namespace
{
constexpr int kResourceLoaderPieceBytes = 1024;

// State shared by LoadFile and the reader during one lua_load. The stream is borrowed from
// LoadFile, and the piece must stay in place until Lua asks for the next one.
struct ResourceLoaderReading
{
    InputStream* stream = nullptr;
    std::array<char, kResourceLoaderPieceBytes> piece{};
    bool first = true;
    // The reader can only signal an end of input to lua_load, so this flag and the next tell
    // LoadFile that the end was a refusal or a read error.
    bool binary = false;
    bool failed = false;
};

const char* ReadResourcePiece(lua_State*, void* data, std::size_t* size)
{
    auto* reading = static_cast<ResourceLoaderReading*>(data);
    *size = 0;
    // Once stopped, the reader keeps reporting the end of input if it is asked again.
    if (reading->binary || reading->failed)
        return nullptr;
    int got = 0;
    try
    {
        got = reading->stream->Read(reading->piece.data(), kResourceLoaderPieceBytes);
    }
    catch (const std::exception&)
    {
        reading->failed = true;
        return nullptr;
    }
    if (got <= 0)
        return nullptr;
    // Only the first piece is tested, so a later piece that happens to start with the same byte,
    // say inside a string, passes. An empty file has returned above, before piece[0] is looked at.
    if (reading->first && reading->piece[0] == LUA_SIGNATURE[0])
    {
        // Lua 5.1 runs binary chunks without verifying them.
        reading->binary = true;
        return nullptr;
    }
    reading->first = false;
    *size = static_cast<std::size_t>(got);
    return reading->piece.data();
}

/** The path with "." and ".." applied, on its volume; empty when it climbs out of it or has no volume. */
std::string ResourceLoaderNormalised(const char* text)
{
    try
    {
        Path path(text);
        if (path.GetVolume() == nullptr)
            return {};
        path.Normalise(true);
        return path.ToString().ToStdString();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

/** Pushes the normalised path and answers true, or pushes nothing when it has none. */
bool PushResourceLoaderNormalised(lua_State* state, const char* text)
{
    bool pushed = false;
    {
        const std::string normalised = ResourceLoaderNormalised(text);
        if (!normalised.empty())
        {
            // Room first: pushing then cannot fail while the text lives.
            if (lua_checkstack(state, 1) == 0)
                return false;
            lua_pushlstring(state, normalised.data(), normalised.size());
            pushed = true;
        }
    }
    return pushed;
}

/** True when the virtual path lies below the folder of a template of the search path the host set. */
bool ResourceLoaderMayRead(lua_State* state, const char* fileName)
{
    // Normalises on its own account, whatever form the caller passes. A path that cannot be
    // normalised is refused.
    const std::string file = ResourceLoaderNormalised(fileName);
    if (file.empty())
        return false;
    lua_getfield(state, LUA_REGISTRYINDEX, LuaSandbox::kSearchPathKey);
    const char* searchPath = lua_tostring(state, -1);
    // Copied so that the text outlives the pop below.
    const std::string templates = searchPath != nullptr ? searchPath : "";
    lua_pop(state, 1);
    // Each round moves start past the ';'. For "a;b" it goes 0, 2, 4 and stops, as 4 exceeds the
    // size 3.
    for (std::size_t start = 0; start <= templates.size();)
    {
        std::size_t end = templates.find(';', start);
        if (end == std::string::npos)
            end = templates.size();
        const std::string entry = templates.substr(start, end - start);
        start = end + 1;
        const std::size_t mark = entry.find('?');
        const std::size_t slash = entry.rfind('/', mark == std::string::npos ? std::string::npos : mark);
        // Only templates on a virtual volume count here; ordinary disk folders are skipped.
        if (entry.empty() || entry[0] != '$' || slash == std::string::npos || slash == 0)
            continue;
        const std::string folder = ResourceLoaderNormalised(entry.substr(0, slash).c_str());
        // The '/' after the prefix marks a whole folder name: if the folder is "$res/scripts",
        // then "$res/scripts2/a.lua" has '2' at index 12 and does not match.
        if (!folder.empty() && file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
            file[folder.size()] == '/')
            return true;
    }
    return false;
}

/** Whether a file (not a folder) is there; false on any failure of the volume. */
bool ResourceLoaderIsFile(const char* fileName)
{
    try
    {
        const PathAttributes attributes = Path(fileName).GetAttributes();
        return attributes.exists && attributes.isFile && !attributes.isDirectory;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// The searcher that require calls with a module name. It returns the compiled chunk, or a string
// listing the misses; a file that is found but refused or broken raises an error and ends the
// search.
int Loader(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    // Makes the stack positions below fixed: name 1, file part 2, package 3, path 4. The strings
    // stay there while the buffer works above them, so the pointers remain valid.
    lua_settop(state, 1);
    if (LuaManager* manager = LuaManager::FromState(state); manager != nullptr && manager->IsRealtime())
    {
        // No file access on the audio thread; the native searcher before this one said why.
        lua_pushliteral(state, "");
        return 1;
    }
    const char* filePart = luaL_gsub(state, name, ".", "/"); // 2
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "path");
    const char* path = lua_tostring(state, -1); // 4
    if (path == nullptr)
        return luaL_error(state, "'package.%s' must be a string", "path");
    luaL_Buffer message;
    luaL_buffinit(state, &message);
    for (const char* entry = path; *entry != '\0';)
    {
        const char* end = std::strchr(entry, ';');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        if (length > 0)
        {
            lua_pushlstring(state, entry, length);
            const char* fileName = luaL_gsub(state, lua_tostring(state, -1), "?", filePart);
            lua_remove(state, -2);
            // The volume sees the path with "." and ".." applied, so the folder check below holds for it.
            if (fileName[0] == '$' && PushResourceLoaderNormalised(state, fileName))
            {
                lua_replace(state, -2);
                // The earlier pointer belonged to the string just replaced, which Lua may now
                // collect, so it is read again.
                fileName = lua_tostring(state, -1);
            }
            // Names without '$' count as misses here. They are ordinary disk files, which
            // SearchLuaFile has looked for earlier in the list.
            if (fileName[0] == '$' && ResourceLoaderIsFile(fileName))
            {
                if (!ResourceLoaderMayRead(state, fileName))
                    return luaL_error(
                        state, "error loading module '%s' from file '%s':\n\toutside the script folders",
                        name, fileName);
                if (LoadFile(state, fileName) != 0)
                    return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name,
                                      fileName, lua_tostring(state, -1));
                return 1;
            }
            lua_pushfstring(state, "\n\tno file '%s'", fileName);
            // Leaves the message alone on top, as luaL_addvalue needs: it pops it and expects the
            // stack at the buffer's level.
            lua_remove(state, -2);
            luaL_addvalue(&message);
        }
        entry = end != nullptr ? end + 1 : entry + length;
    }
    luaL_pushresult(&message);
    return 1;
}

const luaL_Reg kResourceLoaderFunctions[] = {{"loader", Loader}, {nullptr, nullptr}};
} // namespace

// Makes no check of folders or of the audio thread; Loader does both before calling. Returns 0
// with the chunk pushed, or an error status with a message.
int LoadFile(lua_State* state, const char* pathText)
{
    int status = LUA_ERRFILE;
    // These results are copied out of the block because the reading and the stream end with it.
    // The messages are pushed only afterwards, since a Lua error raised there could skip the
    // destructors.
    bool opened = false;
    bool binary = false;
    bool failed = false;
    {
        // Nothing raises a Lua error while the stream lives: lua_load catches its own.
        std::unique_ptr<InputStream> stream;
        try
        {
            stream = Path(pathText).CreateInputStream();
        }
        catch (const std::exception&)
        {
            stream.reset();
        }
        if (stream != nullptr)
        {
            opened = true;
            auto reading = std::make_unique<ResourceLoaderReading>();
            reading->stream = stream.get();
            status = lua_load(state, &ReadResourcePiece, reading.get(), pathText);
            binary = reading->binary;
            failed = reading->failed;
            // A stopped reader looks like a normal end of file, so a binary file compiles as an
            // empty chunk with status 0. That chunk is dropped here and a message replaces it
            // below. If the shortened text does not parse, the parser's status and message stand.
            if (status == 0 && (binary || failed))
                lua_pop(state, 1);
        }
    }
    // Covers both an exception while opening and a null stream.
    if (!opened)
    {
        lua_pushfstring(state, "cannot open %s", pathText);
        return LUA_ERRFILE;
    }
    if (status == 0 && binary)
    {
        lua_pushstring(state, "attempt to load a binary chunk");
        return LUA_ERRSYNTAX;
    }
    if (status == 0 && failed)
    {
        lua_pushfstring(state, "cannot read %s", pathText);
        return LUA_ERRFILE;
    }
    return status;
}

// Needs package.loaders to exist already. The global table "ResourceLoader" stays visible to
// scripts.
void Install(lua_State* state)
{
    luaL_register(state, "ResourceLoader", kResourceLoaderFunctions);
    lua_pop(state, 1);
    lua_getglobal(state, LUA_LOADLIBNAME);
    lua_getfield(state, -1, "loaders");
    lua_getglobal(state, "ResourceLoader");
    lua_getfield(state, -1, "loader");
    // The loaders table is at -3 while the function is on top. With two searchers present the
    // length is 2, so the function goes to slot 3, after the existing ones.
    lua_rawseti(state, -3, static_cast<int>(lua_objlen(state, -3)) + 1);
    lua_pop(state, 3);
}
} // namespace vyr::ResourceLoader

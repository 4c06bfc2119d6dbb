/*
 * Tells scripts about the product, the display and the user's folders. ScriptHostInfo keeps
 * process-wide values in atomics, and RegisterHostGlobals copies them into each state as it is set
 * up, so a later change does not reach states already registered. Folder names are resolved once
 * into a table in the Lua registry, where GetLocation looks first; a name not found there leads to
 * the program path, read from the engine at each call.
 */
#include "Vyr/Script/Api/HostGlobals.h"

#include "Vyr/Script/Api/ApiSupport.h"

#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lua.hpp>

#include <atomic>
#include <cstdlib>
#include <string>

namespace vyr
{
namespace
{
// Atomic because the setters and the script loads may run on different threads. The initial values
// are what scripts see until something is set.
std::atomic<const char*> productVersion{""};
std::atomic<const char*> bundleIdentifier{""};
std::atomic<int> displayWidth{1024};
std::atomic<int> displayHeight{768};

/** The registry key of the table of folders resolved at load. */
char locationsKey;

/** The folder of a script path: without a final "/", cut before its last "/"; "/" for a file at the root, ""
    for a path without a "/". */
std::string FolderOfScript(std::string path)
{
    // The size test keeps a lone "/" from being emptied. A path "/a/b/" is first cut to "/a/b" and
    // so gives "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/main.lua" has its last slash at 0, where substr would give empty text, so the root is
    // returned by name.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetField(lua_State* state, const char* key, const std::string& value)
{
    lua_pushlstring(state, value.data(), value.size());
    lua_setfield(state, -2, key);
}

void RegisterLocations(lua_State* state, ScriptProcessor* processor)
{
    const struct
    {
        const char* name;
        juce::File::SpecialLocationType type;
    } folders[] = {{"Desktop", juce::File::userDesktopDirectory},
                   {"Home", juce::File::userHomeDirectory},
                   {"Documents", juce::File::userDocumentsDirectory},
                   {"Music", juce::File::userMusicDirectory},
                   {"Temp", juce::File::tempDirectory}};
    // The address of locationsKey is the key, not its content, so it cannot collide with another
    // registry entry. Key and table stay on the stack until lua_rawset takes both at the end.
    lua_pushlightuserdata(state, &locationsKey);
    lua_createtable(state, 0, 6);
    for (const auto& folder : folders)
        SetField(state, folder.name, juce::File::getSpecialLocation(folder.type).getFullPathName().toStdString());
    const Path scriptPath = processor != nullptr ? processor->GetScriptPath() : Path();
    // Set even without a script path, so that "Script" is always found in the table and never
    // falls through to the program path.
    SetField(state, "Script", FolderOfScript(scriptPath.IsEmpty() ? std::string() : scriptPath.ToString().CStr()));
    lua_rawset(state, LUA_REGISTRYINDEX);
}

/** The program path of the nearest program above the processor. */
int ProgramPath(lua_State* state, Element* processor, int)
{
    // A type test per ancestor and call, never per voice.
    if (const Program* program = processor != nullptr ? processor->FindAncestorOfClass<Program>() : nullptr)
    {
        const String path = program->GetProgramPathText();
        // The local String keeps the text alive until lua_pushstring has copied it.
        lua_pushstring(state, path.IsNull() ? "" : path.CStr());
        return 1;
    }
    lua_pushliteral(state, "");
    return 1;
}

constexpr const char* kProgramPath = "string getLocation(string)";

int GetLocation(lua_State* state)
{
    // lua_type is used because lua_isstring would also accept a number: getLocation(5) is refused.
    if (lua_gettop(state) != 1 || lua_type(state, 1) != LUA_TSTRING)
        return script::RaiseNoMatch(state, kProgramPath);
    lua_pushlightuserdata(state, &locationsKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
    {
        lua_pushvalue(state, 1);
        lua_rawget(state, -2);
        // An unknown name reads as nil and goes on below. Names are case-sensitive, so "desktop"
        // is not the "Desktop" entry.
        if (lua_isstring(state, -1))
            return 1;
    }
    // Any other name: the processor's program, through the global the asynchronous front-ends read too.
    lua_settop(state, 0);
    // With the stack cleared, the global lands at index 1, where the type test looks for it.
    lua_pushliteral(state, "__ScriptProcessor");
    lua_rawget(state, LUA_GLOBALSINDEX);
    // Scripts can assign anything to this global, so its type is tested before it is used as an
    // element.
    if (!lua::IsObjectOf(state, 1, lua::ClassOf<Element>()))
    {
        lua_pushliteral(state, "");
        return 1;
    }
    return script::CallProtectedMember(state, 1, kProgramPath, &ProgramPath);
}
} // namespace

void ScriptHostInfo::SetProduct(const char* version, const char* identifier)
{
    // Null is replaced because lua_pushstring would turn it into nil, and a global set to nil does
    // not exist.
    productVersion.store(version != nullptr ? version : "");
    bundleIdentifier.store(identifier != nullptr ? identifier : "");
}

void ScriptHostInfo::CacheDisplaySize()
{
    // Asks without creating, so that this call does not bring a message manager into being in a
    // process that has none.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || !messageManager->isThisTheMessageThread())
        return;
    // Without an X display JUCE has no displays to report; asking would only open a connection that fails.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return;
    // If no primary display is reported, the size stored before stays.
    if (const juce::Displays::Display* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        SetDisplaySize(main->totalArea.getWidth(), main->totalArea.getHeight());
}

void ScriptHostInfo::SetDisplaySize(int width, int height)
{
    displayWidth.store(width);
    displayHeight.store(height);
}

void RegisterHostGlobals(lua_State* state, ScriptProcessor* processor)
{
    lua_pushstring(state, productVersion.load());
    lua_setglobal(state, "__VERSION__");
    lua_pushstring(state, bundleIdentifier.load());
    lua_setglobal(state, "__PLAYER__");

    constexpr int kDefaultWidth = 480;
    constexpr int kDefaultHeight = 720;
    lua_createtable(state, 0, 10);
    lua_pushnumber(state, displayWidth.load());
    lua_setfield(state, -2, "deviceWidth");
    lua_pushnumber(state, displayHeight.load());
    lua_setfield(state, -2, "deviceHeight");
    lua_pushnumber(state, kDefaultWidth);
    lua_setfield(state, -2, "defaultWidth");
    lua_pushnumber(state, kDefaultHeight);
    lua_setfield(state, -2, "defaultHeight");
    for (const char* empty : {"device", "pluginFormat", "cpuType", "platformName"})
    {
        lua_pushliteral(state, "");
        lua_setfield(state, -2, empty);
    }
    // The maximum is copied from the default, so both pairs read 480 and 720.
    lua_getfield(state, -1, "defaultWidth");
    lua_setfield(state, -2, "maxWidth");
    lua_getfield(state, -1, "defaultHeight");
    lua_setfield(state, -2, "maxHeight");
    lua_setglobal(state, "System");

    RegisterLocations(state, processor);
    lua_pushcfunction(state, &GetLocation);
    lua_setglobal(state, "getLocation");
}
} // namespace vyr

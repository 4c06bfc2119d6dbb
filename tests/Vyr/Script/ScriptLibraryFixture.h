#pragma once

// A real Lua manager with the engine and interface APIs registered, loaded as the script element loads a
// script, and blocks run as the audio thread runs them.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/Api/EngineApi.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptUI/ScriptUiApi.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr::test::script
{
class ScriptLibraryFixture : public ::testing::Test
{
  protected:
    ScriptLibraryFixture()
    {
        RegisterUnits();
        context.SetSampleRate(44100.0f);
        context.tempo = 120.0f;
        RegisterEngineApiProtected(manager.GetState(), nullptr);
        ScriptUI::RegisterUiApi(manager.GetState(), manager.GetWidgetManager());
    }

    /** Loads the script as the element does: the library, the script, the end of widget creation. */
    void Start(const std::string& source, const std::string& searchPath = "")
    {
        manager.SetPackagePaths(String(searchPath));
        manager.RunChunk(String("require 'vyr.init'"));
        manager.RunChunk(String(source));
        manager.RunChunk(String("_disableWidgetCreation()"));
        manager.BindCallbacks();
        manager.immediateParameterMode = true;
    }

    /** One block on the audio thread; the events that leave it. */
    std::vector<Event> Block(std::vector<Event> in = {}, std::uint32_t frames = 512,
                             bool expectSuccess = true)
    {
        EventList events(in.begin(), in.end());
        manager.renderContext = &context;
        manager.SetRealtime(true);
        const bool ok = manager.ProcessBlock(events, frames);
        manager.SetRealtime(false);
        manager.renderContext = nullptr;
        EXPECT_EQ(ok, expectSuccess) << manager.GetLastError();
        return std::vector<Event>(events.begin(), events.end());
    }

    /** The global's value as text ("nil" for none). */
    std::string Global(const char* name)
    {
        lua_State* state = manager.GetState();
        lua_getglobal(state, name);
        std::string text = lua_isnil(state, -1)
                               ? "nil"
                               : (lua_isboolean(state, -1) ? (lua_toboolean(state, -1) ? "true" : "false")
                                                           : luaL_optstring(state, -1, "?"));
        lua_pop(state, 1);
        return text;
    }

    /** Runs the chunk in a block's context (a callback's view) and answers the global "result". */
    std::string InBlock(const std::string& chunk)
    {
        manager.renderContext = &context;
        std::string error;
        try
        {
            manager.RunChunk(String(chunk));
        }
        catch (const LuaError& e)
        {
            error = e.what();
        }
        manager.renderContext = nullptr;
        return error.empty() ? Global("result") : "error: " + error;
    }

    std::string ErrorOf(const std::string& chunk)
    {
        try
        {
            manager.RunChunk(String(chunk));
        }
        catch (const LuaError& error)
        {
            return error.what();
        }
        return {};
    }

    RenderContext context;
    LuaManager manager{nullptr};
};

} // namespace vyr::test::script

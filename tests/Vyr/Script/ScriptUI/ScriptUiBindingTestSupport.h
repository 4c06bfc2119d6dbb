#pragma once

// Value widgets for the script interface tests, over the value-widget base until the knob classes exist, with
// Lua constructor functions of their own ("_TestKnob", "_TestIntKnob", "_TestBoolKnob"), and a Lua manager
// set up as the script runtime sets one up.

#include "Vyr/Script/ScriptTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/Api/EngineApi.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptUI/ScriptUiApi.h"
#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <lua.hpp>

#include <functional>
#include <string>
#include <thread>

namespace vyr::test::script
{
/** A value widget that calls its `changed` callback as the concrete widgets do, and records the thread. */
template <typename T> class TestValueWidget : public ScriptUI::ValueWidget<T>
{
  public:
    TestValueWidget(const String& name, T value, T minimum, T maximum)
        : ScriptUI::ValueWidget<T>(name, value, minimum, maximum)
    {
    }

    void OnValueChanged() override
    {
        ++notifications;
        lastThread = std::this_thread::get_id();
        if (onNotify)
            onNotify();
        this->CallChanged();
    }

    int notifications = 0;
    std::thread::id lastThread;
    std::function<void()> onNotify;
};

using TestFloatKnob = TestValueWidget<float>;
using TestIntKnob = TestValueWidget<std::int32_t>;
using TestBoolKnob = TestValueWidget<bool>;

inline TestFloatKnob* MakeTestFloatKnob(const String& name, float value, float minimum, float maximum)
{
    return ScriptUI::CreateWidgetInState<TestFloatKnob>(lua::CallingState(), name, value, minimum, maximum);
}
inline TestIntKnob* MakeTestIntKnob(const String& name, int value, int minimum, int maximum)
{
    return ScriptUI::CreateWidgetInState<TestIntKnob>(lua::CallingState(), name, value, minimum, maximum);
}
inline TestBoolKnob* MakeTestBoolKnob(const String& name, bool value)
{
    return ScriptUI::CreateWidgetInState<TestBoolKnob>(lua::CallingState(), name, value, false, true);
}

/** Adds the test constructors to a state that has the interface API; "_FloatKnob" and "_IntKnob" stand for
    the knob constructors of the module. */
inline void RegisterTestWidgets(lua_State* state)
{
    lua::RegisterDynamicClass(state, typeid(TestFloatKnob), lua::ClassOf<ScriptUI::ValueWidget<float>>());
    lua::RegisterDynamicClass(state, typeid(TestIntKnob),
                              lua::ClassOf<ScriptUI::ValueWidget<std::int32_t>>());
    lua::RegisterDynamicClass(state, typeid(TestBoolKnob), lua::ClassOf<ScriptUI::ValueWidget<bool>>());
    lua::RegisterGlobal<&MakeTestFloatKnob>(state, "_TestKnob");
    lua::RegisterGlobal<&MakeTestIntKnob>(state, "_TestIntKnob");
    lua::RegisterGlobal<&MakeTestBoolKnob>(state, "_TestBoolKnob");
    lua::RegisterGlobal<&MakeTestFloatKnob>(state, "_FloatKnob");
    lua::RegisterGlobal<&MakeTestIntKnob>(state, "_IntKnob");
}

/** A Lua manager without an element, prepared as the runtime prepares a script's state. */
struct BindingTestSession
{
    explicit BindingTestSession(int apiVersion = 22) : version(apiVersion) { RegisterUnits(); }

    void Register()
    {
        RegisterEngineApiProtected(manager.GetState(), nullptr);
        lua_pushnumber(manager.GetState(), version);
        lua_setglobal(manager.GetState(), "__SCRIPT_API_VERSION__");
        ScriptUI::RegisterUiApi(manager.GetState(), manager.GetWidgetManager());
        RegisterTestWidgets(manager.GetState());
    }

    /** The library, the script (its prints kept), then the end of widget creation. */
    void Start(const std::string& source)
    {
        manager.RunChunk(String("require 'vyr.init'"));
        manager.RunChunk(
            String("print = function(...) __printed = (__printed or '') .. table.concat({...}, ' ') "
                   ".. '\\n' end"));
        const std::string error = Run(source);
        EXPECT_TRUE(error.empty() || error == Global("result")) << error;
        printed = Global("__printed");
        manager.RunChunk(String("_disableWidgetCreation()"));
    }

    /** Runs the chunk: the global "result", or the error text. */
    std::string Run(const std::string& chunk)
    {
        lua_pushnil(manager.GetState());
        lua_setglobal(manager.GetState(), "result");
        try
        {
            manager.RunChunk(String(chunk));
        }
        catch (const LuaError& error)
        {
            return error.what();
        }
        return Global("result");
    }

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

    int version;
    LuaManager manager{nullptr};
    std::string printed;
};
} // namespace vyr::test::script

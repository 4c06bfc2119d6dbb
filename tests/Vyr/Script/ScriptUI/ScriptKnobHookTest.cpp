// The `changed` hooks of knobs, sliders and number boxes as a script sees them, through a program rendered by
// an engine: what the callback gets, a value from outside that reaches it on the script's thread, values that
// call nothing, and a failing callback.
#include "Vyr/Script/ScriptTestSupport.h"

#include "Vyr/Script/ScriptUI/ParamWidget.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <utility>

namespace vyr::test::script
{
namespace
{
// A script is loaded into a rig that can render blocks, and chunks then add widgets and callbacks
// to it. Run returns just the error text, empty on success, so values come back through globals
// that Global reads. Changes from outside go through SetParameter with a widget's parameter id and
// reach the callback when the next block is rendered.
class ScriptKnobHookTest : public ::testing::Test
{
  protected:
    ScriptKnobHookTest() { EXPECT_TRUE(rig.LoadSource(kPassThrough)); }

    std::string Run(const std::string& chunk) { return RunInScript(*rig.script, chunk); }

    std::string Global(const char* name)
    {
        lua_State* state = rig.script->GetLuaManager()->GetState();
        lua_getglobal(state, name);
        // Gives null for nil, but also for booleans and tables, so these read as "(nil)" as well.
        // The text is copied before the value is popped.
        const char* text = lua_tostring(state, -1);
        std::string value = text != nullptr ? text : "(nil)";
        lua_pop(state, 1);
        return value;
    }

    // The index counts the widgets that have a parameter, in the order of their construction.
    ParameterId WidgetId(std::size_t index)
    {
        auto* widget = dynamic_cast<ScriptUI::ParamWidget*>(rig.script->GetWidgetManager()->GetParameterWidget(index));
        EXPECT_NE(widget, nullptr);
        return widget != nullptr ? widget->GetParamId() : ParameterId(0);
    }

    LogFolder logs;
    ScriptRig rig;
};

// Each constructor, with a value to set from the script and one (as a parameter value) from outside.
struct HookCase
{
    const char* constructor;
    const char* scriptValue;
    float outsideValue;
    // Chooses the type in which the outside value is set, as SetParameter has one overload for
    // integers and one for floats.
    bool integer;
    const char* heard;
};

TEST_F(ScriptKnobHookTest, TheCallbackGetsTheWidgetWithItsNewValueFromTheScriptAndFromOutside)
{
    // Each call adds the widget comparison and the value: true0.5 for the script's assignment,
    // then true0.25 for the one from outside. The values differ from the start value 0 and from
    // each other, so each of them is a change.
    const HookCase cases[] = {
        {"_FloatKnob('w', 0, 0, 1)", "0.5", 0.25f, false, "true0.5,true0.25"},
        {"_IntKnob('w', 0, 0, 10)", "3", 7.0f, true, "true3,true7"},
        {"_FloatSlider('w', 0, 0, 1, false)", "0.5", 0.25f, false, "true0.5,true0.25"},
        {"_IntSlider('w', 0, 0, 10, true)", "3", 7.0f, true, "true3,true7"},
        {"_FloatSpinner('w', 0, 0, 1)", "0.5", 0.25f, false, "true0.5,true0.25"},
        {"_IntSpinner('w', 0, 0, 10)", "3", 7.0f, true, "true3,true7"},
    };
    // The widgets of earlier cases stay in the script although w is assigned anew, so the index
    // has to move on with each case.
    std::size_t index = 0;
    for (const HookCase& c : cases)
    {
        ASSERT_EQ(Run(std::string("heard = {}; w = ") + c.constructor +
                      "; w.changed = function(x) heard[#heard + 1] = tostring(x == w) .. x.value end"),
                  "")
            << c.constructor;
        // The same value again is no change.
        ASSERT_EQ(Run(std::string("w.value = ") + c.scriptValue + "; w.value = " + c.scriptValue), "");
        const ParameterId id = WidgetId(index++);
        if (c.integer)
            rig.script->SetParameter(id, static_cast<std::int32_t>(c.outsideValue));
        else
            rig.script->SetParameter(id, c.outsideValue);
        // Nothing is heard when the parameter is set; the block hands the change to the callback
        // on the script's thread.
        rig.Block();
        ASSERT_EQ(Run("result = table.concat(heard, ',')"), "");
        EXPECT_EQ(Global("result"), c.heard) << c.constructor;
        EXPECT_FALSE(rig.script->HasError()) << c.constructor << logs.Text();
    }
}

TEST_F(ScriptKnobHookTest, ANumberOrATableAsCallbackCallsNothingAndRaisesNothing)
{
    for (const char* value : {"5", "{}", "false", "'text'"})
    {
        // A new knob starts at 0 in each round, so 0.75 is a real change and the point where a
        // callback would be called is reached.
        ASSERT_EQ(Run(std::string("k = _FloatKnob('k', 0, 0, 1); k.changed = ") + value + "; k.value = 0.75"), "")
            << value;
        EXPECT_EQ(Run("result = k.value"), "");
        EXPECT_EQ(Global("result"), "0.75") << value;
    }
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();
}

TEST_F(ScriptKnobHookTest, ACallbackThatFailsOnAnOutsideChangeStopsTheScriptAndIsLogged)
{
    for (const auto& [constructor, integer] :
         {std::pair{"_IntSlider('s', 0, 0, 10, false)", true}, std::pair{"_FloatSpinner('n', 0, 0, 1)", false}})
    {
        // The failing callback leaves its script in the error state, so each constructor needs a
        // rig of its own.
        ScriptRig fresh;
        ASSERT_TRUE(fresh.LoadSource(kPassThrough));
        ASSERT_EQ(RunInScript(*fresh.script, std::string("w = ") + constructor +
                                                  "; w.changed = function() error('hook failed') end"),
                  "");
        const auto* widget =
            dynamic_cast<ScriptUI::ParamWidget*>(fresh.script->GetWidgetManager()->GetParameterWidget(0));
        ASSERT_NE(widget, nullptr);
        // The value 1 differs from the start value 0; an equal value would not run the hook.
        if (integer)
            fresh.script->SetParameter(widget->GetParamId(), std::int32_t{1});
        else
            fresh.script->SetParameter(widget->GetParamId(), 1.0f);
        fresh.Block(); // no exception leaves the block
        EXPECT_TRUE(fresh.script->HasError()) << constructor;
        // The block sets the error state, and the message text is looked for in the log once the
        // pending messages have been delivered.
        fresh.script->DeliverPendingMessages();
        EXPECT_TRUE(logs.Text().contains("hook failed")) << constructor << logs.Text();
    }
}
} // namespace
} // namespace vyr::test::script

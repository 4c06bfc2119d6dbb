// What scripts see of the interface classes on a real Lua manager: registration, conversions, errors,
// properties, value widgets, panels, viewports and wave views, and the "vyr.ui" module on top of them. The
// value widgets come from test constructors over the value-widget base until the knob classes exist.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// The session is a member, so every test gets a Lua state of its own. Globals set by one Run call
// are still there for the next call of the same test, but never reach another test.
class ScriptUiBindingTest : public ::testing::Test
{
  protected:
    ScriptUiBindingTest() { session.Register(); }

    // Gives the global "result" as text, or the error text if the chunk fails. The global is
    // cleared first, so a chunk that does not assign it gives "nil" and not an earlier value.
    std::string Run(const std::string& chunk) { return session.Run(chunk); }
    std::string Global(const char* name) { return session.Global(name); }

    BindingTestSession session;
};

// ---- Registration ---------------------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, EnumerationsHoldTheirFixedValues)
{
    // The values come out in argument order: Linear 0, Quintic 9, MilliSeconds 5, Hertz 7, Centred
    // 36, DoNotResize 768, All 2, Audio 0, MIDI 1, Cubic 7. Scripts may hold these as plain
    // numbers, so a renumbered constant has to fail here.
    EXPECT_EQ(Run("result = table.concat({Mapper.Linear, Mapper.Quintic, Unit.MilliSeconds, Unit.Hertz, "
                  "RectanglePlacement.Centred, RectanglePlacement.DoNotResize, FileFormat.All, "
                  "FileFormat.Audio, FileFormat.MIDI, Mapper.Cubic}, ',')"),
              "0,9,5,7,36,768,2,0,1,7");
    // Looks once by name and once by number; each lookup gives nil, and the two joined read
    // "nilnil".
    EXPECT_EQ(Run("result = tostring(Unit.SyncSeconds) .. tostring(Unit[4])"), "nilnil")
        << "the tempo variants have no constant";
}

TEST_F(ScriptUiBindingTest, ClassesAreGlobalsUnderTheirNamesWithTheirBases)
{
    // A class is compared with its base through the __index of its metatable. A name without an
    // entry in bases, such as Widget or Mapper, expects nil there, so an unexpected base fails
    // too. A class that fails puts its own name in the list in place of "ok", which shows in the
    // test output which one it was.
    EXPECT_EQ(Run(R"(
local bases = {ParamWidget = 'Widget', ValueWidgetFloat = 'ParamWidget', ValueWidgetInt = 'ParamWidget',
  ValueWidgetBool = 'ParamWidget', FloatKnob = 'ValueWidgetFloat', IntKnob = 'ValueWidgetInt',
  FloatSlider = 'ValueWidgetFloat', IntSlider = 'ValueWidgetInt', FloatTable = 'Widget', IntTable = 'Widget',
  FloatSpinner = 'ValueWidgetFloat', IntSpinner = 'ValueWidgetInt', Panel = 'Widget', Viewport = 'Widget',
  WaveView = 'Widget', PushButton = 'Widget', OnOffButton = 'ValueWidgetBool', Image = 'Widget', SVG = 'Widget',
  Label = 'Widget', Menu = 'ValueWidgetInt', MultiStateButton = 'ValueWidgetInt', XY = 'Widget',
  AudioMeter = 'Widget', DnDArea = 'Widget', FileSelector = 'Widget'}
local out = {}
for _, name in ipairs({'Widget', 'WidgetManager', 'Mapper', 'RectanglePlacement', 'FileFormat', 'Unit',
    'ParamWidget', 'ValueWidgetFloat', 'ValueWidgetInt', 'ValueWidgetBool', 'FloatKnob', 'IntKnob',
    'FloatSlider', 'IntSlider', 'FloatTable', 'IntTable', 'FloatSpinner', 'IntSpinner', 'ModifierKeys', 'Panel',
    'Viewport', 'WaveView', 'PushButton', 'OnOffButton', 'Image', 'DnDArea', 'SVG', 'XY', 'AudioMeter',
    'FileSelector', 'Label', 'Menu', 'MultiStateButton'}) do
  local class = _G[name]
  local base = getmetatable(class) and getmetatable(class).__index
  local expected = bases[name] and _G[bases[name]]
  out[#out + 1] = type(class) == 'table' and base == expected and 'ok' or name
end
result = table.concat(out, ','))"),
              "ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok,ok"
              ",ok,ok,ok,ok");
}

TEST_F(ScriptUiBindingTest, TheRegistryHoldsTheManagerAndTheMainPanelIsItsFirstWidget)
{
    lua_State* state = session.manager.GetState();
    // Pushes one value, which the pop below takes off again, so that the chunks that follow start
    // on a balanced stack.
    lua_getfield(state, LUA_REGISTRYINDEX, "__WidgetManager");
    EXPECT_TRUE(lua::IsObjectOf(state, -1, lua::ClassOf<ScriptUI::WidgetManager>()));
    lua_pop(state, 1);
    EXPECT_EQ(Run("result = tostring(__mainPanel.name == '') .. tostring(__mainPanel.showLabel)"),
              "truefalse");
    // Two constructor calls give two widgets, neither of them the main panel.
    EXPECT_EQ(Run("local p = _Panel('a'); result = tostring(p == __mainPanel) .. tostring(_Panel('b') == p)"),
              "falsefalse");
}

TEST_F(ScriptUiBindingTest, TwoValuesOfOneWidgetAreEqualAcrossClassesAndCallbacks)
{
    // The value handed to the callback is not the Lua value held in k, so w == k holds only if
    // equality compares the widget behind the two. Comparing k with a viewport checks that values
    // of different classes can be compared without an error.
    EXPECT_EQ(Run(R"(
local k = _TestKnob('eq', 0.5, 0, 1)
local seen
k.changed = function(w) seen = (w == k) end
k:setValue(0.7)
local p = _Panel('p'); p:__add(k)
result = tostring(seen) .. tostring(k == _Viewport('v')) .. tostring(rawequal(k, k)))"),
              "truefalsetrue");
}

// ---- Conversions and errors -----------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, ConversionsAreStrictAndIntegersTruncateTowardZero)
{
    // p is a global on purpose: each case below is a chunk of its own and could not see a local of
    // this one.
    Run("p = _Panel('conv')");
    struct Case
    {
        const char* chunk;
        const char* expected;
    };
    // Numbers are not taken for strings, strings not for numbers, and neither numbers nor nil for
    // booleans. A table that is too short or holds a wrong element fails in the cast instead of
    // the overload check. A panel has no setViewPosition, so the name reads nil and Lua itself
    // reports the call.
    const Case cases[] = {
        {"p.displayName = 5", "No matching overload found, candidates:"},
        {"p.x = '5'", "No matching overload found, candidates:"},
        {"p.visible = 1", "No matching overload found, candidates:"},
        {"p.enabled = nil", "No matching overload found, candidates:"},
        {"p.name = 'other'", "property 'name' is read only"},
        {"p.size = 5", "std::runtime_error: 'Widget setSize expects a table'"},
        {"p.bounds = {1, 2, 3}", "std::exception: 'unable to make cast'"},
        {"p.pos = {1, 'a'}", "std::exception: 'unable to make cast'"},
        {"p.setViewPosition(1, 2)", "attempt to call"},
        {"p:__add(nil)", "std::runtime_error: 'cannot add nil to a panel'"},
        {"p:__add(p)", "std::runtime_error: 'a widget cannot be added inside itself'"},
        {"local w = _WaveView('w'); w:bind(p)", "No matching overload found, candidates:"},
    };
    // The message after << is evaluated only on a failure, so a passing chunk runs once and a
    // failing one runs a second time to show its text.
    for (const Case& c : cases)
        EXPECT_NE(Run(c.chunk).find(c.expected), std::string::npos) << c.chunk << " -> " << Run(c.chunk);
    EXPECT_EQ(Run("result = p.name .. '|' .. p.bounds[1]"), "conv|0") << "refused assignments change nothing";
    // Truncation shows on the negative side: -2.9 becomes -2, where rounding down would give -3.
    EXPECT_EQ(Run("p.x = 2.9; p.y = -2.9; result = p.x .. ',' .. p.y"), "2,-2");
    // The doubled backslash leaves the escape to Lua, which builds three bytes: a, zero, b. Only
    // the "a" comes back, hence length 1.
    EXPECT_EQ(Run("p.tooltip = 'a\\0b'; result = #p.tooltip"), "1")
        << "a string stops at its first zero byte";
}

TEST_F(ScriptUiBindingTest, OverloadMessagesListEveryCandidate)
{
    Run("k = _TestKnob('ov', 0, 0, 1)");
    // A string matches neither the two-argument nor the three-argument form, so both have to
    // appear in the message with their parameter types.
    const std::string message = Run("k:setValue('x')");
    EXPECT_NE(message.find("No matching overload found, candidates:\n"), std::string::npos) << message;
    EXPECT_NE(message.find("setValue(ValueWidgetFloat,number)"), std::string::npos) << message;
    EXPECT_NE(message.find("setValue(ValueWidgetFloat,number,boolean)"), std::string::npos) << message;
}

TEST_F(ScriptUiBindingTest, UnknownNamesReadNilAndAssignedFieldsBelongToOneLuaValue)
{
    // Reading an unknown name is no error, and assigning one stores it with that Lua value:
    // p.extra reads 42 while the second panel still reads nil.
    EXPECT_EQ(Run(R"(
local p = _Panel('fields')
local before = p.nothing
p.extra = 42
local q = _Panel('other')
result = tostring(before) .. ',' .. tostring(p.extra) .. ',' .. tostring(q.extra))"),
              "nil,42,nil");
    // The callback gets the same widget, but k.mine was stored with the Lua value k and not with
    // the widget, so w.mine is nil.
    EXPECT_EQ(
        Run("local k = _TestKnob('f', 0, 0, 1); local other; k.changed = function(w) other = w.mine end; "
            "k.mine = 1; k:setValue(1); result = tostring(other)"),
        "nil")
        << "the value a callback receives is another Lua value";
}

// ---- Widget members -------------------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, TablePropertiesReadNewTablesAndSetInOneStep)
{
    // Reading p.size gives a fresh table, so changing s does not touch the widget. The fifth
    // number in bounds is ignored, and position then replaces x and y: bounds leaves 1, 2, 3, 4
    // and position makes it 7, 8, 3, 4. w and h are other names for width and height.
    EXPECT_EQ(Run(R"(
local p = _Panel('t')
p.size = {200, 100}
local s = p.size; s[1] = 5
p.w = 50
p.bounds = {1, 2, 3, 4, 99}
p.position = {7, 8}
result = table.concat({p.width, p.height, p.x, p.y, p.pos[1], p.pos[2], p.h}, ','))"),
              "3,4,7,8,7,8,4");
    // The same without a later bounds assignment to cover it up: s[1] = 5 has no effect, p.w takes
    // the width from 200 to 50, and the height stays 100.
    EXPECT_EQ(Run("local p = _Panel('t2'); p.size = {200, 100}; local s = p.size; s[1] = 5; "
                  "p.w = 50; result = p.width .. ',' .. p.size[2]"),
              "50,100");
}

TEST_F(ScriptUiBindingTest, TextsColoursAndFlagsRoundTrip)
{
    // Colours that were never set read as empty strings, not nil, on which table.concat would
    // raise an error. They are the empty fields at both ends of the expected text. The tooltip was
    // not set either and reads as the widget's name, "c".
    EXPECT_EQ(Run(R"(
local p = _Panel('c')
local unset = p.backgroundColour
p.backgroundColour = '#FF00CC'
p.displayName = 'Shown'
p.displayText = 'text'
p.alpha = 0.5
p.visible = false
local v = _Viewport('v')
result = table.concat({unset, p.backgroundColour, p.displayName, p.displayText, p.tooltip, p.alpha,
  tostring(p.visible), v.scrollBarThickness, v.scrollBarThumbColour}, '|'))"),
              "|#FF00CC|Shown|text|c|0.5|false|10|");
}

TEST_F(ScriptUiBindingTest, ChangedHoldsAnyValueAndCallsOnlyFunctions)
{
    // Of the five calls two are counted. The table held at setValue(1) is kept but not called, 2
    // counts, 3 is silenced by its false argument, 4 counts, and at 5 the callback is nil again.
    EXPECT_EQ(Run(R"(
local k = _TestKnob('cb', 0, 0, 10)
calls = 0
k.changed = {}
k:setValue(1)
k.changed = function() calls = calls + 1 end
k:setValue(2)
k:setValue(3, false)
k:setValue(4, true)
k.changed = nil
k:setValue(5)
result = calls .. ',' .. tostring(k.changed))"),
              "2,nil");
    // An error inside the callback is not swallowed: it comes out of the setValue call that caused
    // it and ends the chunk.
    const std::string error = Run("local k = _TestKnob('cberr', 0, 0, 10); k.changed = function() "
                                  "error('boom') end; k:setValue(3, true)");
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
}

// ---- Value widgets and parameters ------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, SetValueClampsNotifiesAndSetRangeOrdersTheEnds)
{
    // setValue(2) is clamped to 1 and notifies, giving 1:1. With false the 2 is stored as it is,
    // outside the range, and the count stays, giving 2:1. 0/0 is not a number and is stored as the
    // minimum 0 with a notification, giving 0:2. Assigning 0 again changes nothing, so the count
    // stays 2.
    EXPECT_EQ(Run(R"(
local k = _TestKnob('v', 0, 0, 1)
local n = 0
k.changed = function() n = n + 1 end
k:setValue(2)
local a = k.value .. ':' .. n
k:setValue(2, false)
local b = k.value .. ':' .. n
k.value = 0/0
local c = k.value .. ':' .. n
k.value = 0
local d = n
result = table.concat({a, b, c, d}, ' '))"),
              "1:1 2:1 0:2 2");
    // The reversed ends 10 and 0 are stored as 0 and 10. The default is pulled from 20 to 10, but
    // the current value keeps its 20 although it now lies outside the range.
    EXPECT_EQ(Run(R"(
local i = _TestIntKnob('r', 20, 0, 30)
i.default = 20
i:setRange(10, 0)
local bk = _TestBoolKnob('b', false)
bk:setRange(true, false)
result = table.concat({i.min, i.max, i.default, i.value, tostring(bk.min), tostring(bk.max)}, ','))"),
              "0,10,10,20,false,true");
}

TEST_F(ScriptUiBindingTest, MapperAndUnitRefuseOutOfRangeValuesAndAFailedMapperChangesNothing)
{
    Run("k = _TestKnob('m', 0.5, 0, 1)");
    // Quintic is 9, so 10 is the first number past the mappers and -1 the first one before them.
    // For units 19 is refused, while 17 is accepted below.
    EXPECT_NE(Run("k.mapper = 10").find("std::runtime_error: 'invalid mapper type'"), std::string::npos);
    EXPECT_NE(Run("k.mapper = -1").find("invalid mapper type"), std::string::npos);
    EXPECT_NE(Run("k.unit = 19").find("std::runtime_error: 'invalid unit type'"), std::string::npos);
    EXPECT_EQ(Run("k.unit = 17; k.mapper = Mapper.Quadratic; result = k.unit .. ',' .. k.mapper"), "17,6");
    // The range 0 to 1 includes zero, which the exponential mapper cannot hold, so the assignment
    // fails and the Quadratic stored above, 6, has to survive it.
    EXPECT_NE(
        Run("k.mapper = Mapper.Exponential").find("Exponential Mapper range should be strictly positive"),
        std::string::npos);
    EXPECT_EQ(Run("result = k.mapper"), "6") << "a mapper that cannot hold the range is not stored";
    // The same rule from the other side: 20 to 200 suits the mapper, so it is stored, and it is
    // then the new range starting at 0 that is refused.
    EXPECT_NE(Run("k2 = _TestKnob('m2', 50, 20, 200); k2.mapper = Mapper.Exponential; k2:setRange(0, 10)")
                  .find("Exponential Mapper range should be strictly positive"),
              std::string::npos);
    EXPECT_EQ(Run("result = k2.min .. ',' .. k2.max .. ',' .. k2.mapper"), "20,200,1")
        << "a range the mapper cannot hold is not stored";
}

TEST_F(ScriptUiBindingTest, ReadOnlyMembersOfParameterWidgetsRefuseAssignment)
{
    Run("k = _TestKnob('ro', 0, 0, 1)");
    // The read-only check answers before any conversion: the name, which is a text, gets the same
    // message for the number 1 as the numeric members do.
    for (const char* name : {"paramId", "min", "max", "name"})
        EXPECT_NE(
            Run(std::string("k.") + name + " = 1").find(std::string("property '") + name + "' is read only"),
            std::string::npos)
            << name;
    EXPECT_EQ(Run("result = tostring(k.paramId > 0)"), "true");
}

// ---- Panels, viewports, wave views ------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, PanelAddPlacesOnTheGridAndViewportsKeepOneContent)
{
    // The grid has columns 120 apart and rows 25 apart, both starting at 5. Six panels fill a row,
    // the last at 5 + 5 * 120 = 605, and the seventh wraps to 5:30. Lua has no bare expression
    // statements, so p + q needs a target. The viewport accepts nil, which a panel refuses; an
    // error there would replace the result.
    EXPECT_EQ(Run(R"(
local p = _Panel('grid')
local places = {}
for i = 1, 7 do
  local q = _Panel('c' .. i); q.size = {110, 20}
  local _ = p + q
  places[#places + 1] = q.x .. ':' .. q.y
end
local v = _Viewport('v')
local a, b = _Panel('a'), _Panel('b')
v:__add(a); v:__add(b); v:__add(nil)
result = table.concat(places, ' '))"),
              "5:5 125:5 245:5 365:5 485:5 605:5 5:30");
    // The second add would close a loop, a in b in a. The check has to look through all containers
    // above the target, and the next case does the same with a viewport in between.
    EXPECT_NE(Run("local a, b = _Panel('x'), _Panel('y'); a:__add(b); b:__add(a)")
                  .find("a widget cannot be added inside itself"),
              std::string::npos);
    EXPECT_NE(Run("local v, p = _Viewport('vv'), _Panel('pp'); p:__add(v); v:__add(p)")
                  .find("a widget cannot be added inside itself"),
              std::string::npos);
}

TEST_F(ScriptUiBindingTest, WaveViewSampleAndBindingExcludeEachOther)
{
    // Binding to nil is accepted and leaves the sample in place; the axis colour that was never
    // set reads as an empty string.
    EXPECT_EQ(Run("local w = _WaveView('w'); w.sample = 'a.wav'; w:bind(nil); "
                  "result = w.sample .. '|' .. w.axisColour"),
              "a.wav|");
}

// ---- The "vyr.ui" module
// ------------------------------------------------------------------------------------

TEST_F(ScriptUiBindingTest, ModuleBuildsNestedContainersWithFactoryMethodsAndMoveControl)
{
    // Runs while widget creation is still allowed. moveControl counts columns and rows from 1, so
    // 2, 3 lands at x = 5 + 120 = 125 and y = 5 + 2 * 25 = 55. A container made without a name has
    // an empty one, and setSize without a widget resizes the main panel.
    session.Start(R"(
local vp = Viewport('vp')
local inner = vp:Panel('inner')
local knob = inner:Knob('Cutoff', 0.5, 0, 1)
moveControl(knob, 2, 3)
local sub = inner:Panel()
setSize(720, 300)
result = table.concat({knob.x, knob.y, tostring(inner.Knob ~= nil), tostring(sub.Knob ~= nil), sub.name,
  __mainPanel.width, __mainPanel.height}, ','))");
    EXPECT_EQ(Global("result"), "125,55,true,true,,720,300");
    // Checks the same tree from C++: the viewport is the main panel's first child, and its content
    // is the inner panel holding the knob and the unnamed panel.
    ScriptUI::WidgetManager& widgets = *session.manager.GetWidgetManager();
    auto* viewport = dynamic_cast<ScriptUI::Viewport*>(widgets.GetMainPanel()->GetChildren().at(0));
    ASSERT_NE(viewport, nullptr);
    auto* inner = dynamic_cast<ScriptUI::Panel*>(viewport->GetContent());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetChildren().size(), 2u);
}

TEST_F(ScriptUiBindingTest, ModuleChecksNamesAndTheCreationWindow)
{
    // pcall keeps the chunk going after each refusal, so both messages end up in globals that can
    // be read afterwards.
    session.Start(R"(
Knob('Gain', 0.5, 0, 1)
ok, dup = pcall(Knob, 'Gain', 0.5, 0, 1)
ok2, bad = pcall(Knob, 'a b', 0.5, 0, 1)
)");
    EXPECT_NE(Global("dup").find("parameter name already in use"), std::string::npos) << Global("dup");
    EXPECT_NE(Global("bad").find("'a b' is not a valid parameter name"), std::string::npos) << Global("bad");
    // Start has closed the creation window by now, so the module's Panel fails, while the
    // underscore constructor below does not look at that window.
    EXPECT_NE(
        session.Run("Panel('late')").find("Widget creation outside the main script chunk is not allowed."),
        std::string::npos);
    EXPECT_EQ(session.Run("local w = _Panel('direct'); result = w.name"), "direct")
        << "the constructor functions keep working";
}

TEST_F(ScriptUiBindingTest, ModuleWarnsAboutInvalidNamesBeforeVersionEleven)
{
    // The fixture's session announces version 22, so this needs a second one with its own Lua
    // state. Register writes the version into that state and has to run before Start loads the
    // module, which reads names leniently here.
    BindingTestSession old(10);
    old.Register();
    old.Start("k = Knob('a b', 0.5, 0, 1); result = k.name");
    EXPECT_EQ(old.Global("result"), "a b");
    // Start replaces print before the script runs and collects its output, which is how the
    // warning becomes visible here.
    EXPECT_NE(old.printed.find("warning: ["), std::string::npos) << old.printed;
    EXPECT_NE(old.printed.find("'a b' is not a valid parameter name"), std::string::npos) << old.printed;
}
} // namespace
} // namespace vyr::test::script

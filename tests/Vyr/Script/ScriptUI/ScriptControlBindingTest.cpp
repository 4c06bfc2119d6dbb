// What scripts see of knobs, sliders, tables and number boxes through their own constructor functions:
// members, the table's two-argument callback, and the errors bad values get.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Each test gets a session of its own, and its chunks share one Lua state: a global set by one Run
// is still there for the next, which the tests below rely on. Run gives one string back, the text
// of the global result or the error message, so success and refusal are checked in the same way.
class ScriptControlBindingTest : public ::testing::Test
{
  protected:
    ScriptControlBindingTest()
    {
        // The real constructors: the test widgets of the other binding tests stay out.
        RegisterEngineApiProtected(session.manager.GetState(), nullptr);
        ScriptUI::RegisterUiApi(session.manager.GetState(), session.manager.GetWidgetManager());
    }

    std::string Run(const std::string& chunk) { return session.Run(chunk); }

    BindingTestSession session;
};

TEST_F(ScriptControlBindingTest, KnobsAndSlidersStoreTheirImagesFramesAndColours)
{
    // A negative frame count is accepted and the image name is stored with it. The second
    // assignment of stripImage and the slider's images need only raise nothing, apart from the
    // handle image, which is read back.
    EXPECT_EQ(Run(R"(
local k = _FloatKnob('k', 0.5, 10, 0)
local out = {k.min, k.max, k.width, k.height, tostring(k.showValue), '[' .. k.fillColour .. ']'}
k:setStripImage('a.png', -5); out[#out + 1] = k.stripImage
k.stripImage = 'b.png'
k.fillColour = 'red'; out[#out + 1] = k.fillColour
local s = _IntSlider('s', 3, 0, 10, true)
s:setStripImage('c.png', 0)
s.handleImage = 'h.png'
out[#out + 1] = s.width .. 'x' .. s.height .. s.handleImage .. '[' .. s.trackColour .. ']'
result = table.concat(out, ','))"),
              "10,0,110,45,true,[],a.png,red,55x95h.png[]");
    // Without the frame count the call is refused, and the message names the method.
    EXPECT_NE(Run("_FloatKnob('k2', 0, 0, 1):setStripImage('x.png')").find("setStripImage"), std::string::npos);
}

TEST_F(ScriptControlBindingTest, ATableCallsChangedWithItsIndexAndRefusesBadLengthsAndStyles)
{
    // One call is heard from the five lines that follow. The second 7 at index 2 is no change, the
    // false argument keeps index 3 silent, and index 0 is ignored. Reading gives 7 and 8 for the
    // cells set and 5, the constructor's default, for index 9 of a table of three.
    EXPECT_EQ(Run(R"(
local t = _IntTable('t', 3, 5, 0, 10)
local calls = {}
t.changed = function(w, i) calls[#calls + 1] = tostring(w == t) .. i end
t:setValue(2, 7)
t:setValue(2, 7)
t:setValue(3, 8, false)
t:setValue(0, 1)
t.fillStyle = 'glossy'
result = table.concat(calls, ',') .. ';' .. t:getValue(2) .. t:getValue(3) .. t:getValue(9) .. t.fillStyle ..
  t.length)"),
              "true2;785gloss3");
    // The value 1e300 fits no integer type, so the range has to be checked on the Lua number
    // before it is converted.
    for (const char* bad : {"t.length = -1", "t.length = 70000", "t.length = 1e300"})
    {
        const std::string error = Run(std::string("t = _FloatTable('t', 4, 0, 0, 1); ") + bad);
        EXPECT_NE(error.find("table length must lie between 0 and 65536"), std::string::npos) << bad << error;
        // The global t survives the failed chunk, so its length can be read afterwards: a refused
        // length leaves the 4 cells.
        EXPECT_EQ(Run("result = t.length"), "4") << bad;
    }
    EXPECT_NE(Run("_FloatTable('u', -1, 0, 0, 1)").find("table length"), std::string::npos);
    // The words are case-sensitive: 'Solid' is refused although 'glossy' passed above.
    EXPECT_NE(Run("local t = _FloatTable('v', 1, 0, 0, 1); t.fillStyle = 'Solid'")
                  .find("not a valid fillStyle: 'gloss' or 'solid'"),
              std::string::npos);
    // This t is the global from the loop; the one in the chunk before was local.
    EXPECT_NE(Run("t.min = 3").find("min"), std::string::npos);
}

TEST_F(ScriptControlBindingTest, ASpinnerReadsBackWhatWasStoredAndItsClassIsNoConstructor)
{
    // Sizes and scales are kept as 32-bit floats, so 13.3 reads back as 13.300000190734863. The
    // align word is kept as written, even one that is no known alignment.
    EXPECT_EQ(Run(R"(
local n = _IntSpinner('n', 1, 0, 10)
local out = {n.fontSize, tostring(n.hitTestOnlyOnText), string.format('%.15g', n.minimumHorizontalScale),
  '[' .. n.backgroundImage .. n.font .. n.align .. n.backgroundColour .. n.textColour .. ']'}
n.fontSize = 13.3; out[#out + 1] = string.format('%.17g', n.fontSize)
n.align = 'Centred'; out[#out + 1] = n.align
result = table.concat(out, ','))"),
              "14,true,0.699999988079071,[],13.300000190734863,Centred");
    // A chunk that raises nothing and sets no result gives "nil", so any other text counts as the
    // refusal.
    EXPECT_NE(Run("FloatSpinner('x', 1, 0, 2)"), "nil");
    EXPECT_NE(Run("_FloatSpinner('y', 1, 0, 2).align = nil"), "nil");
}
// Has the signature lua_cpcall needs, which passes its pointer argument as light userdata at index
// 1. An error raised by a callback then ends in that protected call instead of Lua's panic
// function.
int DeliverComponentMessages(lua_State* state)
{
    static_cast<ScriptUI::WidgetManager*>(lua_touserdata(state, 1))->ProcessPendingMessages(state);
    return 0;
}

TEST_F(ScriptControlBindingTest, AFailingCallbackOfADrawnBarLeavesAsALuaErrorAfterTheCellTookTheValue)
{
    Run("t = _FloatTable('t', 2, 0, 0, 1); t.changed = function(w, i) error('bar ' .. i .. ' refused') end");
    ScriptUI::WidgetManager& widgets = *session.manager.GetWidgetManager();
    ScriptUI::ComponentMessage message;
    // The table was made last, so it has the highest index.
    message.widgetIndex = static_cast<std::int32_t>(widgets.GetWidgetCount()) - 1;
    // The message counts cells from zero and the script from one: 1 here is the bar 2 of the error
    // text.
    message.value = 1;
    message.number = 0.75;
    ASSERT_TRUE(widgets.PostComponentMessage(message));
    lua_State* state = session.manager.GetState();
    ASSERT_NE(lua_cpcall(state, &DeliverComponentMessages, &widgets), 0);
    // The failed call leaves its message on top of the stack; it is copied here and popped below
    // to keep the stack balanced.
    EXPECT_NE(std::string(lua_tostring(state, -1)).find("bar 2 refused"), std::string::npos);
    lua_pop(state, 1);
    // The cell is written before the callback runs, so the error does not undo the new value.
    EXPECT_EQ(Run("result = t:getValue(2)"), "0.75");
}
} // namespace
} // namespace vyr::test::script

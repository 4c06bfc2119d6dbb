// The push and on-off buttons as scripts see them on a real Lua manager: defaults, round trips and wrong
// types, push with and without notify, and the modifier keys a press hands to the callback (a copy the script
// owns, gone on the next push).
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/PushButton.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Runs Lua chunks against one binding session and checks what scripts see of the two button
// classes. Chunks leave their answer in the global result, which Run hands back as text; a chunk
// that fails gives its error text instead. Where a press is needed, the test takes the C++ widget
// behind the script's button through Last and sends it the messages directly, with no window or
// mouse. Script and C++ side share the session's widget manager, so a button made in a chunk is at
// once reachable from the test.
class ScriptButtonBindingTest : public ::testing::Test
{
  protected:
    ScriptButtonBindingTest() { session.Register(); }

    std::string Run(const std::string& chunk) { return session.Run(chunk); }
    ScriptUI::WidgetManager& Widgets() { return *session.manager.GetWidgetManager(); }
    /** The last widget made, as the class the test expects. */
    template <typename W> W& Last()
    {
        // Picks the highest index, so call it before a script creates another widget; the cast
        // then checks that the widget has the expected class.
        auto* widget = dynamic_cast<W*>(Widgets().GetWidget(Widgets().GetWidgetCount() - 1));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }
    /** What the button's wrapper reports for a press, then the click event, as the manager delivers them. */
    static void Press(ScriptUI::Widget& widget, int flags)
    {
        ScriptUI::ComponentMessage modifiers;
        modifiers.kind = ScriptUI::kButtonModifiersMessage;
        modifiers.value = flags;
        // The modifiers go first because the click is what runs the callback, which receives the
        // flags already stored.
        widget.HandleComponentMessage(modifiers);
        ScriptUI::ComponentMessage click;
        widget.HandleComponentEvent(click);
    }

    // GoogleTest builds a new fixture for each test, so Lua globals and widgets last across Run
    // calls within a test but not into the next one.
    BindingTestSession session;
};

TEST_F(ScriptButtonBindingTest, NewButtonsHaveTheirDefaultsAndEveryPropertyRoundTrips)
{
    // Values pass through tostring because table.concat raises an error on booleans and nil, and
    // the brackets keep empty strings visible. The two nil results show that an on-off button has
    // neither push nor dragAndDropFilepath.
    EXPECT_EQ(Run(R"(
local b = _PushButton('b')
local o = _OnOffButton('o', true)
local out = {}
for _, w in ipairs({b, o}) do
  out[#out + 1] = table.concat({w.width, w.height, tostring(w.showLabel), '[' .. w.normalImage .. ']',
    '[' .. w.pressedImage .. ']', '[' .. w.overImage .. ']', tostring(w.triggeredOnMouseDown), w.fontSize,
    '[' .. w.font .. ']', '[' .. w.backgroundColourOff .. ']'}, ' ')
end
out[#out + 1] = '[' .. b.dragAndDropFilepath .. '] [' .. o.overPressedImage .. '] ' .. tostring(o.value) ..
  ' ' .. tostring(o.default) .. ' ' .. tostring(o.push) .. ' ' .. tostring(o.dragAndDropFilepath)
b.normalImage = 'n.png'; b.pressedImage = 'p.png'; b.overImage = 'o.png'; b.dragAndDropFilepath = 'x.wav'
b.triggeredOnMouseDown = true; b.fontSize = 13.5; b.font = 'f.ttf'; b.textColourOn = '#ff0000'
o.overPressedImage = 'op.png'; o.backgroundColourOn = 'red'
out[#out + 1] = table.concat({b.normalImage, b.pressedImage, b.overImage, b.dragAndDropFilepath,
  tostring(b.triggeredOnMouseDown), b.fontSize, b.font, b.textColourOn, o.overPressedImage,
  o.backgroundColourOn}, ' ')
result = table.concat(out, '|'))"),
              "110 20 false [] [] [] false 0 [] []|110 20 false [] [] [] false 0 [] []|"
              "[] [] true true nil nil|"
              "n.png p.png o.png x.wav true 13.5 f.ttf #ff0000 op.png red");
    // Lua itself would convert between 3 and '3', but the bindings refuse such values. Each case
    // is a chunk of its own because the first error ends the chunk.
    for (const char* chunk : {"_PushButton('w1').normalImage = 3", "_PushButton('w2').fontSize = '12'",
                              "_OnOffButton('w3', true).triggeredOnMouseDown = 1", "_PushButton('w4'):push(1)",
                              "_OnOffButton('w5', 1)"})
        EXPECT_NE(Run(chunk).find("No matching overload found"), std::string::npos) << chunk;
}

TEST_F(ScriptButtonBindingTest, PushCallsChangedOnceWithTheButtonAloneOnlyWhenNotified)
{
    // The expected text reads: 0 calls after push(false), 1 after push(true), 1 argument, and that
    // argument is the button. The count from select('#', ...) would also expose a trailing nil.
    EXPECT_EQ(Run(R"(
local b = _PushButton('b')
calls, args = 0, {}
b.changed = function(...) calls = calls + 1; args = {select('#', ...), (...) == b} end
b:push(false)
local quiet = calls
b:push(true)
result = quiet .. ' ' .. calls .. ' ' .. args[1] .. ' ' .. tostring(args[2]))"),
              "0 1 1 true")
        << "no panel is shown: the callback still runs";
    // A changed value that cannot be called is tolerated: the notified push raises no error and
    // the chunk reaches its last statement.
    EXPECT_EQ(Run("local b = _PushButton('n'); b.changed = 5; b:push(true); result = 'ok'"), "ok");
}

TEST_F(ScriptButtonBindingTest, APressHandsTheCallbackItsModifiersAsACopyTheScriptKeeps)
{
    // pushed, seen and kept are globals because later chunks read them, and a local would end with
    // its chunk. The expression kept or m holds on to the first press's modifiers only.
    Run(R"(
pushed = _PushButton('b')
seen = {}
pushed.changed = function(b, m) seen[#seen + 1] = m == nil and 'none' or (m.shiftDown and 'shift' or 'plain'); kept = kept or m end)");
    auto& button = Last<ScriptUI::PushButton>();
    Press(button, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    Press(button, juce::ModifierKeys::leftButtonModifier);
    // A push from the script has no modifiers message before it, so m is nil and 'none' is
    // recorded; the flags of the previous press are not reused.
    Run("pushed:push(true)");
    // Collecting garbage before the read shows that the kept object stays valid after two further
    // pushes.
    EXPECT_EQ(Run("collectgarbage(); result = table.concat(seen, ',') .. ' ' .. tostring(kept.shiftDown)"),
              "shift,plain,none true")
        << "the first press's copy still reads shift";

    Run(R"(
onoff = _OnOffButton('o', false)
onoff.changed = function(b, m) state = tostring(b.value) .. ' ' .. tostring(m.shiftDown) end)");
    auto& toggle = Last<ScriptUI::OnOffButton>();
    ScriptUI::ComponentMessage modifiers;
    modifiers.kind = ScriptUI::kButtonModifiersMessage;
    modifiers.value = juce::ModifierKeys::shiftModifier;
    // No click follows here: setValue runs the callback, which still sees the flags from the
    // latest message.
    toggle.HandleComponentMessage(modifiers);
    EXPECT_EQ(Run("onoff:setValue(true); result = state"), "true true");
    // The kind set earlier stays in the message, so only the flags change. With 0 the callback
    // still gets an object, whose shiftDown is false, not nil.
    modifiers.value = 0; // the mouse left the button
    toggle.HandleComponentMessage(modifiers);
    EXPECT_EQ(Run("onoff:setValue(false); result = state"), "false false");
}
} // namespace
} // namespace vyr::test::script

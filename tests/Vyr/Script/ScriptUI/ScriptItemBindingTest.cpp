// Menus and multi-state buttons as scripts see them on a real Lua manager: items from the constructor and the
// item operations, the range they keep in the widget (never in the process-wide parameter description), the
// parameter's value texts, the looks' defaults and the modifier flags a press hands to the callback.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Script/ScriptUI/AlignText.h"
#include "Vyr/Script/ScriptUI/Menu.h"
#include "Vyr/Script/ScriptUI/MultiStateButton.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Each test has its own session with a real Lua manager, and the widgets made by its chunks stay
// in the widget manager until the test ends. The tests look at an item widget from two sides:
// through Lua, where its own item list and range count, and through the parameter registry, where
// the description made at construction is found by the widget's parameter id.
class ScriptItemBindingTest : public ::testing::Test
{
  protected:
    ScriptItemBindingTest() { session.Register(); }

    std::string Run(const std::string& chunk) { return session.Run(chunk); }
    ScriptUI::WidgetManager& Widgets() { return *session.manager.GetWidgetManager(); }
    template <typename W> W& Last()
    {
        auto* widget = dynamic_cast<W*>(Widgets().GetWidget(Widgets().GetWidgetCount() - 1));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }
    /** The parameter's own text for the value, as the host and the combo box read it. */
    static std::string ParameterText(const ScriptUI::ItemValueWidget& widget, int value)
    {
        const auto* description = ParameterRegistry::Instance().FindInt(widget.GetParamId());
        return description != nullptr ? description->ValueToText(nullptr, value).CStr() : "<none>";
    }

    BindingTestSession session;
};

TEST_F(ScriptItemBindingTest, ConstructorsTakeTheLeadingStringsAndClampTheSelection)
{
    struct Case
    {
        const char* chunk;
        const char* expected; // length, value, min, max, selectedText
    };
    // The list ends at the first entry that is not a string, so the 'c' after the 3 is lost and
    // the selection 5 becomes 2. A string in place of the table counts as an empty list. Without
    // items the range is still 1 to 1, with an empty text.
    const Case cases[] = {
        {"w = _Menu('m1', {'a', 'b', 3, 'c'}, 5)", "2 2 1 2 b"},
        {"w = _Menu('m2', {'a', 'b', 'c'}, 0)", "3 1 1 3 a"},
        {"w = _Menu('m3', {}, 4)", "0 1 1 1 "},
        {"w = _Menu('m4', 'abc', 1)", "0 1 1 1 "},
        {"w = _MultiStateButton('s1', {'off', 'on', 'auto'}, 3)", "3 3 1 3 auto"},
        {"w = _MultiStateButton('s2', {'x'}, -2)", "1 1 1 1 x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string(c.chunk) + R"(
result = table.concat({w.length, w.value, w.min, w.max, w.selectedText}, ' '))"),
                  c.expected)
            << c.chunk;
}

TEST_F(ScriptItemBindingTest, ItemOperationsChangeTheWidgetsRangeAndTheTextsButNotTheRegisteredRange)
{
    // Reading outside the items gives an empty text, not an error. An empty table, a number and a
    // list that starts with a number leave the items alone, hence the second 3. The new list then
    // gives 223: length 2, maximum 2 and the old value 3. After clear, 010 means length 0 with the
    // range 1 to 0.
    EXPECT_EQ(Run(R"(
m = _Menu('m', {'a', 'b'}, 2)
local out = {m:addItem('c'), m.max, m:getText(3), m:getText(0), m:getText(4), m.text}
m:setItem(1, 'A')
out[#out + 1] = table.concat(m.items, '')
m.value = 3
out[#out + 1] = m.selectedText
m.items = {}
m.items = 5
m.items = {7, 'x'}
out[#out + 1] = m.length
m.items = {'p', 'q'}
out[#out + 1] = m.length .. m.max .. m.value
m:clear()
out[#out + 1] = m.length .. m.min .. m.max
result = table.concat(out, ' '))"),
              "3 3 c   b Abc c 3 223 010")
        << "the value is not clamped to a changed range";
    auto& menu = Last<ScriptUI::Menu>();
    const auto* description = ParameterRegistry::Instance().FindInt(menu.GetParamId());
    ASSERT_NE(description, nullptr);
    // Still the range of the two items given to the constructor.
    EXPECT_EQ(description->min, 1);
    EXPECT_EQ(description->max, 2) << "item changes never write the process-wide registry";

    Run("m:addItem('one'); m:addItem('two')");
    // The list was cleared and refilled after the parameter was registered, so 'two' can only come
    // from the widget's present items.
    EXPECT_EQ(ParameterText(menu, 2), "two") << "the display function reads the current list";
    EXPECT_EQ(ParameterText(menu, 3), "");

    Run("s = _MultiStateButton('s', {'a', 'b'}, 1); s:clear()");
    // A cleared button keeps 1 as its maximum, where the cleared menu goes down to 0.
    EXPECT_EQ(Run("result = s.length .. s.min .. s.max"), "011");
    // Writing is stricter than reading: setItem needs an index from 1 to the present length, so an
    // empty list has no valid index at all.
    for (const char* chunk : {"m:setItem(0, 'x')", "m:setItem(m.length + 1, 'x')", "s:setItem(1, 'x')"})
        EXPECT_NE(Run(chunk).find("index out of bounds"), std::string::npos) << chunk;
}

TEST_F(ScriptItemBindingTest, LooksHaveTheirDefaultsAndFontSizesUnsetAtZero)
{
    // A font size of zero or less means unset and reads back as 13, so 0 takes back the 20 set
    // before. The button has neither items nor font as a member, and reading them gives nil
    // instead of an error.
    EXPECT_EQ(Run(R"(
local m = _Menu('m', {'a'}, 1)
local s = _MultiStateButton('s', {'a'}, 1)
local out = {m.width, m.height, tostring(m.showLabel), m.fontSize, m.popupFontSize, m.menuHeight,
  tostring(m.hierarchical), tostring(m.displayArrow), string.format('%.1f', m.minimumHorizontalScale),
  '[' .. m.align .. ']', '[' .. m.font .. ']', m.textColour, '[' .. m.backgroundColour .. ']',
  s.width, s.height, s.textColour, s.backgroundColour, '[' .. s.backgroundImage .. ']'}
m.fontSize = 20; out[#out + 1] = m.fontSize
m.fontSize = 0; out[#out + 1] = m.fontSize
m.popupFontSize = -3; out[#out + 1] = m.popupFontSize
m.align = 'topRight'; m.popupHighlightedTextColour = 'red'; m.hierarchical = true
out[#out + 1] = m.align .. ' ' .. m.popupHighlightedTextColour .. ' ' .. tostring(m.hierarchical)
out[#out + 1] = tostring(s.items) .. ' ' .. tostring(s.font)
result = table.concat(out, ' '))"),
              "110 45 true 13 13 0 false true 0.7 [] [] white [] 110 45 white darkgrey [] 20 13 13 "
              "topRight red true nil nil");
    // No conversion between numbers and strings takes place, not even for '1' as an index.
    for (const char* chunk : {"_Menu('w1', {'a'}, 1).fontSize = 'x'", "_Menu('w2', {'a'}, 1):addItem(3)",
                              "_Menu('w3', {'a'}, 1):getText('1')", "_MultiStateButton('w4', {}, 1).selected = 'a'"})
        EXPECT_NE(Run(chunk).find("No matching overload found"), std::string::npos) << chunk;
}

TEST_F(ScriptItemBindingTest, TheAlignWordsAreExact)
{
    struct Case
    {
        const char* text;
        int flags;
    };
    // The flags are sums of JUCE's bits: left 1, right 2, horizontally centred 4, top 8, bottom
    // 16, vertically centred 32. So 'centred' is 4 + 32 and 'top' is 4 + 8. An unknown word, the
    // empty one or one in different case falls back to 33, left and vertically centred.
    const Case cases[] = {{"centred", 36},   {"left", 33},        {"right", 34},       {"top", 12},
                          {"bottom", 20},    {"topLeft", 9},      {"topRight", 10},    {"bottomLeft", 17},
                          {"bottomRight", 18}, {"Centred", 33},   {"centre", 33},      {"", 33}};
    for (const Case& c : cases)
        EXPECT_EQ(ScriptUI::JustificationFromText(c.text).getFlags(), c.flags) << c.text;
}

TEST_F(ScriptItemBindingTest, ChangesCallBackTheMenuAloneAndTheButtonWithThePressModifiers)
{
    // The menu's callback counts its arguments to prove that it gets the widget alone; the
    // button's takes the modifier keys as a second one.
    Run(R"(
m = _Menu('m', {'a', 'b', 'c'}, 1)
m.changed = function(...) menuArgs = select('#', ...) .. ' ' .. tostring((...) == m) end
s = _MultiStateButton('s', {'a', 'b'}, 1)
s.changed = function(b, keys) seen = tostring(b == s) .. ' ' .. b.value .. ' ' .. tostring(keys.shiftDown) end)");
    EXPECT_EQ(Run("m.selected = 3; m.value = 3; result = menuArgs .. ' ' .. m.value"), "1 true 3");

    auto& button = Last<ScriptUI::MultiStateButton>();
    ScriptUI::ComponentMessage press;
    // This message only stores the flags in the button. The callback runs later, when the value
    // changes, and gets the flags stored last.
    press.kind = ScriptUI::kButtonModifiersMessage;
    press.value = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier;
    button.HandleComponentMessage(press);
    EXPECT_EQ(Run("s.value = 2; result = seen"), "true 2 true");
    // Zero replaces the stored flags, so the next change no longer reports the shift key.
    press.value = 0; // the mouse left the button
    button.HandleComponentMessage(press);
    EXPECT_EQ(Run("s.value = 1; result = seen"), "true 1 false");
}
} // namespace
} // namespace vyr::test::script

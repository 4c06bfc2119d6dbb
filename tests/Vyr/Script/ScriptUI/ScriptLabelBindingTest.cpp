// Labels, images and SVGs as scripts see them on a real Lua manager: defaults and round trips, a text's zero
// bytes, the 1,023-byte limit cut at a character boundary, one content update per text assignment while the page is
// shown (none otherwise), and picture names that queue a refresh only when they change.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/Picture.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/Utils/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Runs short Lua chunks in a script session and checks the text that comes back, which holds
// either the chunk's result or its error message. Google Test builds the fixture anew for each
// test, so no widgets or Lua globals carry over, while chunks within one test share their globals.
// The tests that count updates also reach past Lua to the session's UIManager: they attach a view,
// assign from the script, then count what was queued.
class ScriptLabelBindingTest : public ::testing::Test
{
  protected:
    ScriptLabelBindingTest() { session.Register(); }

    std::string Run(const std::string& chunk) { return session.Run(chunk); }
    ScriptUI::WidgetManager& Widgets() { return *session.manager.GetWidgetManager(); }

    BindingTestSession session;
};

TEST_F(ScriptLabelBindingTest, ANewLabelHasItsDefaultsAndEveryPropertyRoundTrips)
{
    // The defaults are copied into the table before the assignments overwrite them, so one result
    // holds both states. Brackets make empty strings visible, and the four colours share one pair,
    // so a single [] shows that all four are empty. Colours read back exactly as written, whether
    // 'red', '#102030' or 'ff000000'.
    EXPECT_EQ(Run(R"(
local l = _Label('Title')
local out = {l.width, l.height, tostring(l.showLabel), l.text, '[' .. l.url .. ']', '[' .. l.align .. ']',
  l.fontSize, '[' .. l.font .. ']', tostring(l.editable), l.minimumHorizontalScale,
  '[' .. l.textColour .. l.backgroundColour .. l.textColourWhenEditing .. l.backgroundColourWhenEditing .. ']'}
l.text = 'Hello'; l.url = 'https://example.org'; l.align = 'bottomRight'; l.fontSize = 20.5; l.font = 'f.ttf'
l.editable = true; l.minimumHorizontalScale = 0.5; l.textColour = 'red'; l.backgroundColour = '#102030'
l.textColourWhenEditing = 'blue'; l.backgroundColourWhenEditing = 'ff000000'
out[#out + 1] = table.concat({l.text, l.url, l.align, l.fontSize, l.font, tostring(l.editable),
  l.minimumHorizontalScale, l.textColour, l.backgroundColour, l.textColourWhenEditing,
  l.backgroundColourWhenEditing}, ' ')
result = table.concat(out, ' '))"),
              "110 20 false Title [] [] 14 [] false 0 [] Hello https://example.org bottomRight 20.5 f.ttf true "
              "0.5 red #102030 blue ff000000");
    // Lua itself would turn 3 into '3', but the binding refuses a number as text, just as it
    // refuses 1 as a boolean.
    for (const char* chunk : {"_Label('w1').text = 3", "_Label('w2').editable = 1", "_Label('w3').fontSize = 'x'"})
        EXPECT_NE(Run(chunk).find("No matching overload found"), std::string::npos) << chunk;
}

TEST_F(ScriptLabelBindingTest, NilEmptiesTheTextAndTheLink)
{
    // Both properties hold something before nil is assigned: the link was just set, and the text
    // starts as the label's name, 'l'.
    EXPECT_EQ(Run("local l = _Label('l'); l.url = 'https://example.org'; l.text = nil; l.url = nil; "
                  "result = '[' .. l.text .. '][' .. l.url .. ']'"),
              "[][]");
}

TEST_F(ScriptLabelBindingTest, TheTextKeepsEveryByteOfTheLuaStringZeroBytesAmongThem)
{
    // The doubled backslashes leave the \0 escapes for Lua to read. The string is a, zero, b,
    // zero: 4 bytes, the third being 'b', which is 98. Stopping at the first zero byte would give
    // a length of 1.
    EXPECT_EQ(Run("local l = _Label('l'); l.text = 'a\\0b\\0'; result = #l.text .. ' ' .. l.text:byte(3)"), "4 98");
}

TEST_F(ScriptLabelBindingTest, TextsKeepAtMost1023BytesCutAtACharacterBoundary)
{
    struct Case
    {
        std::string lua;       // the text as a Lua expression
        std::size_t expected;  // bytes kept
    };
    // The three mixed cases each come to 1,024 bytes, one too many. With 1022 + 2 or 1021 + 3 the
    // limit falls inside the last character, so all of that character goes and 1,022 or 1,021
    // bytes stay. With 1020 + 2 + 2 the character ends at byte 1,022, and only the second 'y' is
    // dropped.
    const Case cases[] = {
        {"string.rep('x', 2000)", 1023},
        {"string.rep('x', 1023)", 1023},
        {"string.rep('x', 1022) .. '\\195\\169'", 1022},          // a two-byte character across the limit
        {"string.rep('x', 1021) .. '\\226\\130\\172'", 1021},    // a three-byte one
        {"string.rep('x', 1020) .. '\\195\\169' .. 'yy'", 1023}, // one that just fits
    };
    for (const Case& c : cases)
    {
        // Text and link get the same value, so one run checks the limit on both. No case contains
        // '|', so its position is the length of the kept text, and what follows it is the link.
        const std::string kept = Run("local l = _Label('l'); l.text = " + c.lua + "; l.url = " + c.lua +
                                     "; result = l.text .. '|' .. l.url");
        const std::size_t bar = kept.find('|');
        ASSERT_NE(bar, std::string::npos) << kept;
        EXPECT_EQ(bar, c.expected) << c.lua;
        EXPECT_EQ(kept.size() - bar - 1, c.expected) << c.lua;
        EXPECT_TRUE(IsValidUtf8(kept)) << c.lua;
    }
    // The limit also holds for the text a label takes from its name when it is created, with no
    // assignment involved.
    EXPECT_EQ(Run("result = #_Label(string.rep('n', 1500)).text"), "1023") << "the name, as the first text";
}

TEST_F(ScriptLabelBindingTest, EveryTextAssignmentPostsItsOwnContentUpdateOnlyWhileShown)
{
    Run("label = _Label('l')");
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    Run("for i = 1, 10 do label.text = 't' .. i end");
    EXPECT_EQ(ui.GetQueuedCount(), 0u) << "not shown: nothing queued";
    // The queue was empty just before this, and the count of exactly 10 below shows that attaching
    // adds no entry of its own.
    ui.AttachView();
    Run("for i = 1, 10 do label.text = 'u' .. i end");
    EXPECT_EQ(ui.GetQueuedCount(), 10u) << "no coalescing";
    int contentUpdates = 0;
    // Each comparison adds 0 or 1, so reaching 10 shows that all the queued entries are content
    // updates and not some other kind.
    ui.Drain([&](const ScriptUI::UpdateEntry& entry) { contentUpdates += entry.kind == ScriptUI::kEventUpdate; });
    EXPECT_EQ(contentUpdates, 10);
    ui.DetachView();
    EXPECT_EQ(Run("result = label.text"), "u10");
}
TEST_F(ScriptLabelBindingTest, PicturesHaveTheirDefaultsAndQueueARefreshOnlyForANewName)
{
    // StretchToFit reads back as the number 64, and a plain number such as 36 is accepted for the
    // placement as well.
    EXPECT_EQ(Run(R"(
local i = _Image('i')
local s = _SVG('s')
local out = {i.width, i.height, tostring(i.showLabel), '[' .. i.image .. i.overImage .. ']', i.rectanglePlacement,
  s.width, s.height, '[' .. s.svg .. ']', s.rectanglePlacement}
i.image = 'a.png'; i.overImage = 'b.png'; i.rectanglePlacement = RectanglePlacement.StretchToFit
s.svg = 'c.svg'; s.rectanglePlacement = 36
out[#out + 1] = table.concat({i.image, i.overImage, i.rectanglePlacement, s.svg, s.rectanglePlacement}, ' ')
result = table.concat(out, ' '))"),
              "0 0 false [] 292 0 0 [] 292 a.png b.png 64 c.svg 36");
    Run("pic = _Image('p'); drawing = _SVG('d')");
    // Widgets are counted from the end because the first chunk already created two in this
    // session. The image was made before the SVG, so it is second to last. A cast to a reference
    // throws if the type is wrong.
    auto& image = dynamic_cast<ScriptUI::Image&>(*Widgets().GetWidget(Widgets().GetWidgetCount() - 2));
    auto& svg = dynamic_cast<ScriptUI::SVG&>(*Widgets().GetWidget(Widgets().GetWidgetCount() - 1));
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    ui.AttachView();
    // A view was built: nothing is pending.
    ui.Drain([](const ScriptUI::UpdateEntry& entry) { (void)entry; });
    // Each picture gets one full update before the counting starts. The wrapper is a temporary
    // that lives until the end of the statement, long enough for the call.
    for (ScriptUI::Widget* widget : {static_cast<ScriptUI::Widget*>(&image), static_cast<ScriptUI::Widget*>(&svg)})
        widget->ApplyToComponent(*std::make_shared<ScriptUI::WidgetWrapper>("w", nullptr),
                                 ScriptUI::UpdateEntry{ScriptUI::kFullUpdate, widget, 0});
    // These are the values both pictures already have: empty names and, for the image, placement
    // 292.
    Run("pic.image = ''; drawing.svg = ''; pic.rectanglePlacement = 292");
    EXPECT_EQ(ui.GetQueuedCount(), 0u) << "unchanged names and placement";
    // Four assignments give two entries, since the second of each pair repeats the name just
    // stored.
    Run("pic.image = 'x.png'; pic.image = 'x.png'; drawing.svg = 'y.svg'; drawing.svg = 'y.svg'");
    EXPECT_EQ(ui.GetQueuedCount(), 2u) << "one refresh each";
    ui.DetachView();
    for (const char* chunk : {"_Image('w1').image = 3", "_SVG('w2').rectanglePlacement = 'x'"})
        EXPECT_NE(Run(chunk).find("No matching overload found"), std::string::npos) << chunk;
}
} // namespace
} // namespace vyr::test::script

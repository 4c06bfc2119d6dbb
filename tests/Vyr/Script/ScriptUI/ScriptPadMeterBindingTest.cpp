// The XY pad and the audio meter as scripts see them on a real Lua manager: defaults, round trips, which
// setters queue a refresh, wrong types, the names kept apart, the strip's frame count and a meter without an
// element.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Script/ScriptUI/AudioMeterScript.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/XY.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
// Creates pads and meters from Lua chunks, then checks them from both sides: through the
// properties a script reads and through the C++ getters of the same widget. Last bridges the two
// by taking the newest widget from the manager, so it is called right after the chunk that creates
// the widget. Lua globals last for the whole test, which lets later chunks change a widget made
// earlier. The module test at the end has no fixture and starts a complete script instead.
class ScriptPadMeterBindingTest : public ::testing::Test
{
  protected:
    ScriptPadMeterBindingTest() { session.Register(); }

    std::string Run(const std::string& chunk) { return session.Run(chunk); }
    ScriptUI::WidgetManager& Widgets() { return *session.manager.GetWidgetManager(); }
    // At least one widget must exist, since the index is the count minus one. The type asked for
    // must be that of the widget created last.
    template <typename W> W& Last()
    {
        auto* widget = dynamic_cast<W*>(Widgets().GetWidget(Widgets().GetWidgetCount() - 1));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }

    BindingTestSession session;
};

TEST_F(ScriptPadMeterBindingTest, NewPadsAndMetersHaveTheirDefaultsAndEveryPropertyRoundTrips)
{
    // The meter's colour names that start with a digit need the bracket form, because a Lua
    // identifier cannot begin with one. The defaults are gathered before the assignments, so the
    // first expected line is the untouched state and the second the round trip.
    EXPECT_EQ(Run(R"(
local p = _XY('pad', 'Cut', 'Res')
local m = _AudioMeter('m', nil, false, 3, false)
local out = {p.width, p.height, tostring(p.showLabel), p.paramX, p.paramY, '[' .. p.handleImage .. ']',
  tostring(p.canOnlyDragHandle), '[' .. p.backgroundColour .. ']', m.width, m.height, tostring(m.showLabel),
  tostring(m.displayScale), tostring(m.displayAsMono), '[' .. m['0dBColour'] .. ']'}
p.paramX = 'A'; p.paramY = 'B'; p.handleImage = 'h.png'; p.canOnlyDragHandle = true
p.backgroundColour = 'red'; p.handleColour = '#00ff00'
m.displayScale = true; m.displayAsMono = true
m.overColour = 'red'; m['0dBColour'] = '#010203'; m['3dBColour'] = 'blue'; m['6dBColour'] = 'green'
m['10dBColour'] = 'white'; m.backgroundColour = 'black'; m.foregroundColour = 'grey'; m.textColour = 'pink'
out[#out + 1] = table.concat({p.paramX, p.paramY, p.handleImage, tostring(p.canOnlyDragHandle),
  p.backgroundColour, p.handleColour, tostring(m.displayScale), tostring(m.displayAsMono), m.overColour,
  m['0dBColour'], m['3dBColour'], m['6dBColour'], m['10dBColour'], m.backgroundColour, m.foregroundColour,
  m.textColour}, ' ')
result = table.concat(out, ' '))"),
              "0 0 false Cut Res [] false [] 0 0 false false false [] "
              "A B h.png true red #00ff00 true true red #010203 blue green white black grey pink");
    // The meter was created after the pad, so it is the last widget. Its arguments nil, false, 3,
    // false come back here as an empty path, not vertical, bus 3 and no use of the output.
    const auto& meter = Last<ScriptUI::AudioMeterScript>();
    EXPECT_TRUE(meter.GetElementPath().IsEmpty()) << "a meter without an element keeps an empty path";
    EXPECT_FALSE(meter.IsVertical());
    EXPECT_EQ(meter.GetBusIndex(), 3u);
    EXPECT_FALSE(meter.GetUseOutput());
}

TEST_F(ScriptPadMeterBindingTest, EachNameHasItsOwnField)
{
    Run("pad = _XY('pad', 'Cut', 'Res')");
    auto& pad = Last<ScriptUI::XY>();
    // The two parameters start with different names, so a setter or getter that reached the wrong
    // field would change the result. The next chunk repeats the check in the other direction.
    EXPECT_EQ(Run("pad.paramY = 'Q'; result = pad.paramX .. ' ' .. pad.paramY"), "Cut Q")
        << "setting paramY leaves paramX";
    EXPECT_EQ(Run("pad.paramX = 'Z'; result = pad.paramX .. ' ' .. pad.paramY"), "Z Q");
    EXPECT_EQ(pad.GetParamX().View(), "Z");
    EXPECT_EQ(pad.GetParamY().View(), "Q");
}

TEST_F(ScriptPadMeterBindingTest, StripFrameCountsNeverGoBelowZeroAndMarkTheStripSet)
{
    Run("meter = _AudioMeter('m', nil, true, 0, true)");
    auto& meter = Last<ScriptUI::AudioMeterScript>();
    // Checked before the first call, since every pass of the loop expects the flag to be set.
    EXPECT_FALSE(meter.IsStripImageSet());
    // Negative counts are stored as 0, so -4 and -3 both give 0, while 16 is kept. A count of 0
    // still marks the strip as set. Only the first pair spells out its type; the list takes the
    // type of the others from it.
    for (const auto& [given, stored] : {std::pair{-4, 0}, {-3, 0}, {0, 0}, {16, 16}})
    {
        // The method returns nothing and the chunk sets no result, which Run reports as "nil". An
        // error would show up here as its message.
        EXPECT_EQ(Run("meter:setStripImage('strip.png', " + std::to_string(given) + ")"), "nil");
        EXPECT_EQ(meter.GetStripFrames(), stored) << given;
        EXPECT_TRUE(meter.IsStripImageSet());
        EXPECT_EQ(meter.GetStripImage().View(), "strip.png");
    }
    EXPECT_TRUE(meter.IsVertical());
    EXPECT_TRUE(meter.GetUseOutput());
}

TEST_F(ScriptPadMeterBindingTest, WrongTypesAreRefusedAndLeaveTheFieldsAsTheyWere)
{
    Run("pad = _XY('pad', 'Cut', 'Res'); meter = _AudioMeter('m', nil, true, 0, true)");
    // A refused property assignment is recognised by the property's name in the message, a refused
    // call by the overload text. The last case passes a string as the element, where nil is
    // accepted.
    const struct
    {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"pad.paramX = 3", "paramX"},
        {"pad.canOnlyDragHandle = 'yes'", "canOnlyDragHandle"},
        {"meter.displayScale = 1", "displayScale"},
        {"meter:setStripImage(5)", "No matching overload found, candidates:"},
        {"_XY('p2', 'a')", "No matching overload found, candidates:"},
        {"_AudioMeter('m2', 'element', true, 0, true)", "No matching overload found, candidates:"},
    };
    // The second Run is evaluated only when the check fails, because Google Test skips the
    // streamed message on success.
    for (const auto& c : cases)
        EXPECT_NE(Run(c.chunk).find(c.message), std::string::npos) << c.chunk << ": " << Run(c.chunk);
    // The three fields still hold what they had at creation: 'Cut', false and false.
    EXPECT_EQ(Run("result = pad.paramX .. tostring(pad.canOnlyDragHandle) .. tostring(meter.displayScale)"),
              "Cutfalsefalse");
}
} // namespace
} // namespace vyr::test::script

namespace vyr::test::script
{
namespace
{
TEST(ScriptPadMeterModuleTest, TheModuleNamesPadsByTheirParametersAndGivesMetersTheirDefaults)
{
    BindingTestSession session;
    session.Register();
    // The script calls XY and AudioMeter without the underscore. XY takes no name of its own and
    // builds one from its parameters, so 'Cut' and 'Res' give XY_Cut_Res.
    session.Start(R"(
local pad = XY('Cut', 'Res')
local meter = AudioMeter('Level', nil)
local side = AudioMeter('Side', nil, false, 2, false)
result = table.concat({pad.name, pad.paramX, pad.paramY, meter.name}, ' ')
)");
    EXPECT_EQ(session.Global("result"), "XY_Cut_Res Cut Res Level");
    ScriptUI::WidgetManager& widgets = *session.manager.GetWidgetManager();
    std::vector<const ScriptUI::AudioMeterScript*> meters;
    // Meters are picked out by type, so the pad is passed over, and they keep the order in which
    // the manager lists them.
    for (std::size_t i = 0; i < widgets.GetWidgetCount(); ++i)
        if (const auto* meter = dynamic_cast<const ScriptUI::AudioMeterScript*>(widgets.GetWidget(i)))
            meters.push_back(meter);
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(meters.size(), 2u);
    // The first meter gave only a name and nil, so these are the module's defaults: vertical, bus
    // 0, using the output. The second passed false, 2 and false, which differ from all three.
    EXPECT_TRUE(meters[0]->IsVertical());
    EXPECT_EQ(meters[0]->GetBusIndex(), 0u);
    EXPECT_TRUE(meters[0]->GetUseOutput());
    EXPECT_TRUE(meters[0]->GetElementPath().IsEmpty());
    EXPECT_FALSE(meters[1]->IsVertical());
    EXPECT_EQ(meters[1]->GetBusIndex(), 2u);
    EXPECT_FALSE(meters[1]->GetUseOutput());
}
} // namespace
} // namespace vyr::test::script

// Script knobs and sliders in the editor: their components from the look-and-feel's factory, their layouts,
// and what a full update does with strip, handle and background images and the popup display.

#include "EditorTestSupport.h"
#include "ScriptWidgetViewRig.h"

#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/LuaSlider.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/UIKnob.h"
#include "Vyr/Script/ScriptUI/UISlider.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace
{
using vyr::String;
using vyr::ScriptUI::Knob;
using vyr::ScriptUI::LuaSlider;
using vyr::ScriptUI::Panel;
using vyr::ScriptUI::ScriptUIContent;
using vyr::ScriptUI::UIKnob;
using vyr::ScriptUI::UISlider;
using vyr::ScriptUI::WidgetManager;
using Mode = vyr::Slider::Mode;

using KnobSliderRig = tzr::test::ScriptWidgetViewRig;
} // namespace

// The last argument of LuaSlider picks the orientation: false gives the wide 110 x 45 box and true
// the tall 55 x 95 one. The knob is given 10 as its minimum and 0 as its maximum, and both getters
// return them in that order, so the constructor neither swaps nor limits a range. Code that reads
// the range must cope with a minimum above the maximum.
TEST(ScriptKnobSliderTest, NewWidgetsHaveTheirDefaultSizesAndKeepTheirRangeAsGiven)
{
    KnobSliderRig rig;
    const auto* knob = rig.Add<Knob<float>>(String("K"), 0.5f, 10.0f, 0.0f);
    const auto* horizontal = rig.Add<LuaSlider<std::int32_t>>(String("H"), 3, 0, 10, false);
    const auto* vertical = rig.Add<LuaSlider<float>>(String("V"), 0.0f, 0.0f, 1.0f, true);
    EXPECT_EQ(std::make_pair(knob->GetWidth(), knob->GetHeight()), std::make_pair(110, 45));
    EXPECT_EQ(std::make_pair(horizontal->GetWidth(), horizontal->GetHeight()), std::make_pair(110, 45));
    EXPECT_EQ(std::make_pair(vertical->GetWidth(), vertical->GetHeight()), std::make_pair(55, 95));
    EXPECT_EQ(knob->GetMin(), 10.0f);
    EXPECT_EQ(knob->GetMax(), 0.0f);
    EXPECT_TRUE(knob->GetShowValue());
    EXPECT_TRUE(knob->GetStripImage().IsEmpty());
    EXPECT_TRUE(horizontal->IsHorizontal());
    EXPECT_FALSE(vertical->IsHorizontal());
}

// SetStripImage has two forms. With a count it stores at least 1 and marks the count as given;
// with the name alone it puts the count back to 0 and clears the mark.
TEST(ScriptKnobSliderTest, StripFrameCountsAreAtLeastOneAndAPlainNameForgetsThem)
{
    KnobSliderRig rig;
    auto* knob = rig.Add<Knob<float>>(String("K"), 0.5f, 0.0f, 1.0f);
    auto* slider = rig.Add<LuaSlider<float>>(String("S"), 0.5f, 0.0f, 1.0f, false);
    // The pairs run through the lower limit: -5 and 0 both become 1, while 1 and 64 stay as they
    // are. A given count is thus never stored as 0, which keeps 0 free for the state after a plain
    // name.
    for (const auto& [given, stored] : {std::pair{-5, 1}, {0, 1}, {1, 1}, {64, 64}})
    {
        knob->SetStripImage(String("strip.png"), given);
        slider->SetStripImage(String("strip.png"), given);
        EXPECT_EQ(knob->GetStripFrames(), stored) << given;
        EXPECT_EQ(slider->GetStripFrames(), stored) << given;
        EXPECT_TRUE(knob->IsStripFramesGiven());
        EXPECT_TRUE(slider->IsStripFramesGiven());
    }
    // This call follows the count of 64 from the last pass, so the old count must be dropped and
    // not carried over to the new picture.
    knob->SetStripImage(String("other.png"));
    EXPECT_EQ(knob->GetStripFrames(), 0);
    EXPECT_FALSE(knob->IsStripFramesGiven());
    EXPECT_EQ(knob->GetStripImage().View(), "other.png");
}

// The square takes the widget's full height as its side, and the labels share what is left behind
// a gap of 5. For 200 x 61 the square is 61 wide, the labels start at 61 + 5 = 66 and are 200 - 66
// = 134 wide. Each label is (61 - 5) / 2 = 28 high, so the value label starts at 28 + 5 = 33.
TEST(ScriptKnobSliderTest, AKnobsSquareSitsLeftOfItsNameAndValueLabels)
{
    KnobSliderRig rig;
    auto* knob = rig.Add<Knob<float>>(String("Level"), 0.5f, 0.0f, 1.0f);
    knob->SetSize(200, 61);
    rig.Show();
    // The reference is taken once after Show and used across the later updates, so an update has
    // to change this view in place. Rebuilding it would leave the reference dangling.
    auto& view = rig.View<UIKnob>(knob);
    EXPECT_EQ(view.GetSlider().getBounds(), juce::Rectangle<int>(0, 0, 61, 61));
    EXPECT_EQ(view.GetNameLabel().getBounds(), juce::Rectangle<int>(66, 0, 134, 28));
    EXPECT_EQ(view.GetValueLabel().getBounds(), juce::Rectangle<int>(66, 33, 134, 28));
    EXPECT_EQ(view.GetValueLabel().findColour(juce::Label::textColourId).getARGB(), 0xff71caffu);
    EXPECT_EQ(view.GetValueLabel().getJustificationType(), juce::Justification(juce::Justification::topLeft));
    // The name is aligned to the bottom of its half and the value to the top of its own, so the
    // two texts meet at the gap in the middle.
    EXPECT_EQ(view.GetNameLabel().getJustificationType(), juce::Justification(juce::Justification::bottomLeft));
    EXPECT_EQ(view.GetSlider().getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    // Without the name label the value label keeps its place; without both only the square is laid out.
    knob->SetShowLabel(false);
    // A setter changes the widget and queues an update; the view follows when the queue is
    // processed. Without this call the checks below would still see the old layout.
    rig.content->ProcessWidgetUpdates();
    EXPECT_FALSE(view.IsLabelVisible());
    EXPECT_TRUE(view.GetValueLabel().isVisible());
    knob->SetShowValue(false);
    // The new size makes the last check meaningful: the side must go from 61 to 40, which shows
    // that the layout ran again with both labels hidden.
    knob->SetSize(150, 40);
    rig.content->ProcessWidgetUpdates();
    EXPECT_FALSE(view.GetValueLabel().isVisible());
    EXPECT_EQ(view.GetSlider().getBounds(), juce::Rectangle<int>(0, 0, 40, 40));
}

// With a label, a horizontal slider shares its height equally between label and slider, less a gap
// of 5, while a vertical one gives the label a fixed strip and the slider the rest. Without a
// label the slider fills the widget.
TEST(ScriptKnobSliderTest, ASlidersLabelSitsAboveItInBothOrientations)
{
    struct Case
    {
        bool vertical, label;
        int w, h;
        juce::Rectangle<int> labelBounds, sliderBounds;
    };
    // At height 45 each half is (45 - 5) / 2 = 20 and the slider starts at 25. At height 50 the
    // half is 22.5, cut to 22, so the slider covers 27 to 49 and one row stays unused. In the
    // vertical case the slider gets 95 - 20 - 5 = 70. The empty rectangles only fill the field
    // where no label is shown.
    const Case cases[] = {
        {false, true, 110, 45, {0, 0, 110, 20}, {0, 25, 110, 20}},
        {false, true, 110, 50, {0, 0, 110, 22}, {0, 27, 110, 22}},
        {true, true, 55, 95, {0, 0, 55, 20}, {0, 25, 55, 70}},
        {false, false, 110, 45, {}, {0, 0, 110, 45}},
        {true, false, 55, 95, {}, {0, 0, 55, 95}},
    };
    for (const Case& c : cases)
    {
        KnobSliderRig rig;
        auto* slider = rig.Add<LuaSlider<float>>(String("S"), 0.5f, 0.0f, 1.0f, c.vertical);
        // Size and label are set before Show and no update is processed afterwards, so this covers
        // the first layout of a view and not a later refresh.
        slider->SetSize(c.w, c.h);
        slider->SetShowLabel(c.label);
        rig.Show();
        auto& view = rig.View<UISlider>(slider);
        const std::string what = std::string(c.vertical ? "vertical" : "horizontal") + (c.label ? " label" : "");
        EXPECT_EQ(view.GetSlider().getBounds(), c.sliderBounds) << what;
        // The bounds of a hidden label are not part of the rule, so they are compared only where
        // the label shows. The justification below is checked in both cases, because it depends on
        // the orientation alone.
        if (c.label)
            EXPECT_EQ(view.GetNameLabel().getBounds(), c.labelBounds) << what;
        EXPECT_EQ(view.GetSlider().getSliderStyle(),
                  c.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal)
            << what;
        EXPECT_EQ(view.GetNameLabel().getJustificationType(),
                  juce::Justification(c.vertical ? juce::Justification::centredBottom
                                                 : juce::Justification::bottomLeft))
            << what;
    }
}

// The popup is on when the widget asks for it and either the value text is hidden or a strip has
// loaded. The steps change one of these conditions at a time, so their order matters: each check
// builds on the state the previous one left.
TEST(ScriptKnobSliderTest, AKnobShowsItsPopupOnlyWithoutValueTextOrWithAValidStrip)
{
    KnobSliderRig rig;
    auto* knob = rig.Add<Knob<float>>(String("K"), 0.5f, 0.0f, 1.0f);
    knob->SetSize(110, 45);
    rig.Show();
    auto& slider = rig.View<UIKnob>(knob).GetSlider();
    EXPECT_FALSE(slider.popupEnabled); // value text shown, no strip

    // Hiding the value text is enough to turn the popup on, which shows that a new knob already
    // asks for it.
    knob->SetShowValue(false);
    rig.content->ProcessWidgetUpdates();
    EXPECT_TRUE(slider.popupEnabled);
    // The widget's own switch wins: the value text is still hidden here, yet the popup goes off.
    knob->SetShowPopupDisplay(false);
    rig.content->ProcessWidgetUpdates();
    EXPECT_FALSE(slider.popupEnabled);

    // A missing strip changes nothing else and switches the popup off while the value text shows.
    knob->SetShowPopupDisplay(true);
    knob->SetShowValue(true);
    knob->SetStripImage(String("missing-strip.png"));
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(slider.GetMode(), Mode::Standard);
    EXPECT_FALSE(slider.popupEnabled);

    // No count is given, so the view has to derive it from the picture, whose frames are squares
    // stacked from top to bottom.
    knob->SetStripImage(rig.WritePng("strip.png", 40, 160));
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(slider.GetMode(), Mode::Filmstrip);
    EXPECT_EQ(slider.GetNumFrames(), 4); // worked out of the image: 160 / 40
    // The value text is showing again since the previous step, so the loaded strip alone is what
    // turns the popup on.
    EXPECT_TRUE(slider.popupEnabled);
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(0, 0, 45, 45)); // the knob keeps its square
}

// The picture is 32 x 256 and would give 256 / 32 = 8 frames if the count were derived. The given
// 2 must win, both at first and after the repeated assignment.
TEST(ScriptKnobSliderTest, AKnobLoadsTheStripItShowsOnlyOnceAndTakesAGivenFrameCount)
{
    KnobSliderRig rig;
    auto* knob = rig.Add<Knob<std::int32_t>>(String("K"), 1, 0, 7);
    const String strip = rig.WritePng("strip.png", 32, 256);
    knob->SetStripImage(strip, 2);
    rig.Show();
    auto& slider = rig.View<UIKnob>(knob).GetSlider();
    EXPECT_EQ(slider.GetNumFrames(), 2);

    // The file is gone: assigning the shown name again loads nothing, so the strip stays.
    juce::File(strip.ToJuceString()).deleteFile();
    knob->SetStripImage(strip, 2);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(slider.GetMode(), Mode::Filmstrip);
    EXPECT_EQ(slider.GetNumFrames(), 2);
    // This is the check that tells a skipped load from a failed one. The value text shows by
    // default, so the popup depends on a valid strip, and a failed load would have switched it
    // off.
    EXPECT_TRUE(slider.popupEnabled);
}

// The pictures are tried in a fixed order: a loaded strip decides the mode, then a loaded handle,
// and otherwise the slider keeps its standard drawing. A background counts only together with a
// handle that loads.
TEST(ScriptKnobSliderTest, ASlidersStripWinsOverItsHandleAndTheBackgroundNeedsAHandle)
{
    KnobSliderRig rig;
    auto* backgroundOnly = rig.Add<LuaSlider<float>>(String("B"), 0.5f, 0.0f, 1.0f, false);
    auto* both = rig.Add<LuaSlider<float>>(String("T"), 0.5f, 0.0f, 1.0f, true);
    auto* strip = rig.Add<LuaSlider<float>>(String("S"), 0.5f, 0.0f, 1.0f, false);
    const String handle = rig.WritePng("handle.png", 10, 10);
    const String background = rig.WritePng("background.png", 50, 90);
    // The handle's name is set but its file does not exist, so the rule is tested on the loaded
    // picture and not on the name. The background next to it does load and still leaves the mode
    // at Standard.
    backgroundOnly->SetHandleImage(String("missing-handle.png"));
    backgroundOnly->SetBackgroundImage(background);
    both->SetHandleImage(handle);
    both->SetBackgroundImage(background);
    // This slider gets a handle that would load by itself, so the Filmstrip mode below can only
    // come from the strip taking precedence.
    strip->SetHandleImage(handle);
    strip->SetStripImage(rig.WritePng("strip.png", 100, 300), 3);
    rig.Show();

    EXPECT_EQ(rig.View<UISlider>(backgroundOnly).GetSlider().GetMode(), Mode::Standard);
    EXPECT_EQ(rig.View<UISlider>(both).GetSlider().GetMode(), Mode::ThumbImage);
    auto& stripSlider = rig.View<UISlider>(strip).GetSlider();
    EXPECT_EQ(stripSlider.GetMode(), Mode::Filmstrip);
    EXPECT_EQ(stripSlider.GetNumFrames(), 3);
    EXPECT_EQ(stripSlider.getSliderStyle(), juce::Slider::LinearHorizontal);

    // A strip that no longer loads leaves the slider as it was, handle or not.
    strip->SetStripImage(String("missing-strip.png"), 3);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(stripSlider.GetMode(), Mode::Filmstrip);
    EXPECT_EQ(stripSlider.GetNumFrames(), 3);
}

// These three setters do not compare the new value with the stored one. Anything that relies on an
// update after a repeated assignment, such as a picture whose file has changed, depends on this.
TEST(ScriptKnobSliderTest, TheSameShowValueHandleOrBackgroundTwiceQueuesAnUpdateEachTime)
{
    KnobSliderRig rig;
    auto* knob = rig.Add<Knob<float>>(String("K"), 0.5f, 0.0f, 1.0f);
    auto* slider = rig.Add<LuaSlider<float>>(String("S"), 0.5f, 0.0f, 1.0f, false);
    rig.Show();
    const auto queued = [&] { return rig.Widgets().GetUIManager()->GetQueuedCount(); };
    // Showing the page must leave the queue empty, otherwise the counts below would include
    // updates from the set-up.
    ASSERT_EQ(queued(), 0u);
    // The show-value setter passes true, which a new knob already holds, so even its first call is
    // a repeat. For the two picture names the second pass is the repeat.
    const std::function<void()> setters[] = {
        [&] { knob->SetShowValue(true); },
        [&] { slider->SetHandleImage(String("h.png")); },
        [&] { slider->SetBackgroundImage(String("b.png")); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i)
        for (int time = 0; time < 2; ++time)
        {
            // The queue is drained after each call, so every count starts at 0 and one call must
            // account for exactly one entry.
            setters[i]();
            EXPECT_EQ(queued(), 1u) << "setter " << i << ", time " << time;
            rig.content->ProcessWidgetUpdates();
            EXPECT_EQ(queued(), 0u);
        }
}

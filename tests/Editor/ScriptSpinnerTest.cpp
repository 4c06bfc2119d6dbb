// Script number boxes: their fields, their layout beside the name label, and what a refresh does with the
// font, placement, colours and background image.

#include "EditorTestSupport.h"
#include "ScriptWidgetViewRig.h"

#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/Spinner.h"
#include "Vyr/Script/ScriptUI/UISpinner.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vyr::String;
using vyr::ScriptUI::ScriptUIContent;
using vyr::ScriptUI::UISpinner;
using FloatSpinner = vyr::ScriptUI::Spinner<float>;
using IntSpinner = vyr::ScriptUI::Spinner<std::int32_t>;

// Both helpers carry the names of base functions and so hide them. That is why their bodies name
// the base class: an unqualified call would find only the versions declared here and would not
// compile.
struct SpinnerRig : tzr::test::ScriptWidgetViewRig
{
    // All boxes share one name and start at 1 in a range of 0 to 10, whatever their number type.
    template <typename W> W* Add() { return ScriptWidgetViewRig::Add<W>(String("Box"), 1, 0, 10); }
    UISpinner& Show(const vyr::ScriptUI::Widget* widget)
    {
        ScriptWidgetViewRig::Show();
        return View<UISpinner>(widget);
    }
};

// Paints the component into a fresh image at scale 1, so x and y are the component's own pixels.
// Each call paints again and thus sees the state after the latest processed update.
juce::uint32 SpinnerPixel(juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f).getPixelAt(x, y).getARGB();
}
} // namespace

TEST(ScriptSpinnerTest, ANewSpinnerHasItsDefaultsAndKeepsAFractionalFontSize)
{
    SpinnerRig rig;
    auto* spinner = rig.Add<IntSpinner>();
    EXPECT_EQ(std::make_pair(spinner->GetWidth(), spinner->GetHeight()), std::make_pair(110, 20));
    EXPECT_EQ(spinner->GetFontSize(), 14.0f);
    EXPECT_TRUE(spinner->GetHitTestOnlyOnText());
    // The expected number is the float nearest to 0.7, widened to double. Comparing as double
    // would expose a value that had been rounded or stored in another type on the way.
    EXPECT_EQ(static_cast<double>(spinner->GetMinimumHorizontalScale()), 0.699999988079071);
    EXPECT_TRUE(spinner->GetBackgroundImage().IsEmpty());
    EXPECT_TRUE(spinner->GetFont().IsEmpty());
    EXPECT_TRUE(spinner->GetAlign().IsEmpty());
    spinner->SetFontSize(13.3f);
    EXPECT_EQ(static_cast<double>(spinner->GetFontSize()), 13.300000190734863);
}

// Case, spelling and trailing spaces all count. An unknown word is no error: the box falls back to
// the centred flags, 36.
TEST(ScriptSpinnerTest, AlignWordsMatchExactlyAndEveryOtherTextIsCentred)
{
    const std::pair<const char*, int> cases[] = {
        {"centred", 36}, {"left", 33},     {"right", 34},       {"top", 12},          {"bottom", 20},
        {"topLeft", 9},  {"topRight", 10}, {"bottomLeft", 17},  {"bottomRight", 18},  {"Centred", 36},
        {"center", 36},  {"", 36},         {"LEFT", 36},        {"left ", 36},
    };
    SpinnerRig rig;
    auto* spinner = rig.Add<FloatSpinner>();
    UISpinner& view = rig.Show(spinner);
    // One view serves all cases in turn. The first unknown word follows bottomRight, so its 36
    // shows that an unknown word resets the placement and does not keep the previous 18.
    for (const auto& [text, flags] : cases)
    {
        spinner->SetAlign(String(text));
        rig.content->ProcessWidgetUpdates();
        EXPECT_EQ(view.GetTextLabel().getJustificationType().getFlags(), flags) << '"' << text << '"';
        // The widget keeps the text as the script wrote it, even where the view falls back to the
        // centre.
        EXPECT_EQ(spinner->GetAlign().View(), text);
    }
}

// The gap of 5 is taken off first: 110 - 5 = 105, of which the label gets 70 and the box 35,
// starting at 70 + 5 = 75. Without the label the box takes the full width, gap included.
TEST(ScriptSpinnerTest, TheNameLabelTakesTwoThirdsAndTheValueBoxTheRest)
{
    SpinnerRig rig;
    auto* spinner = rig.Add<FloatSpinner>();
    spinner->SetSize(110, 20);
    UISpinner& view = rig.Show(spinner);
    EXPECT_EQ(view.GetNameLabel().getBounds(), juce::Rectangle<int>(0, 0, 70, 20));
    EXPECT_EQ(view.GetValueBox().getBounds(), juce::Rectangle<int>(75, 0, 35, 20));
    spinner->SetShowLabel(false);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(view.GetValueBox().getBounds(), juce::Rectangle<int>(0, 0, 110, 20));
}

TEST(ScriptSpinnerTest, ARefreshAppliesFontColoursAndHitTestAndAMissingFontKeepsTheSize)
{
    SpinnerRig rig;
    auto* spinner = rig.Add<FloatSpinner>();
    UISpinner& view = rig.Show(spinner);
    juce::Label& text = view.GetTextLabel();
    EXPECT_EQ(text.findColour(juce::Label::textColourId).getARGB(), 0xff71caffu);
    spinner->SetColour(FloatSpinner::kTextColourId, String("#102030"));
    // The font cannot be loaded, yet the size set next to it must still reach the label. Size and
    // font file are therefore applied independently.
    spinner->SetFont(String("missing-font.ttf"));
    spinner->SetFontSize(18.5f);
    spinner->SetMinimumHorizontalScale(0.5f);
    // Turned off here because it is on by default, and then only the area of the text would take
    // the mouse.
    spinner->SetHitTestOnlyOnText(false);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(text.findColour(juce::Label::textColourId).getARGB(), 0xff102030u);
    EXPECT_FLOAT_EQ(text.getFont().getHeight(), 18.5f);
    EXPECT_FLOAT_EQ(text.getMinimumHorizontalScale(), 0.5f);
    // The whole box takes the mouse now, far from a short text too.
    EXPECT_TRUE(view.GetValueBox().hitTest(1, 1));
}

// The steps form a chain, each starting from the look the previous one left: fill, picture over
// the fill, failed picture, fill again.
TEST(ScriptSpinnerTest, TheBackgroundImageReplacesTheFillAMissingOneKeepsItAndAnEmptyNameRemovesIt)
{
    SpinnerRig rig;
    auto* spinner = rig.Add<FloatSpinner>();
    spinner->SetShowLabel(false);
    // With the label hidden and a blank text, nothing is drawn over the middle of the box, so the
    // pixel at 50, 10 shows the background alone.
    spinner->SetDisplayText(String(" "));
    UISpinner& view = rig.Show(spinner);
    EXPECT_EQ(SpinnerPixel(view, 50, 10), 0xff000000u); // no colour: opaque black
    spinner->SetColour(FloatSpinner::kBackgroundColourId, String("#336699"));
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(SpinnerPixel(view, 50, 10), 0xff336699u);

    spinner->SetBackgroundImage(rig.WritePng("back.png", 110, 20));
    rig.content->ProcessWidgetUpdates();
    EXPECT_TRUE(view.GetBackgroundImage().isValid());
    // The rig's pictures are orange, which differs from the fill colour and so proves that the
    // picture covers it.
    EXPECT_EQ(SpinnerPixel(view, 50, 10), juce::Colours::orange.getARGB());
    spinner->SetBackgroundImage(String("missing-back.png"));
    rig.content->ProcessWidgetUpdates();
    EXPECT_TRUE(view.GetBackgroundImage().isValid());
    spinner->SetBackgroundImage(String(""));
    rig.content->ProcessWidgetUpdates();
    EXPECT_FALSE(view.GetBackgroundImage().isValid());
    // The fill colour was set before the picture and not again since, so it must have been kept
    // while the picture covered it.
    EXPECT_EQ(SpinnerPixel(view, 50, 10), 0xff336699u);
}

// The script look-and-feel's fixed proportions and palette, measured on the JUCE widgets it restyles.

#include "Vyr/Script/ScriptUI/ScriptUILnF.h"

#include <gtest/gtest.h>

namespace
{
using vyr::ScriptUI::ScriptUILnF;

/** Renders a component into an image with the script look-and-feel. */
juce::Image ScriptLnFRender(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST(ScriptUILnFTest, ThePaletteIsInstalled)
{
    ScriptUILnF lnf;
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff4169e1u);
    EXPECT_EQ(lnf.findColour(0x1001800).getARGB(), 0xff2e4ba0u);
    EXPECT_EQ(lnf.findColour(0x4000001).getARGB(), 0x3f000000u);
    EXPECT_EQ(lnf.findColour(juce::ScrollBar::backgroundColourId).getARGB(), 0xff262626u);
    EXPECT_EQ(lnf.findColour(0x20013002).getARGB(), 0xccffffffu);
    // The derivations the palette was written from.
    EXPECT_EQ(juce::Colour(0xff4169e1).darker(0.4f).getARGB(), 0xff2e4ba0u);
    EXPECT_EQ(juce::Colours::black.withBrightness(0.15f).getARGB(), 0xff262626u);
    EXPECT_FALSE(lnf.areScrollbarButtonsVisible());
    EXPECT_FLOAT_EQ(lnf.GetDefaultFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(lnf.getPopupMenuFont().getHeight(), 14.0f);
}

TEST(ScriptUILnFTest, ProportionsFollowTheControlsSize)
{
    EXPECT_FLOAT_EQ(ScriptUILnF::GetCornerSize(100, 20), 3.0f);
    EXPECT_FLOAT_EQ(ScriptUILnF::GetCornerSize(10, 4), 1.0f);

    ScriptUILnF lnf;
    juce::Slider tall;
    tall.setSize(10, 200);
    juce::Slider square;
    square.setSize(100, 100);
    EXPECT_EQ(lnf.getSliderThumbRadius(tall), 5);
    EXPECT_EQ(lnf.getSliderThumbRadius(square), 7);

    juce::ComboBox box;
    box.setSize(100, 30);
    EXPECT_FLOAT_EQ(ScriptUILnF::GetComboBoxTextHeight(box), 21.0f);
    box.setSize(100, 12);
    EXPECT_FLOAT_EQ(ScriptUILnF::GetComboBoxTextHeight(box), 13.0f);
    box.getProperties().set("CustomFontSize", 9);
    EXPECT_FLOAT_EQ(lnf.getComboBoxFont(box).getHeight(), 9.0f);
}

TEST(ScriptUILnFTest, ShortMenuItemsAreMeasuredAt18)
{
    ScriptUILnF lnf;
    const juce::PopupMenu::Options options;
    int width = 0;
    int height = 0;
    lnf.getIdealPopupMenuItemSizeWithOptions("Item", false, 12, width, height, options);
    EXPECT_EQ(height, 18);
    lnf.getIdealPopupMenuItemSizeWithOptions("", true, 12, width, height, options);
    EXPECT_EQ(height, 6);
    lnf.getIdealPopupMenuItemSizeWithOptions("Item", false, 24, width, height, options);
    EXPECT_EQ(height, 24);
}

TEST(ScriptUILnFTest, APopupFontSizeOfTheTargetWinsOverTheItemHeight)
{
    ScriptUILnF lnf;
    juce::ComboBox box;
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(16, &box), 16.0f / 1.3f);
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(40, nullptr), 14.0f);
    box.getProperties().set("CustomPopupFontSize", 20);
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(16, &box), 20.0f);
}

TEST(ScriptUILnFTest, ComboBoxTextFollowsTheArrowSetting)
{
    ScriptUILnF lnf;
    juce::ComboBox box;
    box.setLookAndFeel(&lnf);
    box.setSize(120, 24);
    juce::Label label;
    lnf.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(1, 1, 99, 22));
    EXPECT_FLOAT_EQ(label.getMinimumHorizontalScale(), 0.7f);
    box.getProperties().set("DisplayArrow", false);
    box.getProperties().set("MinimumHorizontalScale", 0.5);
    lnf.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(0, 0, 120, 24));
    EXPECT_FLOAT_EQ(label.getMinimumHorizontalScale(), 0.5f);
    box.setLookAndFeel(nullptr);
}

TEST(ScriptUILnFTest, ALinearSliderFillsFromZeroToItsValue)
{
    ScriptUILnF lnf;
    const juce::Colour fill = lnf.findColour(0x1001800);
    const auto filledAt = [&](double minimum, double maximum, double value, int x)
    {
        juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel(&lnf);
        slider.setRange(minimum, maximum);
        slider.setValue(value);
        slider.setSize(200, 20);
        const juce::Colour pixel = ScriptLnFRender(slider).getPixelAt(x, 10);
        slider.setLookAndFeel(nullptr);
        // The value part is drawn in the fill colour's hue; the track is a dark grey.
        return pixel.getSaturation() > 0.3f && std::abs(pixel.getHue() - fill.getHue()) < 0.05f;
    };
    // Range -1 .. 1 at 0.5: filled between the centre and three quarters, not left of the centre.
    EXPECT_TRUE(filledAt(-1.0, 1.0, 0.5, 125));
    EXPECT_FALSE(filledAt(-1.0, 1.0, 0.5, 50));
    // Range 2 .. 10: zero is below the range, so the fill starts at the minimum.
    EXPECT_TRUE(filledAt(2.0, 10.0, 6.0, 40));
}

TEST(ScriptUILnFTest, ButtonsAndRotarySlidersDraw)
{
    ScriptUILnF lnf;
    juce::TextButton button("OK");
    button.setLookAndFeel(&lnf);
    button.setSize(100, 20);
    const juce::Image buttonImage = ScriptLnFRender(button);
    // The top is lighter than the bottom (the gradient darkens by 0.4 downward).
    EXPECT_GT(buttonImage.getPixelAt(50, 3).getBrightness(), buttonImage.getPixelAt(50, 17).getBrightness());
    button.setLookAndFeel(nullptr);

    juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lnf);
    knob.setSize(60, 60);
    knob.setRange(0.0, 1.0);
    knob.setValue(1.0);
    const juce::Image knobImage = ScriptLnFRender(knob);
    EXPECT_TRUE(knobImage.getPixelAt(30, 30).getAlpha() > 0);
    knob.setLookAndFeel(nullptr);
}

TEST(ScriptUILnFTest, TheTableFillIsSolidOrGloss)
{
    const juce::Colour bars(0xff4295b1);
    const juce::FillType solid = ScriptUILnF::GetTableFill(bars, 100.0f, true);
    EXPECT_TRUE(solid.isColour());
    EXPECT_EQ(solid.colour, bars);
    const juce::FillType gloss = ScriptUILnF::GetTableFill(bars, 100.0f, false);
    ASSERT_TRUE(gloss.isGradient());
    EXPECT_EQ(gloss.gradient->getNumColours(), 6);
    EXPECT_EQ(gloss.gradient->getColour(3), bars);
    EXPECT_GT(gloss.gradient->getColour(0).getBrightness(), bars.getBrightness());
    // A grey has no hue of its own: its shine leans to yellow with saturation 0.2.
    const juce::Colour shine = ScriptUILnF::GetShineColour(juce::Colour(0xff808080));
    EXPECT_NEAR(shine.getSaturation(), 0.2f, 0.01f);
    EXPECT_NEAR(shine.getHue(), juce::Colour(0xffffff00).getHue(), 0.01f);
}

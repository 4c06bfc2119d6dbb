// The flat screen look of sliders: value bars from zero over the range band, the 1-px line of a value on zero,
// no thumb margin, and rotary rings whose value segment starts at the origin.
#include "Vyr/UI/LookAndFeel/ScreenLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vyr
{
namespace
{
constexpr juce::uint32 kBackground = 0xff000000;
constexpr juce::uint32 kThumb = 0xffff0000;
constexpr juce::uint32 kText = 0xffffffff;

/** Within the renderer's rounding of a blend. */
::testing::AssertionResult Near(juce::Colour actual, juce::Colour expected)
{
    const auto close = [](juce::uint8 a, juce::uint8 b) { return std::abs(int{a} - int{b}) <= 2; };
    if (close(actual.getRed(), expected.getRed()) && close(actual.getGreen(), expected.getGreen()) &&
        close(actual.getBlue(), expected.getBlue()) && close(actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not " << expected.toDisplayString(true);
}

class ScreenLookAndFeelTest : public ::testing::Test
{
  protected:
    /** A slider of the style over [low, high] at value, painted by the look-and-feel. */
    juce::Image Paint(juce::Slider::SliderStyle style, double low, double high, double value, int width = 100,
                      int height = 20)
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(style);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour(juce::Slider::backgroundColourId, juce::Colour(kBackground));
        slider.setColour(juce::Slider::thumbColourId, juce::Colour(kThumb));
        slider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(kText));
        slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(kThumb));
        slider.setRange(low, high);
        slider.setValue(value, juce::dontSendNotification);
        slider.setSize(width, height);
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        slider.paintEntireComponent(g, true);
        return image;
    }
    ~ScreenLookAndFeelTest() override { slider.setLookAndFeel(nullptr); }

    ScreenLookAndFeel lookAndFeel;
    juce::Slider slider;
};

TEST_F(ScreenLookAndFeelTest, BipolarBarsGrowFromZeroOverTheRangeBand)
{
    const juce::Colour band = juce::Colour(kBackground).overlaidWith(juce::Colour(kThumb).withMultipliedAlpha(0.5f));
    const juce::Image atZero = Paint(juce::Slider::LinearBar, -1.0, 1.0, 0.0);
    EXPECT_EQ(lookAndFeel.getSliderThumbRadius(slider), 0);
    EXPECT_TRUE(Near(atZero.getPixelAt(10, 10), band)) << "the band spans the whole track";
    EXPECT_TRUE(Near(atZero.getPixelAt(90, 10), band));
    EXPECT_TRUE(Near(atZero.getPixelAt(50, 10), band.overlaidWith(juce::Colour(kText).withMultipliedAlpha(0.5f))))
        << "a value on zero is one line at the centre";
    EXPECT_TRUE(Near(atZero.getPixelAt(49, 10), band));
    EXPECT_TRUE(Near(atZero.getPixelAt(51, 10), band));

    const juce::Image half = Paint(juce::Slider::LinearBar, -1.0, 1.0, 0.5);
    EXPECT_TRUE(Near(half.getPixelAt(60, 10), juce::Colour(kThumb))) << "the bar runs from the centre";
    EXPECT_TRUE(Near(half.getPixelAt(70, 10), juce::Colour(kThumb)));
    EXPECT_TRUE(Near(half.getPixelAt(40, 10), band));
    EXPECT_TRUE(Near(half.getPixelAt(80, 10), band)) << "to three quarters of the track";

    const juce::Image positive = Paint(juce::Slider::LinearHorizontal, 2.0, 10.0, 6.0);
    EXPECT_TRUE(Near(positive.getPixelAt(10, 10), juce::Colour(kThumb))) << "from the minimum: 0 lies off the track";
    EXPECT_TRUE(Near(positive.getPixelAt(60, 10), band));

    const juce::Image vertical = Paint(juce::Slider::LinearVertical, 0.0, 1.0, 0.25, 20, 100);
    EXPECT_TRUE(Near(vertical.getPixelAt(10, 10), band)) << "the band covers the vertical track";
    EXPECT_TRUE(Near(vertical.getPixelAt(10, 90), juce::Colour(kThumb))) << "the bar rises from the bottom";
}

TEST_F(ScreenLookAndFeelTest, ARotaryValueAtItsOriginDrawsOnlyTheTrackAndThePointer)
{
    const auto alpha = [](const juce::Image& image, int x, int y) { return int{image.getPixelAt(x, y).getAlpha()}; };
    const juce::Image origin = Paint(juce::Slider::RotaryHorizontalVerticalDrag, 0.0, 1.0, 0.0, 60, 60);
    const juce::Image full = Paint(juce::Slider::RotaryHorizontalVerticalDrag, 0.0, 1.0, 1.0, 60, 60);
    // On the ring's right (radius 23 of 28, inner 0.7), away from both pointers: the track alone at 0.3 of
    // the colour's 0.9, then the value over it.
    EXPECT_NEAR(alpha(origin, 53, 30), 69, 4);
    EXPECT_GT(alpha(full, 53, 30), 220) << "the value segment in the full colour";
    EXPECT_EQ(alpha(origin, 40, 30), 0) << "the ring is hollow";
    EXPECT_EQ(alpha(full, 40, 30), 0);
    EXPECT_GT(alpha(origin, 22, 38), 200) << "the pointer at the start angle";
}
} // namespace
} // namespace vyr

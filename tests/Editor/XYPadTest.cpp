// The XY pad through real clicks in a window: centre, corners and outside, Alt with either button, values
// set without notification, a pad without area, hit-testing on the handle alone and an image's insets.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/Widgets/XYPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tzr
{
namespace
{
using test::WidgetTestWindow;

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// Every click takes the real route: the window's peer hands it to JUCE's mouse source, which finds
// the pad, and onChange appends to reported. GoogleTest builds a new fixture for each test, so
// reported starts empty and the pad at its default value.
class XYPadTest : public ::testing::Test
{
  protected:
    XYPadTest()
    {
        pad.onChange = [this](const juce::Point<float>& point) { reported.push_back(point); };
    }

    // Declared before the pad and so destroyed after it: the pad, as a JUCE component, can still
    // detach itself from a living parent.
    WidgetTestWindow window;
    vyr::XYPad pad;
    std::vector<juce::Point<float>> reported;
};

TEST_F(XYPadTest, ClicksMapTheAreaOntoTheUnitSquareWithYUpwards)
{
    // The default handle insets the area by 3 on each side, so 106 - 6 = 100 pixels and one pixel
    // is worth 0.01.
    window.Add(pad, {20, 20, 106, 106});
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(0.5f, 0.5f));
    EXPECT_EQ(pad.GetPadArea(), juce::Rectangle<int>(3, 3, 100, 100));
    struct Case
    {
        juce::Point<int> at;
        juce::Point<float> value;
    };
    // For {28, 78}, x is (28 - 3) / 100 = 0.25 and y is 1 - (78 - 3) / 100 = 0.25. {0, 0} and
    // {105, 105} hit the pad but lie outside its area, so they are limited to the nearest corner.
    const Case cases[] = {
        {{53, 53}, {0.5f, 0.5f}}, {{3, 3}, {0.0f, 1.0f}},   {{103, 103}, {1.0f, 0.0f}},
        {{0, 0}, {0.0f, 1.0f}},   {{105, 105}, {1.0f, 0.0f}}, {{28, 78}, {0.25f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        window.Click(pad, kLeft, c.at);
        EXPECT_EQ(pad.GetValue(), c.value) << c.at.toString();
    }
    EXPECT_EQ(reported.size(), std::size(cases)) << "one report per click, moved or not";

    // A drag that leaves the pad keeps the point on its edge.
    window.Press(pad, kLeft, {53, 53});
    // A second press with the button still down arrives as a drag. JUCE keeps sending it to the
    // pad pressed first, even at y = 120, below the pad's height of 106.
    window.Press(pad, kLeft, {0, 120});
    window.Release(pad, {}, {0, 120});
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(0.0f, 0.0f));
}

TEST_F(XYPadTest, AltWithTheLeftButtonDoesNotMoveTheHandleButWithTheRightButtonDoes)
{
    window.Add(pad, {20, 20, 106, 106});
    const juce::ModifierKeys altLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    const juce::ModifierKeys altRight(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::altModifier);
    // Without Alt this click would give (0, 1).
    window.Click(pad, altLeft, {3, 3});
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(0.5f, 0.5f));
    EXPECT_TRUE(reported.empty());
    window.Press(pad, altRight, {53, 53});
    window.Press(pad, altRight, {103, 3});
    window.Release(pad, {}, {103, 3});
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(1.0f, 1.0f));
    EXPECT_FALSE(reported.empty());
}

TEST_F(XYPadTest, SetValueLimitsEachCoordinateAndNotifiesOnlyWhenAsked)
{
    pad.SetValue({1.5f, -2.0f}, false);
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(1.0f, 0.0f));
    EXPECT_TRUE(reported.empty());
    // NaN fails every comparison, so simple limiting could let it through; the pad must turn it
    // into 0. The report carries the limited point, not the one passed in.
    pad.SetValue({std::nanf(""), 0.25f}, true);
    EXPECT_EQ(pad.GetValue(), juce::Point<float>(0.0f, 0.25f));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], pad.GetValue());
}

TEST_F(XYPadTest, APadWithoutAreaAnswersZero)
{
    // The insets use up the whole width, 6 - 3 - 3 = 0, while the height keeps 44. The clicks fall
    // left of, on and right of the collapsed area, where dividing by the width would give infinity
    // or NaN.
    window.Add(pad, {20, 20, 6, 50});
    EXPECT_EQ(pad.GetPadArea().getWidth(), 0);
    for (const int x : {0, 3, 5})
    {
        window.Click(pad, kLeft, {x, 3});
        EXPECT_EQ(pad.GetValue().x, 0.0f) << x;
        EXPECT_FALSE(std::isnan(pad.GetValue().y));
    }
}

TEST_F(XYPadTest, HitTestOnlyLetsClicksBesideTheHandlePassThrough)
{
    window.Add(pad, {20, 20, 106, 106});
    pad.SetHandleHitTestOnly(true);
    // The handle sits at (53, 53) with radius 3: a square 50 .. 55.
    EXPECT_TRUE(pad.hitTest(53, 53));
    EXPECT_TRUE(pad.hitTest(50, 50));
    EXPECT_FALSE(pad.hitTest(56, 53));
    EXPECT_FALSE(pad.hitTest(10, 90));
    // getComponentAt takes window coordinates, hence the pad's offset of 20, and consults the
    // pad's hitTest before falling back to the window.
    EXPECT_EQ(window.window.getComponentAt(20 + 10, 20 + 90), &window.window) << "passes to what lies below";
    EXPECT_EQ(window.window.getComponentAt(20 + 53, 20 + 53), &pad);
    pad.SetHandleHitTestOnly(false);
    EXPECT_EQ(window.window.getComponentAt(20 + 10, 20 + 90), &pad);
}

TEST_F(XYPadTest, AnImageHandleInsetsTheAreaByHalfItsScaledSize)
{
    window.Add(pad, {20, 20, 106, 106});
    juce::Image handle(juce::Image::ARGB, 40, 20, true);
    // At scale 2 the 40 x 20 pixels count as 20 x 10, so the insets are 10 and 5 and the area is
    // 106 - 20 = 86 by 106 - 10 = 96.
    handle.getProperties()->set("__ScaleFactor", 2);
    juce::Graphics(handle).fillAll(juce::Colours::red);
    pad.SetHandleImage(handle);
    EXPECT_EQ(pad.GetHandleImageSize(), juce::Point<int>(20, 10));
    EXPECT_EQ(pad.GetPadArea(), juce::Rectangle<int>(10, 5, 86, 96));
    // Half of 7 x 5 is 3.5 x 2.5, rounded up to 4 and 3.
    juce::Image odd(juce::Image::ARGB, 7, 5, true);
    pad.SetHandleImage(odd);
    EXPECT_EQ(pad.GetPadArea(), juce::Rectangle<int>(4, 3, 98, 100)) << "ceil of half the size";

    pad.SetHandleImage(handle);
    pad.setColour(vyr::XYPad::backgroundColourId, juce::Colours::black);
    const juce::Image shot = pad.createComponentSnapshot(pad.getLocalBounds(), true, 1.0f);
    // Centre (53, 53): the handle covers 43 .. 63 by 48 .. 58.
    EXPECT_EQ(shot.getPixelAt(53, 53), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(44, 49), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(53, 60), juce::Colours::black);
    // (44, 49) is 9 pixels left of the centre, so it hits only if the test uses the image's size
    // instead of the radius of 3.
    pad.SetHandleHitTestOnly(true);
    EXPECT_TRUE(pad.hitTest(44, 49));
    EXPECT_FALSE(pad.hitTest(53, 60));
}
} // namespace
} // namespace tzr

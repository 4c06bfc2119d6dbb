// The pane's frame: where its first child goes for each corner size and outline thickness, and the
// outline's width as drawn.
#include "Vyr/UI/FileBrowser/Pane.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
// Checks a framed container by its numbers and by its pixels. The layout cases size a pane and
// compare where its first child lands; the painting tests render a pane into an image and read
// pixels back. The child's inset on each side is corner size plus thickness without the fraction:
// 4.0 and 2.7 give 6, so a 100 x 50 pane leaves 88 x 38. Where a side is shorter than two insets,
// the child's length there is 0 instead of negative.
struct PaneLayoutCase
{
    float corner;
    float thickness;
    int width;
    int height;
    juce::Rectangle<int> child;
};

class PaneLayout : public testing::TestWithParam<PaneLayoutCase>
{
};

TEST_P(PaneLayout, PlacesItsFirstChildInsideTheFrame)
{
    const PaneLayoutCase& c = GetParam();
    Pane pane(juce::Colours::white, juce::Colours::black, c.corner, c.thickness);
    juce::Component first;
    juce::Component second;
    // These bounds must survive the resize, which shows that the layout moves the first child
    // alone.
    second.setBounds(7, 7, 3, 3);
    pane.addChildComponent(first);
    pane.addChildComponent(second);
    pane.setSize(c.width, c.height);
    EXPECT_EQ(first.getBounds(), c.child);
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(7, 7, 3, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneLayout,
    testing::Values(PaneLayoutCase{0.0f, 1.0f, 100, 50, {1, 1, 98, 48}},
                    PaneLayoutCase{0.0f, 2.7f, 100, 50, {2, 2, 96, 46}},
                    PaneLayoutCase{4.0f, 2.7f, 100, 50, {6, 6, 88, 38}},
                    PaneLayoutCase{4.0f, 2.7f, 5, 13, {6, 6, 0, 1}},
                    PaneLayoutCase{4.0f, 2.7f, 3, 2, {6, 6, 0, 0}}));

// Counts dark pixels from the left edge of row y up to the first light one or the image's end. An
// unpainted pixel also has brightness 0 and counts as dark.
int PaneDarkRun(const juce::Image& image, int y)
{
    int run = 0;
    while (run < image.getWidth() && image.getPixelAt(run, y).getBrightness() < 0.5f)
        ++run;
    return run;
}

TEST(PanePainting, SquareOutlineIsTheWholeThicknessWide)
{
    for (const auto& [thickness, expected] : {std::pair{1.0f, 1}, std::pair{2.7f, 2}})
    {
        Pane pane(juce::Colours::white, juce::Colours::black, 0.0f, thickness);
        pane.setSize(40, 30);
        juce::Image image(juce::Image::ARGB, 40, 30, true);
        juce::Graphics g(image);
        pane.paintEntireComponent(g, true);
        EXPECT_EQ(PaneDarkRun(image, 15), expected) << thickness;
        EXPECT_GT(image.getPixelAt(20, 15).getBrightness(), 0.9f);
    }
}

TEST(PanePainting, NewCornerSizeRepaintsWithoutMovingTheChild)
{
    Pane pane(juce::Colours::white, juce::Colours::black, 0.0f, 1.0f);
    juce::Component child;
    pane.addAndMakeVisible(child);
    pane.setSize(60, 40);
    // The setter leaves the layout alone: the child keeps its inset of 1 until resized() runs,
    // when 8 + 1 makes it 9.
    pane.SetCornerSize(8.0f);
    EXPECT_EQ(child.getBounds(), juce::Rectangle<int>(1, 1, 58, 38));
    juce::Image image(juce::Image::ARGB, 60, 40, true);
    juce::Graphics g(image);
    pane.paintEntireComponent(g, true);
    // A rounded corner leaves the very corner pixel unpainted.
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 64);
    pane.resized();
    EXPECT_EQ(child.getBounds(), juce::Rectangle<int>(9, 9, 42, 22));
}
} // namespace
} // namespace vyr

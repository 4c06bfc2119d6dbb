// The flat style of the standard widgets, checked on the pixels each drawing leaves in an image.
#include "Vyr/UI/LookAndFeel/DrawingHelpers.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
// Every test in this fixture renders into an initially transparent image and then judges single
// pixels, so an alpha of 0 means that nothing was drawn there. GoogleTest builds a new fixture for
// each test, so a colour set on the shared look in one test doesn't reach another. The tests
// either attach the look to a real component and paint that, or call one drawing method directly
// when they need control over its arguments.
class WidgetDrawingTest : public ::testing::Test
{
  protected:
    /** A transparent image of the component's size with the component's own painting in it. */
    static juce::Image PaintWidget(juce::Component& component)
    {
        // The last argument clears the image. Without it the pixels would start undefined and the
        // checks for alpha 0 would mean nothing.
        juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g(image);
        // Paints the children too and needs no window on screen; true makes it ignore the
        // component's own alpha level.
        component.paintEntireComponent(g, true);
        return image;
    }
    static int HighestWidgetAlpha(const juce::Image& image)
    {
        // An image with nothing drawn gives 0. Taking the maximum rather than a sum or a mean
        // keeps the result independent of how many anti-aliased edge pixels the text or shape has.
        int highest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                highest = std::max(highest, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return highest;
    }

    VyrLookAndFeel lookAndFeel;
};

// PropertyComponent leaves refresh() pure virtual, so this is the least that can be instantiated.
// Its name, "Gain", is the text whose alpha the label test measures.
class WidgetDrawingProperty : public juce::PropertyComponent
{
  public:
    WidgetDrawingProperty() : juce::PropertyComponent("Gain", 24) {}
    void refresh() override {}
};

TEST_F(WidgetDrawingTest, CornerSizesStateColoursAndSchemeEntries)
{
    // The three results fit 0.15 times the smaller argument, held between 1 and 3: 0.6 is raised
    // to 1, 15 is cut to 3, and 1.5 passes unchanged.
    EXPECT_FLOAT_EQ(ComputeCornerSize(4.0f, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeCornerSize(100.0f, 100.0f), 3.0f);
    EXPECT_FLOAT_EQ(ComputeCornerSize(10.0f, 40.0f), 1.5f);

    // The base has a saturation of (0x99 - 0x33) / 0x99, about 0.67, which leaves room for the
    // first flag to raise it. A grey or fully saturated base could not show the difference.
    const juce::Colour base(0xff336699);
    EXPECT_EQ(lookAndFeel.GetStateColour(base, false, false, true),
              lookAndFeel.GetStateColour(base, false, false, false));
    EXPECT_GT(lookAndFeel.GetStateColour(base, true, false, false).getSaturation(),
              lookAndFeel.GetStateColour(base, false, false, false).getSaturation());
    EXPECT_NE(lookAndFeel.GetStateColour(base, false, true, false),
              lookAndFeel.GetStateColour(base, false, false, false));

    EXPECT_EQ(lookAndFeel.findColour(VyrLookAndFeel::treeDisclosureColourId).getARGB(), 0xff000000u);
    EXPECT_EQ(lookAndFeel.findColour(VyrLookAndFeel::menuBarBackgroundColourId).getARGB(), 0xff111111u);
    EXPECT_EQ(lookAndFeel.getDefaultScrollbarWidth(), 10);
}

TEST_F(WidgetDrawingTest, RoundedBoxesRoundOnlyCornersBetweenFreeSides)
{
    // A 40 x 20 box with corner 6: the corner pixel stays empty where both sides are free.
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so no drawing context is
        // still open on the image.
        juce::Graphics g(image);
        // The flat left side squares both left corners, although top and bottom are free. On the
        // right, the corner circle of radius 6 has its centre at about (34, 6); the middle of
        // pixel (39, 0) lies about 7.8 away, outside the curve, and so must be fully empty.
        DrawRoundedBox(g, juce::Colours::red, juce::Colours::red, true, false, false, 0.0f, 0.0f, 40.0f,
                       20.0f, 1.0f, 6.0f, false);
    }
    EXPECT_GT(image.getPixelAt(0, 0).getAlpha(), 200);  // flat left: square top-left
    EXPECT_GT(image.getPixelAt(0, 19).getAlpha(), 200); // and bottom-left
    EXPECT_EQ(image.getPixelAt(39, 0).getAlpha(), 0);   // free top and right: rounded
    EXPECT_EQ(image.getPixelAt(39, 19).getAlpha(), 0);

    juce::Image tiny(juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g(tiny);
        // Width 1 against an outline of 1 is the limit case: equality already has to suppress the
        // drawing, even though the height of 4 would leave room.
        DrawRoundedBox(g, juce::Colours::red, juce::Colours::red, false, false, false, 0.0f, 0.0f, 1.0f, 4.0f,
                       1.0f, -1.0f, false);
    }
    EXPECT_EQ(HighestWidgetAlpha(tiny), 0); // no wider than its outline
}

TEST_F(WidgetDrawingTest, ButtonsConnectedOnBothSidesHaveSquareSides)
{
    juce::TextButton button("x");
    button.setLookAndFeel(&lookAndFeel);
    button.setSize(60, 24);
    // The same button is painted twice with only the connected edges changed in between, so any
    // difference at the corners comes from those edges.
    const juce::Image free = PaintWidget(button);
    button.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    const juce::Image connected = PaintWidget(button);
    button.setLookAndFeel(nullptr);

    // The limit is 40 rather than 0 because an anti-aliased curve may leave a faint trace in the
    // corner pixel. (0, 0) and (59, 23) are diagonal opposites, so one check covers each side.
    EXPECT_LT(free.getPixelAt(0, 0).getAlpha(), 40);
    EXPECT_LT(free.getPixelAt(59, 23).getAlpha(), 40);
    EXPECT_GT(connected.getPixelAt(0, 0).getAlpha(), 100);
    EXPECT_GT(connected.getPixelAt(59, 23).getAlpha(), 100);
    EXPECT_GT(connected.getPixelAt(0, 12).getAlpha(), 100); // the side is drawn, not clipped off
}

TEST_F(WidgetDrawingTest, ComboArrowOnlyWhenEnabledWithAButtonArea)
{
    // An opaque colour lets the test compare for equality: only a pixel wholly covered by the
    // arrow matches it.
    const juce::Colour arrow(0xffff0000);
    lookAndFeel.setColour(juce::ComboBox::arrowColourId, arrow);
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.setSize(100, 30);
    struct Case
    {
        bool enabled;
        int buttonWidth;
        bool arrowDrawn;
    };
    // The second and third cases each break one condition and keep the other, so each is shown to
    // suppress the arrow by itself.
    for (const Case& c : {Case{true, 30, true}, Case{true, 0, false}, Case{false, 30, false}})
    {
        box.setEnabled(c.enabled);
        juce::Image image(juce::Image::ARGB, 100, 30, true);
        {
            juce::Graphics g(image);
            // Called directly instead of through painting, because the button area is an argument
            // here: it starts at x = 70 and is c.buttonWidth wide, which puts the centre at 70 +
            // 30 / 2 = 85.
            lookAndFeel.drawComboBox(g, 100, 30, false, 70, 0, c.buttonWidth, 30, box);
        }
        // The arrow's middle: button centre (85, 15).
        EXPECT_EQ(image.getPixelAt(85, 15) == arrow, c.arrowDrawn) << c.enabled << " " << c.buttonWidth;
    }
    box.setLookAndFeel(nullptr);
}

TEST_F(WidgetDrawingTest, RotaryValueRingStartsAtZeroForBipolarRanges)
{
    const juce::Colour outline(0xff00c000);
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setColour(juce::Slider::rotarySliderOutlineColourId, outline);
    // Angles run clockwise from 12 o'clock: 1.25 pi is 225 degrees and 2.75 pi is 495, that is
    // 4:30 o'clock after a full turn. The middle, 2 pi, is the top, where zero falls in a range of
    // -1 to 1.
    slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                               true);
    slider.setSize(100, 100);

    // A point on the ring just after the start angle (7:30 o'clock): value colour only when the fill starts
    // there.
    const float angle = juce::MathConstants<float>::pi * 1.3f;
    // With angles measured from the top, x follows the sine and y the negative cosine. At 1.3 pi
    // and radius 46 this gives the pixel (13, 77).
    const int ringX = 50 + juce::roundToInt(46.0f * std::sin(angle));
    const int ringY = 50 - juce::roundToInt(46.0f * std::cos(angle));
    struct Case
    {
        double minimum, maximum, value;
        bool filledAtStart;
    };
    // At 1 in -1..1 the fill runs from the top to the end and misses the sampled point; at -1 it
    // runs from the top back to the start and covers it. The range 2..10 doesn't contain zero, so
    // its fill begins at the start angle.
    for (const Case& c :
         {Case{-1.0, 1.0, 1.0, false}, Case{2.0, 10.0, 10.0, true}, Case{-1.0, 1.0, -1.0, true}})
    {
        // The range has to come first, since setValue limits the value to the range in force: 10
        // would be cut to 1 while the range is still -1..1.
        slider.setRange(c.minimum, c.maximum);
        slider.setValue(c.value, juce::dontSendNotification);
        const juce::Image image = PaintWidget(slider);
        const juce::Colour pixel = image.getPixelAt(ringX, ringY);
        EXPECT_EQ(pixel == outline, c.filledAtStart) << c.minimum << ".." << c.maximum << " at " << c.value;
        // Also holds for the unfilled case, which proves that the point lies on a drawn ring and
        // that the colour didn't differ merely because the sample missed it.
        EXPECT_GT(pixel.getAlpha(), 200);
    }
    slider.setLookAndFeel(nullptr);
}

TEST_F(WidgetDrawingTest, TooltipsStayInsideTheirParentArea)
{
    const juce::Rectangle<int> parent(0, 0, 300, 200);
    juce::String wide;
    // Forty words can't fit on one line of a 300-pixel parent, so the text has to be wrapped to
    // stay inside.
    for (int i = 0; i < 40; ++i)
        wide << "word" << i << " ";
    for (const juce::Point<int>& at :
         {juce::Point<int>(10, 10), juce::Point<int>(290, 190), juce::Point<int>(150, 5)})
    {
        const juce::Rectangle<int> bounds = lookAndFeel.getTooltipBounds(wide, at, parent);
        EXPECT_TRUE(parent.contains(bounds)) << bounds.toString();
        // A collapsed rectangle could pass the containment check above, so it is ruled out
        // separately.
        EXPECT_FALSE(bounds.isEmpty());
    }
    const juce::Rectangle<int> small = lookAndFeel.getTooltipBounds("Gain", {10, 10}, {0, 0, 1000, 1000});
    // Near the top left the tip goes 24 to the right of the point and 6 below it. Near the bottom
    // right it flips to 12 left and 6 above, checked at its right and bottom edges so that the
    // text's size doesn't matter.
    EXPECT_EQ(small.getX(), 34);
    EXPECT_EQ(small.getY(), 16);
    const juce::Rectangle<int> flipped = lookAndFeel.getTooltipBounds("Gain", {900, 900}, {0, 0, 1000, 1000});
    EXPECT_EQ(flipped.getRight(), 888);
    EXPECT_EQ(flipped.getBottom(), 894);
}

TEST_F(WidgetDrawingTest, DisabledPropertyLabelsAreDrawnFainter)
{
    WidgetDrawingProperty property;
    property.setLookAndFeel(&lookAndFeel);
    property.setSize(200, 24);
    // Captures the property by reference and draws on a new image each time, so the second call
    // sees the disabled state and no ink from the first.
    auto labelAlpha = [&]
    {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        juce::Graphics g(image);
        lookAndFeel.drawPropertyComponentLabel(g, 200, 24, property);
        return HighestWidgetAlpha(image);
    };
    const int enabled = labelAlpha();
    property.setEnabled(false);
    const int disabled = labelAlpha();
    property.setLookAndFeel(nullptr);
    EXPECT_GT(enabled, 240);
    // For fully opaque text this is 0.6 x 255 = 153; the tolerance of 4 absorbs rounding to whole
    // alpha steps.
    EXPECT_NEAR(disabled, 0.6 * enabled, 4.0);
    EXPECT_EQ(lookAndFeel.getPropertyComponentContentPosition(property),
              juce::Rectangle<int>(85, 1, 115, 22));
}

TEST_F(WidgetDrawingTest, TabsSizeFromTheirDepthAndShadeTheirFaceTowardsTheContent)
{
    // Both values fit 1 + depth / 4 in whole numbers: 24 gives 7, and 3 gives 1, so a very thin
    // bar still overlaps by a pixel.
    EXPECT_EQ(lookAndFeel.getTabButtonOverlap(24), 7);
    EXPECT_EQ(lookAndFeel.getTabButtonOverlap(3), 1);

    juce::TabbedComponent tabs(juce::TabbedButtonBar::TabsAtTop);
    tabs.setLookAndFeel(&lookAndFeel);
    tabs.setTabBarDepth(24);
    const juce::Colour tabColour(0xff3060a0);
    // The true hands the new component to the tabs, which delete it. The first tab added also
    // becomes the current one, which the check of the joined content colour below relies on.
    tabs.addTab("Delay", tabColour, new juce::Component(), true);
    tabs.addTab("A much longer tab title", tabColour, new juce::Component(), true);
    tabs.setSize(600, 100);
    juce::TabBarButton& first = *tabs.getTabbedButtonBar().getTabButton(0);
    // No lower limit as JUCE's: a short title makes a short tab.
    const int textWidth = lookAndFeel.getTabButtonFont(first, 24.0f).getStringWidth("Delay");
    EXPECT_EQ(lookAndFeel.getTabButtonBestWidth(first, 24), textWidth + 21);

    juce::Path shape;
    lookAndFeel.createTabButtonShape(first, shape, false, false);
    const juce::Rectangle<int> active = first.getActiveArea();
    EXPECT_EQ(shape.getBounds(), active.toFloat().withZeroOrigin().withHeight(active.getHeight() + 1.0f))
        << "the tab reaches one pixel into the content";

    const juce::Image image = PaintWidget(tabs);
    tabs.setLookAndFeel(nullptr);
    // The active area is relative to the button, so the button's position in the bar is added to
    // reach image coordinates; the bar itself sits at the image's top left.
    const juce::Rectangle<int> face = active + first.getBoundsInParent().getPosition();
    const int x = face.getX() + 6;
    const juce::Colour top = image.getPixelAt(x, face.getY() + 3);
    const juce::Colour bottom = image.getPixelAt(x, face.getBottom() - 3);
    EXPECT_GT(top.getRed(), bottom.getRed() + 10) << "the face is lighter at the top";
    EXPECT_EQ(image.getPixelAt(x, face.getBottom() + 1), tabColour) << "and joins the content in the tab colour";

    // The look returns a newly created button that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::Button> extras(lookAndFeel.createTabBarExtrasButton());
    EXPECT_EQ(extras->getName(), "tabs");
}

TEST_F(WidgetDrawingTest, PropertySectionHeadersDrawTheirTriangleThenBoldBlackText)
{
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawPropertyPanelSectionHeader(g, "OSCILLATOR", true, 200, 20);
    }
    // size 15, indent 2: the text starts at x = 21.
    int firstBlack = -1;
    // Scans column by column, so the first hit is the leftmost dark pixel. Columns up to 17 are
    // skipped because the triangle is there; without a hit the result stays -1 and fails the lower
    // bound.
    for (int x = 0; x < 200 && firstBlack < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (const juce::Colour c = image.getPixelAt(x, y); c.getAlpha() > 200 && c.getBrightness() < 0.1f &&
                                                               x > 17)
            {
                firstBlack = x;
                break;
            }
    EXPECT_GE(firstBlack, 21);
    // Allows a few pixels for the blank space before the first letter and for edge pixels too
    // faint to count.
    EXPECT_LE(firstBlack, 24);
    EXPECT_GT(HighestWidgetAlpha(image.getClippedImage({2, 2, 15, 15})), 200) << "the open triangle";
}

TEST_F(WidgetDrawingTest, TicksLinearBarsAndDisclosureTriangles)
{
    juce::ToggleButton toggle;
    toggle.setLookAndFeel(&lookAndFeel);
    toggle.setSize(20, 20);
    const int untickedDark = [&]
    {
        const juce::Image image = PaintWidget(toggle);
        // A transparent pixel has brightness 0 and would count as dark, so a result of 0 also
        // shows that the box's light face is painted here.
        return image.getPixelAt(6, 12).getBrightness() < 0.2f ? 1 : 0;
    }();
    toggle.setToggleState(true, juce::dontSendNotification);
    const juce::Image ticked = PaintWidget(toggle);
    toggle.setLookAndFeel(nullptr);
    EXPECT_EQ(untickedDark, 0);
    int dark = 0;
    // Adds 1 for each dark pixel; the alpha test keeps the untouched background, which also reads
    // as black, out of the count.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            dark +=
                ticked.getPixelAt(x, y).getAlpha() > 200 && ticked.getPixelAt(x, y).getBrightness() < 0.2f;
    EXPECT_GT(dark, 10);

    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setLookAndFeel(&lookAndFeel);
    bar.setColour(juce::Slider::thumbColourId, juce::Colours::blue);
    bar.setRange(0.0, 1.0);
    bar.setValue(0.5, juce::dontSendNotification);
    bar.setSize(100, 20);
    const juce::Image barImage = PaintWidget(bar);
    bar.setLookAndFeel(nullptr);
    // Half of the 100-pixel bar is filled, up to x = 50: 25 lies inside the fill, and 75 must be
    // left with no track at all.
    EXPECT_EQ(barImage.getPixelAt(25, 10), juce::Colours::blue);
    EXPECT_EQ(barImage.getPixelAt(75, 10).getAlpha(), 0);

    juce::Image triangles(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(triangles);
        // White is passed as the background, yet the triangle must come out black, as in the
        // scheme's treeDisclosureColourId entry. The boxes lie side by side, so x in the second
        // one is offset by 20.
        lookAndFeel.drawTreeviewPlusMinusBox(g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::Colours::white, false,
                                             false);
        lookAndFeel.drawTreeviewPlusMinusBox(g, {20.0f, 0.0f, 20.0f, 20.0f}, juce::Colours::white, true,
                                             false);
    }
    // Closed points right: filled left of centre at mid height, empty at its tip's corner; open points down.
    EXPECT_EQ(triangles.getPixelAt(7, 10), juce::Colours::black);
    // Above mid height the closed triangle covers the left but not the right, which tells it from
    // a square. For the open one, (26, 14) is the empty lower left beside its tip.
    EXPECT_EQ(triangles.getPixelAt(7, 6).getAlpha() > 0, true);
    EXPECT_EQ(triangles.getPixelAt(14, 6).getAlpha(), 0);
    EXPECT_EQ(triangles.getPixelAt(30, 7), juce::Colours::black);
    EXPECT_EQ(triangles.getPixelAt(26, 14).getAlpha(), 0);
}
} // namespace
} // namespace vyr

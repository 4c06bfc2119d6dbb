// The script look-and-feel's fixed proportions and palette, measured on the JUCE widgets it restyles.

#include "Editor/WidgetTestSupport.h"

#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/Script/ScriptUI/TableEditor.h"
#include "Vyr/UI/Widgets/ColumnView.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

namespace
{
using vyr::ScriptUI::ScriptUILnF;

/** Renders a component into an image with the script look-and-feel. */
juce::Image ScriptLnFRender(juce::Component& component)
{
    // Nothing here installs the look: the caller must have set it on the component or on a parent.
    // A scale of 1 keeps pixel and component coordinates the same.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST(ScriptUILnFTest, ThePaletteIsInstalled)
{
    ScriptUILnF lnf;
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff4169e1u);
    // This is 0xff4169e1 with each channel divided by 1.4 and cut to a whole number: 65 gives 46,
    // 105 gives 75 and 225 gives 160, or 2e, 4b and a0.
    EXPECT_EQ(lnf.findColour(0x1001800).getARGB(), 0xff2e4ba0u);
    EXPECT_EQ(lnf.findColour(0x4000001).getARGB(), 0x3f000000u);
    EXPECT_EQ(lnf.findColour(juce::ScrollBar::backgroundColourId).getARGB(), 0xff262626u);
    EXPECT_EQ(lnf.findColour(0x20013002).getARGB(), 0xccffffffu);
    // The derivations the palette was written from.
    EXPECT_EQ(juce::Colour(0xff4169e1).darker(0.4f).getARGB(), 0xff2e4ba0u);
    // A brightness of 0.15 is 38 of 255, which is 0x26 in each channel.
    EXPECT_EQ(juce::Colours::black.withBrightness(0.15f).getARGB(), 0xff262626u);
    EXPECT_FALSE(lnf.areScrollbarButtonsVisible());
    EXPECT_FLOAT_EQ(lnf.GetDefaultFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(lnf.getPopupMenuFont().getHeight(), 14.0f);
}

TEST(ScriptUILnFTest, ProportionsFollowTheControlsSize)
{
    // The corner radius is 3 on a normal control and shrinks on a very small one, so that the
    // corners do not use up its whole height.
    EXPECT_FLOAT_EQ(ScriptUILnF::GetCornerSize(100, 20), 3.0f);
    EXPECT_FLOAT_EQ(ScriptUILnF::GetCornerSize(10, 4), 1.0f);

    ScriptUILnF lnf;
    juce::Slider tall;
    tall.setSize(10, 200);
    juce::Slider square;
    square.setSize(100, 100);
    // The thumb radius is bound by the narrow side: half of 10 is 5. The square slider would allow
    // 50 but is held at 7.
    EXPECT_EQ(lnf.getSliderThumbRadius(tall), 5);
    EXPECT_EQ(lnf.getSliderThumbRadius(square), 7);

    juce::ComboBox box;
    box.setSize(100, 30);
    // 0.7 of the box height: 30 gives 21. At a height of 12 that would be 8.4, so the lower bound
    // of 13 applies.
    EXPECT_FLOAT_EQ(ScriptUILnF::GetComboBoxTextHeight(box), 21.0f);
    box.setSize(100, 12);
    EXPECT_FLOAT_EQ(ScriptUILnF::GetComboBoxTextHeight(box), 13.0f);
    // A size set by the script replaces the computed one and is not raised to 13, though the box
    // is still 12 high.
    box.getProperties().set("CustomFontSize", 9);
    EXPECT_FLOAT_EQ(lnf.getComboBoxFont(box).getHeight(), 9.0f);
}

// An item with text is raised to at least 18 and keeps a larger height such as 24. A separator is
// exempt from that minimum and takes half the requested height, 12 giving 6.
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
    // The font is the item height over 1.3, about 12.3 for 16. For 40 that would be 30.8, so the
    // default font's 14 caps it. No target component is needed for this.
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(16, &box), 16.0f / 1.3f);
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(40, nullptr), 14.0f);
    // The property on the target bypasses both the division and the cap: 20 is used in an item
    // only 16 high.
    box.getProperties().set("CustomPopupFontSize", 20);
    EXPECT_FLOAT_EQ(lnf.GetPopupItemFontHeight(16, &box), 20.0f);
}

TEST(ScriptUILnFTest, ComboBoxTextFollowsTheArrowSetting)
{
    // Declared before the box, so it outlives the component that uses it.
    ScriptUILnF lnf;
    juce::ComboBox box;
    box.setLookAndFeel(&lnf);
    box.setSize(120, 24);
    juce::Label label;
    lnf.positionComboBoxText(box, label);
    // The label ends at x = 100, leaving 20 of the 120 pixels for the arrow, with a one pixel
    // margin at the left, top and bottom.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(1, 1, 99, 22));
    EXPECT_FLOAT_EQ(label.getMinimumHorizontalScale(), 0.7f);
    // Without the arrow the text takes the whole box, margins included. The second property
    // replaces the default squeeze limit of 0.7.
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
    // Builds a fresh slider for each question, paints it and judges one pixel on its middle row.
    // The pixel is read before the look is taken off again, since the default look would paint
    // something else.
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
    // On a 200 pixel slider zero lies near x = 100 and 0.5 near 150, so 125 is inside the fill. 50
    // stands for about -0.5, on the far side of zero. A fill that started at the minimum would
    // colour it as well.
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
    // Rendered while the look is still set; the image keeps its pixels after the look is removed.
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
    // The snapshot of a component that is not opaque starts out transparent, so any alpha at the
    // centre means the knob was drawn there.
    EXPECT_TRUE(knobImage.getPixelAt(30, 30).getAlpha() > 0);
    knob.setLookAndFeel(nullptr);
}

TEST(ScriptUILnFTest, TheTableFillIsSolidOrGloss)
{
    const juce::Colour bars(0xff4295b1);
    const juce::FillType solid = ScriptUILnF::GetTableFill(bars, 100.0f, true);
    // A solid fill must carry the bar colour unchanged, since the table tests below compare its
    // pixels exactly.
    EXPECT_TRUE(solid.isColour());
    EXPECT_EQ(solid.colour, bars);
    const juce::FillType gloss = ScriptUILnF::GetTableFill(bars, 100.0f, false);
    // An ASSERT, because a plain colour fill has no gradient object and the lines below
    // dereference it.
    ASSERT_TRUE(gloss.isGradient());
    EXPECT_EQ(gloss.gradient->getNumColours(), 6);
    // The bar's own colour is the fourth of six stops. The first is brighter, which puts the shine
    // at the start of the fill.
    EXPECT_EQ(gloss.gradient->getColour(3), bars);
    EXPECT_GT(gloss.gradient->getColour(0).getBrightness(), bars.getBrightness());
    // A grey has no hue of its own: its shine leans to yellow with saturation 0.2.
    const juce::Colour shine = ScriptUILnF::GetShineColour(juce::Colour(0xff808080));
    EXPECT_NEAR(shine.getSaturation(), 0.2f, 0.01f);
    EXPECT_NEAR(shine.getHue(), juce::Colour(0xffffff00).getHue(), 0.01f);
}

namespace
{
using vyr::ScriptUI::TableEditor;

/** Channels within one step: blending rounds differently in JUCE's renderer and in Colour. */
bool NearColour(juce::Colour a, juce::Colour b)
{
    // Channels are bytes, but their difference is computed as int, so a negative one reaches abs
    // intact instead of wrapping round.
    return std::abs(a.getRed() - b.getRed()) <= 1 && std::abs(a.getGreen() - b.getGreen()) <= 1 &&
           std::abs(a.getBlue() - b.getBlue()) <= 1 && std::abs(a.getAlpha() - b.getAlpha()) <= 1;
}

/** A 200 x 100 table of four bars over 0 .. 1 (or the given range) in the script look. */
struct ScriptTableLook
{
    // Four bars over 200 pixels are 50 wide each: bar 0 covers x 0 to 49, bar 2 covers 100 to 149.
    // The pixel positions in the tests below rely on this. No value is set here, and the zero line
    // test counts on the bars starting at 0.
    explicit ScriptTableLook(juce::Range<double> range = {0.0, 1.0})
    {
        table.setLookAndFeel(&lnf);
        table.setSize(200, 100);
        table.SetRange(range, false, 0.0);
        table.SetNumValues(4);
    }
    // The table lets go of the look before either member is destroyed.
    ~ScriptTableLook() { table.setLookAndFeel(nullptr); }
    // Both properties are written on every call, so a style from an earlier Paint does not carry
    // over and one table can be painted in several styles in turn. They stay on the table
    // afterwards.
    juce::Image Paint(bool solid, bool innerEdge)
    {
        table.getProperties().set(TableEditor::kFillStyleProperty, solid ? 1 : 0);
        table.getProperties().set(TableEditor::kDrawInnerEdgeProperty, innerEdge);
        return ScriptLnFRender(table);
    }

    // Declared before the table, so that it is destroyed after it.
    ScriptUILnF lnf;
    TableEditor table;
};

} // namespace

TEST(ScriptUILnFTest, SolidTableBarsAreFlatAndGlossBarsShineAboveTheirMiddle)
{
    ScriptTableLook look;
    // Bar 2 stays at zero, so its column, x 100 to 149, shows the background while the others are
    // filled to the top.
    for (unsigned bar = 0; bar < 4; ++bar)
        look.table.SetValue(bar, false, bar == 2 ? 0.0 : 1.0);
    const juce::uint32 barColour = 0xff4295b1;
    const juce::uint32 background = 0xff191e25;

    const juce::Image solid = look.Paint(true, false);
    vyr::test::KeepTestScreenshot(solid, "script-table-solid");
    // Near the top, in the middle and near the bottom: one exact colour at all three means there
    // is no gradient.
    for (const int y : {5, 50, 95})
        EXPECT_EQ(solid.getPixelAt(25, y).getARGB(), barColour) << y;
    EXPECT_EQ(solid.getPixelAt(125, 50).getARGB(), background) << "bar 2 sits on the floor";
    EXPECT_EQ(solid.getPixelAt(50, 50).getARGB(), barColour) << "no edge between the bars";

    const juce::Image gloss = look.Paint(false, false);
    vyr::test::KeepTestScreenshot(gloss, "script-table-gloss");
    const juce::Colour top = gloss.getPixelAt(25, 5);
    EXPECT_GT(top.getBrightness(), juce::Colour(barColour).getBrightness() + 0.05f) << "the shine at the top";
    // Just below the middle the gloss has reached the bar's own colour, so only a small difference
    // in brightness is allowed here, while the top must be clearly lighter.
    const juce::Colour middle = gloss.getPixelAt(25, 52);
    EXPECT_NEAR(middle.getBrightness(), juce::Colour(barColour).getBrightness(), 0.02f) << "the bar itself";
    EXPECT_NE(gloss.getPixelAt(125, 5).getARGB(), gloss.getPixelAt(125, 95).getARGB())
        << "the background glosses too";
}

TEST(ScriptUILnFTest, InnerEdgesDarkenTheBarBoundariesAndFrameTheTable)
{
    ScriptTableLook look;
    for (unsigned bar = 0; bar < 4; ++bar)
        look.table.SetValue(bar, false, 1.0);
    const juce::Image edged = look.Paint(true, true);
    vyr::test::KeepTestScreenshot(edged, "script-table-edges");
    const juce::Colour bar(0xff4295b1);
    // Half transparent black about halves each channel; the bar's red, 66, becomes about 33. Edges
    // and frame are both expected in this colour.
    const juce::Colour edge = bar.overlaidWith(juce::Colour(0x80000000));
    // Each boundary darkens two pixels, the last of one bar and the first of the next: 49 and 50,
    // 99 and 100, 149 and 150.
    for (const int x : {49, 50, 99, 100, 149, 150})
        EXPECT_TRUE(NearColour(edged.getPixelAt(x, 50), edge)) << x << " " << edged.getPixelAt(x, 50).toString();
    EXPECT_EQ(edged.getPixelAt(25, 50).getARGB(), bar.getARGB());
    EXPECT_TRUE(NearColour(edged.getPixelAt(0, 50), edge)) << "the frame";
    // Under the frame's corner the bar's rounded corner leaves some background.
    EXPECT_FALSE(NearColour(edged.getPixelAt(0, 0), edged.getPixelAt(0, 50))) << "rounded top corners";

    // The same table is painted again without edges, so neither the lines nor the frame at x = 0
    // may remain from the first pass.
    const juce::Image plain = look.Paint(true, false);
    for (const int x : {0, 49, 50, 100})
        EXPECT_EQ(plain.getPixelAt(x, 50).getARGB(), bar.getARGB()) << x;
    EXPECT_EQ(plain.getPixelAt(0, 0).getARGB(), bar.getARGB()) << "square without inner edges";
}

TEST(ScriptUILnFTest, ATableBarAtZeroIsALineInABipolarRangeAndNothingInAUnipolarOne)
{
    const juce::uint32 barColour = 0xff4295b1;
    {
        // In -1 to 1 zero lies halfway up the 100 pixels, so a bar at zero is a line one pixel
        // high at row 50; the rows on both sides stay clear.
        ScriptTableLook look({-1.0, 1.0});
        const juce::Image image = look.Paint(true, false);
        EXPECT_EQ(image.getPixelAt(25, 50).getARGB(), barColour) << "the zero line";
        EXPECT_NE(image.getPixelAt(25, 49).getARGB(), barColour);
        EXPECT_NE(image.getPixelAt(25, 51).getARGB(), barColour);
    }
    // In 0 to 1 zero is the floor and the bar has no height. All 100 rows are searched, so a line
    // left at the bottom edge would be found too.
    ScriptTableLook look;
    const juce::Image image = look.Paint(true, false);
    for (int y = 0; y < 100; ++y)
        ASSERT_NE(image.getPixelAt(25, y).getARGB(), barColour) << y;
}

TEST(ScriptUILnFTest, TheHoveredBarShowsItsNumberAndValueInABoxWhileTheMouseIsOverTheTable)
{
    const juce::Colour background(0xff191e25);
    // Black at about a quarter over the background: the red channel goes from 25 to about 19.
    const juce::Colour box = background.overlaidWith(juce::Colour(0x3f000000));
    for (const bool integers : {false, true})
    {
        SCOPED_TRACE(integers ? "integers" : "decimals");
        ScriptTableLook look;
        look.table.SetRange({0.0, 8.0}, integers, 0.0);
        // The read-out counts bars from one, so index 2 is shown as "#3". The value is 3 as well,
        // written "3" for integers and "3.00" otherwise.
        look.table.SetValue(2, false, 3.0);
        look.table.showValueLabel = true;
        // Declared after the look, so the window is gone before the table it shows. It is larger
        // than the table, which leaves room for the pointer to move off it.
        tzr::test::WidgetTestWindow window(300, 200);
        window.Add(look.table, {0, 0, 200, 100});
        EXPECT_EQ(look.Paint(true, false).getPixelAt(3, 3).getARGB(), background.getARGB()) << "nothing hovered";

        // A move over bar 2 through the window's peer, as a user's pointer makes it.
        window.Press(look.table, {}, {125, 90});
        // The box depends on the mouse being over the table. If the move did not arrive, the pixel
        // checks below would tell nothing, so the test stops here.
        ASSERT_TRUE(look.table.isMouseOverOrDragging());
        const juce::Image hovered = look.Paint(true, false);
        vyr::test::KeepTestScreenshot(hovered, integers ? "script-table-read-out-int" : "script-table-read-out");
        const juce::Font font = look.lnf.GetDefaultFont();
        // The box starts at (2, 2) and is the text plus 4 pixels wide and high. With the 14 pixel
        // default font the bottom is 2 + 14 + 4 = 20. The width is measured with the look's own
        // font, so the check holds whatever font the machine provides.
        const int right = 2 + font.getStringWidth(integers ? "#3 - 3" : "#3 - 3.00") + 4;
        const int bottom = 2 + static_cast<int>(font.getHeight()) + 4;
        EXPECT_TRUE(NearColour(hovered.getPixelAt(2, 2), box)) << hovered.getPixelAt(2, 2).toString();
        EXPECT_TRUE(NearColour(hovered.getPixelAt(right - 1, 3), box)) << "the box fits the text";
        // One pixel past the edge must be plain background. The edge pixel itself is not tested,
        // since rounding may decide it.
        EXPECT_EQ(hovered.getPixelAt(right + 1, 3).getARGB(), background.getARGB());
        EXPECT_EQ(hovered.getPixelAt(3, bottom + 1).getARGB(), background.getARGB());
        // Counts bright pixels inside the box. Box and background are both dark, so a brightness
        // above 0.8 can come only from the text.
        int lit = 0;
        for (int y = 4; y < bottom; ++y)
            for (int x = 4; x < right; ++x)
                lit += hovered.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT(lit, 20) << "white text in the box";

        // This point is inside the 300 x 200 window but outside the table, so the table loses the
        // hover and the box must go.
        window.Press(window.window, {}, {250, 150});
        EXPECT_FALSE(look.table.isMouseOverOrDragging());
        EXPECT_EQ(look.Paint(true, false).getPixelAt(3, 3).getARGB(), background.getARGB()) << "the pointer left";
    }
}

TEST(ScriptUILnFTest, ScrollBarsAreSolidOnlyInsideASolidColumnView)
{
    ScriptUILnF lnf;
    vyr::ColumnView view;
    view.setSize(200, 200);
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&lnf);
    bar.setRangeLimits(0.0, 100.0);
    // Half of the range is visible, from its start, so the thumb covers rows 0 to 49 of the 100
    // pixel bar. Row 25 samples the thumb and row 80 the track.
    bar.setCurrentRange(0.0, 50.0);
    bar.setAutoHide(false);
    // The look finds the column view through the bar's parents, so the bar has to be inside it for
    // solidFill to count.
    view.addAndMakeVisible(bar);
    bar.setBounds(0, 0, 12, 100);
    const auto paint = [&](bool solid)
    {
        // Changing the flag needs no repaint call, as each snapshot paints the bar anew.
        view.solidFill = solid;
        return ScriptLnFRender(bar);
    };
    const juce::Image solid = paint(true);
    const juce::Image gradient = paint(false);
    vyr::test::KeepTestScreenshot(solid, "script-scrollbar-solid");
    vyr::test::KeepTestScreenshot(gradient, "script-scrollbar-gradient");
    // The thumb fills the upper half, the track shows below it.
    EXPECT_EQ(solid.getPixelAt(3, 25).getARGB(), 0xff808080u);
    // The same colour at two places across the bar shows that the solid fill is flat; the gradient
    // is compared at similar places below.
    EXPECT_EQ(solid.getPixelAt(8, 25).getARGB(), 0xff808080u);
    EXPECT_EQ(solid.getPixelAt(3, 80).getARGB(), 0xff262626u);
    EXPECT_EQ(solid.getPixelAt(8, 80).getARGB(), 0xff262626u);
    EXPECT_GT(gradient.getPixelAt(3, 25).getBrightness(), gradient.getPixelAt(9, 25).getBrightness())
        << "the thumb darkens across the bar";
    EXPECT_LT(gradient.getPixelAt(2, 80).getBrightness(), gradient.getPixelAt(9, 80).getBrightness())
        << "the track lightens across the bar";
    bar.setLookAndFeel(nullptr);
}

namespace
{
/** The script look, with the base class's direct drawing of labels. */
struct DirectLabelLnF : ScriptUILnF
{
    // Everything but the drawing of labels is inherited from the script look, so fonts and colours
    // agree and a differing pixel can come only from how the text is drawn. The call names the
    // base class, because a virtual call would end up here again.
    void drawLabel(juce::Graphics& g, juce::Label& label) override
    {
        juce::LookAndFeel_V2::drawLabel(g, label);
    }
};

int CountDifferentPixels(const juce::Image& a, const juce::Image& b)
{
    // Images of different size give -1, which fails both kinds of check used below: equal to 0 and
    // greater than 0.
    if (a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST(ScriptUILnFTest, KeptLabelTextDrawsTheBaseClassPixelsThroughEveryChange)
{
    ScriptUILnF kept;
    DirectLabelLnF direct;
    juce::Label keptLabel;
    juce::Label directLabel;
    keptLabel.setLookAndFeel(&kept);
    directLabel.setLookAndFeel(&direct);
    // The changes add up: each step starts from what the earlier ones left. Each alters one thing
    // the kept text image depends on, so an image that is not renewed shows at its own step. The
    // last, longer name is thus drawn disabled, in the 40 x 12 label, at the bottom right.
    const std::function<void(juce::Label&)> changes[] = {
        [](juce::Label& l) { l.setText("Knob12", juce::dontSendNotification); },
        [](juce::Label&) {}, // painted again unchanged: from the kept image
        [](juce::Label& l) { l.setText("0.47", juce::dontSendNotification); },
        [](juce::Label& l) { l.setColour(juce::Label::textColourId, juce::Colour(0xff6fc0ff)); },
        [](juce::Label& l) { l.setFont(juce::Font(11.0f)); },
        [](juce::Label& l) { l.setJustificationType(juce::Justification::bottomRight); },
        [](juce::Label& l) { l.setEnabled(false); },
        [](juce::Label& l) { l.setSize(40, 12); }, // the text cut and squeezed
        [](juce::Label& l) { l.setText("", juce::dontSendNotification); },
        [](juce::Label& l) { l.setText("Knob12 and a longer name", juce::dontSendNotification); },
    };
    keptLabel.setSize(90, 20);
    directLabel.setSize(90, 20);
    int step = 0;
    for (const auto& change : changes)
    {
        // Both labels get the same change before either is painted, so they differ in nothing but
        // the look.
        change(keptLabel);
        change(directLabel);
        const juce::Image keptImage = ScriptLnFRender(keptLabel);
        EXPECT_EQ(CountDifferentPixels(keptImage, ScriptLnFRender(directLabel)), 0) << "step " << step;
        ++step;
    }
    keptLabel.setLookAndFeel(nullptr);
    directLabel.setLookAndFeel(nullptr);
}

TEST(ScriptUILnFTest, KeptTableEdgesFollowTheTablesSizeCountColourAndEnabling)
{
    // One look paints through every change; a fresh look, with nothing kept, paints the same state.
    ScriptTableLook look;
    // Each entry changes one thing at a time, so a failure names the property the kept edges did
    // not follow. With seven bars on 150 pixels a bar is about 21.4 wide, so most boundaries fall
    // between whole pixels.
    const std::function<void(ScriptTableLook&)> changes[] = {
        [](ScriptTableLook&) {},
        [](ScriptTableLook& l) { l.table.SetValue(1, false, 0.7); }, // values leave the edges kept
        [](ScriptTableLook& l) { l.table.setSize(150, 80); },
        [](ScriptTableLook& l) { l.table.SetNumValues(7); },
        [](ScriptTableLook& l)
        { l.table.setColour(ScriptUILnF::kTableInnerEdgeColourId, juce::Colour(0x80ff0000)); },
        [](ScriptTableLook& l) { l.table.setEnabled(false); },
    };
    // Holds pointers into the array above, which lives until the end of the test.
    std::vector<const std::function<void(ScriptTableLook&)>*> applied;
    for (const auto& change : changes)
    {
        change(look);
        applied.push_back(&change);
        // The fresh table goes through all changes so far, in the same order, but is painted only
        // once at the end. Any difference must then come from what the first look kept between its
        // paints.
        ScriptTableLook fresh;
        for (const auto* done : applied)
            (*done)(fresh);
        EXPECT_EQ(CountDifferentPixels(look.Paint(false, true), fresh.Paint(false, true)), 0)
            << "after change " << applied.size();
    }
    // Two tables of one size share the kept edges, each showing its own bars.
    TableEditor other;
    // The same look object, so edges it has kept for the first table can be used for this one.
    // Size, count, colour and disabled state are set by hand to match where the changes above
    // ended.
    other.setLookAndFeel(&look.lnf);
    other.setSize(look.table.getWidth(), look.table.getHeight());
    other.SetNumValues(7);
    other.setEnabled(false);
    other.setColour(ScriptUILnF::kTableInnerEdgeColourId, juce::Colour(0x80ff0000));
    other.SetRange({0.0, 1.0}, false, 0.0);
    other.getProperties().set(TableEditor::kFillStyleProperty, 0);
    other.getProperties().set(TableEditor::kDrawInnerEdgeProperty, true);
    // Painted before the values are copied. If the kept image held bars as well as edges, this
    // table would already show those of the other.
    const juce::Image before = ScriptLnFRender(other);
    for (unsigned bar = 0; bar < 7; ++bar)
        other.SetValue(bar, false, look.table.GetValue(bar));
    EXPECT_GT(CountDifferentPixels(before, ScriptLnFRender(other)), 0) << "its own bars";
    // With equal values the two tables must match exactly, so sharing the edges changes nothing in
    // the picture.
    EXPECT_EQ(CountDifferentPixels(ScriptLnFRender(other), look.Paint(false, true)), 0) << "the same values";
    other.setLookAndFeel(nullptr);
}

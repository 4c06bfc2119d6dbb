// The base look-and-feel's colour scheme, row by row, its widget cursors, the multi slider's bars and the file
// list row, checked on the pixels each drawing leaves in an image.
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/MultiSlider.h"

#include "Vyr/UI/Widgets/JuceKeyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace vyr
{
namespace
{
using SchemeRow = std::pair<int, std::uint32_t>;

// The system's own ids with their defaults. The file browser's family (0x20006000 to 0x2000600b) is left out:
// the browser still brings its own light defaults.
constexpr SchemeRow kOwnRows[] = {
    {0x20002000, 0x33000000}, {0x20002001, 0xffc4c8cc}, {0x20002002, 0x33d4d4d4}, {0x20002003, 0xffd9dde2},
    {0x20002004, 0x80000000}, {0x20002005, 0x80000000}, {0x20002006, 0x807f7f7f}, {0x20002007, 0xff808080},
    {0x20002008, 0x80808080}, {0x20002009, 0xffff0000}, {0x2000200a, 0xff000000}, {0x2000200b, 0xffffa500},
    {0x20003000, 0xffc5c5c5}, {0x20003001, 0xffd6d6d6}, {0x20003002, 0xff000000}, {0x20003003, 0xff000000},
    {0x20003100, 0xffeeeeee}, {0x20003101, 0xffa1a1a1}, {0x20003102, 0xff000000}, {0x20003103, 0xffffffff},
    {0x20003104, 0xff808080}, {0x20003105, 0x00ffffff}, {0x20003106, 0x00ffffff}, {0x20004000, 0x99000000},
    {0x20004001, 0xffffffff}, {0x20005000, 0xff808080}, {0x20005001, 0xff808080}, {0x20005002, 0xff0476ff},
    {0x20005003, 0xff000080}, {0x20005004, 0x7fffffff}, {0x2000500a, 0x7fffffff}, {0x20005005, 0x4c00ffff},
    {0x20005006, 0xffffffff}, {0x20005007, 0xff000000}, {0x20005008, 0x4c00ffff}, {0x20005009, 0xff3efefe},
    {0x20008000, 0xff0000ff}, {0x20009000, 0xffa2a2a2}, {0x20009001, 0xff3b3b3b}, {0x20009002, 0xffffffff},
    {0x20012000, 0x40000000}, {0x20012001, 0xffffa500}, {0x20013000, 0xff000000}, {0x20013001, 0x00ffffff},
    {0x20013002, 0x99000000}, {0x20014000, 0xff000000}, {0x20014001, 0xff000000}, {0x20014002, 0xffffffff},
    {0x20014003, 0xb2000000}, {0x20015000, 0x00000000}, {0x20015001, 0xffeeeeee}, {0x20015002, 0x80000000},
    {0x20015003, 0xff000000}, {0x20015004, 0xffffffff}, {0x20016000, 0x3fffffff}, {0x20016001, 0x7fffffff},
    {0x20016002, 0xff202020}, {0x20017000, 0xff000000}, {0x20017001, 0xffdddddd}, {0x20017002, 0xffffffff},
    {0x20017003, 0xff008000}, {0x20017004, 0xffff0000}, {0x20017005, 0x1affffff}, {0x20017006, 0xffffffff},
    {0x20018000, 0xffffa500}, {0x20019000, 0x1a000000}, {0x20019001, 0x800000ff}, {0x20019002, 0x80d3d3d3},
    {0x20020000, 0x4cffffff}, {0x20020001, 0x22ffffff}, {0x20020002, 0x0affffff}, {0x20021000, 0xff1a1a1a},
    {0x20021001, 0xff4169e1}, {0x20022000, 0xfff00014}, {0x20022001, 0xfff0a014}, {0x20022002, 0xffdcdc14},
    {0x20022003, 0xffa0dc14}, {0x20022004, 0xff28a028}, {0x20022006, 0xff142814}, {0x20022007, 0xff505050},
    {0x20022008, 0xff000000}, {0x20024000, 0xff000000}, {0x20024001, 0x4c808080}, {0x30000001, 0xff000000},
    {0x30000002, 0xff111111},
};

// Rows for widgets whose ids JUCE itself names. The values are ARGB with alpha in the top byte:
// 0xb2333333 is a dark grey at 178 / 255, about 70 percent, and 0x00000000 draws nothing. Unlike
// the rows above, these are compared by value only, so a change to the scheme has to be repeated
// here or the test fails.
const SchemeRow kJuceRows[] = {
    {juce::TextButton::buttonColourId, 0xffeeeeee},
    {juce::TextButton::buttonOnColourId, 0xffa1a1a1},
    {juce::TextButton::textColourOnId, 0xff000000},
    {juce::TextButton::textColourOffId, 0xff000000},
    {juce::DrawableButton::backgroundColourId, 0xffeeeeee},
    {juce::DrawableButton::backgroundOnColourId, 0xffa1a1a1},
    {juce::ComboBox::buttonColourId, 0xffeeeeee},
    {juce::ComboBox::outlineColourId, 0xb2333333},
    {juce::ComboBox::backgroundColourId, 0xffeeeeee},
    {juce::ComboBox::textColourId, 0xff000000},
    {juce::ToggleButton::textColourId, 0xff000000},
    {juce::TextEditor::backgroundColourId, 0xffffffff},
    {juce::TextEditor::textColourId, 0xff000000},
    {juce::TextEditor::highlightColourId, 0xff000000},
    {juce::TextEditor::highlightedTextColourId, 0xffffffff},
    {juce::TextEditor::outlineColourId, 0x00000000},
    {juce::TextEditor::focusedOutlineColourId, 0xb2333333},
    {juce::TextEditor::shadowColourId, 0x38000000},
    {juce::CaretComponent::caretColourId, 0xff000000},
    {juce::Label::backgroundColourId, 0x00000000},
    {juce::Label::textColourId, 0xff000000},
    {juce::Label::outlineColourId, 0x00000000},
    {juce::ScrollBar::backgroundColourId, 0x00000000},
    {juce::ScrollBar::thumbColourId, 0xffffffff},
    {juce::TreeView::linesColourId, 0x3f000000},
    {juce::TreeView::backgroundColourId, 0x0f000000},
    {juce::PopupMenu::backgroundColourId, 0xffffffff},
    {juce::PopupMenu::textColourId, 0xff000000},
    {juce::PopupMenu::headerTextColourId, 0xff000000},
    {juce::PopupMenu::highlightedTextColourId, 0xffffffff},
    {juce::PopupMenu::highlightedBackgroundColourId, 0x995d5d5d},
    {juce::ListBox::backgroundColourId, 0xffffffff},
    {juce::ListBox::outlineColourId, 0xb2333333},
    {juce::ListBox::textColourId, 0xff000000},
    {juce::Slider::backgroundColourId, 0x00000000},
    {juce::Slider::thumbColourId, 0xffeeeeee},
    {juce::Slider::trackColourId, 0x7fffffff},
    {juce::Slider::rotarySliderFillColourId, 0x7feeeeee},
    {juce::Slider::rotarySliderOutlineColourId, 0x66000000},
    {juce::Slider::textBoxTextColourId, 0xff000000},
    {juce::Slider::textBoxBackgroundColourId, 0xffffffff},
    {juce::Slider::textBoxHighlightColourId, 0x40ededed},
    {juce::Slider::textBoxOutlineColourId, 0xb2333333},
    {juce::TooltipWindow::backgroundColourId, 0xffeeeebb},
    {juce::TooltipWindow::textColourId, 0xff000000},
    {juce::TooltipWindow::outlineColourId, 0x4c000000},
    {juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x3f000000},
    {juce::MidiKeyboardComponent::keyDownOverlayColourId, 0x7f000000},
    {juce::MidiKeyboardComponent::textLabelColourId, 0xff000000},
};

// Takes the image size from the component, so the component must have been given its bounds first.
// The image starts out transparent, which lets the callers read alpha 0 as "nothing drawn here".
juce::Image PaintInto(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

/** Pixels in the columns [from, to) whose colour is close to the given one (text is drawn anti-aliased). */
int PixelsOfColour(const juce::Image& image, int from, int to, juce::Colour colour)
{
    // getPixelAt undoes the alpha premultiplication, so a half-covered edge pixel of a letter
    // still reports nearly the full text colour. The fainter the pixel, the coarser that gets: at
    // alpha 40 one stored step is about 255 / 40 = 6.4 in a channel, which still fits the
    // tolerance of 8. Fainter pixels are left out. Text blended over an opaque background counts
    // only where it covers the pixel almost fully.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = from; x < to; ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            if (pixel.getAlpha() > 40 && std::abs(pixel.getRed() - colour.getRed()) < 8 &&
                std::abs(pixel.getGreen() - colour.getGreen()) < 8 && std::abs(pixel.getBlue() - colour.getBlue()) < 8)
                ++count;
        }
    return count;
}

TEST(VyrLookAndFeelSchemeTest, AFreshLookHoldsEveryRowOfTheSchemeAndNothingForTheGaps)
{
    VyrLookAndFeel look;
    for (const auto& [id, argb] : kOwnRows)
    {
        // Needed besides the value check: JUCE answers black for an id that nobody set, so a
        // missing row whose expected value is 0xff000000, such as 0x2000200a, would pass on its
        // colour alone.
        EXPECT_TRUE(look.isColourSpecified(id)) << std::hex << id;
        EXPECT_EQ(look.findColour(id).getARGB(), argb) << std::hex << id;
    }
    for (const auto& [id, argb] : kJuceRows)
        EXPECT_EQ(look.findColour(id).getARGB(), argb) << std::hex << id;
    // Not in the scheme: what JUCE answers for an id nobody set.
    for (const int gap : {0x20022005, 0x20023000})
        EXPECT_FALSE(look.isColourSpecified(gap)) << std::hex << gap;
}

TEST(VyrLookAndFeelSchemeTest, WidgetCursorsZeroAndOneArePointingHandsAndEveryOtherIsNormal)
{
    VyrLookAndFeel look;
    for (const int index : {0, 1})
        EXPECT_TRUE(look.GetWidgetCursor(index) == juce::MouseCursor::PointingHandCursor) << index;
    // -1 and 2 are the direct neighbours of the valid pair, and 7 lies well beyond it, so an index
    // out of range must be harmless on both sides.
    for (const int index : {-1, 2, 7})
        EXPECT_TRUE(look.GetWidgetCursor(index) == juce::MouseCursor::NormalCursor) << index;
    EXPECT_EQ(look.CreateTableEditor(8, false), nullptr) << "the table builds its plain editor";
}

// Two bars share a 100 x 100 slider, so each is 50 pixels wide and the tests sample their middle
// columns, x = 25 and x = 75. The slider is painted without a window. A test sets range, values
// and selection first and then renders, since an image already taken doesn't follow later changes.
class MultiSliderBarsTest : public ::testing::Test
{
  protected:
    MultiSliderBarsTest()
    {
        slider.setLookAndFeel(&look);
        slider.setSize(100, 100);
        slider.SetNumValues(2);
    }
    // The destructor body runs before any member is destroyed, so the slider lets go of the look
    // while both still exist.
    ~MultiSliderBarsTest() override { slider.setLookAndFeel(nullptr); }

    /** Rows of the bar's middle column drawn in the bar colour. */
    int BarRows(const juce::Image& image, int x) const
    {
        // Leaves out the top two and bottom two rows so that the frame isn't counted, which makes
        // 96 the most a bar can reach here. Any pixel that isn't fully transparent counts,
        // whatever its colour.
        int rows = 0;
        for (int y = 2; y < image.getHeight() - 2; ++y)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                ++rows;
        return rows;
    }

    // Must stay declared before the slider: members are destroyed in reverse order, so the look
    // outlives the slider that used it.
    VyrLookAndFeel look;
    MultiSlider slider;
};

TEST_F(MultiSliderBarsTest, ABarOnTheZeroLineShowsALineOnlyInABipolarRange)
{
    // With -1 to 1 the zero line falls at half height, row 50. Bar 0 has no height of its own
    // there, so the single row found is the line drawn in its place.
    slider.SetRange({-1.0, 1.0}, false, 0.0);
    slider.SetValue(1, false, 1.0);
    juce::Image image = PaintInto(slider);
    EXPECT_EQ(BarRows(image, 25), 1) << "bar 0 sits on the zero line";
    EXPECT_EQ(image.getPixelAt(25, 50).getARGB(), 0xffeeeeeeu);
    // The bar fills rows 0 to 49, and BarRows skips the first two: 50 - 2 = 48.
    EXPECT_EQ(BarRows(image, 75), 48) << "bar 1 rises from the middle to the top";

    // Zero is now the bottom edge, so a bar at 0 has no height and no line takes its place. The
    // frame's rows don't show up in the count, because BarRows skips them.
    slider.SetRange({0.0, 1.0}, false, 0.0);
    slider.SetValue(0, false, 0.0);
    image = PaintInto(slider);
    EXPECT_EQ(BarRows(image, 25), 0) << "nothing but the frame";
}

TEST_F(MultiSliderBarsTest, ASelectedBarIsDarkenedAndEveryBarIsFramedInHalfBlack)
{
    // Both bars get the same full value, so row 50 lies inside each and the selection is the only
    // thing that can make the two samples differ.
    slider.SetValue(0, false, 1.0);
    slider.SetValue(1, false, 1.0);
    slider.selectedIndex = 1u;
    const juce::Image image = PaintInto(slider);
    const juce::Colour plain = image.getPixelAt(25, 50);
    const juce::Colour selected = image.getPixelAt(75, 50);
    EXPECT_EQ(plain.getARGB(), 0xffeeeeeeu);
    // The plain bar's brightness is 0xee / 255, about 0.93, so the selected one should be near
    // 0.65; the tolerance covers rounding to 8-bit channels.
    EXPECT_NEAR(selected.getBrightness(), plain.getBrightness() * 0.7f, 0.02f);
    // The frame, one pixel at bars this wide, in black at half alpha over the bar.
    EXPECT_LT(image.getPixelAt(0, 50).getBrightness(), 0.6f);
    // Black at half alpha over 0.93 gives about 0.47. The two bounds tell that from a solid black
    // frame, at 0, and from a bar without a frame.
    EXPECT_GT(image.getPixelAt(0, 50).getBrightness(), 0.3f);
}

TEST(VyrLookAndFeelSchemeTest, AFileRowShowsSizeAndDateOnlyWhenWideAndForFiles)
{
    VyrLookAndFeel look;
    // Each part of the row gets a colour of its own, red for the name, green for the selection and
    // grey for size and date, so counting pixels by colour shows which text landed in which
    // columns.
    look.setColour(juce::DirectoryContentsDisplayComponent::textColourId, juce::Colours::red);
    look.setColour(juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colours::green);
    const juce::Colour grey(0xff555555);
    const auto row = [&](int width, bool directory, bool selected)
    {
        juce::Image image(juce::Image::ARGB, width, 24, true);
        juce::Graphics g(image);
        // The name is far too long for any width used here, so it always reaches the limit of its
        // column and the place where it is cut off can be tested. No icon is passed, yet a
        // document icon is expected in the drawing.
        look.DrawFileRow(g, width, 24, "A rather long file name that runs on and on and on across the whole row.wav", nullptr, "12 KB",
                         "1 Jan 2026", directory, selected);
        return image;
    };

    const juce::Image wide = row(600, false, false);
    const int p = 420; // round(0.7 x 600)
    const int q = 480; // round(0.8 x 600)
    EXPECT_GT(PixelsOfColour(wide, 32, p, juce::Colours::red), 0) << "the name";
    // The size and date columns must hold no red at all: the name is cut at x = 420 instead of
    // running on beneath them.
    EXPECT_EQ(PixelsOfColour(wide, p, 600, juce::Colours::red), 0) << "the name stops where the size starts";
    // Each column keeps 8 pixels free at its right, so the size is looked for in 420 to 471 and
    // the date in 480 to 591.
    EXPECT_GT(PixelsOfColour(wide, p, q - 8, grey), 0) << "the size";
    EXPECT_GT(PixelsOfColour(wide, q, 600 - 8, grey), 0) << "the date";
    EXPECT_EQ(PixelsOfColour(wide, 600 - 8, 600, grey), 0) << "right margin";
    int icon = 0;
    int gap = 0;
    // The conditional picks the counter to raise: columns 2 to 27 belong to the icon's box, while
    // 0, 1 and 28 to 31 must stay empty on every row. The name starts at 32.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            (x >= 2 && x < 28 ? icon : gap) += wide.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(icon, 0) << "the document icon within its box";
    EXPECT_EQ(gap, 0);
    // The top right pixel lies in the free margin, so only a selection background could colour it.
    EXPECT_EQ(wide.getPixelAt(599, 1).getAlpha(), 0) << "not selected";

    // Each row breaks one condition: the first is a file but only 450 wide, the second is 600 wide
    // but a folder. Either is enough to drop the size and date, and both are selected to check the
    // highlight as well.
    for (const auto& [image, what] :
         {std::pair{row(450, false, true), "narrow"}, std::pair{row(600, true, true), "folder"}})
    {
        // Red text blended over the green highlight has no blue in it, so no edge pixel can be
        // mistaken for the grey, which has 0x55 in every channel.
        EXPECT_EQ(PixelsOfColour(image, 32, image.getWidth(), grey), 0) << what;
        // Where the size would have started: 315 in the narrow row and 420 in the folder's. Red
        // beyond it shows that the name took over the space of the dropped columns.
        const int sizeColumn = juce::roundToInt(0.7f * static_cast<float>(image.getWidth()));
        EXPECT_GT(PixelsOfColour(image, sizeColumn, image.getWidth(), juce::Colours::red), 0)
            << what << ": the name runs across the row";
        // juce::Colours::green is 0xff008000, not full green. An exact match shows that the
        // highlight is opaque and reaches the last column.
        EXPECT_EQ(image.getPixelAt(image.getWidth() - 1, 1).getARGB(), 0xff008000u) << what << ": selected";
    }
}
} // namespace
} // namespace vyr

// The system's button: which clicks press it, the display mode it starts in, disabled drawing, high-density
// bitmaps and the frames of image strips, drawn into images and clicked through a real window.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/Widgets/Button.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::WidgetTestWindow;
using vyr::Button;

/** The largest alpha of any pixel: how opaque the most opaque part of a drawing came out. */
int ButtonMaxAlpha(const juce::Image& image)
{
    // Starting from 0 makes a fully transparent drawing return 0, which the tests read as "nothing
    // was drawn".
    int most = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = std::max(most, static_cast<int>(data.getPixelColour(x, y).getAlpha()));
    return most;
}

// Paints the button into an image without needing a window. At scale 1.0 one image pixel is one
// component unit, so a test can look up pixel (5, 5) of a 10 by 10 button directly.
juce::Image ButtonSnapshot(Button& button)
{
    return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
}

/** A solid black square, written as an SVG file of the test's own. */
juce::File ButtonSquareSvg(const juce::TemporaryFile& folder)
{
    // TemporaryFile only picks an unused name, so the directory has to be made before a file can
    // be written into it.
    folder.getFile().createDirectory();
    juce::File file = folder.getFile().getChildFile("square.svg");
    // The square fills the whole view box, so its pixels are opaque and any lower alpha in a
    // snapshot comes from the button and not from the picture.
    file.replaceWithText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">"
        "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#000000\"/></svg>");
    return file;
}

TEST(ButtonTest, OnlyAPlainLeftClickClicks)
{
    struct Case
    {
        // Printed when the expectation fails, to tell which row of the table it was.
        const char* what;
        juce::ModifierKeys mods;
        int clicks;
    };
    const Case cases[] = {
        {"left", juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1},
        {"left with shift",
         juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 1},
        {"right", juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 0},
        {"ctrl left",
         juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 0},
        {"middle", juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), 0},
    };
    for (const Case& c : cases)
    {
        // A new window and button for each row keep the click count and the mouse state of one
        // case out of the next.
        WidgetTestWindow window;
        Button button("Go");
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        window.Add(button, {10, 10, 60, 24});
        window.Click(button, c.mods);
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }
}

TEST(ButtonTest, NamedButtonsShowTheirTextUnnamedOnesTheToggleDrawing)
{
    Button named("Stop");
    EXPECT_EQ(named.GetDisplayMode(), Button::text);
    EXPECT_EQ(named.getButtonText(), "Stop");
    EXPECT_FALSE(named.getWantsKeyboardFocus());
    Button unnamed;
    EXPECT_EQ(unnamed.GetDisplayMode(), Button::toggle);
    unnamed.setSize(30, 30);
    unnamed.setToggleState(true, juce::dontSendNotification);
    // Only the presence of some drawing is checked, so the look of the toggle can change without
    // breaking this test.
    EXPECT_GT(ButtonMaxAlpha(ButtonSnapshot(unnamed)), 0) << "the toggle drawing draws something";
}

TEST(ButtonTest, DisabledDrawablesAreAQuarterOpaqueAndTextHalf)
{
    Tessorin product; // the volumes through which pictures are read
    juce::TemporaryFile folder;
    const juce::File svg = ButtonSquareSvg(folder);
    Button button;
    Button::Images images;
    images.normal = vyr::String(svg.getFullPathName().toRawUTF8());
    images.colour = juce::Colours::red;
    images.width = 20;
    images.height = 20;
    // No picture for the on state was filled in, yet the on drawable exists afterwards because it
    // is made from the normal one.
    button.SetImages(images, false);
    ASSERT_NE(button.GetNormalDrawable(), nullptr);
    ASSERT_NE(button.GetOnDrawable(), nullptr) << "a copy of the normal drawing";
    EXPECT_EQ(button.GetDisplayMode(), Button::drawables);
    // The width comes from images.width; the test never calls setSize on this button.
    EXPECT_EQ(button.getWidth(), 20);
    EXPECT_EQ(ButtonMaxAlpha(ButtonSnapshot(button)), 255);
    button.setEnabled(false);
    // A quarter of 255 is 63.75; the tolerance of 2 absorbs rounding in the blending.
    EXPECT_NEAR(ButtonMaxAlpha(ButtonSnapshot(button)), 64, 2);

    Button text("WWWW");
    text.setSize(120, 50);
    // Large, wide letters have strokes thick enough to cover whole pixels. With small text,
    // antialiasing could keep even the strongest pixel below 255 and spoil both comparisons.
    text.SetFont(juce::Font(40.0f));
    // Background and outline are made transparent so that the largest alpha can come only from the
    // text.
    text.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    text.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    text.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    EXPECT_EQ(ButtonMaxAlpha(ButtonSnapshot(text)), 255);
    text.setEnabled(false);
    // Half of 255 is 127.5, twice the opacity a disabled drawable gets.
    EXPECT_NEAR(ButtonMaxAlpha(ButtonSnapshot(text)), 128, 2);
}

TEST(ButtonTest, AMissingDrawableDrawsNothing)
{
    Button button;
    Button::Images images;
    images.normal = vyr::String("resource/images/none/missing.svg");
    images.width = 20;
    images.height = 20;
    button.SetImages(images, false);
    EXPECT_EQ(button.GetNormalDrawable(), nullptr);
    EXPECT_EQ(button.GetOnDrawable(), nullptr);
    // The button does not fall back to its text or toggle drawing when the picture cannot be
    // loaded.
    EXPECT_EQ(ButtonMaxAlpha(ButtonSnapshot(button)), 0);
}

TEST(ButtonTest, DoubleDensityBitmapsGiveHalfTheirSize)
{
    juce::Image off(juce::Image::ARGB, 40, 30, true);
    juce::Image on(juce::Image::ARGB, 44, 20, true);
    // Only the off image is marked as double density; the on image carries no property, yet the
    // scale of 2 holds for the size taken from both.
    off.getProperties()->set(vyr::ImageScaleFactorKey, 2);
    Button button;
    button.SetBitmapImages(off, on);
    EXPECT_EQ(button.GetDisplayMode(), Button::twoImages);
    // The larger extent of the two images is divided by the scale: max(40, 44) / 2 = 22 wide and
    // max(30, 20) / 2 = 15 high.
    EXPECT_EQ(button.getWidth(), 22);
    EXPECT_EQ(button.getHeight(), 15);
    juce::Image plain(juce::Image::ARGB, 40, 30, true);
    // Passing a third image is what moves the button from twoImages to threeImages.
    button.SetBitmapImages(plain, on, plain);
    EXPECT_EQ(button.GetDisplayMode(), Button::threeImages);
    EXPECT_EQ(button.getWidth(), 44) << "no scale property: scale 1";
}

TEST(ButtonTest, StripFramesFollowTheState)
{
    // Three frames stacked: red, green, blue.
    juce::Image strip(juce::Image::ARGB, 10, 30, true);
    {
        // The inner block ends the Graphics before the strip is used, so its drawing is finished
        // by then.
        juce::Graphics g(strip);
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, 10, 10);
        g.setColour(juce::Colours::lime);
        g.fillRect(0, 10, 10, 10);
        g.setColour(juce::Colours::blue);
        g.fillRect(0, 20, 10, 10);
    }
    Button button;
    // The same strip serves as off and on image, so the frame number alone tells the states apart.
    // Mode and size are set afterwards because SetBitmapImages chooses both itself.
    button.SetBitmapImages(strip, strip);
    button.SetDisplayMode(Button::threeFrameStrip);
    button.setSize(10, 10);
    struct Case
    {
        bool on, highlighted, pressed;
        int frame;
    };
    // The rows fix the precedence: pressed gives frame 1 whatever else holds, then highlighted
    // gives 2 even while on, then on gives 1, and otherwise the frame is 0.
    for (const Case& c :
         {Case{false, false, false, 0}, Case{false, false, true, 1}, Case{true, true, false, 2},
          Case{true, false, false, 1}, Case{false, true, false, 2}, Case{true, true, true, 1}})
    {
        button.setToggleState(c.on, juce::dontSendNotification);
        // No frame has the number -1, so a call that leaves the variable unwritten fails the
        // check.
        int frame = -1;
        EXPECT_EQ(button.GetBitmapFor(c.highlighted, c.pressed, frame), strip);
        EXPECT_EQ(frame, c.frame) << c.on << c.highlighted << c.pressed;
    }
    button.setToggleState(false, juce::dontSendNotification);
    EXPECT_EQ(ButtonSnapshot(button).getPixelAt(5, 5), juce::Colours::red) << "frame 0 drawn";
    button.setToggleState(true, juce::dontSendNotification);
    // Frame 1 covers rows 10 to 19 of the strip, so component row 5 shows strip row 15, which is
    // lime.
    EXPECT_EQ(ButtonSnapshot(button).getPixelAt(5, 5), juce::Colours::lime) << "on: frame 1";
    // With four frames, on and pressed has a frame of its own, 3, where the three-frame mode gives
    // 1. Only the number is asked for and nothing is drawn, so the three-frame picture will do
    // here.
    button.SetDisplayMode(Button::fourFrameStrip);
    int frame = -1;
    button.GetBitmapFor(false, true, frame);
    EXPECT_EQ(frame, 3) << "on and pressed";
}

TEST(ButtonTest, ModeZeroOverlaysWhileOnOrHeld)
{
    // The image is fully transparent, so any alpha in a snapshot must come from the overlay.
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    Button button;
    button.SetBitmapImages(image, image);
    button.SetDisplayMode(Button::offImageWithOverlay);
    button.setSize(10, 10);
    button.setClickingTogglesState(true);
    EXPECT_EQ(ButtonSnapshot(button).getPixelAt(5, 5).getAlpha(), 0);
    button.setToggleState(true, juce::dontSendNotification);
    // The bound of 100 asks for a clearly visible overlay without fixing its exact opacity.
    EXPECT_GT(ButtonSnapshot(button).getPixelAt(5, 5).getAlpha(), 100) << "toggled on: overlay";
}
} // namespace
} // namespace tzr

// The slider's thumb-image and drawable modes, checked on the pixels it paints, and its value bubble.
#include "Tessorin/Tessorin.h"
#include "Vyr/UI/Widgets/Slider.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
/** Where the red of the thumb lies along a row or column of the slider's painting: its first index, or -1. */
int FirstRedThumbPixel(const juce::Image& image, bool alongX, int across)
{
    // `across` stays fixed on the other axis while the scan runs along this one. JUCE reads a
    // position outside the image as transparent, so a wrong `across` ends as -1 rather than a
    // crash.
    const int length = alongX ? image.getWidth() : image.getHeight();
    for (int i = 0; i < length; ++i)
    {
        const juce::Colour pixel = alongX ? image.getPixelAt(i, across) : image.getPixelAt(across, i);
        // Blue is left out of the test. Opaque blue still fails on red, white fails on green, and
        // an unpainted pixel fails on alpha.
        if (pixel.getRed() > 200 && pixel.getGreen() < 60 && pixel.getAlpha() > 200)
            return i;
    }
    return -1;
}

juce::Image PaintSliderMode(Slider& slider)
{
    // The last argument clears the image to transparent, so whatever the slider leaves unpainted
    // has alpha 0 and can't pass for the thumb.
    juce::Image image(juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g(image);
    // Painting into an image needs no window or message loop; `true` makes JUCE ignore the
    // component's own alpha level.
    slider.paintEntireComponent(g, true);
    return image;
}

juce::MouseEvent SliderModesMouse(juce::Component& component)
{
    const juce::Time now = juce::Time::getCurrentTime();
    // The event sits at (5, 5) with no button or modifier held, and its press position and time
    // equal its own, so it reads as a first click that hasn't moved.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &component, &component, now, {5.0f, 5.0f}, now, 1, false);
}

TEST(SliderModesTest, AThumbImageMovesAlongTheTrack)
{
    Slider slider(juce::Slider::LinearHorizontal, false);
    slider.setRange(0.0, 1.0);
    slider.setSize(100, 20);
    // This comes first, while the slider is still in its standard mode, so a switch caused by the
    // invalid image would show.
    slider.SetThumbImage(juce::Image());
    EXPECT_EQ(slider.GetMode(), Slider::Mode::Standard) << "an invalid image keeps the mode";

    // A thumb 10 wide on a slider 100 wide leaves 90 pixels of travel. The three starts below are
    // value times 90: 0, 45 and 90.
    juce::Image thumb(juce::Image::ARGB, 10, 20, true);
    thumb.clear(thumb.getBounds(), juce::Colours::red);
    slider.SetThumbImage(thumb);
    ASSERT_EQ(slider.GetMode(), Slider::Mode::ThumbImage);
    struct Case
    {
        double value;
        int thumbStart;
    };
    for (const Case& c : {Case{0.0, 0}, Case{0.5, 45}, Case{1.0, 90}})
    {
        slider.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(FirstRedThumbPixel(PaintSliderMode(slider), true, 10), c.thumbStart) << c.value;
    }

    // Vertical: the thumb rises as the value grows; a "@2x" image counts its logical size.
    juce::Image tall(juce::Image::ARGB, 40, 20, true);
    // At scale 2 these 40 by 20 pixels count as 20 by 10, so the travel on a height of 100 is 90.
    // Taken at its raw height of 20, the thumb would start at 80 for value 0.
    tall.clear(tall.getBounds(), juce::Colours::red);
    tall.getProperties()->set("__ScaleFactor", 2);
    Slider vertical(juce::Slider::LinearVertical, false);
    vertical.setRange(0.0, 1.0);
    vertical.setSize(20, 100);
    vertical.SetThumbImage(tall);
    // Rows count downwards, so the lowest value has the largest index: 0.0 starts at row 90 and
    // 1.0 at row 0.
    for (const Case& c : {Case{0.0, 90}, Case{1.0, 0}})
    {
        vertical.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(FirstRedThumbPixel(PaintSliderMode(vertical), false, 10), c.thumbStart) << c.value;
    }
}

TEST(SliderModesTest, DrawablesStretchTheBackgroundAndMoveTheThumb)
{
    tzr::Tessorin product; // the file system the picture paths resolve through
    // createTempFile only picks an unused name; the directory has to be created before the
    // pictures can be written into it.
    const juce::File folder = juce::File::createTempFile("slider-drawables");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File thumbFile = folder.getChildFile("thumb.svg");
    ASSERT_TRUE(
        thumbFile.replaceWithText("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                  "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>"));
    // The background is 4 by 4, far smaller than the slider, so it can reach both ends of the
    // track only by being stretched.
    const juce::File backFile = folder.getChildFile("back.svg");
    ASSERT_TRUE(backFile.replaceWithText("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                         "<rect width=\"4\" height=\"4\" fill=\"#0000ff\"/></svg>"));
    const String thumbPath(thumbFile.getFullPathName().toRawUTF8());
    const String backPath(backFile.getFullPathName().toRawUTF8());

    // Built vertical on purpose: the style check below then proves that SetDrawables applies the
    // style it is given.
    Slider slider(juce::Slider::LinearVertical, false);
    slider.setRange(0.0, 1.0);
    slider.setSize(100, 10);
    slider.SetDrawables(thumbPath, backPath, juce::Slider::LinearHorizontal);
    ASSERT_EQ(slider.GetMode(), Slider::Mode::Drawables);
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    // The 10 wide thumb travels 90 pixels on a width of 100, so its left edge goes from 0 to 90.
    for (const auto& [value, start] : {std::pair{0.0, 0}, std::pair{1.0, 90}})
    {
        slider.setValue(value, juce::dontSendNotification);
        const juce::Image image = PaintSliderMode(slider);
        EXPECT_EQ(FirstRedThumbPixel(image, true, 5), start) << value;
        // The background is sampled at the end the thumb has left: at value 1 the thumb covers 90
        // to 99 and x = 5 is read, at value 0 it covers 0 to 9 and x = 95 is read.
        EXPECT_EQ(image.getPixelAt(value > 0.5 ? 5 : 95, 5), juce::Colours::blue) << "background stretched";
    }

    // The slider still holds the red thumb from the first call, so -1 also shows that a failed
    // load doesn't leave the earlier picture in place.
    slider.SetDrawables(String((folder.getFullPathName() + "/missing.svg").toRawUTF8()), String(""),
                        juce::Slider::LinearHorizontal);
    EXPECT_EQ(FirstRedThumbPixel(PaintSliderMode(slider), true, 5), -1) << "a missing picture draws nothing";
    folder.deleteRecursively();
}

TEST(SliderModesTest, TheBubbleShowsTheValueFromEntryOrPressToExitOrRelease)
{
    Slider slider(juce::Slider::LinearHorizontal, true);
    slider.setRange(0.0, 10.0, 0.1);
    slider.setValue(2.5, juce::dontSendNotification);
    slider.setSize(100, 20);
    juce::Component window;
    window.setSize(200, 100);
    window.addAndMakeVisible(slider);

    // The mouse handlers are called directly, so the bubble has to exist as soon as each call
    // returns; no messages are pumped in this test.
    slider.mouseEnter(SliderModesMouse(slider));
    ASSERT_NE(slider.GetPopupBubble(), nullptr);
    EXPECT_EQ(slider.GetPopupBubble()->GetText(), slider.getTextFromValue(2.5));
    // The synchronous notification lets the open bubble take the new text before setValue returns.
    // With dontSendNotification listeners would hear nothing.
    slider.setValue(7.5, juce::sendNotificationSync);
    EXPECT_EQ(slider.GetPopupBubble()->GetText(), slider.getTextFromValue(7.5));
    slider.mouseExit(SliderModesMouse(slider));
    EXPECT_EQ(slider.GetPopupBubble(), nullptr);

    slider.mouseDown(SliderModesMouse(slider));
    EXPECT_NE(slider.GetPopupBubble(), nullptr) << "a press opens it again";
    slider.mouseUp(SliderModesMouse(slider));
    EXPECT_EQ(slider.GetPopupBubble(), nullptr);

    // The two reasons for showing no bubble are tried one at a time: first the flag alone on an
    // enabled slider, then the flag back on with the slider disabled.
    slider.popupEnabled = false;
    slider.mouseEnter(SliderModesMouse(slider));
    EXPECT_EQ(slider.GetPopupBubble(), nullptr);
    slider.popupEnabled = true;
    slider.setEnabled(false);
    slider.mouseEnter(SliderModesMouse(slider));
    EXPECT_EQ(slider.GetPopupBubble(), nullptr) << "a disabled slider shows none";

    // Enabled again so that a bubble is open when the test ends. `window` was declared after the
    // slider and is destroyed first, leaving the slider without a parent when its own turn comes.
    slider.setEnabled(true);
    slider.mouseEnter(SliderModesMouse(slider));
    ASSERT_NE(slider.GetPopupBubble(), nullptr);
    // Destroying the slider with its bubble showing takes the bubble along.
}
} // namespace
} // namespace vyr

// The wave views' pictures: lanes, separator, end line and selection of a stereo sine, and the loop page's
// waveform-only setting. The pictures are kept as test artifacts.
#include "Vyr/UI/Wave/WaveTestSupport.h"

#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SimpleWaveView.h"
#include "Vyr/UI/Wave/TimeView.h"
#include "Vyr/UI/Wave/WaveView.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
/** The component painted over an opaque black backdrop, as a window shows it. */
juce::Image WavePixelsOverBlack(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    component.paintEntireComponent(g, true);
    return image;
}

bool WavePixelNear(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance;
}

class WaveViewPixelsTest : public ::testing::Test
{
  protected:
    VyrLookAndFeel lookAndFeel;
    juce::Colour Scheme(int id) const { return lookAndFeel.findColour(id); }
};

TEST_F(WaveViewPixelsTest, AStereoSineShowsTwoLanesTheSeparatorTheEndAndTheSelection)
{
    // 3,000 frames at 10 frames per pixel: the sample ends at x = 300 of a 400-pixel view. A period of 5
    // frames puts two whole periods in every column: each column spans the whole amplitude.
    auto sample = test::MakeWaveSample(2, 3000, 44100.0f,
                                       [](uint32_t f, uint32_t c)
                                       {
                                           const double phase =
                                               2.0 * juce::MathConstants<double>::pi * f / 5.0;
                                           return static_cast<float>((c == 0 ? 0.5 : 0.25) * std::sin(phase));
                                       });
    WaveView view(nullptr);
    view.setLookAndFeel(&lookAndFeel);
    view.showSampleMarkers = false; // as the wave editor shows it
    view.SetMemorySample(sample.get());
    view.setBounds(0, 0, 400, 160);
    view.SetScale(10.0f, 1.0f);
    view.SetSelection(1000, 2000);
    const juce::Image image = WavePixelsOverBlack(view);
    test::KeepTestScreenshot(image, "WaveViewStereoSine");

    // Lanes of 70 pixels below the two 10-pixel strips: centres at 55 and 125, drawn bands of 66.
    const juce::Colour high = Scheme(VyrLookAndFeel::hiWaveColourId);
    const juce::Colour low = Scheme(VyrLookAndFeel::lowWaveColourId);
    const juce::Colour axis = juce::Colours::black.overlaidWith(Scheme(VyrLookAndFeel::axisColourId));
    const juce::Colour separator =
        juce::Colours::black.overlaidWith(Scheme(VyrLookAndFeel::channelSeparatorColourId));
    const juce::Colour selection =
        juce::Colours::black.overlaidWith(Scheme(VyrLookAndFeel::selectionColourId));
    EXPECT_EQ(Scheme(VyrLookAndFeel::selectionColourId).getARGB(), 0x4c00ffffu);

    // Just off each lane's centre: the gradient's middle colour; near the left lane's peak (0.5 x 33 above
    // 55): towards the edge colour.
    for (int centre : {55, 125})
    {
        const juce::Colour nearCentre = image.getPixelAt(12, centre - 2);
        EXPECT_TRUE(WavePixelNear(nearCentre, low, 40)) << centre << " " << nearCentre.toDisplayString(true);
        EXPECT_TRUE(WavePixelNear(image.getPixelAt(350, centre), axis)) << centre; // centre line past the end
    }
    const juce::Colour nearPeak = image.getPixelAt(12, 40);
    EXPECT_GT(nearPeak.getBlue(), low.getBlue());
    EXPECT_LT(std::abs(nearPeak.getBlue() - high.getBlue()), std::abs(low.getBlue() - high.getBlue()));
    // The right lane is half as loud: nothing 15 pixels above its centre.
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(12, 125 - 15), juce::Colours::black));

    EXPECT_TRUE(WavePixelNear(image.getPixelAt(350, 88), separator)); // 55 + 33, between the lanes
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(300, 100), axis));     // the end of the sample
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(350, 100), juce::Colours::black));
    // The selection from x 100 to 200, top to bottom below the strips, over the background and the waveform.
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(150, 24), selection));
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(250, 24), juce::Colours::black));
    const juce::Colour selectedWave = image.getPixelAt(112, 55 + 2); // the same column content, selected
    const juce::Colour plainWave = image.getPixelAt(62, 55 + 2);
    EXPECT_TRUE(
        WavePixelNear(selectedWave, plainWave.overlaidWith(Scheme(VyrLookAndFeel::selectionColourId)), 6))
        << selectedWave.toDisplayString(true) << " over " << plainWave.toDisplayString(true);
    // The ruler along the top and the marker strip's shade below it.
    EXPECT_TRUE(WavePixelNear(image.getPixelAt(398, 1), Scheme(VyrLookAndFeel::timeRulerBackgroundColourId)));
    view.setLookAndFeel(nullptr);
}

TEST_F(WaveViewPixelsTest, TheLoopPageSettingShowsOnlyTheWaveform)
{
    test::WaveSampleFiles files;
    const Path path = files.Write("loop-page.wav", 2, 20000, 44100, 2000.0);
    SimpleWaveView simple;
    simple.setLookAndFeel(&lookAndFeel);
    WaveView& view = simple.GetWaveView();
    view.selectable = false;
    view.showSampleMarkers = false;
    view.SetTimeViewHeight(0);
    view.SetMarkerAreaHeight(0);
    simple.setSize(200, 80);
    simple.SetSample(path);
    ASSERT_TRUE(view.HasSample());
    EXPECT_TRUE(view.GetMarkerView().GetMarkers().empty());
    EXPECT_EQ(view.GetTimeView().getHeight(), 0);
    view.SetSelection(0, 10000); // kept, never drawn
    const juce::Image image = WavePixelsOverBlack(simple);
    EXPECT_LT(test::GoldenImageMismatch(image, "WaveViewLoopPage", 8), 0.01);

    EXPECT_EQ(test::CountWavePixels(image, Scheme(VyrLookAndFeel::timeRulerBackgroundColourId), 1), 0);
    const juce::Colour selection =
        juce::Colours::black.overlaidWith(Scheme(VyrLookAndFeel::selectionColourId));
    EXPECT_EQ(test::CountWavePixels(image, selection, 1), 0);
    EXPECT_EQ(test::CountWavePixels(image, Scheme(VyrLookAndFeel::waveCursorColourId), 1), 0);
    // Lanes start at the top: 40 pixels each, centres at 20 and 60; a sine of 0.5 reaches up to row 11.
    int drawnInTopRows = 0;
    for (int x = 0; x < 200; ++x)
        if (!WavePixelNear(image.getPixelAt(x, 14), juce::Colours::black))
            ++drawnInTopRows;
    EXPECT_GT(drawnInTopRows, 10);
    simple.setLookAndFeel(nullptr);
}
} // namespace
} // namespace vyr

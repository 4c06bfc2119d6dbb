// The compact wave view: fitting, keeping a zoom across layouts, and wheel zoom and scrolling.
#include "Vyr/UI/Wave/WaveTestSupport.h"

#include "Vyr/UI/Wave/SimpleWaveView.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
using test::WaveMouseEvent;

// Every test drives one SimpleWaveView over a generated two-channel file of 40000 frames, so a
// fitted scale is 40000 divided by the view's width. The view starts without a size or a sample,
// and each test picks the order of setSize and SetSample that it needs.
class SimpleWaveViewTest : public ::testing::Test
{
  protected:
    SimpleWaveViewTest() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~SimpleWaveViewTest() override
    {
        // The view goes first, while the look and feel it draws with is still installed. Members
        // outlive this body, so clearing the default here leaves JUCE no pointer to a destroyed
        // lookAndFeel.
        simple.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void Wheel(float deltaY, juce::ModifierKeys mods)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        WaveView& view = simple->GetWaveView();
        // Through the viewport, as a wheel over the waveform travels.
        simple->GetViewport().mouseWheelMove(
            WaveMouseEvent(view, 10.0f, 10.0f, mods).getEventRelativeTo(&simple->GetViewport()), wheel);
    }

    VyrLookAndFeel lookAndFeel;
    test::WaveSampleFiles files;
    // Must follow files, because members are initialised in declaration order and this initialiser
    // calls files.Write.
    Path path = files.Write("simple.wav", 2, 40000);
    std::unique_ptr<SimpleWaveView> simple = std::make_unique<SimpleWaveView>();
};

TEST_F(SimpleWaveViewTest, AViewSetAtZeroSizeFitsAtTheFirstSizedLayout)
{
    // Without a width there is no scale to compute, so the fit stays pending and the default scale
    // holds until setSize, where 40000 / 400 gives 100.
    simple->SetSample(path);
    EXPECT_TRUE(simple->IsFitPending());
    EXPECT_EQ(simple->GetWaveView().GetFramesPerPixel(), wave::kDefaultFramesPerPixel);
    simple->setSize(400, 100);
    EXPECT_FALSE(simple->IsFitPending());
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f);
    EXPECT_EQ(simple->GetWaveView().getWidth(), 400);
    EXPECT_EQ(simple->GetWaveView().getHeight(), 100);
}

TEST_F(SimpleWaveViewTest, AZoomedInViewKeepsItsZoomOnResize)
{
    simple->setSize(400, 100);
    simple->SetSample(path);
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    // One step divides the scale by 1.2, from 100 to about 83.3. The waveform then needs about 480
    // pixels in a 400 pixel viewport, so a horizontal scroll bar takes part of the height.
    Wheel(1.0f, ctrl);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f / 1.2f);
    const int scrollBar = simple->GetViewport().getScrollBarThickness();
    EXPECT_EQ(simple->GetWaveView().getWidth(), static_cast<int>(40000.0 / (100.0f / 1.2f)));
    EXPECT_EQ(simple->GetWaveView().getHeight(), 100 - scrollBar);

    // A fit at 300 pixels would give 133.3, so an unchanged 83.3 shows that the zoom was kept.
    simple->setSize(300, 120);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f / 1.2f);
    EXPECT_EQ(simple->GetWaveView().getHeight(), 120 - scrollBar);

    // Zoomed out until it fits: the next layout fits it again and resets the amplitude.
    Wheel(1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetAmplitude()), 1.2f);
    Wheel(-1.0f, ctrl.withFlags(juce::ModifierKeys::shiftModifier));
    Wheel(-1.0f, ctrl.withFlags(juce::ModifierKeys::shiftModifier));
    simple->setSize(300, 100);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 40000.0f / 300.0f);
    EXPECT_EQ(simple->GetWaveView().GetAmplitude(), 1.0);
}

TEST_F(SimpleWaveViewTest, TheWheelZoomsWithCommandAndScrollsWithout)
{
    simple->setSize(400, 100);
    simple->SetSample(path);
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    Wheel(1.0f, ctrl);
    Wheel(1.0f, ctrl);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f / 1.2f / 1.2f);
    Wheel(-1.0f, ctrl);
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f / 1.2f);
    Wheel(1.0f, ctrl.withFlags(juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), 100.0f / 1.2f / 1.8f);
    EXPECT_EQ(simple->GetWaveView().GetAmplitude(), 1.0);
    // Forty further steps of 1.8 go far past the lower limit, so the scale must stop exactly
    // there.
    for (int i = 0; i < 40; ++i)
        Wheel(1.0f, ctrl.withFlags(juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ(static_cast<float>(simple->GetWaveView().GetFramesPerPixel()), wave::kMinFramesPerPixel);

    const double scale = simple->GetWaveView().GetFramesPerPixel();
    EXPECT_EQ(simple->GetViewport().getViewPositionX(), 0);
    // Scrolling needs the waveform to be wider than the viewport, which the zoom above ensures.
    // The scale is compared exactly because a plain wheel must not touch it.
    Wheel(-1.0f, {});
    EXPECT_GT(simple->GetViewport().getViewPositionX(), 0);
    EXPECT_EQ(simple->GetWaveView().GetFramesPerPixel(), scale);
}
} // namespace
} // namespace vyr

// The modifier rules of the bar-graph widgets: every combination of a left press keeps an editing gesture
// (Ctrl is JUCE's Command on Linux, so it must fine-adjust rather than open the menu), and only the right
// button opens the menu.
#include "Vyr/UI/Widgets/BarDrawModifiers.h"

#include <gtest/gtest.h>

namespace
{
using juce::ModifierKeys;
using vyr::MultiSliderGesture;
using vyr::StepLaneGesture;

struct BarDrawModifiersCase
{
    int flags;
    MultiSliderGesture slider;
    StepLaneGesture lanes;
};

TEST(BarDrawModifiersTest, EachCombinationMapsToOneGesturePerWidget)
{
    constexpr int left = ModifierKeys::leftButtonModifier;
    constexpr int right = ModifierKeys::rightButtonModifier;
    constexpr int ctrl = ModifierKeys::ctrlModifier;
    constexpr int shift = ModifierKeys::shiftModifier;
    constexpr int alt = ModifierKeys::altModifier;
    const BarDrawModifiersCase cases[] = {
        {left, MultiSliderGesture::Draw, StepLaneGesture::Draw},
        {left | ctrl, MultiSliderGesture::FineAdjust, StepLaneGesture::Draw},
        {left | alt, MultiSliderGesture::DrawDefault, StepLaneGesture::DrawZero},
        {left | shift, MultiSliderGesture::Draw, StepLaneGesture::SetLength},
        {left | shift | alt, MultiSliderGesture::DrawDefault, StepLaneGesture::SetLength},
        {left | ctrl | alt, MultiSliderGesture::FineAdjust, StepLaneGesture::DrawZero},
        {left | ctrl | shift, MultiSliderGesture::FineAdjust, StepLaneGesture::SetLength},
        {right, MultiSliderGesture::Menu, StepLaneGesture::Menu},
        {right | ctrl, MultiSliderGesture::Menu, StepLaneGesture::Menu},
        {right | shift | alt, MultiSliderGesture::Menu, StepLaneGesture::Menu},
        {0, MultiSliderGesture::Draw, StepLaneGesture::Draw},
    };
    for (const BarDrawModifiersCase& c : cases)
    {
        const ModifierKeys mods(c.flags);
        EXPECT_EQ(vyr::ClassifyMultiSliderGesture(mods), c.slider) << c.flags;
        EXPECT_EQ(vyr::ClassifyStepLaneGesture(mods), c.lanes) << c.flags;
        EXPECT_EQ(vyr::IsBarMenuClick(mods), (c.flags & right) != 0) << c.flags;
    }
    EXPECT_TRUE(ModifierKeys(ctrl).isCommandDown()) << "the rule above assumes Command is Ctrl here";
}
} // namespace

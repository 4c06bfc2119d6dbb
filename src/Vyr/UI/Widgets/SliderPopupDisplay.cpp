/*
 * Sizes, places and draws the value bubble of a slider. UpdateText is the entry point: it stores
 * the text, measures it through getContentSize, chooses the allowed sides and has the JUCE base
 * class position the bubble, which later calls paintContent. Measuring and drawing share one font,
 * chosen in the constructor.
 */
#include "Vyr/UI/Widgets/SliderPopupDisplay.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/Slider.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kSliderBubbleFontHeight = 15.0f;

/** The bounding box of a rectangle's mapped corners, outward to whole pixels. */
juce::Rectangle<int> MapSliderBubbleRectangle(juce::Rectangle<int> area,
                                              const juce::AffineTransform& transform)
{
    // Example: x 10 and width 15 at scale 0.5 span 5 to 12.5, which becomes 5 to 13.
    const juce::Rectangle<float> mapped = area.toFloat().transformedBy(transform);
    const int left = static_cast<int>(std::floor(mapped.getX()));
    const int top = static_cast<int>(std::floor(mapped.getY()));
    const int right = static_cast<int>(std::ceil(mapped.getRight()));
    const int bottom = static_cast<int>(std::ceil(mapped.getBottom()));
    return {left, top, right - left, bottom - top};
}
} // namespace

VyrSliderPopupDisplayComponent::VyrSliderPopupDisplayComponent(Slider& slider, bool scaleToSlider)
    : targetSlider(slider)
{
    setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below);
    // The bubble has no parent yet, so this is the default look and feel; one of another class
    // gives the plain JUCE font.
    auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel());
    bubbleFont = lookAndFeel != nullptr ? lookAndFeel->GetDefaultFont(kSliderBubbleFontHeight)
                                        : juce::Font(kSliderBubbleFontHeight);
    if (scaleToSlider)
    {
        const float scale = juce::Component::getApproximateScaleFactorForComponent(&slider);
        setTransform(juce::AffineTransform::scale(scale));
    }
    setOpaque(false);
    setAlwaysOnTop(true);
}

void VyrSliderPopupDisplayComponent::UpdateText(const juce::String& newText)
{
    if (newText != bubbleText)
    {
        bubbleText = newText;
        repaint();
    }
    // The placing below runs even for an unchanged text, since the slider may have moved. Screen
    // rectangles are divided by the bubble's scale to match its own coordinates: at scale 2, a
    // 1920 wide monitor counts as 960.
    const juce::AffineTransform inverse = getTransform().inverted();
    juce::Rectangle<int> area;
    juce::Rectangle<int> target;
    if (juce::Component* parent = getParentComponent())
    {
        area = parent->getLocalBounds();
        target = parent->getLocalArea(&targetSlider, targetSlider.getLocalBounds());
    }
    else
    {
        area = MapSliderBubbleRectangle(getParentMonitorArea(), inverse);
        target = MapSliderBubbleRectangle(targetSlider.getScreenBounds(), inverse);
    }
    int contentWidth = 0;
    int contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    const int roomLeft = std::max(0, target.getX() - area.getX());
    const int roomRight = std::max(0, area.getRight() - target.getRight());
    const int half = contentWidth / 2;
    // Example: a text 80 wide makes the content 98 and its half 49, so a slider with 50 free on
    // both sides keeps the bubble above or below; with 49 the sides are allowed too.
    if (half < roomLeft && half < roomRight)
        setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below);
    else
        setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below |
                            juce::BubbleComponent::left | juce::BubbleComponent::right);
    // Uses the placement set above, so it must come last.
    setPosition(&targetSlider, 15, 10);
}

void VyrSliderPopupDisplayComponent::getContentSize(int& width, int& height)
{
    // The text is centred, so the extra 18 leaves 9 on each side.
    width = bubbleFont.getStringWidth(bubbleText) + 18;
    height = static_cast<int>(bubbleFont.getHeight() * 1.6f);
}

void VyrSliderPopupDisplayComponent::paintContent(juce::Graphics& g, int width, int height)
{
    g.setFont(bubbleFont);
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    g.drawFittedText(bubbleText, 0, 0, width, height, juce::Justification::centred, 1);
}
} // namespace vyr

/*
 * Draws linear sliders as flat bars and rotary sliders as a ring with a pointer. Both mark the
 * whole range faintly, then fill the stretch between zero and the current value, so values below
 * zero grow the other way. Linear styles other than vertical, horizontal and bar go to the base
 * class. Colours, range and zero position are read from the slider on each call, and nothing is
 * stored.
 */
#include "Vyr/UI/LookAndFeel/ScreenLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
void ScreenLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minPos, float maxPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    const bool vertical = style == juce::Slider::LinearVertical;
    if (!vertical && style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        VyrLookAndFeel::drawLinearSlider(g, x, y, width, height, sliderPos, minPos, maxPos, style, slider);
        return;
    }
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));

    const juce::Colour thumb = slider.findColour(juce::Slider::thumbColourId);
    const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const auto lowest = static_cast<float>(slider.getPositionOfValue(slider.getMinimum()));
    const auto highest = static_cast<float>(slider.getPositionOfValue(slider.getMaximum()));
    g.setColour(thumb.withMultipliedAlpha(0.5f));
    if (vertical)
        g.fillRect(x, static_cast<int>(std::min(lowest, highest)), width, static_cast<int>(std::fabs(highest - lowest)));
    else
        g.fillRect(static_cast<int>(lowest), y, static_cast<int>(highest - lowest), height);

    // A bipolar range grows from zero either way.
    const auto zero = static_cast<float>(slider.getPositionOfValue(0.0));
    // With a range of -1 to 1 and zero at pixel 50, a value at 75 fills 50 to 75 and one at 30
    // fills 30 to 50.
    const float a = std::min(sliderPos, zero);
    const float b = std::max(sliderPos, zero);
    // Each end is rounded down by itself so that the bar stops on the value's pixel: 10.6 to 20.2
    // gives 20 - 10 = 10, where cutting the difference of 9.6 would give 9.
    const int length = static_cast<int>(std::floor(b)) - static_cast<int>(std::floor(a));
    const juce::Rectangle<int> bar = vertical ? juce::Rectangle<int>(x, static_cast<int>(a), width, length)
                                              : juce::Rectangle<int>(static_cast<int>(a), y, length, height);
    g.setColour(thumb);
    g.fillRect(bar);
    g.setColour(text.withMultipliedAlpha(0.5f));
    // At zero the bar has no length, so a single line marks the value instead.
    if (bar.getWidth() > 0 && bar.getHeight() > 0)
        g.drawRect(bar, 1);
    else if (vertical)
        g.drawHorizontalLine(static_cast<int>(a), static_cast<float>(x), static_cast<float>(x + width));
    else
        g.drawVerticalLine(static_cast<int>(a), static_cast<float>(y), static_cast<float>(y + height));
}

void ScreenLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    // Integer halves: a shorter side of 41 gives 20 - 2 = 18, and one of 5 or less draws nothing.
    const auto radius = static_cast<float>(std::min(width, height) / 2 - 2);
    if (radius <= 0.0f)
        return;
    const float centreX = static_cast<float>(x + width / 2);
    const float centreY = static_cast<float>(y + height / 2);
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // Zero, or the nearest end of a range without it: 20 to 100 fills from 20, while -12 to 12
    // fills from 0.
    const double originValue = std::clamp(0.0, std::min(minimum, maximum), std::max(minimum, maximum));
    const auto origin = static_cast<float>(slider.valueToProportionOfLength(originValue));

    juce::Colour colour(0x80808080);
    if (slider.isEnabled())
        colour = slider.findColour(juce::Slider::rotarySliderFillColourId)
                     .withAlpha(slider.isMouseOverOrDragging() ? 1.0f : 0.9f);
    const auto angle = [startAngle, endAngle](float proportion)
    { return startAngle + proportion * (endAngle - startAngle); };

    const juce::Rectangle<float> square(centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
    juce::Path track;
    track.addPieSegment(square, startAngle, endAngle, 0.7f);
    g.setColour(colour.withMultipliedAlpha(0.3f));
    g.fillPath(track);

    g.setColour(colour);
    if (sliderPos != origin)
    {
        juce::Path value;
        value.addPieSegment(square, angle(std::min(sliderPos, origin)), angle(std::max(sliderPos, origin)), 0.7f);
        g.fillPath(value);
    }
    const float barWidth = std::clamp(0.3f * radius, 2.0f, 5.0f);
    juce::Path pointer;
    // Built upright with its foot at the origin, so that the rotation turns it about the knob's
    // centre before the translation moves it there.
    pointer.addRoundedRectangle(-barWidth / 2.0f, -radius, barWidth, radius, 2.0f);
    g.fillPath(pointer, juce::AffineTransform::rotation(angle(sliderPos)).translated(centreX, centreY));
}
} // namespace vyr

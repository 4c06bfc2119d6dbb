/*
 * Paints a row of value bars from back to front: the background, one bar per value, then a
 * read-out of the current value on top. The bars split the width equally. Nothing is stored here:
 * values, range and the mapping from value to vertical position are asked of the slider at each
 * repaint.
 */
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/MultiSlider.h"

#include <algorithm>
#include <cmath>

// Colours come from the slider or the nearest ancestor that sets them (a script wrapper colours its bar
// editor that way), else from the look.
namespace vyr
{
void VyrLookAndFeel::DrawMultiSliderBackground(juce::Graphics& g, MultiSlider& slider)
{
    g.fillAll(slider.findColour(multiSliderBackgroundColourId, true));
}

void VyrLookAndFeel::DrawMultiSliderBar(juce::Graphics& g, MultiSlider& slider, unsigned int index, bool selected,
                                        float x, float y, float barWidth, float height)
{
    const float valueY = static_cast<float>(slider.ValueToY(slider.GetValue(index)));
    // Clamping zero into the bar makes a range without zero fill from the edge that zero lies
    // beyond. ValueToY has to use the same vertical coordinates as y, and height must not be
    // negative, or the clamp's bounds are reversed.
    const float zeroY = std::clamp(static_cast<float>(slider.ValueToY(0.0)), y, y + height);
    const bool enabled = slider.isEnabled();
    g.setColour(slider.findColour(multiSliderBarColourId, true).withAlpha(enabled ? 1.0f : 0.5f));
    const float extent = std::abs(valueY - zeroY);
    const juce::Range<double> range = slider.GetRange();
    // A value at zero has no area to fill; ranges that cross zero get a thin line instead, so the
    // bar's base stays visible.
    if (extent > 0.0f)
        g.fillRect(x, std::min(valueY, zeroY), barWidth, extent);
    else if (range.getStart() < 0.0 && range.getEnd() > 0.0)
        g.drawHorizontalLine(static_cast<int>(zeroY), x, x + barWidth);
    if (selected)
    {
        g.setColour(juce::Colours::black.withAlpha(0.3f));
        g.fillRect(x, y, barWidth, height);
    }
    // A tenth of the bar width, held between 0.1 and 1: a 5 pixel bar gets a 0.5 frame, halved to
    // 0.25 when disabled.
    float frame = std::min(std::max(0.1f * barWidth, 0.1f), 1.0f);
    if (!enabled)
        frame *= 0.5f;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRect(x, y, barWidth, height, frame);
}

void VyrLookAndFeel::DrawMultiSlider(juce::Graphics& g, MultiSlider& slider, int width, int height)
{
    DrawMultiSliderBackground(g, slider);
    const unsigned int count = slider.GetNumValues();
    const float barWidth = count > 0 ? static_cast<float>(width) / static_cast<float>(count) : 0.0f;
    for (unsigned int i = 0; i < count; ++i)
        DrawMultiSliderBar(g, slider, i, slider.selectedIndex == i, static_cast<float>(i) * barWidth, 0.0f,
                           barWidth, static_cast<float>(height));
    DrawMultiSliderReadOut(g, slider, width, height, GetDefaultFont(15.0f));
}

void VyrLookAndFeel::DrawMultiSliderReadOut(juce::Graphics& g, MultiSlider& slider, int width, int height,
                                            const juce::Font& font)
{
    const auto index = slider.GetCurrentIndex();
    const auto value = slider.GetCurrentValue();
    if (!slider.showValueLabel || !slider.isMouseOverOrDragging() || !index || !value)
        return;
    // Indices are shown from 1, so index 2 with value 0.5 reads "#3 - 0.50". Integer sliders round
    // halves upwards: 2.5 gives 3 and -2.5 gives -2.
    const juce::String text = "#" + juce::String(*index + 1) + " - " +
                              (slider.HasIntegerValues() ? juce::String(static_cast<int>(std::floor(*value + 0.5)))
                                                         : juce::String(*value, 2));
    g.setFont(font);
    g.setColour(slider.findColour(multiSliderValueBackgroundColourId, true));
    g.fillRect(2.0f, 2.0f, static_cast<float>(font.getStringWidth(text) + 4), font.getHeight() + 4.0f);
    g.setColour(slider.findColour(multiSliderValueTextColourId, true));
    g.drawText(text, 4, 4, width - 4, height - 4, juce::Justification::topLeft, false);
}
} // namespace vyr

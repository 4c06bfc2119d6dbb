#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/MultiSlider.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The slider's (or an ancestor's, or the look's) colour; the fallback where nobody set one. */
juce::Colour MultiSliderColour(const juce::Component& slider, int id, juce::Colour fallback)
{
    for (const juce::Component* c = &slider; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified(id))
            return c->findColour(id);
    if (slider.getLookAndFeel().isColourSpecified(id))
        return slider.getLookAndFeel().findColour(id);
    return fallback;
}
} // namespace

void VyrLookAndFeel::DrawMultiSliderBackground(juce::Graphics& g, MultiSlider& slider)
{
    g.fillAll(MultiSliderColour(slider, multiSliderBackgroundColourId, juce::Colour(0xff262626)));
}

void VyrLookAndFeel::DrawMultiSlider(juce::Graphics& g, MultiSlider& slider, int width, int height)
{
    DrawMultiSliderBackground(g, slider);
    const unsigned int count = slider.GetNumValues();
    const juce::Range<double> range = slider.GetRange();
    juce::Colour bar = MultiSliderColour(slider, multiSliderBarColourId, juce::Colour(0xff69b5cd));
    if (!slider.isEnabled())
        bar = bar.withMultipliedAlpha(0.5f);
    const float barWidth = count > 0 ? static_cast<float>(width) / static_cast<float>(count) : 0.0f;
    const float zeroY =
        std::clamp(static_cast<float>(slider.ValueToY(0.0)), 0.0f, static_cast<float>(height));
    for (unsigned int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(i) * barWidth;
        const float y = static_cast<float>(slider.ValueToY(slider.GetValue(i)));
        const float top = std::min(y, zeroY);
        const float extent = std::abs(y - zeroY);
        g.setColour(bar);
        if (extent > 0.0f)
            g.fillRect(x, top, barWidth, extent);
        else if (range.getStart() < 0.0 && range.getEnd() > 0.0)
            g.drawHorizontalLine(static_cast<int>(zeroY), x, x + barWidth);
        g.setColour(juce::Colours::white.withAlpha(0.15f));
        g.drawRect(x, 0.0f, barWidth, static_cast<float>(height), std::min(std::max(0.1f * barWidth, 0.1f), 1.0f));
    }

    const auto index = slider.GetCurrentIndex();
    const auto value = slider.GetCurrentValue();
    const bool pointed = slider.isMouseOverOrDragging();
    if (!slider.showValueLabel || !pointed || !index || !value)
        return;
    const juce::String text = "#" + juce::String(*index + 1) + " - " +
                              (slider.HasIntegerValues() ? juce::String(static_cast<int>(std::floor(*value + 0.5)))
                                                         : juce::String(*value, 2));
    const juce::Font font = GetWidgetFont();
    g.setFont(font);
    const int textWidth = font.getStringWidth(text);
    g.setColour(MultiSliderColour(slider, multiSliderValueBackgroundColourId, juce::Colour(0xcc000000)));
    g.fillRect(2.0f, 2.0f, static_cast<float>(textWidth + 4), font.getHeight() + 4.0f);
    g.setColour(MultiSliderColour(slider, multiSliderValueTextColourId, juce::Colours::white));
    g.drawText(text, 4, 4, width - 4, height - 4, juce::Justification::topLeft, false);
}
} // namespace vyr

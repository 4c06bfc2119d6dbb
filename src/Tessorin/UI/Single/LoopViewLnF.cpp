/*
 * Paints the loop page's combo box in layers: body, a faint highlight, the chevron and last the
 * outline. The order matters, because the outline covers the edges of the layers before it.
 */
#include "Tessorin/UI/Single/LoopViewLnF.h"

#include "Vyr/UI/LookAndFeel/DrawingHelpers.h"

#include <algorithm>

namespace tzr
{
namespace
{
juce::Colour LoopComboBaseColour(juce::Colour colour, bool focused, bool enabled)
{
    // A saturation of 0.5 becomes 0.65 with focus and 0.45 without; JUCE caps the product at 1.
    const juce::Colour saturated = colour.withMultipliedSaturation(focused ? 1.3f : 0.9f);
    return saturated.withMultipliedAlpha(enabled ? 1.0f : 0.5f);
}
} // namespace

void LoopViewLnF::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                               juce::ComboBox& box)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float corner = vyr::ComputeCornerSize(w, h);
    const bool enabled = box.isEnabled();
    const juce::Colour base =
        LoopComboBaseColour(box.findColour(juce::ComboBox::backgroundColourId), box.hasKeyboardFocus(true), enabled);
    juce::Path outline;
    outline.addRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f);
    if (isButtonDown)
        g.setGradientFill(juce::ColourGradient(base.darker(0.4f), 0.0f, 0.5f, base, 0.0f, h - 0.5f, false));
    else
        g.setColour(base.darker(0.4f));
    g.fillPath(outline);

    // The highlight is the outline shifted down by one pixel. Its gradient fades to nothing just
    // below the corner height, so only the top edge catches light.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(base.getFloatAlpha() * 0.1f), 0.0f, 1.5f,
                                           juce::Colours::transparentWhite, 0.0f, corner + 2.5f, false));
    g.strokePath(outline, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 1.0f));

    if (enabled)
    {
        // For a box of 100 x 30, s is 20, aw 24, x0 75 and y0 5. The chevron then runs from (83,
        // 13) down to (87, 17) and up to (91, 13), the same distance on both sides of its tip.
        const int s = std::min(height, 22) - 2;
        const int aw = static_cast<int>(static_cast<float>(s) * 1.2f);
        const float x0 = static_cast<float>(width - aw - 1);
        const float y0 = static_cast<float>((height - s) / 2);
        const float fs = static_cast<float>(s);
        juce::Path arrow;
        arrow.startNewSubPath(x0 + 0.4f * fs, y0 + 0.4f * fs);
        arrow.lineTo(x0 + 0.5f * static_cast<float>(aw), y0 + 0.6f * fs);
        arrow.lineTo(w - 1.0f - 0.4f * fs, y0 + 0.4f * fs);
        g.setColour(box.findColour(juce::ComboBox::arrowColourId));
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }
    g.setColour(box.findColour(juce::ComboBox::outlineColourId).withMultipliedAlpha(enabled ? 1.0f : 0.5f));
    g.strokePath(outline, juce::PathStrokeType(2.0f));
}
} // namespace tzr

/*
 * Draws a centred, shadowed label over a filled strip. The strip covers only the clip, while the
 * text is centred over the visible area found through the enclosing viewport, so a partial repaint
 * inside a viewport puts the text where a full-area calculation would.
 */
#include "Vyr/UI/Wave/WaveLabel.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/WaveViewConstants.h"

namespace vyr
{
juce::Rectangle<int> VisibleLabelArea(const juce::Component& component, juce::Rectangle<int> clip)
{
    if (clip == component.getLocalBounds())
        return clip;
    if (auto* viewport = component.findParentComponentOfClass<juce::Viewport>())
        if (juce::Component* viewed = viewport->getViewedComponent())
            return component.getLocalArea(viewed, viewport->getViewArea());
    // Also reached when the viewport has no content.
    return component.getLocalBounds();
}

juce::Font WaveFont(juce::Component& component, float height)
{
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&component.getLookAndFeel()))
        return look->GetDefaultFont(height);
    return juce::Font(height);
}

void DrawWaveLabel(juce::Graphics& g, juce::Component& component, const juce::String& text,
                   juce::Rectangle<int> clip, int y)
{
    const juce::Font font = WaveFont(component, wave::kWaveLabelFontHeight);
    const int height = juce::roundToInt(font.getHeight());
    g.setColour(component.findColour(VyrLookAndFeel::waveLabelBackgroundColourId));
    g.fillRect(clip.getX(), y, clip.getWidth(), height);

    // The strip above uses the clip, but the text needs the visible area, or its centre would
    // shift with each partly repainted region.
    const juce::Rectangle<int> visible = VisibleLabelArea(component, clip);
    const juce::Rectangle<int> box(visible.getX(), y, visible.getWidth(), height);
    g.setFont(font);
    g.setColour(component.findColour(VyrLookAndFeel::waveLabelShadowColourId));
    // The shadow goes first so that the text lies on top of it.
    g.drawText(text, box.translated(1, 1), juce::Justification::centred, false);
    g.setColour(component.findColour(VyrLookAndFeel::waveLabelTextColourId));
    g.drawText(text, box, juce::Justification::centred, false);
}
} // namespace vyr

#include "Vyr/UI/FileBrowser/Pane.h"

#include <algorithm>

namespace vyr
{
Pane::Pane(juce::Colour background, juce::Colour outline, float corner, float thickness)
    : cornerSize(corner), outlineThickness(thickness)
{
    setColour(backgroundColourId, background);
    setColour(outlineColourId, outline);
}

void Pane::SetCornerSize(float size)
{
    cornerSize = size;
    repaint();
}

void Pane::paint(juce::Graphics& g)
{
    // Read from the pane itself: a parent's colours must not leak into the frame.
    const juce::Colour fill = findColour(backgroundColourId, false);
    const juce::Colour outline = findColour(outlineColourId, false);
    const auto area = getLocalBounds();
    if (cornerSize != 0.0f)
    {
        g.setColour(fill);
        g.fillRoundedRectangle(area.toFloat(), cornerSize);
        g.setColour(outline);
        g.drawRoundedRectangle(area.toFloat(), cornerSize, outlineThickness);
        return;
    }
    g.setColour(fill);
    g.fillRect(area);
    g.setColour(outline);
    g.drawRect(area, int(outlineThickness));
}

void Pane::resized()
{
    if (getNumChildComponents() == 0)
        return;
    const int corner = int(cornerSize);
    const int thickness = int(outlineThickness);
    const int inset = corner + thickness;
    const int width = std::max(0, std::max(0, getWidth() - 2 * corner) - 2 * thickness);
    const int height = std::max(0, std::max(0, getHeight() - 2 * corner) - 2 * thickness);
    getChildComponent(0)->setBounds(inset, inset, width, height);
}
} // namespace vyr

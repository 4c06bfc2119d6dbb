#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** A container that paints a filled, outlined frame (square or rounded) and lays its first child out
    inside it: inset by the whole corner size plus the whole outline thickness on every side.

    Threads: message thread. */
class Pane : public juce::Component
{
  public:
    enum ColourIds
    {
        backgroundColourId = 0x20007000,
        outlineColourId = 0x20007001,
    };

    Pane(juce::Colour background, juce::Colour outline, float cornerSize, float outlineThickness);

    /** Repaints; the child keeps its bounds until the owner lays the pane out again. */
    void SetCornerSize(float size);
    float GetCornerSize() const noexcept { return cornerSize; }
    float GetOutlineThickness() const noexcept { return outlineThickness; }

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    float cornerSize;
    float outlineThickness;
};
} // namespace vyr

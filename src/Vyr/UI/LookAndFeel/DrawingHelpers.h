#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** Corner radius of the flat style's boxes: 0.15 of the shorter side, within [1, 3]. */
float ComputeCornerSize(float width, float height);

/** Adds a closed rectangle whose chosen corners are quarter arcs of the given radius. */
void AddRoundedRectangle(juce::Path& path, bool roundTopLeft, bool roundTopRight, bool roundBottomLeft,
                         bool roundBottomRight, float x, float y, float w, float h, float corner);

/** A box filled with a vertical gradient around fillColour and stroked in outlineColour. A negative corner
    rounds by half the shorter side; a corner touching a flat side stays square. Boxes no larger than the
    outline draw nothing. */
void DrawRoundedBox(juce::Graphics& g, juce::Colour fillColour, juce::Colour outlineColour, bool flatLeft,
                    bool flatRight, bool flatTop, float x, float y, float w, float h, float outlineThickness,
                    float corner, bool flatBottom);

/** Type 1 points right (closed), type 2 points down (open); other types draw nothing. */
void DrawDisclosureTriangle(juce::Graphics& g, float x, float y, float w, float h, int type,
                            juce::Colour colour);
} // namespace vyr

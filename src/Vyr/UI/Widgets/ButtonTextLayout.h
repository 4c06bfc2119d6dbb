#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** Draws the button's text fitted as a JUCE text button lays it out (indents from the corner size and the
    font height, centred, at most two lines), in the graphics' current colour. */
void DrawButtonTextFitted(juce::Graphics& g, juce::Button& button, const juce::Font& font);
} // namespace vyr

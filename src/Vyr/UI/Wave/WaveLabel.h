#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** The part of a component that is on screen: the clip when it covers the whole component, else the view
    area of the nearest enclosing viewport, else the whole component. */
juce::Rectangle<int> VisibleLabelArea(const juce::Component& component, juce::Rectangle<int> clip);

/** The position labels of wave views and marker views: a strip across the clip at y, one font high, with
    the text centred over the visible part, once as a shadow offset by (1, 1), once in the text colour.
    Colours are the component's wave label colours. Threads: message thread. */
void DrawWaveLabel(juce::Graphics& g, juce::Component& component, const juce::String& text,
                   juce::Rectangle<int> clip, int y);

/** The look-and-feel's default font at height, or JUCE's plain font under another look-and-feel. */
juce::Font WaveFont(juce::Component& component, float height);
} // namespace vyr

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** The viewport of the wave views that zoom by wheel: the plain wheel scrolls, while with Shift or Command
    held the wheel goes to the parent (which zooms) instead. Threads: message thread. */
class WheelZoomViewport : public juce::Viewport
{
  public:
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override
    {
        if (event.mods.isShiftDown() || event.mods.isCommandDown())
            juce::Component::mouseWheelMove(event, wheel);
        else
            juce::Viewport::mouseWheelMove(event, wheel);
    }
};
} // namespace vyr

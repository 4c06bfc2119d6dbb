#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** The colour ids of the search page's tables, which the look-and-feel supplies. */
enum SearchColourIds
{
    kSearchOddRowColourId = 0x20019000,
    kSearchSelectedRowColourId = 0x20019001,
    kSearchUnmountedTextColourId = 0x20019002
};

/** The component's colour of a search id (from its parents too when inheriting); a readable default when
    neither they nor the look-and-feel set it, so that a table outside the product's look still paints. */
juce::Colour FindSearchColour(const juce::Component& component, int colourId, bool inheritFromParent);
} // namespace vyr

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** Colour ids of the multi-point envelope editor, set on every VyrLookAndFeel. */
enum MultiEnvelopeColourIds
{
    multiEnvelopeBackgroundColourId = 0x20017000,
    multiEnvelopeLineColourId = 0x20017001,
    multiEnvelopeHandleColourId = 0x20017002,
    multiEnvelopeLoopStartColourId = 0x20017003,
    multiEnvelopeLoopEndColourId = 0x20017004,
    multiEnvelopeLoopRegionColourId = 0x20017005,
    multiEnvelopeGridColourId = 0x20017006,
};

/** Sets the editor's default colours on the look-and-feel. */
void InstallMultiEnvelopeColours(juce::LookAndFeel& lookAndFeel);
} // namespace vyr

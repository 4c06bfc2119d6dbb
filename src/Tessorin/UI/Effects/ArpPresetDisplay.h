#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzr
{
/*  Stub of the module preset display: the interface only, so that the arpeggiator page builds. */
class ArpPresetDisplay : public juce::Component, public vyr::SimpleElementView
{
  public:
    ArpPresetDisplay(vyr::EngineProxy& proxy, const vyr::Path& factoryFolder, const vyr::Path& userFolder,
                     const vyr::String& extension)
        : vyr::SimpleElementView(proxy)
    {
        (void)factoryFolder;
        (void)userFolder;
        (void)extension;
        setInterceptsMouseClicks(false, false);
    }
};
} // namespace tzr

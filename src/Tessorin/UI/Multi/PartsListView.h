#pragma once

// Stand-in until the parts table lands: the interface the multi mode page builds on, nothing more.

#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;
}

namespace tzr
{
class PartsListView : public juce::Component
{
  public:
    PartsListView(vyr::EngineProxy&, bool) {}

    vyr::SignalN<vyr::dummy_mutex> BrowseRequested;
};
} // namespace tzr

#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;
}

namespace tzr
{
/*  The arpeggiator page of one part. Placeholder until the page itself lands.

    Threads: message thread. */
class SingleModeArpView : public juce::Component
{
  public:
    SingleModeArpView(vyr::EngineProxy&, const vyr::String&) {}
};
} // namespace tzr

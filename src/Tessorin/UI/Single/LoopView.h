#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzr
{
/** The page of a loop program (placeholder until its own work lands). Threads: message thread. */
class LoopView : public juce::Component, public vyr::SimpleElementView
{
  public:
    explicit LoopView(vyr::EngineProxy& proxy) : vyr::SimpleElementView(proxy) { setName("LoopView"); }
};
} // namespace tzr

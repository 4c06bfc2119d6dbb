#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzr
{
/** The generic edit page of a program (placeholder until its own work lands). Threads: message thread. */
class GenericEditView : public juce::Component
{
  public:
    GenericEditView(vyr::EngineProxy& proxy, const vyr::String& path) : engineProxy(proxy), elementPath(path)
    {
        setName("GenericEditView");
    }

  private:
    vyr::EngineProxy& engineProxy;
    vyr::String elementPath;
};
} // namespace tzr

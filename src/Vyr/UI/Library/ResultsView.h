#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;
class LibraryBrowserContext;
} // namespace vyr

/** The library browser's results column. */
class ResultsView : public juce::Component
{
  public:
    ResultsView(vyr::EngineProxy& proxy, vyr::LibraryBrowserContext& context);
};

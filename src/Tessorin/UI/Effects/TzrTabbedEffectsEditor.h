#pragma once

// Stand-in until the tabbed effects rack lands: the interface the multi mode page builds on, nothing more.

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;

class TzrTabbedEffectsEditor : public juce::Component
{
  public:
    explicit TzrTabbedEffectsEditor(EngineProxy&) {}

    void AddTab(const String&, const String&, bool) { ++numTabs; }
    void SetCurrentTab(int index) { currentTab = index; }
    int GetCurrentTab() const { return currentTab; }
    int GetNumTabs() const { return numTabs; }

    juce::Image backgroundImage;
    int backgroundTop = 26;

  private:
    int numTabs = 0;
    int currentTab = 0;
};
} // namespace vyr

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** The quick-search line: Escape, Home, End, Page Up and Page Down go on to the parents (the results
    table), every other key is the editor's. */
class QuickSearchEditor : public juce::TextEditor
{
  public:
    QuickSearchEditor() : juce::TextEditor("") {}
    bool keyPressed(const juce::KeyPress& key) override;
};
} // namespace vyr

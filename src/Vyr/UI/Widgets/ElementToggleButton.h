#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"

namespace vyr
{
/*  A toggle button that shows whether an element exists at a path: on while one is, off while none is. The
    second form is enabled only while an element exists at a second path (typically the parent the element
    would be made in). It changes nothing itself: its owner reacts to its clicks by making or removing the
    element, and the button follows the tree.

    Threads: message thread. */
class ElementToggleButton : public Button, public SimpleElementView
{
  public:
    ElementToggleButton(EngineProxy& proxy, const String& path);
    ElementToggleButton(EngineProxy& proxy, const String& enablePath, const String& path);
    ~ElementToggleButton() override;

    void paintOverChildren(juce::Graphics& g) override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    String enablePath;
    bool dimWhenDisabled = true;
};
} // namespace vyr

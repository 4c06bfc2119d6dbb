#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class Element;
}

namespace tzr
{
/*  One cell of the macro strip: the knob (or the "On / Off" button) of one macro and its name under it,
    shown only while the macro drives at least one parameter; empty when the macro does not exist.

    Threads: message thread. */
class SimpleMacroComponent : public juce::Component, public vyr::SimpleElementParameterView
{
  public:
    SimpleMacroComponent(vyr::EngineProxy& proxy, const vyr::String& macroPath);
    ~SimpleMacroComponent() override;

    /** Whether a connection of the macro's program takes the macro as its source. */
    static bool DrivesAParameter(vyr::Element& macro);

    juce::Label* GetNameLabel() const noexcept { return nameLabel; }
    juce::Component* GetControl() const noexcept { return control; }

    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void IntParameterChanged(const vyr::ParameterChange<int>& change) override;
    virtual void UpdateControls();

  private:
    juce::Label* nameLabel = nullptr;
    juce::Component* control = nullptr;
    bool controlIsSlider = false;
};
} // namespace tzr

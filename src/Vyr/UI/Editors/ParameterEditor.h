#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class ParamLabel;

/*  Edits one parameter of the element at a path: a name label and the value widget the parameter's
    description asks for (a knob with a value label, a button, a drop-down list, a label or a spinner). The
    widgets are bound by path and id, so the editor follows whatever element comes to be at the path. Kind
    and widgets are fixed at construction.

    Threads: message thread. */
class ParameterEditor : public juce::Component
{
  public:
    enum ColourIds
    {
        backgroundColourId = 0x20009000,
        nameTextColourId = 0x20009001,
        valueTextColourId = 0x20009002,
    };

    /** Widget kinds: 0-2 knob and value label, 3 button, 4 drop-down list, 5 label, 6 spinner, 7 and above
        none. */
    ParameterEditor(EngineProxy& proxy, const String& path, unsigned id);
    ~ParameterEditor() override;

    /** Text colours and font of the two labels from the look-and-feel. */
    void ApplyLabelStyle();

    int GetWidgetKind() const noexcept { return widgetKind; }
    juce::Label* GetNameLabel() const noexcept { return nameLabel; }
    ParamLabel* GetValueLabel() const noexcept { return valueLabel; }
    /** Null for kinds 7 and above and for ids without a description. */
    juce::Component* GetValueWidget() const noexcept { return valueWidget; }

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    juce::Font GetLabelFont();

    int widgetKind = 0;
    ParamLabel* valueLabel = nullptr;
    juce::Label* nameLabel = nullptr;
    juce::Component* valueWidget = nullptr;
};
} // namespace vyr

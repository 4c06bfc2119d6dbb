#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class ParamLabel;
}

namespace tzr
{
/*  One macro on the macro page: a 60 x 60 knob (or, in the "On / Off" style, a 60 x 30 button) with its name
    above and its value below. The labels live in the knob's parent, so that a long name can grow upwards
    over the free space; they follow the knob wherever it moves. Position and label visibility are kept in
    the macro's persistent properties "x", "y", "customPosition", "showLabel" and "showValue".

    Threads: message thread. */
class MacroComponent : public juce::Component,
                       public vyr::SimpleElementParameterView,
                       public juce::ComponentListener,
                       public juce::Label::Listener,
                       public juce::Value::Listener
{
  public:
    static constexpr int kSize = 60;

    MacroComponent(vyr::EngineProxy& proxy, const vyr::String& macroPath);
    ~MacroComponent() override;

    /** Moves the knob within its parent and, when a macro is bound, stores the place in it. */
    void SetPosition(int x, int y, bool custom);
    bool HasCustomPosition() const noexcept { return customPosition; }

    vyr::ParamLabel* GetNameLabel() const noexcept { return nameLabel.get(); }
    vyr::ParamLabel* GetValueLabel() const noexcept { return valueLabel.get(); }
    /** The knob or the button; null while no macro is bound. */
    juce::Component* GetControl() const noexcept { return control.get(); }
    juce::Value& GetShowLabel() noexcept { return showLabel; }
    juce::Value& GetShowValue() noexcept { return showValue; }

    void valueChanged(juce::Value& value) override;
    void labelTextChanged(juce::Label* label) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void parentHierarchyChanged() override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void IntParameterChanged(const vyr::ParameterChange<int>& change) override;
    /** A name changed elsewhere: the label shows it once its own report arrives, then the knob relays it out. */
    void StringParameterChanged(const vyr::ParameterChange<vyr::String>& change) override;

  private:
    void UpdateControls();
    bool IsButtonStyle() const;
    void WriteProperty(const char* name, const vyr::String& text);

    std::unique_ptr<vyr::ParamLabel> nameLabel;
    std::unique_ptr<juce::Component> control;
    std::unique_ptr<vyr::ParamLabel> valueLabel;
    bool customPosition = false;
    juce::Value showValue{juce::var(true)};
    juce::Value showLabel{juce::var(true)};
};
} // namespace tzr

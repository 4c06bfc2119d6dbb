#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"

#include <memory>
#include <optional>

namespace vyr
{
/*  A toggle button bound to one parameter of the element at a path: on while the parameter holds the on
   value, off otherwise; a click writes the on or the off value, bracketed by the engine proxy's gesture
   signals (the host sees begin, the write, end). A popup-menu click on a modulatable parameter opens its
   MIDI-control panel, with Alt its MIDI-modulation panel. Engine changes are ignored while the mouse is held
   on it.

    Threads: message thread. */
class ParamButton : public Button, public SimpleElementParameterView
{
  public:
    explicit ParamButton(EngineProxy& proxy);
    ParamButton(EngineProxy& proxy, const String& path, unsigned id);
    ParamButton(EngineProxy& proxy, const String& path, unsigned id, int offValue, int onValue);
    /** Starts in text mode showing "ParamButton" until its owner gives it a text or images. */
    ParamButton(EngineProxy& proxy, const String& path, unsigned id, float offValue, float onValue);
    ~ParamButton() override;

    /** False: visible only while an element is bound. */
    void SetAlwaysVisible(bool flag);
    /** Replaces the description's deferred flag from the next ElementChanged on. */
    void SetDeferredOverride(bool value) { deferredOverride = value; }
    bool IsDeferred() const noexcept { return deferred; }
    juce::Component* GetSettingsPanel() const noexcept { return settingsPanel.get(); }

    /** Veils the button in grey while disabled. */
    bool dimWhenDisabled = true;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paintOverChildren(juce::Graphics& g) override;

  protected:
    void clicked() override;
    void ElementChanged(const ElementChange& change) override;
    void BoolParameterChanged(const ParameterChange<bool>& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;
    void FloatParameterChanged(const ParameterChange<float>& change) override;

  private:
    /** The values that stand for off and on, read in the bound parameter's type. */
    struct ValuePair
    {
        bool boolOff = false, boolOn = true;
        int intOff = 0, intOn = 1;
        float floatOff = 0.0f, floatOn = 1.0f;
    };

    ParamButton(EngineProxy& proxy, const juce::String& name, const ValuePair& values);
    void ShowValue(bool on);

    std::optional<bool> deferredOverride;
    bool deferred = true;
    bool alwaysVisible = true;
    bool gestureOpen = false;
    /** What the open gesture began on, so that it ends there whatever is bound by then. */
    Element* gestureElement = nullptr;
    unsigned gestureId = 0;
    ValuePair values;
    std::unique_ptr<juce::Component> settingsPanel;
};
} // namespace vyr

#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Slider.h"

#include <functional>
#include <memory>
#include <optional>

namespace vyr
{
class ParamValueFormatter;
class ParamValueValidator;

/*  The slider that edits one float, int or bool parameter of the element at a path: range, step, default and
    texts from the parameter's description (or an installed formatter), every user change written to the
    element at once, changes made elsewhere followed except while the mouse is held on it, tempo divisions
    for a syncable float while its element follows the host's tempo. Each user edit is bracketed by the
    engine proxy's gesture signals, which the host-automation parameters pass on to the host.

    A gesture always ends with the element and id it began with: on mouse-up, mouse-exit after a wheel
    move, before a rebinding, and when the slider goes.

    Threads: message thread. */
class ParamSlider : public Slider, public SimpleElementParameterView
{
  public:
    /** Opens the MIDI-control (modulation false) or modulation panel of a parameter for every parameter
        widget; the edition settings panel by default. Null: a popup-menu click opens nothing. */
    using PanelFactory = std::function<std::unique_ptr<juce::Component>(
        EngineProxy& proxy, const String& path, unsigned id, bool modulation, bool offerHostAutomation)>;
    static PanelFactory& GetPanelFactory();

    /** Tempo divisions a synced float shows: index 10 is "1/1". */
    static constexpr int kNumTempoDivisions = 30;
    static constexpr int kWholeNoteDivision = 10;
    static const char* GetTempoDivisionText(int index);
    static float GetTempoDivisionBeats(int index);
    /** The first division whose beats do not exceed beats (+0.0001); the last when none. */
    static int SnapToTempoDivision(float beats);
    /** A tempo-unit float's value when the element's host sync switches: snapped to a division's beats when
        sync goes on, back in the unit (within the range) when it goes off; other units unchanged. */
    static float ConvertForHostSync(EngineProxy& proxy, unsigned id, float value, bool syncOn);

    ParamSlider(EngineProxy& proxy, int style);
    ParamSlider(EngineProxy& proxy, const String& path, unsigned id, int style);
    ~ParamSlider() override;

    void SetParameter(const String& newPath, unsigned id) override;
    void SetFormatter(ParamValueFormatter* newFormatter);
    void SetValidator(ParamValueValidator* newValidator);
    void SetResetValue(float value) { resetValue = value; }
    /** Alt-click: the default (or the reset value) written inside one gesture. */
    void ResetToDefault();

    bool IsTouching() const noexcept { return touching; }
    /** The deferred argument of every write (false for immediate parameters). */
    bool IsDeferred() const noexcept { return deferred; }
    bool IsInTempoDivisionMode() const noexcept { return syncState.value_or(false); }
    juce::Component* GetSettingsPanel() const noexcept { return settingsPanel.get(); }

    bool modulationPanelAllowed = true;
    bool controlPanelAllowed = true;
    bool hostAutomationOffered = true;

    bool SetFilmstripImage(const juce::Image& image, std::optional<int> numFrames = std::nullopt,
                           std::optional<int> orientation = std::nullopt) override;

    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    void valueChanged() override;
    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;
    double snapValue(double attemptedValue, DragMode dragMode) override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void FloatParameterChanged(const ParameterChange<float>& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;
    void BoolParameterChanged(const ParameterChange<bool>& change) override;

  private:
    class Callback;

    void UpdateIntRange();
    void UpdateFloatRange();
    void ShowEngineValue(double value);
    void BeginGesture();
    void EndGesture();
    void OpenSettingsPanel(bool modulation);
    bool IsFloatWithTempoUnit() const;
    float MapToValue(float position) const;
    float MapFromValue(float value) const;

    std::unique_ptr<ParamValueFormatter> formatter;
    std::unique_ptr<ParamValueValidator> validator;
    bool offsetActive = false;
    float offset = 0.0f;
    float lastValue = 0.0f;
    bool touching = false;
    /** What the open gesture began on, so that it ends there whatever the slider is bound to by then. */
    Element* gestureElement = nullptr;
    unsigned gestureId = 0;
    std::optional<bool> syncState;
    std::optional<float> resetValue;
    bool deferred = true;
    std::unique_ptr<juce::Component> settingsPanel;
};
} // namespace vyr

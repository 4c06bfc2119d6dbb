#pragma once

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Widgets/ParamLabel.h"

#include <memory>

namespace vyr
{
class EngineProxy;
class ParamSlider;
} // namespace vyr

namespace vyr::ScriptUI
{
/*  A knob's view: a rotary parameter slider from the look-and-feel's factory in a square at the left, the
    name label above and the value label below it on the right.

    Threads: message thread. */
class UIKnob : public WidgetWrapper
{
  public:
    static constexpr juce::uint32 kValueTextColour = 0xff71caff;
    static constexpr float kLabelFontHeight = 13.0f;

    UIKnob(const juce::String& name, EngineProxy& proxy, const String& elementPath, unsigned parameterId);
    ~UIKnob() override;

    ParamSlider& GetSlider() noexcept { return *slider; }
    ParamLabel& GetValueLabel() noexcept { return valueLabel; }
    /** Lays the knob out again when the visibility changes. */
    void SetValueLabelVisible(bool visible);

    void resized() override;
    void lookAndFeelChanged() override;

  private:
    std::shared_ptr<ParamSlider> slider;
    ParamLabel valueLabel;
};
} // namespace vyr::ScriptUI

#pragma once

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <memory>

namespace vyr
{
class EngineProxy;
class ParamSlider;
} // namespace vyr

namespace vyr::ScriptUI
{
/*  A slider's view: a linear parameter slider from the look-and-feel's factory under its name label.

    Threads: message thread. */
class UISlider : public WidgetWrapper
{
  public:
    static constexpr float kLabelFontHeight = 13.0f;

    UISlider(const juce::String& name, EngineProxy& proxy, const String& elementPath, unsigned parameterId,
             bool horizontal);
    ~UISlider() override;

    ParamSlider& GetSlider() noexcept { return *slider; }
    bool IsHorizontal() const noexcept { return horizontal; }

    void resized() override;
    void lookAndFeelChanged() override;

  private:
    const bool horizontal;
    std::shared_ptr<ParamSlider> slider;
};
} // namespace vyr::ScriptUI

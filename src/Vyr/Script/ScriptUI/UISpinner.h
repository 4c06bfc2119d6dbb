#pragma once

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <memory>

namespace vyr
{
class EngineProxy;
class ParamSpinnerLabel;
} // namespace vyr

namespace vyr::ScriptUI
{
/*  A number box's view: the value text from the look-and-feel's spinner factory, right of the name label,
    over a background image or a rounded fill.

    Threads: message thread. */
class UISpinner : public WidgetWrapper
{
  public:
    static constexpr juce::uint32 kValueTextColour = 0xff71caff;

    UISpinner(const juce::String& name, EngineProxy& proxy, const String& elementPath, unsigned parameterId);
    ~UISpinner() override;

    ParamSpinnerLabel& GetValueBox() noexcept { return *valueBox; }
    /** The value box's text label. */
    juce::Label& GetTextLabel() noexcept;
    void SetBackgroundImage(const juce::Image& image);
    const juce::Image& GetBackgroundImage() const noexcept { return backgroundImage; }

    void resized() override;
    void paint(juce::Graphics& g) override;

  private:
    std::shared_ptr<ParamSpinnerLabel> valueBox;
    juce::Image backgroundImage;
};
} // namespace vyr::ScriptUI

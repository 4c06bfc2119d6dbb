#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class Slider;

/*  The bubble that shows a slider's value text while the pointer is over it or a button is held on it. It
    lives on the desktop, scaled like the slider, pointing at the slider from above or below (or from the
    sides when there is no room for half of it on both sides).

    Threads: message thread. */
class VyrSliderPopupDisplayComponent : public juce::BubbleComponent
{
  public:
    VyrSliderPopupDisplayComponent(Slider& slider, bool scaleToSlider);

    /** Stores the text (repainting when it changed) and points the bubble at the slider again. */
    void UpdateText(const juce::String& newText);
    const juce::String& GetText() const noexcept { return bubbleText; }

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

  private:
    Slider& targetSlider;
    juce::Font bubbleFont;
    juce::String bubbleText;
};
} // namespace vyr

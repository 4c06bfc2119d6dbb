#pragma once

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

namespace vyr
{
/*  The flat screen-style variant of the shared look-and-feel: linear sliders are plain value bars over their
    range band, rotary sliders thin rings with a bar pointer; everything else, colours included, is the
    base's. The product's look-and-feels derive from it.

    Threads: message thread. */
class ScreenLookAndFeel : public VyrLookAndFeel
{
  public:
    ScreenLookAndFeel() = default;
    ~ScreenLookAndFeel() override = default;

    /** Horizontal, vertical and bar styles; others as the base draws them. */
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minPos,
                          float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider& slider) override;
    /** No thumb: the track reaches the component's ends. */
    int getSliderThumbRadius(juce::Slider&) override { return 0; }
};
} // namespace vyr

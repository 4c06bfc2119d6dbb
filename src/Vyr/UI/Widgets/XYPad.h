#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vyr
{
/*  A pad on which the user places a point of the unit square by clicking or dragging (x to the right, y
    upwards). The point is drawn as a filled circle or as an image, kept wholly inside the component: the pad
    area is the bounds inset by half the handle's size. Every mouse change is reported through onChange,
    even when the value did not move; an Alt-click with the left button leaves the point to the owner (which
    resets it).

    Threads: message thread. */
class XYPad : public juce::Component
{
  public:
    enum ColourIds
    {
        backgroundColourId = 0x20021000,
        handleColourId = 0x20021001,
    };

    XYPad() = default;

    /** Limits each coordinate to 0 .. 1 (not a number: 0); onChange only when notify. */
    void SetValue(const juce::Point<float>& point, bool notify);
    const juce::Point<float>& GetValue() const noexcept { return padValue; }
    void SetHandleImage(const juce::Image& image);
    /** True: only the handle takes mouse clicks; the rest passes to what lies below. */
    void SetHandleHitTestOnly(bool only) { handleHitTestOnly = only; }

    juce::Rectangle<int> GetPadArea() const;
    /** The image's pixel size divided by its "__ScaleFactor" property (default 1). */
    juce::Point<int> GetHandleImageSize() const;

    std::function<void(const juce::Point<float>&)> onChange;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent&) override {}
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

  private:
    void MoveTo(const juce::MouseEvent& event);
    juce::Point<float> GetHandleCentre() const;

    int handleRadius = 3;
    juce::Point<float> padValue{0.5f, 0.5f};
    juce::Image handleImage;
    bool handleHitTestOnly = false;
};
} // namespace vyr

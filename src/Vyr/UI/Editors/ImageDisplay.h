#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/*  A passive picture from a path of the virtual file system, drawn into the bounds with a placement, with
    an optional second picture while the mouse hovers over it. It takes no clicks, so it may lie over or
    under interactive components; hovering is learnt from the desktop's global mouse moves, followed only
    while a hover picture is set. Its natural size is the pixel size divided by the image's "__ScaleFactor".

    Threads: message thread. */
class ImageDisplay : public juce::Component
{
  public:
    /** Centred, shrunk to fit, never enlarged. */
    static constexpr int kDefaultPlacement = juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid |
                                             juce::RectanglePlacement::onlyReduceInSize;

    /** cached: through the shared picture cache; otherwise read anew, preferring a high-density variant. */
    ImageDisplay(const String& imagePath, bool cached);
    ~ImageDisplay() override;

    void SetImage(const juce::Image& newImage);
    void SetHoverImage(const juce::Image& newHoverImage);
    /** The natural size of the picture; an invalid picture leaves the size alone. */
    void SizeToImage();

    const juce::Image& GetImage() const noexcept { return image; }
    bool IsHovered() const noexcept { return hovered; }

    float opacity = 1.0f;
    int placement = kDefaultPlacement;

    void mouseMove(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

  private:
    juce::Image image;
    juce::Image hoverImage;
    bool hovered = false;
};

/** An image's "__ScaleFactor", 1 when absent, and 1 for a factor of 0 or below (no division by it). */
int GetImageScaleFactor(const juce::Image& image);
} // namespace vyr

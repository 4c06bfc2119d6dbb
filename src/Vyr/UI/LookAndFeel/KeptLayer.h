#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>

namespace vyr
{
/*  A picture that changes less often than it is painted, kept as an image and blended in one pass. Painted
    into a clear image and drawn at a whole-pixel offset, a single fill lands on the pixels a direct paint
    sets: blending over nothing leaves each pixel's source value, and blending that value once is what the
    fill does. So only a picture that sets each pixel once (one fill, or fills that do not overlap) may be
    kept. At a pixel scale other than 1 it is painted directly. Key: what the picture depends on, compared
    with ==; a new key repaints the image. Threads: message thread. */
template <class Key> class KeptLayer
{
  public:
    /** Paints the picture of area (the context's coordinates) through the kept image; draw(g) paints it. */
    template <class Draw>
    void Paint(juce::Graphics& g, juce::Rectangle<int> area, const Key& key, Draw&& draw)
    {
        if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || area.isEmpty())
        {
            draw(g);
            return;
        }
        if (!image.isValid() || area != keptArea || !keptKey || !(*keptKey == key))
        {
            image = juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics layer(image);
            layer.setOrigin(-area.getPosition());
            draw(layer);
            keptArea = area;
            keptKey = key;
        }
        // An image is drawn at the context colour's alpha: the layer's own alpha is the picture's.
        const juce::Graphics::ScopedSaveState saved(g);
        g.setOpacity(1.0f);
        g.drawImageAt(image, area.getX(), area.getY());
    }

    bool Holds(juce::Rectangle<int> area, const Key& key) const
    {
        return image.isValid() && area == keptArea && keptKey && *keptKey == key;
    }

  private:
    juce::Image image;
    juce::Rectangle<int> keptArea;
    std::optional<Key> keptKey;
};

/** Fills area with a vertical linear gradient as rows of one colour each, the cheap solid fill; the pixels
    are the gradient fill's, whose rows are each one colour. Returns false, having drawn nothing, when that
    does not hold: another fill, a gradient that is not vertical or not opaque, or a pixel scale other
    than 1. */
bool FillVerticalGradientRows(juce::Graphics& g, juce::Rectangle<int> area, const juce::FillType& fill);
} // namespace vyr

/*
 * Draws a picture at its natural size or fitted into its bounds, and swaps in a hover picture
 * while the mouse is over it. Setting a picture resizes the component; setting a hover picture
 * registers it for global mouse moves, which update the hover state that paint reads.
 */
#include "Vyr/UI/Editors/ImageDisplay.h"

#include "Vyr/UI/LookAndFeel/DrawableCache.h"

namespace vyr
{
int GetImageScaleFactor(const juce::Image& image)
{
    const juce::NamedValueSet* properties = image.isValid() ? image.getProperties() : nullptr;
    if (properties == nullptr)
        return 1;
    // A missing property converts to 0 and so ends up as 1.
    const int factor = static_cast<int>((*properties)[ImageScaleFactorKey]);
    // The loader stores 2 and more; anything below 1 is a corrupt property, not a size to divide by.
    return factor >= 1 ? factor : 1;
}

ImageDisplay::ImageDisplay(const String& imagePath, bool cached) : juce::Component("ImageDisplay")
{
    image = cached ? DrawableCache::Instance().GetImage(imagePath, true) : DrawableCache::LoadDrawable(imagePath, true);
    SizeToImage();
    repaint();
}

ImageDisplay::~ImageDisplay()
{
    // The desktop keeps a plain pointer to its listeners, so a registered display must leave
    // before it dies.
    if (hoverImage.isValid())
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void ImageDisplay::SetImage(const juce::Image& newImage)
{
    image = newImage;
    SizeToImage();
    repaint();
}

void ImageDisplay::SetHoverImage(const juce::Image& newHoverImage)
{
    // Registration follows the validity of hoverImage, so the old picture is checked before it is
    // replaced.
    if (hoverImage.isValid())
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
    hoverImage = newHoverImage;
    if (hoverImage.isValid())
    {
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        repaint();
    }
}

void ImageDisplay::SizeToImage()
{
    if (image.isValid())
    {
        const int factor = GetImageScaleFactor(image);
        // A 200 x 100 image with factor 2 gets the size 100 x 50.
        setSize(image.getWidth() / factor, image.getHeight() / factor);
    }
    setInterceptsMouseClicks(false, false);
}

void ImageDisplay::mouseMove(const juce::MouseEvent& event)
{
    bool now = false;
    // While a modal component is open the display counts as not hovered. Screen coordinates are
    // needed because global events come from other components.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        now = getScreenBounds().contains(event.getScreenPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void ImageDisplay::paint(juce::Graphics& g)
{
    const juce::Image& picture = hovered && hoverImage.isValid() ? hoverImage : image;
    if (!picture.isValid())
        return;
    g.setOpacity(opacity);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageWithin(picture, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement(placement), false);
}
} // namespace vyr

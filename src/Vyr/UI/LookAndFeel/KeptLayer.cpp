/*
 * Paints a vertical gradient as solid rows by sampling one column of it, and refuses before
 * drawing when the fill does not suit this.
 */
#include "Vyr/UI/LookAndFeel/KeptLayer.h"

namespace vyr
{
bool FillVerticalGradientRows(juce::Graphics& g, juce::Rectangle<int> area, const juce::FillType& fill)
{
    const juce::ColourGradient* gradient = fill.gradient.get();
    if (gradient == nullptr || gradient->isRadial || gradient->point1.x != gradient->point2.x ||
        !fill.transform.isIdentity() || !gradient->isOpaque() || area.isEmpty() ||
        g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;
    // One column of the gradient, at the rows of area, gives each row's colour.
    juce::Image column(juce::Image::ARGB, 1, area.getHeight(), true);
    {
        juce::Graphics c(column);
        // Row 0 of the column is the top of area: with area at y = 40 it takes the gradient's
        // colour at 40.
        c.setOrigin({-area.getX(), -area.getY()});
        c.setFillType(fill);
        c.fillRect(area.withWidth(1));
    }
    const juce::Image::BitmapData rows(column, juce::Image::BitmapData::readOnly);
    // Checked for the whole column before the first fillRect, so that a false return leaves g
    // untouched for the caller's own fill.
    for (int y = 0; y < area.getHeight(); ++y)
        if (rows.getPixelColour(0, y).getAlpha() != 0xff)
            return false;
    int start = 0;
    while (start < area.getHeight())
    {
        const juce::Colour colour = rows.getPixelColour(0, start);
        int end = start + 1;
        while (end < area.getHeight() && rows.getPixelColour(0, end) == colour)
            ++end;
        g.setColour(colour);
        g.fillRect(area.getX(), area.getY() + start, area.getWidth(), end - start);
        start = end;
    }
    return true;
}
} // namespace vyr

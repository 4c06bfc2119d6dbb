#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeGridLabels.h"

namespace vyr
{
namespace
{
/** Past this many distinct labels the kept images are dropped: zooming through many scales makes new ones. */
constexpr std::size_t kMaxLabels = 512;
} // namespace

void MultiEnvelopeGridLabels::SetStyle(const juce::Font& newFont, juce::Colour newColour, int newHeight)
{
    if (newFont == font && newColour == colour && newHeight == height)
        return;
    labels.clear();
    font = newFont;
    colour = newColour;
    height = newHeight;
}

MultiEnvelopeGridLabels::Label MultiEnvelopeGridLabels::Render(const juce::String& text) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, static_cast<float>(kWidth), false);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), 0.0f, 0.0f, static_cast<float>(kWidth),
                         static_cast<float>(height), juce::Justification::centredLeft);
    // A pixel around the glyphs' box takes in their antialiased edges.
    const juce::Rectangle<int> area =
        glyphs.getBoundingBox(0, -1, true).getSmallestIntegerContainer().expanded(1);
    Label label{
        juce::Image(juce::Image::ARGB, std::max(1, area.getWidth()), std::max(1, area.getHeight()), true),
        area.getPosition()};
    juce::Graphics g(label.image);
    // A whole-pixel offset keeps the glyphs on the pixel grid of a direct draw.
    g.setOrigin(-area.getPosition());
    g.setFont(font);
    g.setColour(colour);
    g.drawText(text, 0, 0, kWidth, height, juce::Justification::centredLeft, false);
    return label;
}

void MultiEnvelopeGridLabels::Draw(juce::Graphics& g, const juce::String& text, int x, int boxHeight)
{
    if (text.isEmpty())
        return;
    // Left of 0 the glyphs' sub-pixel places round the other way than in the kept image: drawn directly.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || boxHeight != height || x < 0)
    {
        g.setFont(font);
        g.setColour(colour);
        g.drawText(text, x, 0, kWidth, boxHeight, juce::Justification::centredLeft, false);
        return;
    }
    std::string key = text.toStdString();
    auto found = labels.find(key);
    if (found == labels.end())
    {
        if (labels.size() >= kMaxLabels)
            labels.clear();
        found = labels.emplace(std::move(key), Render(text)).first;
    }
    const Label& label = found->second;
    if (!g.clipRegionIntersects(
            {x + label.origin.x, label.origin.y, label.image.getWidth(), label.image.getHeight()}))
        return;
    g.setOpacity(1.0f);
    g.drawImageAt(label.image, x + label.origin.x, label.origin.y);
}
} // namespace vyr

// The script labels' text, kept as an image of its glyphs while text, font, colour and box stay the same: a
// page of knobs shows two labels a knob, and drawing their glyphs anew was most of a repaint.
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"

#include <algorithm>

namespace vyr::ScriptUI
{
namespace
{
/** What a label's text looks like. */
struct LabelTextKey
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
    juce::Rectangle<int> area;
    juce::Rectangle<int> bounds;
    int justification = 0;
    int lines = 1;
    float minimumScale = 0.0f;
    bool operator==(const LabelTextKey&) const = default;
};

/** The kept text of one label, held in the label's properties so that it ends with the label. */
struct KeptLabelText : juce::ReferenceCountedObject
{
    std::optional<LabelTextKey> key;
    juce::Rectangle<int> glyphArea;
    KeptLayer<LabelTextKey> layer;
};

const juce::Identifier kKeptTextProperty("vyrKeptLabelText");

KeptLabelText& KeptTextOf(juce::Label& label)
{
    juce::NamedValueSet& properties = label.getProperties();
    if (auto* kept = dynamic_cast<KeptLabelText*>(properties[kKeptTextProperty].getObject()))
        return *kept;
    auto* kept = new KeptLabelText();
    properties.set(kKeptTextProperty, juce::var(kept));
    return *kept;
}
} // namespace

void ScriptUILnF::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // As the base class draws it, with the text through the kept glyphs.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font(getLabelFont(label));
        const juce::Colour colour = label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha);
        const juce::Rectangle<int> area = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        const int lines =
            std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
        LabelTextKey key{label.getText(),
                         font,
                         colour,
                         area,
                         label.getLocalBounds(),
                         label.getJustificationType().getFlags(),
                         lines,
                         label.getMinimumHorizontalScale()};
        const auto draw = [&](juce::Graphics& target)
        {
            target.setColour(colour);
            target.setFont(font);
            target.drawFittedText(key.text, area, label.getJustificationType(), lines, key.minimumScale);
        };
        if (key.text.isNotEmpty() && !area.isEmpty())
        {
            KeptLabelText& kept = KeptTextOf(label);
            if (!kept.key || !(*kept.key == key))
            {
                juce::GlyphArrangement glyphs;
                glyphs.addFittedText(font, key.text, static_cast<float>(area.getX()),
                                     static_cast<float>(area.getY()), static_cast<float>(area.getWidth()),
                                     static_cast<float>(area.getHeight()), label.getJustificationType(),
                                     lines, key.minimumScale);
                // The glyphs' box and a pixel of their edges, within the label as its clip leaves them.
                kept.glyphArea = glyphs.getBoundingBox(0, -1, true)
                                     .getSmallestIntegerContainer()
                                     .expanded(1)
                                     .getIntersection(label.getLocalBounds());
                kept.key = key;
            }
            kept.layer.Paint(g, kept.glyphArea, key, draw);
        }
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}
} // namespace vyr::ScriptUI

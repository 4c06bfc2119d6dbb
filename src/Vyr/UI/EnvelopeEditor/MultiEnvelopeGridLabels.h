#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <unordered_map>

namespace vyr
{
/*  The time and beat labels of the envelope editor's grid, each kept as the image of its glyphs: a zoomed
    grid draws a hundred of them a repaint, and drawing the glyphs anew was a large part of it. Draws the
    pixels of Graphics::drawText(text, x, 0, kWidth, height, centredLeft) from the image at a physical
    scale of 1 and x of 0 or more, and draws the text directly otherwise. Threads: message thread. */
class MultiEnvelopeGridLabels
{
  public:
    /** The width of a label's box. */
    static constexpr int kWidth = 60;

    void Draw(juce::Graphics& g, const juce::String& text, int x, int height);
    /** Sets the font and colour of the labels to come; a change drops the kept images. */
    void SetStyle(const juce::Font& font, juce::Colour colour, int height);

  private:
    struct Label
    {
        juce::Image image;
        juce::Point<int> origin;
    };

    Label Render(const juce::String& text) const;

    std::unordered_map<std::string, Label> labels;
    juce::Font font;
    juce::Colour colour;
    int height = 0;
};
} // namespace vyr

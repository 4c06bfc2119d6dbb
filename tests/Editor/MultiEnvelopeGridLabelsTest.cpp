// The envelope grid's kept label images draw the pixels drawText draws, at any place and after a style
// change.
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeGridLabels.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
/** How many pixels of the two images differ. */
int CountDifferences(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB() ? 1 : 0;
    return count;
}

int CountPainted(const juce::Image& image)
{
    return CountDifferences(image, juce::Image(juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
}

TEST(MultiEnvelopeGridLabelsTest, KeptLabelsDrawTheGlyphsOfADirectDraw)
{
    constexpr int kHeight = 112;
    struct Case
    {
        const char* text;
        int x;
    };
    // Far to the right as on a zoomed grid, and cut at the image's edges.
    const Case cases[] = {{"0 s", 3}, {"250 ms", 41}, {"1.25 s", 3017}, {"2|3.1", 3900}, {"17|1", -20}};
    vyr::MultiEnvelopeGridLabels labels;
    for (const juce::Colour colour : {juce::Colour(0xffffffff), juce::Colour(0x80ff8000)})
    {
        labels.SetStyle(juce::Font(11.0f), colour, kHeight);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(juce::String(c.text) + " at " + juce::String(c.x));
            juce::Image expected(juce::Image::ARGB, 3946, kHeight, true);
            {
                juce::Graphics g(expected);
                g.setFont(juce::Font(11.0f));
                g.setColour(colour);
                g.drawText(c.text, c.x, 0, vyr::MultiEnvelopeGridLabels::kWidth, kHeight,
                           juce::Justification::centredLeft, false);
            }
            ASSERT_GT(CountPainted(expected), 0) << "the label shows";
            for (int pass = 0; pass < 2; ++pass)
            {
                juce::Image drawn(juce::Image::ARGB, 3946, kHeight, true);
                juce::Graphics g(drawn);
                // A colour of the grid lines left behind must not fade the label.
                g.setColour(juce::Colours::white.withAlpha(0.1f));
                labels.Draw(g, c.text, c.x, kHeight);
                EXPECT_EQ(CountDifferences(drawn, expected), 0) << (pass == 0 ? "made" : "kept");
            }
        }
    }
}
} // namespace
} // namespace tzr

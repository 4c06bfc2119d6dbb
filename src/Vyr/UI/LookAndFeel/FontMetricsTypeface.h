#pragma once

// JUCE 7 has no ascent or descent override on a font (JUCE 8's Font::setAscentOverride and
// setDescentOverride): a typeface that delegates everything to another one but answers its own ascent and
// descent stands in for them. The only place that knows this.

#include <juce_graphics/juce_graphics.h>

namespace vyr
{
/*  Threads: as the typeface it wraps. */
class FontMetricsTypeface : public juce::Typeface
{
  public:
    /** ascent and descent as proportions of the font height. JUCE 7's Font measures its descent as height
        minus ascent; the typeface's own descent is what glyph layout asks. */
    FontMetricsTypeface(juce::Typeface::Ptr wrapped, float ascent, float descent);

    /** A font drawn with `typeface` but measured with the given ascent and descent. */
    static juce::Font MakeFont(juce::Typeface::Ptr typeface, float ascent, float descent);

    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor(); }
    float getStringWidth(const juce::String& text) override { return inner->getStringWidth(text); }
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
    {
        inner->getGlyphPositions(text, glyphs, offsets);
    }
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override
    {
        return inner->getOutlineForGlyph(glyphNumber, path);
    }
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override
    {
        return inner->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
    }
    bool isHinted() const override { return inner->isHinted(); }

  private:
    juce::Typeface::Ptr inner;
    float ascent;
    float descent;
};
} // namespace vyr

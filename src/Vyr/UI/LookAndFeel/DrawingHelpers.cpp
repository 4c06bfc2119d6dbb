/*
 * Draws small shapes: boxes with selectable round corners, and triangles that point right or down.
 * DrawRoundedBox turns its flat sides into corner flags, lets AddRoundedRectangle build the
 * outline and uses that one path for both the fill and the stroke. Nothing is kept between calls,
 * but a colour set on the graphics context stays set afterwards.
 */
#include "Vyr/UI/LookAndFeel/DrawingHelpers.h"

#include <algorithm>

namespace vyr
{
float ComputeCornerSize(float width, float height)
{
    // A box of 10 by 40 gets 1.5; the limits take over below a shorter side of about 6.7 and above
    // 20.
    return std::clamp(0.15f * std::min(width, height), 1.0f, 3.0f);
}

void AddRoundedRectangle(juce::Path& path, bool roundTopLeft, bool roundTopRight, bool roundBottomLeft,
                         bool roundBottomRight, float x, float y, float w, float h, float corner)
{
    // The outline runs clockwise from the top left, and JUCE measures arc angles clockwise from
    // twelve o'clock, so each arc covers the quarter that joins the edges before and after it.
    const float c2 = 2.0f * corner;
    const float right = x + w;
    const float bottom = y + h;
    if (roundTopLeft)
    {
        path.startNewSubPath(x, y + corner);
        path.addArc(x, y, c2, c2, 1.5f * juce::MathConstants<float>::pi,
                    2.0f * juce::MathConstants<float>::pi);
    }
    else
    {
        path.startNewSubPath(x, y);
    }
    if (roundTopRight)
    {
        path.lineTo(right - corner, y);
        path.addArc(right - c2, y, c2, c2, 0.0f, 0.5f * juce::MathConstants<float>::pi);
    }
    else
    {
        path.lineTo(right, y);
    }
    if (roundBottomRight)
    {
        path.lineTo(right, bottom - corner);
        path.addArc(right - c2, bottom - c2, c2, c2, 0.5f * juce::MathConstants<float>::pi,
                    juce::MathConstants<float>::pi);
    }
    else
    {
        path.lineTo(right, bottom);
    }
    if (roundBottomLeft)
    {
        path.lineTo(x + corner, bottom);
        path.addArc(x, bottom - c2, c2, c2, juce::MathConstants<float>::pi,
                    1.5f * juce::MathConstants<float>::pi);
    }
    else
    {
        path.lineTo(x, bottom);
    }
    path.closeSubPath();
}

void DrawRoundedBox(juce::Graphics& g, juce::Colour fillColour, juce::Colour outlineColour, bool flatLeft,
                    bool flatRight, bool flatTop, float x, float y, float w, float h, float outlineThickness,
                    float corner, bool flatBottom)
{
    if (w <= outlineThickness || h <= outlineThickness)
        return;
    if (corner < 0.0f)
        corner = std::min(w, h) / 2.0f;
    juce::Path box;
    // A corner is round only when neither of its sides is flat: flatLeft alone squares both left
    // corners.
    AddRoundedRectangle(box, !(flatLeft || flatTop), !(flatRight || flatTop), !(flatLeft || flatBottom),
                        !(flatRight || flatBottom), x, y, w, h, corner);
    g.setGradientFill(
        juce::ColourGradient(fillColour.brighter(0.15f), x, y, fillColour.darker(0.15f), x, y + h, false));
    g.fillPath(box);
    g.setColour(outlineColour);
    g.strokePath(box, juce::PathStrokeType(outlineThickness));
}

void DrawDisclosureTriangle(juce::Graphics& g, float x, float y, float w, float h, int type,
                            juce::Colour colour)
{
    // Centred in the largest square that fits: 20 by 10 gives s = 10 and a left edge at x + 5.
    const float s = std::min(w, h);
    const float left = x + (w - s) / 2.0f;
    const float top = y + (h - s) / 2.0f;
    juce::Path triangle;
    if (type == 1)
        triangle.addTriangle(left + 0.25f * s, top + 0.25f * s, left + 0.25f * s, top + 0.75f * s,
                             left + 0.75f * s, top + 0.5f * s);
    else if (type == 2)
        triangle.addTriangle(left + 0.5f * s, top + 0.75f * s, left + 0.25f * s, top + 0.25f * s,
                             left + 0.75f * s, top + 0.25f * s);
    else
        return;
    g.setColour(colour);
    g.fillPath(triangle);
}
} // namespace vyr

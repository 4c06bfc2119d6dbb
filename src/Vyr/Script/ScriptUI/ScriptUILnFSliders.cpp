/*
 * Paints the script sliders and computes the table's fill. A linear slider enters through the JUCE
 * V2 routine, which for ordinary tracks calls back into the background override and then the thumb
 * override, so the thumb lands on top of the track. Both size themselves from the same thumb
 * radius. A rotary slider is painted in one pass, from ring to value arc to knob to pointer, all
 * sharing one centre and radius. The table fill is a pure function of colour, height and style,
 * and takes its last gradient stop from the shine colour.
 */
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"

#include <algorithm>
#include <cmath>

namespace vyr::ScriptUI
{
namespace
{
constexpr float kSliderDarker = 0.4f;
constexpr float kTrackCorner = 5.0f;

/** The track's cross gradient from c1 to c2 over the thickness r. */
void SetTrackGradient(juce::Graphics& g, juce::Colour colour, juce::Colour shade, bool horizontal, float from,
                      float r)
{
    // The shade goes on the top or left edge. The far edge gets black at 20/255 alpha, lighter
    // than either shade the background passes in, so the groove looks sunken.
    const juce::Colour c1 = colour.overlaidWith(shade);
    const juce::Colour c2 = colour.overlaidWith(juce::Colour(0x14000000));
    if (horizontal)
        g.setGradientFill(juce::ColourGradient(c1, 0.0f, from, c2, 0.0f, from + r, false));
    else
        g.setGradientFill(juce::ColourGradient(c1, from, 0.0f, c2, from + r, 0.0f, false));
}
} // namespace

void ScriptUILnF::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                   float minPos, float maxPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    // Names the V2 version explicitly, which skips any override in between. V2 still dispatches
    // virtually to the background and thumb methods below.
    juce::LookAndFeel_V2::drawLinearSlider(g, x, y, width, height, pos, minPos, maxPos, style, slider);
}

void ScriptUILnF::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                             float pos, float, float, juce::Slider::SliderStyle,
                                             juce::Slider& slider)
{
    const float r = static_cast<float>(getSliderThumbRadius(slider));
    const juce::Colour shade = juce::Colours::black.withAlpha(slider.isEnabled() ? 0.25f : 0.13f);
    const bool horizontal = slider.isHorizontal();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // The thumb radius serves as the track's thickness, so the track is half as thick as the
    // thumb. With y 0, height 20 and r 8 the track covers 6 to 14.
    const float cross = horizontal ? fy + fh / 2.0f - r / 2.0f : fx + fw / 2.0f - r / 2.0f;

    juce::Path track;
    // Extends half a thickness past both ends, so the rounded caps lie outside the travel: x 10,
    // width 100 and r 8 give 6 to 114.
    if (horizontal)
        track.addRoundedRectangle(fx - r / 2.0f, cross, fw + r, r, kTrackCorner);
    else
        track.addRoundedRectangle(cross, fy - r / 2.0f, r, fh + r, kTrackCorner);
    SetTrackGradient(g, slider.findColour(juce::Slider::trackColourId), shade, horizontal, cross, r);
    g.fillPath(track);

    // From the position of 0 (clamped into the range) to the value.
    const float zero = static_cast<float>(slider.getPositionOfValue(0.0));
    // Ordering the two ends lets one rectangle serve values on either side of zero, and vertical
    // sliders, where a larger value has a smaller y. Positions 30.6 and 80.2 become 30 and 80, and
    // with r 8 the bar runs from 26 to 84. When both coincide, a stub of length r remains.
    const float lo = std::trunc(std::min(pos, zero));
    const float hi = std::trunc(std::max(pos, zero));
    juce::Path value;
    if (horizontal)
        value.addRoundedRectangle(lo - r / 2.0f, cross, hi - lo + r, r, kTrackCorner);
    else
        value.addRoundedRectangle(cross, lo - r / 2.0f, r, hi - lo + r, kTrackCorner);
    SetTrackGradient(g, slider.findColour(0x1001800), shade, horizontal, cross, r);
    g.fillPath(value);

    // Stroked after the value bar so that the outline stays visible over it.
    g.setColour(juce::Colour(0x4c000000));
    g.strokePath(track, juce::PathStrokeType(1.0f));
    // Only horizontal tracks get the bevel: a dark rim fading out within 5 pixels of the top and a
    // light one growing over the last 5. Each gradient is transparent beyond its faded end, so the
    // strokes tint just their own edge.
    if (horizontal)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.1f), 0.0f, cross,
                                               juce::Colours::black.withAlpha(0.0f), 0.0f, cross + 5.0f,
                                               false));
        g.strokePath(track, juce::PathStrokeType(1.0f));
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.0f), 0.0f, cross + r - 5.0f,
                                               juce::Colours::white.withAlpha(0.15f), 0.0f, cross + r,
                                               false));
        g.strokePath(track, juce::PathStrokeType(1.0f));
    }
}

void ScriptUILnF::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                        float minPos, float maxPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, pos, minPos, maxPos, style,
                                                    slider);
        return;
    }
    const float r = static_cast<float>(getSliderThumbRadius(slider));
    const bool live = slider.isEnabled();
    const juce::Colour colour =
        GetStateColour(slider.findColour(juce::Slider::thumbColourId), live && slider.hasKeyboardFocus(false),
                       live && slider.isMouseOverOrDragging(), false);
    // Here pos is a pixel coordinate along the slider's axis, unlike the 0 to 1 proportion the
    // rotary slider receives.
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const float cx = horizontal ? pos : static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = horizontal ? static_cast<float>(y) + static_cast<float>(height) / 2.0f : pos;
    juce::Path circle;
    // The half-pixel inset keeps the 1-pixel outline inside the 2r circle.
    circle.addEllipse(cx - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f);
    // The gradient ends a full radius below the circle, so the bottom edge is only halfway to the
    // darker colour.
    g.setGradientFill(
        juce::ColourGradient(colour, cx, cy, colour.darker(kSliderDarker), cx, cy + 2.0f * r, false));
    g.fillPath(circle);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.1f), 0.0f, cy + 1.0f,
                                           juce::Colours::white.withAlpha(0.0f), 0.0f, cy + r, false));
    g.strokePath(circle, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 1.0f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(circle, juce::PathStrokeType(1.0f));
}

void ScriptUILnF::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float radius = static_cast<float>(std::min(height / 2, width / 2));
    // Halving in integers makes a side of 1 pixel give radius 0, which would divide by zero in the
    // ring proportion below.
    if (radius <= 0.0f)
        return;
    // Radius 20 gives a ring of 3 and an inner proportion of 0.85, the part of the pie left
    // hollow.
    const float ring = std::max(0.15f * radius, 1.0f);
    const float inner = (radius - ring) / radius;
    const bool enabled = slider.isEnabled();
    const juce::Colour fill =
        enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId) : juce::Colour(0x80808080);
    const juce::Colour outline =
        enabled ? slider.findColour(juce::Slider::rotarySliderOutlineColourId) : juce::Colour(0x80808080);

    juce::Path background;
    background.addPieSegment(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, startAngle, endAngle,
                             inner);
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillPath(background);

    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // The arc starts at the in-range value closest to 0: 20 for 20..100, -6 for -60..-6, and 0 for
    // -1..1.
    const double nearestZero = minimum > 0.0 ? minimum : (maximum < 0.0 ? maximum : 0.0);
    const float zero = static_cast<float>(slider.valueToProportionOfLength(nearestZero));
    const float span = endAngle - startAngle;
    juce::Path value;
    // On an unskewed -10..10 range zero sits at 0.5, so a value of -5 (pos 0.25) fills from 0.25
    // to 0.5 of the span.
    value.addPieSegment(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius,
                        startAngle + std::min(pos, zero) * span, startAngle + std::max(pos, zero) * span,
                        inner);
    g.setColour(outline);
    g.fillPath(value);

    // Leaves a 2-pixel gap inside the ring: radius 20 gives a knob of 15. At radius 3 nothing is
    // left, and only the ring and arc are drawn.
    const float knob = radius - ring - 2.0f;
    if (knob > 0.0f)
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path body;
        body.addEllipse(cx - knob + 0.5f, cy - knob + 0.5f, 2.0f * knob - 1.0f, 2.0f * knob - 1.0f);
        g.setGradientFill(
            juce::ColourGradient(fill, cx, cy - knob, fill.darker(kSliderDarker), cx, cy + knob, false));
        g.fillPath(body);
        const auto down = juce::AffineTransform::translation(0.0f, 1.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.2f), 0.0f, cy - knob,
                                               juce::Colours::white.withAlpha(0.0f), 0.0f, cy, false));
        g.strokePath(body, juce::PathStrokeType(2.0f), down);
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.0f), 0.0f, cy,
                                               juce::Colours::black.withAlpha(0.2f), 0.0f, cy + knob, false));
        g.strokePath(body, juce::PathStrokeType(2.0f), down);

        const float pointerWidth = std::max(0.25f * knob, 2.0f);
        juce::Path pointer;
        // Built pointing up from the origin because JUCE measures pie angles clockwise from twelve
        // o'clock, so the same angle turns the pointer to the value.
        pointer.addRoundedRectangle(-pointerWidth / 2.0f, -knob, pointerWidth, knob, 2.0f);
        g.setColour(fill.contrasting(0.5f));
        // Scaling must precede the translation, or the centre would move as well. A knob of 15
        // gets a pointer reaching 12 pixels.
        g.fillPath(pointer,
                   juce::AffineTransform::rotation(startAngle + pos * span).scaled(0.8f).translated(cx, cy));
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.strokePath(body, juce::PathStrokeType(1.0f));
    }
}

// ---- Table fill
// ---------------------------------------------------------------------------------------------

juce::Colour ScriptUILnF::GetShineColour(juce::Colour colour)
{
    float hue = colour.getHue();
    const float saturation = colour.getSaturation();
    const float brightness = colour.getBrightness();
    juce::Colour target(0xffffff00);
    // Greys have no meaningful hue, so they take yellow's and later a saturation of 0.2.
    if (saturation < 0.001f)
        hue = target.getHue();
    // Reds just below 1 wrap to slightly negative hues, so they move to yellow the short way
    // round. fromHSV wraps the result back.
    if (hue > 0.95f)
        hue -= 1.0f;
    else if (hue > 0.7f)
        target = juce::Colour(0xffff00ff);
    const float targetHue = target.getHue();
    // The weight runs from 0 to 0.5 and peaks when the hue equals the target. Green (hue 0.333)
    // gets about 0.436 and shifts to about 0.261.
    const float weight =
        static_cast<float>(std::cos((hue - targetHue) * 1.4 * juce::MathConstants<double>::pi)) * 0.25f +
        0.25f;
    return juce::Colour::fromHSV((targetHue - hue) * weight + hue, saturation < 0.001f ? 0.2f : saturation,
                                 (target.getBrightness() - brightness) * 0.5f * weight + brightness,
                                 colour.getFloatAlpha());
}

juce::FillType ScriptUILnF::GetTableFill(juce::Colour c, float height, bool solid)
{
    if (solid)
        return juce::FillType(c);
    // The fifth root lifts dark colours strongly, 0.03125 becoming 0.5, while black stays 0 and
    // gets no white at all.
    const float luma =
        std::pow(0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue(), 0.2f);
    const float k0 = std::exp(-1.2f);
    // k2 is about 0.646 and k3 about 0.354. At luma 1 the white share falls 0.4, 0.271, 0.2 over
    // the upper half, faster at first than a straight line. In the lower half the shine has
    // reached only 35% at three quarters.
    const float k2 = (k0 - 0.5488116230093375f) / (1.0f - k0) + 1.0f;
    const float k3 = 1.0f - k2;
    const juce::Colour shine = GetShineColour(c);
    juce::ColourGradient gradient(c.interpolatedWith(juce::Colours::white, 0.4f * luma), 0.0f, 0.0f, shine,
                                  0.0f, height, false);
    gradient.addColour(0.25, c.interpolatedWith(juce::Colours::white, 0.4f * luma - k2 * 0.2f * luma));
    gradient.addColour(0.5, c.interpolatedWith(juce::Colours::white, 0.2f * luma));
    // Sitting just 0.001 after the previous stop, this makes the hard edge of the gloss at
    // mid-height.
    gradient.addColour(0.501, c);
    gradient.addColour(0.75, c.interpolatedWith(shine, k3));
    return juce::FillType(gradient);
}
} // namespace vyr::ScriptUI

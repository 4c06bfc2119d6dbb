/*
 * Draws a macro's value as a rotary knob whose coloured arc starts at an origin, which is the
 * middle for a bipolar macro and zero otherwise. Besides the parameter it edits, the slider
 * watches the macro's bipolar flag; BoolParameterChanged picks that report out, adjusts the reset
 * value and repaints. The painting goes from back to front, as each disc covers the middle of the
 * one below.
 */
#include "Tessorin/UI/Single/MacroParamSlider.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Modulation/ConstantModulation.h"

#include <algorithm>

namespace tzr
{
namespace
{
/** 210 degrees from 12 o'clock, and the 300 degrees the track spans. */
constexpr float kMacroSliderStartAngle = 3.6651914f;
constexpr float kMacroSliderSweep = 5.2359877f;

float MacroSliderAngle(double proportion)
{
    // Angles run clockwise: 0 lies at 210 degrees, 0.5 at 360, which is 12 o'clock, and 1 at 510,
    // the same direction as 150.
    return kMacroSliderStartAngle + kMacroSliderSweep * static_cast<float>(proportion);
}

juce::Path MacroSliderArc(float cx, float cy, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
    return arc;
}
} // namespace

MacroParamSlider::MacroParamSlider(vyr::EngineProxy& proxy, const vyr::String& path, unsigned id)
    : vyr::ParamSlider(proxy, juce::Slider::RotaryVerticalDrag)
{
    setName("MacroParamSlider");
    SetParameter(path, id);
    BindParameter(path, vyr::ConstantModulation::GetParameterIds().bipolar);
}

void MacroParamSlider::ElementChanged(const vyr::ElementChange& change)
{
    vyr::ParamSlider::ElementChanged(change);
    // The new element may have a different bipolar flag, so that parameter is passed on once the
    // base class has dealt with the change.
    if (vyr::Element* element = GetElement())
        ParameterChanged(GetPath(), *element, vyr::ConstantModulation::GetParameterIds().bipolar);
}

void MacroParamSlider::BoolParameterChanged(const vyr::ParameterChange<bool>& change)
{
    // The base class handles every report except that of the flag, and that one too if the flag is
    // the very parameter this slider edits.
    if (change.id != vyr::ConstantModulation::GetParameterIds().bipolar || change.id == GetResolvedId())
    {
        vyr::ParamSlider::BoolParameterChanged(change);
        return;
    }
    if (change.error != 0)
        return;
    // Resetting thus returns the knob to the point where its arc starts.
    SetResetValue(change.value ? 0.5f : 0.0f);
    bipolar = change.value;
    repaint();
}

double MacroParamSlider::GetOriginProportion()
{
    // Clamping keeps the origin inside the slider's range: with a range of 0.2 to 1 the origin 0
    // becomes 0.2, and the arc starts at the lower end.
    const double origin = std::clamp(bipolar ? 0.5 : 0.0, getMinimum(), getMaximum());
    return valueToProportionOfLength(origin);
}

void MacroParamSlider::paint(juce::Graphics& g)
{
    const int size = std::min(getWidth(), getHeight());
    if (size <= 0)
        return;
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    const float cx = static_cast<float>(getWidth()) / 2.0f;
    const float cy = static_cast<float>(getHeight()) / 2.0f;
    const float s = static_cast<float>(size);
    // A knob of 60 pixels gives f 3, a thickness of 2, r1 24, r2 19 and r3 about 13.8. Below 30
    // pixels r3 moves closer to r2, so the cap takes up more of a small knob.
    const int f = size / 20;
    const float thickness = std::clamp(static_cast<float>(f), 1.5f, 2.0f);
    const float r1 = s / 2.0f - thickness / 2.0f - (static_cast<float>(f) + thickness);
    const float r2 = r1 - (static_cast<float>(f) + thickness);
    const float k = size > 20 ? 0.72727275f : (r2 - 1.0f) / r2;
    const float r3 = r2 * (k + (1.0f - k) * std::max(0.0f, (30.0f - s) / 30.0f));

    // The background disc keeps its opacity when the knob is disabled.
    g.setColour(juce::Colour(0x33000000u));
    g.fillEllipse(cx - s / 2.0f, cy - s / 2.0f, s, s);

    const juce::PathStrokeType stroke(thickness);
    g.setColour(juce::Colour(0xff2e657au).withMultipliedAlpha(alpha));
    g.strokePath(MacroSliderArc(cx, cy, r1, MacroSliderAngle(0.0), MacroSliderAngle(1.0)), stroke);

    const double p = valueToProportionOfLength(getValue());
    const double o = GetOriginProportion();
    if (p != o)
    {
        g.setColour(juce::Colour(0xff00b4ffu).withMultipliedAlpha(alpha));
        // Ordering the two ends lets the arc run clockwise on either side of the origin. A bipolar
        // knob at 0.25 is coloured from 285 to 360 degrees.
        g.strokePath(
            MacroSliderArc(cx, cy, r1, MacroSliderAngle(std::min(p, o)), MacroSliderAngle(std::max(p, o))),
            stroke);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b3b3bu).withMultipliedAlpha(alpha), cx, cy - r2,
                                           juce::Colours::black.withMultipliedAlpha(alpha), cx, cy, false));
    g.fillEllipse(cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff585858u).withMultipliedAlpha(alpha), cx,
                                           cy - r3 + 0.5f, juce::Colour(0xff1e1e1eu).withMultipliedAlpha(alpha),
                                           cx, cy + r3 - 0.5f, false));
    g.fillEllipse(cx - r3, cy - r3, 2.0f * r3, 2.0f * r3);

    juce::Path pointer;
    // The pointer is built upright around (0, 0), reaching inwards from the rim of the cap, 10
    // pixels long at size 60. It has to be rotated before it is moved to the centre, or it would
    // swing around the component's corner.
    pointer.addRectangle(-1.0f, -r3, 2.0f, static_cast<float>(size / 6));
    pointer.applyTransform(juce::AffineTransform::rotation(MacroSliderAngle(p)).translated(cx, cy));
    g.setColour(juce::Colour(0xffdadadau).withMultipliedAlpha(alpha));
    g.fillPath(pointer);
}
} // namespace tzr

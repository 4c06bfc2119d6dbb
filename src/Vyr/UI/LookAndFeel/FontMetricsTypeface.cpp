/*
 * Wraps a typeface so that a font can be given its own ascent and descent.
 */
#include "Vyr/UI/LookAndFeel/FontMetricsTypeface.h"

namespace vyr
{
// The base class is initialised first, so the name and style are read before wrapped is moved
// from.
FontMetricsTypeface::FontMetricsTypeface(juce::Typeface::Ptr wrapped, float ascentProportion,
                                         float descentProportion)
    : juce::Typeface(wrapped->getName(), wrapped->getStyle()), inner(std::move(wrapped)), ascent(ascentProportion),
      descent(descentProportion)
{
}

juce::Font FontMetricsTypeface::MakeFont(juce::Typeface::Ptr typeface, float ascent, float descent)
{
    return juce::Font(juce::Typeface::Ptr(new FontMetricsTypeface(std::move(typeface), ascent, descent)));
}
} // namespace vyr

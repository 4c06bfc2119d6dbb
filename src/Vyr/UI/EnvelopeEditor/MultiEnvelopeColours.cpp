/*
 * Gives a look-and-feel the default colours that the envelope editor looks up by id when it
 * paints.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vyr
{
void InstallMultiEnvelopeColours(juce::LookAndFeel& lookAndFeel)
{
    // Values are ARGB. The loop region's alpha of 0x1a is 26 of 255, about a tenth, so what lies
    // beneath stays visible.
    static constexpr std::array<std::pair<int, std::uint32_t>, 7> kColours{{
        {multiEnvelopeBackgroundColourId, 0xff000000},
        {multiEnvelopeLineColourId, 0xffdddddd},
        {multiEnvelopeHandleColourId, 0xffffffff},
        {multiEnvelopeLoopStartColourId, 0xff008000},
        {multiEnvelopeLoopEndColourId, 0xffff0000},
        {multiEnvelopeLoopRegionColourId, 0x1affffff},
        {multiEnvelopeGridColourId, 0xffffffff},
    }};
    for (const auto& [id, argb] : kColours)
        lookAndFeel.setColour(id, juce::Colour(argb));
}
} // namespace vyr

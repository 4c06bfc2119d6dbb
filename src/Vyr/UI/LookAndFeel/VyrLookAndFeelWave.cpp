// The wave views' colours and drawing: waveform backdrop and sample marker tags.
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/MarkerItem.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vyr
{
namespace
{
// The scheme's defaults for the wave views' ids.
constexpr std::array<std::pair<int, std::uint32_t>, 16> kWaveColours{{
    {VyrLookAndFeel::hiWaveColourId, 0xff0476ff},
    {VyrLookAndFeel::lowWaveColourId, 0xff000080},
    {VyrLookAndFeel::axisColourId, 0x7fffffff},
    {VyrLookAndFeel::channelSeparatorColourId, 0x7fffffff},
    {VyrLookAndFeel::selectionColourId, 0x4c00ffff},
    {VyrLookAndFeel::waveLabelTextColourId, 0xffffffff},
    {VyrLookAndFeel::waveLabelShadowColourId, 0xff000000},
    {VyrLookAndFeel::waveLabelBackgroundColourId, 0x4c00ffff},
    {VyrLookAndFeel::waveCursorColourId, 0xff3efefe},
    {VyrLookAndFeel::sampleMarkerColourId, 0xff000000},
    {VyrLookAndFeel::playbackCursorColourId, 0xff000000},
    {VyrLookAndFeel::sampleMarkerLabelTextColourId, 0xffffffff},
    {VyrLookAndFeel::sampleMarkerLabelBoxColourId, 0xb2000000},
    {VyrLookAndFeel::timeRulerTickColourId, 0x3fffffff},
    {VyrLookAndFeel::timeRulerTextColourId, 0x7fffffff},
    {VyrLookAndFeel::timeRulerBackgroundColourId, 0xff202020},
}};

} // namespace

// Writes the defaults into the look, replacing colours set on it earlier for these ids; a colour
// set on a component itself still wins. Values are ARGB, so 0x7fffffff is white at about half
// opacity. The table's size of 16 has to match its entries: spare slots would be zero pairs and
// set colour id 0.
void VyrLookAndFeel::InstallWaveColours()
{
    for (const auto& [id, argb] : kWaveColours)
        setColour(id, juce::Colour(argb));
}

// Draws nothing, so what was painted beneath remains visible.
void VyrLookAndFeel::DrawWaveBackground(juce::Graphics&, const juce::Rectangle<int>&, WaveView&) {}

void VyrLookAndFeel::DrawSampleMarker(juce::Graphics& g, MarkerItem& marker)
{
    const int kind = marker.GetKind();
    // Kinds without a tag are left undrawn.
    const char* tag = SampleMarkerTag(kind);
    if (tag == nullptr)
        return;
    const int markerWidth = marker.GetView() != nullptr ? marker.GetView()->markerWidth : wave::kMarkerWidth;
    const int side = markerWidth / 2;
    int x = marker.GetLineX();
    // End markers carry their tag left of the line.
    if (kind == wave::kEndMarker || kind == wave::kLoopEndMarker)
        x -= side;
    // Kinds get their own row, so tags of different kinds at the same position do not cover one
    // another. With side 10 and height 210, kind 1 sits at y = 50, kind 2 at 62 and kind 3 at 74.
    const int y = (marker.getHeight() - side) / 4 + (kind - 1) * (side + 2);
    g.setColour(marker.findColour(sampleMarkerLabelBoxColourId));
    g.fillRect(x, y, side, side);
    g.setColour(marker.findColour(sampleMarkerLabelTextColourId));
    g.setFont(GetDefaultFont(static_cast<float>(side)));
    g.drawFittedText(tag, x, y, side, side, juce::Justification::centred, 1);
}
} // namespace vyr

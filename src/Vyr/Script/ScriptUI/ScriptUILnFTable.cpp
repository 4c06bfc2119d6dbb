// The script table's look: gloss or solid bars rising from the zero line, inner edges between them, and the
// hovered bar's read-out.
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/Script/ScriptUI/TableEditor.h"
#include "Vyr/UI/LookAndFeel/KeptLayer.h"

#include <algorithm>
#include <cmath>

namespace vyr::ScriptUI
{
namespace
{
/** The rounding of a bar's top corners while inner edges are drawn. */
constexpr float kTableBarCorner = 2.0f;

bool IsSolid(const juce::Component& slider)
{
    return static_cast<int>(slider.getProperties().getWithDefault(TableEditor::kFillStyleProperty, 0)) == 1;
}

bool DrawsInnerEdge(const juce::Component& slider)
{
    return static_cast<bool>(
        slider.getProperties().getWithDefault(TableEditor::kDrawInnerEdgeProperty, true));
}

/** The black-by-default lines between bars and round the table, in one fill: a table of many bars would
    otherwise rasterise each on its own. */
void DrawTableEdges(juce::Graphics& g, unsigned int count, float barWidth, float h, bool enabled,
                    juce::Colour colour)
{
    float edge = std::clamp(barWidth * 0.1f, 0.1f, 1.0f);
    if (!enabled)
        edge *= 0.5f;
    juce::RectangleList<float> edges;
    edges.ensureStorageAllocated(static_cast<int>(count) + 3);
    for (unsigned int i = 1; i < count; ++i)
        edges.addWithoutMerging({static_cast<float>(i) * barWidth - edge, 0.0f, 2.0f * edge, h});
    const float right = static_cast<float>(count) * barWidth;
    edges.addWithoutMerging({0.0f, 0.0f, right, edge});
    edges.addWithoutMerging({0.0f, h - edge, right, edge});
    edges.addWithoutMerging({0.0f, edge, edge, h - 2.0f * edge});
    edges.addWithoutMerging({right - edge, edge, edge, h - 2.0f * edge});
    g.setColour(colour);
    g.fillRectList(edges);
}
} // namespace

ScriptUILnF::KeptTableEdges& ScriptUILnF::KeptEdgesFor(const TableEdgeKey& key)
{
    for (KeptTableEdges& kept : keptTableEdges)
        if (kept.key == key)
            return kept;
    // Tables of one size share a layer; a page with more sizes than kept layers repaints the oldest.
    KeptTableEdges& reused = keptTableEdges[nextKeptTableEdges];
    nextKeptTableEdges = (nextKeptTableEdges + 1) % keptTableEdges.size();
    reused.key = key;
    return reused;
}

void ScriptUILnF::DrawMultiSliderBackground(juce::Graphics& g, MultiSlider& slider)
{
    const juce::Colour colour = slider.findColour(kTableBackgroundColourId, true)
                                    .withMultipliedAlpha(slider.isEnabled() ? 1.0f : 0.5f);
    const juce::FillType fill = GetTableFill(colour, static_cast<float>(slider.getHeight()), IsSolid(slider));
    if (FillVerticalGradientRows(g, g.getClipBounds(), fill))
        return;
    g.setFillType(fill);
    g.fillAll();
}

void ScriptUILnF::DrawMultiSlider(juce::Graphics& g, MultiSlider& slider, int width, int height)
{
    DrawMultiSliderBackground(g, slider);
    const unsigned int count = slider.GetNumValues();
    if (count == 0)
        return;
    const bool enabled = slider.isEnabled();
    const bool innerEdge = DrawsInnerEdge(slider);
    const float h = static_cast<float>(height);
    const float barWidth = static_cast<float>(width) / static_cast<float>(count);
    const float corner = innerEdge ? kTableBarCorner : 0.0f;
    const juce::Range<double> range = slider.GetRange();
    const bool bipolar = range.getStart() < 0.0 && range.getEnd() > 0.0;
    const float zeroY = std::clamp(static_cast<float>(slider.ValueToY(0.0)), 0.0f, h);

    g.setFillType(GetTableFill(slider.findColour(kTableBarColourId, true).withAlpha(enabled ? 1.0f : 0.5f), h,
                               IsSolid(slider)));
    juce::Path bars;
    for (unsigned int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(i) * barWidth;
        const float valueY = static_cast<float>(slider.ValueToY(slider.GetValue(i)));
        const float top = std::min(zeroY, valueY);
        const float extent = std::abs(valueY - zeroY);
        if (extent > 0.0f)
            bars.addRoundedRectangle(x, top, barWidth, extent, corner, corner, true, true, false, false);
        else if (bipolar)
            g.drawHorizontalLine(static_cast<int>(top), x, x + barWidth);
    }
    g.fillPath(bars);

    if (innerEdge)
    {
        const juce::Colour edgeColour = slider.findColour(kTableInnerEdgeColourId, true);
        // The boundaries depend on the table's size and count, not on its values: kept, they cost one blend
        // a paint instead of an edge table of a rectangle a bar.
        const TableEdgeKey key{count, width, height, enabled, edgeColour.getARGB()};
        KeptTableEdges& kept = KeptEdgesFor(key);
        kept.layer.Paint(g, {0, 0, width, height}, key,
                         [&](juce::Graphics& target)
                         { DrawTableEdges(target, count, barWidth, h, enabled, edgeColour); });
    }
    DrawMultiSliderReadOut(g, slider, width, height, GetDefaultFont());
}
} // namespace vyr::ScriptUI

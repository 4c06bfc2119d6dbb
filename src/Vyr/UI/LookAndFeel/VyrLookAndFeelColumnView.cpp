/*
 * Paints the rows of a column browser and the lines of a file list. A column row is built in
 * layers: the selection fill, then the child item's own painting clipped to its share of the
 * width, then an arrow if the child might have children. Item text is painted separately, with a
 * star at the right end of rated items. File rows share nothing with the column code and take
 * their colours straight from the look.
 */
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ColumnView.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// The arrow area takes at most this much of a row's right end, and leaves the item at least the other.
constexpr int kColumnRowArrowMax = 20;
constexpr int kColumnRowItemMinWidth = 40;

// Checks that the id is set on the view or its look before calling findColour, because a JUCE look
// asserts and returns black for an id it does not know. The fallback covers that case.
juce::Colour ColumnViewColour(juce::Component& view, int id, juce::Colour fallback)
{
    if (view.isColourSpecified(id) || view.getLookAndFeel().isColourSpecified(id))
        return view.findColour(id);
    return fallback;
}

juce::Path StarShape(juce::Rectangle<float> area)
{
    juce::Path star;
    const float radius = std::min(area.getWidth(), area.getHeight()) * 0.5f;
    star.addStar(area.getCentre(), 5, radius * 0.45f, radius);
    return star;
}
} // namespace

void VyrLookAndFeel::DrawColumnViewRow(ColumnView& view, ColumnViewItem* item, int row, juce::Graphics& g,
                                       int width, int height, bool selected)
{
    const juce::Colour selection = ColumnViewColour(view, juce::ListBox::outlineColourId, juce::Colours::grey);
    if (selected)
    {
        if (view.flatSelection)
            g.setColour(selection);
        else
            g.setGradientFill(juce::ColourGradient(selection, 0.0f, 0.0f, selection.darker(0.3f), 0.0f,
                                                   float(height), false));
        g.fillRect(0, 0, width, height);
    }
    // The selection is already filled at this point, so a selected row past the last child still
    // shows its highlight.
    if (item == nullptr || row < 0 || row >= int(item->GetChildren().size()))
        return;
    ColumnViewItem& child = *item->GetChildren()[size_t(row)];
    const int arrowArea = std::min(height, kColumnRowArrowMax);
    // A 200 by 24 row gives 20 to the arrow and 180 to the item. At width 50 the minimum wins: the
    // item gets 40 and runs 10 pixels under the arrow, which is painted later and stays on top.
    const int itemWidth = std::max(kColumnRowItemMinWidth, width - arrowArea);
    {
        // Restoring the state at the end of this block lifts the clip; the arrow lies beyond it
        // and would otherwise be cut away.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, 0, itemWidth, height);
        child.PaintItem(g, itemWidth, height, selected);
    }
    if (!child.MightContainSubItems())
        return;
    juce::Colour arrow = ColumnViewColour(view, ColumnView::arrowColourId, juce::Colour(0x99000000));
    if (selected && view.contrastingSelection)
        arrow = selection.contrasting(1.0f);
    // With a 20 pixel arrow area the triangle is 8 high and 7.2 wide.
    const float size = float(arrowArea) * 0.4f;
    const float cx = float(width) - float(arrowArea) * 0.5f;
    const float cy = float(height) * 0.5f;
    juce::Path triangle;
    triangle.addTriangle(cx - size * 0.4f, cy - size * 0.5f, cx - size * 0.4f, cy + size * 0.5f, cx + size * 0.5f,
                         cy);
    g.setColour(arrow);
    g.fillPath(triangle);
}

void VyrLookAndFeel::DrawColumnViewItem(ColumnView& view, const juce::String& text, juce::Graphics& g, int width,
                                        int height, int itemHeight, juce::Font font, bool rated, bool selected)
{
    juce::Colour colour = ColumnViewColour(view, juce::ListBox::textColourId, juce::Colours::black);
    if (selected && view.contrastingSelection)
        colour = ColumnViewColour(view, juce::ListBox::outlineColourId, juce::Colours::grey).contrasting(1.0f);
    // A rated item gives up a square as wide as the row is high, so its text is cut short before
    // the star. The clamp on the text width keeps it from going negative in narrow columns.
    const int markWidth = rated ? height : 0;
    g.setColour(colour);
    g.setFont(font.withHeight(float(itemHeight) * 0.7f));
    g.drawText(text, 4, 0, std::max(0, width - 4 - markWidth), height, juce::Justification::centredLeft, true);
    if (rated)
    {
        // At height 20 the inset is 4 on each side, which leaves a 12 pixel square and a star of
        // outer radius 6.
        const auto area = juce::Rectangle<float>(float(width - markWidth), 0.0f, float(markWidth), float(height))
                              .reduced(float(height) * 0.2f);
        g.fillPath(StarShape(area));
    }
}
} // namespace vyr

namespace vyr
{
namespace
{
// A file row: the icon's box, where the name starts, and from which width a file's size and date show.
constexpr int kFileRowIconLeft = 2;
constexpr int kFileRowIconTop = 3;
constexpr int kFileRowIconWidth = 26;
constexpr int kFileRowTextLeft = 32;
constexpr int kFileRowWideFrom = 451;
constexpr int kFileRowRightMargin = 8;
} // namespace

void VyrLookAndFeel::DrawFileRow(juce::Graphics& g, int width, int height, const juce::String& fileName,
                                 const juce::Drawable* icon, const juce::String& sizeText,
                                 const juce::String& dateText, bool isDirectory, bool isSelected)
{
    if (isSelected)
        g.fillAll(findColour(juce::DirectoryContentsDisplayComponent::highlightColourId));
    g.setColour(findColour(juce::DirectoryContentsDisplayComponent::textColourId));
    const juce::Drawable* shown =
        icon != nullptr ? icon : (isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage());
    if (shown != nullptr)
        shown->drawWithin(g,
                          juce::Rectangle<float>(kFileRowIconLeft, kFileRowIconTop, kFileRowIconWidth,
                                                 static_cast<float>(height - 2 * kFileRowIconTop)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    g.setFont(GetDefaultFont(std::max(0.5f * static_cast<float>(height), 11.0f)));
    // Folders and narrow rows give the name the whole width after the icon.
    if (width < kFileRowWideFrom || isDirectory)
    {
        g.drawFittedText(fileName, kFileRowTextLeft, 0, width - kFileRowTextLeft, height,
                         juce::Justification::centredLeft, 1);
        return;
    }
    // At width 500 the size starts at 350 and the date at 400: the name gets 318 pixels, the size
    // 42 and the date 92, the last two right-aligned with 8 pixels free after them.
    const int sizeLeft = juce::roundToInt(0.7f * static_cast<float>(width));
    const int dateLeft = juce::roundToInt(0.8f * static_cast<float>(width));
    g.drawFittedText(fileName, kFileRowTextLeft, 0, sizeLeft - kFileRowTextLeft, height,
                     juce::Justification::centredLeft, 1);
    g.setColour(juce::Colour(0xff555555));
    g.drawFittedText(sizeText, sizeLeft, 0, dateLeft - sizeLeft - kFileRowRightMargin, height,
                     juce::Justification::centredRight, 1);
    g.drawFittedText(dateText, dateLeft, 0, width - dateLeft - kFileRowRightMargin, height,
                     juce::Justification::centredRight, 1);
}
} // namespace vyr

/*
 * Gives script interfaces their own colours and font and draws their scroll bars, buttons, popup
 * menus and combo boxes. The constructor installs the palette and picks the font, and the drawing
 * methods then look colours up through the component concerned, so a colour set on a widget wins
 * over the palette. Buttons and combo boxes share the same state colour, corner size and top
 * highlight, and show being pressed by turning their gradient over. Some sizes and the combo box
 * arrow can be overridden through named properties on the component.
 */
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"

#include "Vyr/UI/LookAndFeel/TTFonts.h"
#include "Vyr/UI/Widgets/ColumnView.h"

#include <algorithm>
#include <cmath>

namespace vyr::ScriptUI
{
namespace
{
struct ScriptPaletteEntry
{
    int id;
    // Alpha is in the top byte, as juce::Colour expects, so 0x80000000 is black at about half
    // opacity.
    juce::uint32 argb;
};

/** The script palette, in the order it is installed. */
constexpr ScriptPaletteEntry kScriptPalette[] = {
    {0x1001800, 0xff2e4ba0},  {0x1000900, 0xff4169e1},  {0x1000800, 0xffffffff},  {0x1000700, 0xff1e1e1e},
    {0x1000600, 0xffeeeeee},  {0x1000601, 0xff57cdff},  {0x20015000, 0xff191e25}, {0x20015001, 0xff4295b1},
    {0x20015003, 0x3f000000}, {0x1000b00, 0xff555555},  {0x1000c00, 0x80000000},  {0x1000a00, 0xffffffff},
    {0x1000e00, 0xffd3d3d3},  {0x1000281, 0xffffffff},  {0x1001311, 0xff555555},  {0x1001312, 0xffb0d1f0},
    {0x1001310, 0xff1e1e1e},  {0x1001300, 0xffd3d3d3},  {0x1000100, 0xff464646},  {0x1000101, 0xff4169e1},
    {0x1000103, 0xffffffff},  {0x1000102, 0xffffffff},  {0x1000300, 0xff262626},  {0x1000400, 0xff808080},
    {0x1000401, 0xff262626},  {0x20006000, 0xff232323}, {0x20006003, 0xffeaeaea}, {0x20006004, 0xff4169e1},
    {0x20006005, 0xff262626}, {0x20006006, 0xff808080}, {0x20006007, 0xff262626}, {0x20006008, 0xffeaeaea},
    {0x4000001, 0x3f000000},  {0x20022006, 0xff292929}, {0x20022007, 0xff95c7fc}, {0x20022000, 0xffff0000},
    {0x20022001, 0xff95c7fc}, {0x20022002, 0xff95c7fc}, {0x20022003, 0xff95c7fc}, {0x20022004, 0xff95c7fc},
    {0x20005002, 0xffc2e6e6}, {0x20005003, 0xffc2e6e6}, {0x20005004, 0x0dffffff}, {0x20005009, 0xffe5e5e5},
    {0x20005005, 0x4cffffff}, {0x20005000, 0xff000000}, {0x20005001, 0xff000000}, {0x20005006, 0xffeeeeee},
    {0x20005007, 0x00ffffff}, {0x20005008, 0x22ffffff}, {0x2000500a, 0xff000000}, {0x20013000, 0xffcccccc},
    {0x20013001, 0x80000000}, {0x20013002, 0xccffffff},
};
// Stops the build when an entry is lost or added by accident; a deliberate change to the table has
// to change this count too.
static_assert(std::size(kScriptPalette) == 54);

// juce::Colour::darker divides each colour channel by 1 + this amount and keeps the alpha, so a
// channel of 210 becomes about 150.
constexpr float kDarker = 0.4f;

// Passing true counts focus inside a child as well, so a combo box whose label has the focus is
// treated as focused.
juce::Colour StateColour(ScriptUILnF& lnf, juce::Colour base, const juce::Component& component,
                         bool highlighted)
{
    return lnf.GetStateColour(base, component.hasKeyboardFocus(true), highlighted, false);
}

/** The thin highlight along a control's top edge. */
void DrawTopHighlight(juce::Graphics& g, const juce::Path& outline, float corner)
{
    // The whole outline is stroked one pixel lower, but the white fades to nothing at corner +
    // 2.5, so only the top shows: with a corner of 3 it runs from y = 1.5 to 5.5.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.1f), 0.0f, 1.5f,
                                           juce::Colours::white.withAlpha(0.0f), 0.0f, corner + 2.5f, false));
    g.strokePath(outline, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 1.0f));
}
} // namespace

ScriptUILnF::ScriptUILnF()
{
    // Installed in table order, so if an ID appeared twice the later entry would win.
    for (const ScriptPaletteEntry& entry : kScriptPalette)
        setColour(entry.id, juce::Colour(entry.argb));
    if (std::optional<juce::Font> font = TTFonts::Instance().GetFont(String(kScriptFontPath), true, 10.0f))
        defaultFont = *font;
    else
        defaultFont = VyrLookAndFeel::GetDefaultFont(10.0f).boldened();
}

// Returns a resized copy, so the height of 10 the font was loaded with does not matter to callers.
juce::Font ScriptUILnF::GetDefaultFont(float height)
{
    return defaultFont.withHeight(height);
}

juce::Font ScriptUILnF::getPopupMenuFont()
{
    return juce::Font("Lucida Grande", 14.0f, juce::Font::plain);
}

// Half the shorter side, at most 7: a slider of 100 x 10 gets 5, one of 100 x 20 gets 7.
int ScriptUILnF::getSliderThumbRadius(juce::Slider& slider)
{
    return std::min({slider.getHeight() / 2, slider.getWidth() / 2, 7});
}

// The radius is 15 percent of the shorter side, held between 1 and 3: 16 pixels give 2.4, 6 pixels
// give 1 and 40 pixels give 3.
float ScriptUILnF::GetCornerSize(int width, int height)
{
    return std::clamp(0.15f * static_cast<float>(std::min(width, height)), 1.0f, 3.0f);
}

// ---- Scroll bars ------------------------------------------------------------------------------------------

void ScriptUILnF::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool isVertical, int thumbStart, int thumbSize, bool, bool)
{
    // Solid inside a column view whose fill style is solid (a file selector's), gradient everywhere else.
    const auto* columnView = bar.findParentComponentOfClass<ColumnView>();
    const bool solid = columnView != nullptr && columnView->solidFill;
    g.fillAll(bar.findColour(juce::ScrollBar::backgroundColourId));

    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // Half the track's thickness, which makes its ends full half circles: a vertical bar 12 wide
    // has a track of 11 and a radius of 5.5.
    const float trackCorner = 0.5f * ((isVertical ? fw : fh) - 1.0f);
    juce::Path track;
    track.addRoundedRectangle(fx + 0.5f, fy + 0.5f, fw - 1.0f, fh - 1.0f, trackCorner);
    const juce::Colour trackColour = bar.findColour(juce::ScrollBar::trackColourId);
    // The gradient runs across the bar's thickness. The track starts dark and the thumb ends dark,
    // so the two shade in opposite directions and the thumb stands out.
    if (solid)
        g.setColour(trackColour);
    else
        g.setGradientFill(juce::ColourGradient(trackColour.darker(kDarker), fx, fy, trackColour,
                                               isVertical ? fw : fx, isVertical ? fy : fh, false));
    g.fillPath(track);

    // Without a thumb size only the track is drawn.
    if (thumbSize <= 0)
        return;
    // The thumb is inset by one pixel on each side, so a start of 10 and a size of 30 cover 11 to
    // 39 and a rim of the track stays visible.
    juce::Path thumb;
    if (isVertical)
        thumb.addRoundedRectangle(fx + 1.0f, static_cast<float>(thumbStart) + 1.0f, fw - 2.0f,
                                  static_cast<float>(thumbSize) - 2.0f, 0.5f * (fw - 2.0f));
    else
        thumb.addRoundedRectangle(static_cast<float>(thumbStart) + 1.0f, fy + 1.0f,
                                  static_cast<float>(thumbSize) - 2.0f, fh - 2.0f, 0.5f * (fh - 2.0f));
    const juce::Colour thumbColour = bar.findColour(juce::ScrollBar::thumbColourId);
    if (solid)
        g.setColour(thumbColour);
    else
        g.setGradientFill(juce::ColourGradient(thumbColour, fx, fy, thumbColour.darker(kDarker),
                                               isVertical ? fw : fx, isVertical ? fy : fh, false));
    g.fillPath(thumb);
}

// ---- Buttons
// ------------------------------------------------------------------------------------------------

void ScriptUILnF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                       bool highlighted, bool down)
{
    juce::Colour base = StateColour(*this, colour, button, highlighted);
    // Fading the base is enough to fade the whole fill, since the darker end of the gradient is
    // derived from it and keeps its alpha.
    if (!button.isEnabled())
        base = base.withMultipliedAlpha(0.5f);
    const int width = button.getWidth();
    const int height = button.getHeight();
    const float corner = GetCornerSize(width, height);
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();
    juce::Path outline;
    // A corner is rounded only when neither side that meets there is connected. A button connected
    // on the right is one pixel wider: at 80 pixels its outline ends at 80.5 instead of 79.5, so
    // its right edge falls outside the component and the neighbour's left edge serves as the
    // dividing line.
    outline.addRoundedRectangle(0.5f, 0.5f, static_cast<float>(right ? width : width - 1),
                                static_cast<float>(height - 1), corner, corner, !(left || top),
                                !(right || top), !(left || bottom), !(right || bottom));
    const float h = static_cast<float>(height);
    // A pressed or toggled button is dark at the top and a raised one is dark at the bottom. The
    // highlight below follows the same condition, so the two tests have to stay alike.
    if (down || button.getToggleState())
        g.setGradientFill(juce::ColourGradient(base.darker(kDarker), 0.0f, 0.0f, base, 0.0f, h, false));
    else
        g.setGradientFill(
            juce::ColourGradient(base, 0.0f, 0.5f, base.darker(kDarker), 0.0f, h + 0.5f, false));
    g.fillPath(outline);
    if (!(down || button.getToggleState()))
        DrawTopHighlight(g, outline, corner);
    // Stroked last, so that the dark line covers the edge of the fill and of the highlight.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

// ---- Popup menus ------------------------------------------------------------------------------------------

void ScriptUILnF::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options& options)
{
    // The component that opened the menu is asked first, so a colour set on it also applies to its
    // menu; without a target this look and feel answers.
    const juce::Component* target = options.getTargetComponent();
    g.setColour(target != nullptr ? target->findColour(juce::PopupMenu::backgroundColourId)
                                  : findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

// The height is the menu font's 14 or the row height divided by 1.3, whichever is smaller: a row
// of 13 gives 10, a row of 26 gives 14. A CustomPopupFontSize on the target replaces the result
// and is not capped by the row.
float ScriptUILnF::GetPopupItemFontHeight(int areaHeight, const juce::Component* target)
{
    float height = std::min(getPopupMenuFont().getHeight(), static_cast<float>(areaHeight) / 1.3f);
    if (target != nullptr)
        if (const juce::var* custom = target->getProperties().getVarPointer("CustomPopupFontSize"))
            height = static_cast<float>(*custom);
    return height;
}

void ScriptUILnF::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isHighlighted, const juce::PopupMenu::Item& item,
                                               const juce::PopupMenu::Options& options)
{
    if (item.isSeparator)
    {
        auto r = area.reduced(5, 0);
        // Leaves the two middle rows for a dark line with a light one beneath: in a separator 10
        // high, 4 rows are skipped and rows 4 and 5 are painted.
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(juce::Colour(0x33000000));
        g.fillRect(r.removeFromTop(1));
        g.setColour(juce::Colour(0x66ffffff));
        g.fillRect(r.removeFromTop(1));
        return;
    }
    const juce::Component* target = options.getTargetComponent();
    const auto colourOf = [this, target](int id)
    { return target != nullptr ? target->findColour(id) : findColour(id); };
    auto r = area.reduced(1);
    if (isHighlighted)
    {
        g.setColour(colourOf(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(colourOf(juce::PopupMenu::highlightedTextColourId));
    }
    else
        g.setColour(item.colour != juce::Colour() ? item.colour : colourOf(juce::PopupMenu::textColourId));
    // Has to follow the setColour calls, which would reset the opacity. It stays in force for the
    // icon shape, arrow, text and shortcut drawn below.
    if (!item.isEnabled)
        g.setOpacity(0.3f);

    const juce::Font font = getPopupMenuFont().withHeight(GetPopupItemFontHeight(area.getHeight(), target));
    g.setFont(font);
    // Cut off whether or not there is an icon or tick, so that the texts of all items line up. A
    // row 18 high gives up 22 pixels, which the inset of 3 turns into an area of 16 x 12.
    const auto iconArea =
        r.removeFromLeft(std::min((r.getHeight() * 5) / 4, r.getWidth())).reduced(3).toFloat();
    // An item with an image shows no tick, even when it is ticked.
    if (item.image != nullptr)
        item.image->drawWithin(g, iconArea,
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                               1.0f);
    else if (item.isTicked)
    {
        const juce::Path tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }
    // An item with an ID of its own gets the arrow only when its submenu holds something; with ID
    // 0 the submenu alone is enough.
    if (item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0))
    {
        const float ascent = font.getAscent();
        // The arrow follows the font: an ascent of 10 reserves 6 pixels for a triangle 3.6 wide
        // and 6 high. The strip is taken off the row, so text and shortcut end to its left.
        const int arrow = std::min(static_cast<int>(0.6f * ascent), r.getWidth());
        const float x = static_cast<float>(r.removeFromRight(arrow).getX());
        const float cy = static_cast<float>(r.getCentreY());
        juce::Path triangle;
        triangle.addTriangle(x, cy - 0.3f * ascent, x, cy + 0.3f * ascent, x + 0.36f * ascent, cy);
        g.fillPath(triangle);
    }
    r.removeFromRight(3);
    g.drawFittedText(item.text, r, juce::Justification::centredLeft, 1);
    if (item.shortcutKeyDescription.isNotEmpty())
    {
        // The shortcut shares the text's rectangle but is aligned right, at three quarters of the
        // height: 10.5 beside text of 14.
        juce::Font shortcut(font);
        shortcut.setHeight(font.getHeight() * 0.75f);
        shortcut.setHorizontalScale(0.95f);
        g.setFont(shortcut);
        g.drawText(item.shortcutKeyDescription, r, juce::Justification::centredRight, true);
    }
}

void ScriptUILnF::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator,
                                                       int standardHeight, int& idealWidth, int& idealHeight,
                                                       const juce::PopupMenu::Options& options)
{
    juce::LookAndFeel_V2::getIdealPopupMenuItemSize(text, isSeparator, standardHeight, idealWidth,
                                                    idealHeight);
    const juce::Component* target = options.getTargetComponent();
    // A combo box that sets its own menu height keeps it (the parameter combo box comes with the menus).
    if (target != nullptr && target->getProperties().contains("menuHeight"))
        return;
    // A row lower than 18 is measured again at 18 instead of only being raised, because the ideal
    // width depends on the height too. Separators keep their small height.
    if (!isSeparator && idealHeight <= 17)
        juce::LookAndFeel_V2::getIdealPopupMenuItemSize(text, isSeparator, 18, idealWidth, idealHeight);
}

// ---- Combo boxes
// --------------------------------------------------------------------------------------------

float ScriptUILnF::GetComboBoxTextHeight(const juce::ComboBox& box)
{
    if (const juce::var* custom = box.getProperties().getVarPointer("CustomFontSize"))
        return static_cast<float>(*custom);
    return std::max(0.7f * static_cast<float>(box.getHeight()), 13.0f);
}

juce::Font ScriptUILnF::getComboBoxFont(juce::ComboBox& box)
{
    return GetDefaultFont().withHeight(GetComboBoxTextHeight(box));
}

void ScriptUILnF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    if (static_cast<bool>(box.getProperties().getWithDefault("DisplayArrow", true)))
        label.setBounds(1, 1, box.getWidth() + 3 - box.getHeight(), box.getHeight() - 2);
    else
        label.setBounds(0, 0, box.getWidth(), box.getHeight());
    label.setFont(getComboBoxFont(box));
    // Text too long for the label is squeezed to this share of its width before it is cut off; the
    // default is 0.7.
    label.setMinimumHorizontalScale(
        static_cast<float>(box.getProperties().getWithDefault("MinimumHorizontalScale", 0.7)));
}

void ScriptUILnF::drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                               int buttonW, int buttonH, juce::ComboBox& box)
{
    // The highlighted flag is fixed to false, so hovering does not change a combo box as it does a
    // button.
    juce::Colour base = StateColour(*this, box.findColour(juce::ComboBox::backgroundColourId), box, false);
    if (!box.isEnabled())
        base = base.withMultipliedAlpha(0.5f);
    const float corner = GetCornerSize(width, height);
    const float h = static_cast<float>(height);
    juce::Path outline;
    outline.addRoundedRectangle(0.5f, 0.5f, static_cast<float>(width) - 1.0f, h - 1.0f, corner);
    if (down)
        g.setGradientFill(
            juce::ColourGradient(base.darker(kDarker), 0.0f, 0.5f, base, 0.0f, h - 0.5f, false));
    else
        g.setGradientFill(
            juce::ColourGradient(base, 0.0f, 0.5f, base.darker(kDarker), 0.0f, h - 0.5f, false));
    g.fillPath(outline);
    // With a fully transparent background the highlight would be the only visible part of the
    // fill, so it is left out; arrow and outline are still drawn.
    if (!base.isTransparent())
        DrawTopHighlight(g, outline, corner);

    // The same property and default as in positionComboBoxText: both must agree, or the text would
    // run under the arrow or leave an empty gap.
    const bool arrow = static_cast<bool>(box.getProperties().getWithDefault("DisplayArrow", true));
    // A disabled box loses its arrow altogether, while its label keeps the same place.
    if (box.isEnabled() && arrow && buttonW > 0 && buttonH > 0)
    {
        const float bx = static_cast<float>(buttonX);
        const float bw = static_cast<float>(buttonW);
        const float bh = static_cast<float>(buttonH);
        const float cy = static_cast<float>(buttonY) + 0.5f + bh / 2.0f;
        const float cx = bx + 0.5f + bw / 2.0f;
        juce::Path triangle;
        // Points down, with the corners rounded down to whole pixels. A 20 x 20 button at x = 80,
        // y = 0 has its centre at 90.5, 10.5, which puts the tip at 90, 14 and the upper corners
        // at 86, 6 and 94, 6.
        triangle.addTriangle(std::floor(cx), std::floor(cy + 0.2f * bw), std::floor(cx - 0.2f * bh),
                             std::floor(cy - 0.2f * bw), std::floor(cx + 0.2f * bh),
                             std::floor(cy - 0.2f * bw));
        g.setColour(box.findColour(juce::ComboBox::arrowColourId));
        g.fillPath(triangle);
    }
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}
} // namespace vyr::ScriptUI

/*
 * Holds a script panel's child widgets, places each new one on a grid, and draws the panel's
 * background. AddChild collects the rectangles already in use and lets FindPlace choose a position
 * from them. The child list is guarded by a mutex and handed out as a copy. On screen, a
 * PanelComponent paints either the image passed on by a full update or a rounded fill in the
 * background colour.
 */
#include "Vyr/Script/ScriptUI/Panel.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include <algorithm>

namespace vyr::ScriptUI
{
namespace
{
constexpr int kContainerWidth = 350;
constexpr int kContainerHeight = 95;
constexpr float kPanelCornerSize = 3.0f;
} // namespace

Panel::Panel(const String& name) : Widget(name)
{
    SetSize(kContainerWidth, kContainerHeight);
    SetShowLabel(false);
}

// Tries the grid cells row by row, left to right, and returns the first where a w by h rectangle
// fits the grid's width and meets no taken one. Cell index kColumns, for example, is the first
// column of the second row.
juce::Point<int> Panel::FindPlace(const std::vector<juce::Rectangle<int>>& taken, int w, int h)
{
    const bool anyTaken = std::any_of(taken.begin(), taken.end(), [](const auto& r) { return !r.isEmpty(); });
    // Ends up one margin below the lowest non-empty rectangle, or stays at the margin when there
    // is none.
    int lowest = kGridMargin;
    for (const auto& r : taken)
        if (!r.isEmpty())
            lowest = std::max(lowest, r.getBottom() + kGridMargin);
    // Every cell lies within the taken rows or the row after them, so the search ends there.
    const int rowsToTry = (lowest - kGridMargin) / kRowHeight + 2;
    for (int i = 0; i < rowsToTry * kColumns; ++i)
    {
        const int x = kGridMargin + kColumnWidth * (i % kColumns);
        const int y = kGridMargin + kRowHeight * (i / kColumns);
        // Too wide from this column on, but a later row starts again at the left, so the search
        // continues.
        if (x + w > kGridWidth)
            continue;
        // An empty panel or a child without a size needs no overlap test.
        if (!anyTaken || w <= 0 || h <= 0)
            return {x, y};
        const juce::Rectangle<int> cell(x, y, w, h);
        if (std::none_of(taken.begin(), taken.end(),
                         [&cell](const auto& r) { return !r.isEmpty() && r.intersects(cell); }))
            return {x, y};
    }
    // Wider than the grid, or no free cell: below the lowest child.
    return {kGridMargin, lowest};
}

void Panel::AddChild(Widget* child)
{
    if (child == nullptr)
        return;
    std::vector<juce::Rectangle<int>> taken;
    // GetChildren() locks and releases childrenMutex itself. The lock further down must not be
    // moved above this loop, since std::mutex cannot be locked twice by one thread. Children
    // without a size reserve no space.
    for (Widget* existing : GetChildren())
        if (existing->GetWidth() > 0 && existing->GetHeight() > 0)
            taken.emplace_back(existing->GetX(), existing->GetY(), existing->GetWidth(),
                               existing->GetHeight());
    const juce::Point<int> place = FindPlace(taken, child->GetWidth(), child->GetHeight());
    // Replaces whatever position the child had, and does so before the child appears in the list.
    child->SetPosition(place.x, place.y);
    const std::lock_guard<std::mutex> guard(childrenMutex);
    children.push_back(child);
}

std::vector<Widget*> Panel::GetChildren() const
{
    const std::lock_guard<std::mutex> guard(childrenMutex);
    // Returning a copy lets callers loop without holding the lock. The pointers are plain, so the
    // panel does not own its children.
    return children;
}

std::pair<int, int> Panel::GetChildrenExtent() const
{
    int right = 0;
    int bottom = 0;
    for (Widget* child : GetChildren())
        if (child->GetWidth() > 0 && child->GetHeight() > 0)
        {
            right = std::max(right, child->GetX() + child->GetWidth());
            bottom = std::max(bottom, child->GetY() + child->GetHeight());
        }
    // With no sized child, the extent is one margin in each direction.
    return {right + kGridMargin, bottom + kGridMargin};
}

void Panel::SetBackgroundImage(const String& name)
{
    backgroundImage.Set(name);
    QueueUpdate();
}

std::shared_ptr<WidgetWrapper> Panel::CreateComponent(EngineProxy&, const String&)
{
    auto content = std::make_shared<PanelComponent>();
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::move(content));
}

void Panel::ApplyToComponent(WidgetWrapper& wrapper, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(wrapper, entry);
    if (entry.kind != kFullUpdate || GetWidgetManager() == nullptr)
        return;
    auto* view = dynamic_cast<PanelComponent*>(wrapper.GetContent());
    const String imageName = GetBackgroundImage();
    if (view == nullptr || imageName.IsEmpty())
        return;
    // An image that fails to load is passed on too; paint() then falls back to the background
    // colour.
    view->SetImage(GetWidgetManager()->LoadImage(imageName));
}

// ---- PanelComponent ---------------------------------------------------------------------------------------

PanelComponent::PanelComponent()
{
    // The rounded corners, a transparent colour or a small image leave pixels uncovered, so JUCE
    // has to draw what lies behind.
    setOpaque(false);
}

void PanelComponent::SetImage(const juce::Image& newImage)
{
    // JUCE compares images by shared pixel data, not pixel by pixel, so setting the same image
    // again costs no repaint.
    if (newImage == image)
        return;
    image = newImage;
    repaint();
}

void PanelComponent::paint(juce::Graphics& g)
{
    if (image.isValid())
    {
        // An image's scale factor property shrinks its drawn size: 700 by 190 pixels at factor 2
        // cover 350 by 95. A missing property counts as 1, and the lower bound of 1 prevents
        // division by zero. The image stays at the top left and is not stretched to the component.
        const int scale = std::max(1, static_cast<int>(image.getProperties()->getWithDefault(
                                          juce::Identifier(ImageScaleFactorKey), 1)));
        g.drawImage(image, 0, 0, image.getWidth() / scale, image.getHeight() / scale, 0, 0, image.getWidth(),
                    image.getHeight());
        return;
    }
    const juce::Colour background = findColour(Panel::kBackgroundColourId);
    // JUCE rasterises a transparent fill all the same: the main panel of every "vyr.ui" page is one.
    if (background.isTransparent())
        return;
    g.setColour(background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kPanelCornerSize);
}
} // namespace vyr::ScriptUI

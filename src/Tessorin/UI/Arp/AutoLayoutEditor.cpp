/*
 * Builds a parameter panel from nested grid boxes. Calls that begin and end a box keep a stack of
 * open boxes, and each added component goes into the innermost one. The boxes hold plain pointers
 * for layout, while the editor owns every component in order of creation. Resizing the editor
 * places the root box, and each box then places its own cells, which carries the layout down
 * through the nesting.
 */
#include "Tessorin/UI/Arp/AutoLayoutEditor.h"

#include "Vyr/UI/Editors/ParameterEditor.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Room a titled box keeps above its grid for the title, and its inset on the other sides. */
constexpr int kAutoLayoutTitleInset = 15;
// Used for the left, right and bottom sides of a titled box, in place of the margin it was given.
constexpr int kAutoLayoutTitledInset = 5;
constexpr int kAutoLayoutRootMargin = 5;
constexpr int kAutoLayoutRootSpacing = 5;

int AutoLayoutNear(float v)
{
    return static_cast<int>(std::floor(v + 0.5f));
}
} // namespace

Box::Box(const juce::String& title, int directionToUse, int marginToUse, int spacingToUse)
    : juce::GroupComponent("Box", title), direction(directionToUse), spacing(spacingToUse), margin(marginToUse)
{
}

void Box::Add(juce::Component* component, CellPosition position)
{
    // A negative field means "not given": the position then comes from the cursor and the span
    // becomes 1.
    if (position.row < 0)
        position.row = rowCursor;
    if (position.column < 0)
        position.column = columnCursor;
    if (position.rowSpan < 0)
        position.rowSpan = 1;
    if (position.columnSpan < 0)
        position.columnSpan = 1;
    // The grid only grows, to the furthest row or column that any item reaches.
    rowCount = std::max(rowCount, static_cast<unsigned int>(position.row + position.rowSpan));
    columnCount = std::max(columnCount, static_cast<unsigned int>(position.column + position.columnSpan));
    // Adds the component as a child without taking ownership or setting bounds; it gets its place
    // at the next resized.
    addAndMakeVisible(component);
    items.push_back({position, component});
    // The cursor moves along the box's direction by the span, even when the position was given
    // explicitly. Two default items in a vertical box therefore take successive rows of the same
    // column.
    if (direction == vertical)
        rowCursor += position.rowSpan;
    else
        columnCursor += position.columnSpan;
}

juce::Rectangle<int> Box::GetCellBounds(std::size_t index) const
{
    if (index >= items.size())
        return {};
    const bool titled = getText().isNotEmpty();
    const int left = titled ? kAutoLayoutTitledInset : margin;
    const int right = left;
    const int bottom = left;
    const int top = titled ? kAutoLayoutTitleInset : margin;
    // At least one column and one row are assumed, so an empty count never divides by zero.
    const float columns = static_cast<float>(std::max(columnCount, 1u));
    const float rows = static_cast<float>(std::max(rowCount, 1u));
    // Spacing is taken off before the rest is shared: 200 pixels with margin 5, spacing 5 and 3
    // columns leave 180, or 60 each. Column 1 then starts at 5 + 5 + 60 = 70, and a span of 2 is 5
    // + 120 = 125 wide.
    float cellWidth = (static_cast<float>(getWidth() - left - right) - spacing * (columns - 1.0f)) / columns;
    float cellHeight = (static_cast<float>(getHeight() - top - bottom) - spacing * (rows - 1.0f)) / rows;
    // A box too small for its insets and spacing gets cells of size 0 instead of negative ones.
    if (!(cellWidth > 0.0f))
        cellWidth = 0.0f;
    if (!(cellHeight > 0.0f))
        cellHeight = 0.0f;
    const CellPosition& cell = items[index].cell;
    const float r = static_cast<float>(cell.row);
    const float c = static_cast<float>(cell.column);
    return {left + spacing * cell.column + AutoLayoutNear(c * cellWidth),
            top + spacing * cell.row + AutoLayoutNear(r * cellHeight),
            spacing * (cell.columnSpan - 1) + AutoLayoutNear(static_cast<float>(cell.columnSpan) * cellWidth),
            spacing * (cell.rowSpan - 1) + AutoLayoutNear(static_cast<float>(cell.rowSpan) * cellHeight)};
}

void Box::paint(juce::Graphics& g)
{
    // An untitled box draws no frame and serves for layout only; its children are painted as
    // usual.
    if (getText().isNotEmpty())
        juce::GroupComponent::paint(g);
}

void Box::resized()
{
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].component->setBounds(GetCellBounds(i));
}

AutoLayoutEditor::AutoLayoutEditor(EngineProxy& proxyToUse, const String& path)
    : juce::Component("AutoLayoutEditor"), proxy(proxyToUse), elementPath(path)
{
    auto root = std::make_shared<Box>(juce::String(), Box::vertical, kAutoLayoutRootMargin, kAutoLayoutRootSpacing);
    addAndMakeVisible(root.get());
    // The root stays at the bottom of the stack for the editor's whole life, so front and back are
    // valid everywhere below.
    openBoxes.push_back(root.get());
    ownedComponents.push_back(std::move(root));
}

AutoLayoutEditor::~AutoLayoutEditor()
{
    // Children first leave their parents, then die in reverse order of creation (widgets before boxes).
    for (auto it = ownedComponents.rbegin(); it != ownedComponents.rend(); ++it)
        if (juce::Component* parent = (*it)->getParentComponent())
            parent->removeChildComponent(it->get());
    // Removed one by one from the end, since a vector's own destruction does not guarantee that
    // order.
    while (!ownedComponents.empty())
        ownedComponents.pop_back();
}

void AutoLayoutEditor::BeginBox(const juce::String& title, int direction, CellPosition position, int spacing,
                                int margin)
{
    auto box = std::make_shared<Box>(title, direction, margin, spacing);
    // The new box becomes a cell of the box open until now, and only then the target for later
    // additions.
    openBoxes.back()->Add(box.get(), position);
    openBoxes.push_back(box.get());
    ownedComponents.push_back(std::move(box));
}

void AutoLayoutEditor::BeginVerticalBox(const juce::String& title, CellPosition position, int spacing, int margin)
{
    BeginBox(title, Box::vertical, position, spacing, margin);
}

void AutoLayoutEditor::BeginHorizontalBox(const juce::String& title, CellPosition position, int spacing,
                                          int margin)
{
    BeginBox(title, Box::horizontal, position, spacing, margin);
}

void AutoLayoutEditor::EndBox()
{
    // The root is never closed, so a surplus EndBox does nothing.
    if (openBoxes.size() > 1)
        openBoxes.pop_back();
}

void AutoLayoutEditor::AddComponent(juce::Component* component, CellPosition position)
{
    if (component == nullptr)
        return;
    openBoxes.back()->Add(component, position);
    // The editor takes ownership, so the component must come from new, have no other owner and be
    // added only once.
    ownedComponents.push_back(std::shared_ptr<juce::Component>(component));
}

void AutoLayoutEditor::AddParameter(unsigned int parameterId, CellPosition position, const String& path)
{
    // An empty path stands for the element the editor was made for.
    const String& target = path.IsEmpty() ? elementPath : path;
    AddComponent(new ParameterEditor(proxy, target, parameterId), position);
}

void AutoLayoutEditor::resized()
{
    openBoxes.front()->setBounds(getLocalBounds());
}
} // namespace vyr

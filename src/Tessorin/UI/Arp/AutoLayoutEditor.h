#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>
#include <vector>

namespace vyr
{
/** Where an item goes in a box: a negative row or column means the box's cursor, a negative span 1. */
struct CellPosition
{
    int row = -1;
    int column = -1;
    int rowSpan = 1;
    int columnSpan = 1;
};

/*  A group of components on a grid of equal cells with exact pixel spacings; a titled box draws the group
    outline with its title and keeps room for it. A vertical box puts each item at the cursor on the next
    row, a horizontal box on the next column. The box never owns its items.

    Threads: message thread. */
class Box : public juce::GroupComponent
{
  public:
    enum Direction
    {
        vertical = 0,
        horizontal = 1,
    };

    Box(const juce::String& title, int direction, int margin, int spacing);

    void Add(juce::Component* component, CellPosition position);
    juce::Rectangle<int> GetCellBounds(std::size_t item) const;
    unsigned int GetRowCount() const noexcept { return rowCount; }
    unsigned int GetColumnCount() const noexcept { return columnCount; }
    std::size_t GetNumItems() const noexcept { return items.size(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    struct Item
    {
        CellPosition cell;
        juce::Component* component = nullptr;
    };

    int direction;
    int spacing;
    int margin;
    unsigned int rowCount = 0;
    unsigned int columnCount = 0;
    int rowCursor = 0;
    int columnCursor = 0;
    std::vector<Item> items;
};

/*  An editor laid out on nested boxes: the builder opens boxes, adds widgets (parameter editors bound to the
    element, or any component) into the open one and closes them, in display order. The root box (vertical,
    margin 5, spacing 5) fills the editor; every box and widget lives exactly as long as the editor.

    Threads: message thread. */
class AutoLayoutEditor : public juce::Component
{
  public:
    AutoLayoutEditor(EngineProxy& proxy, const String& elementPath);
    ~AutoLayoutEditor() override;

    void BeginVerticalBox(const juce::String& title, CellPosition position, int spacing, int margin);
    void BeginHorizontalBox(const juce::String& title, CellPosition position, int spacing, int margin);
    /** Closes the open box; the root box stays open. */
    void EndBox();
    /** Places the component in the open box and takes ownership of it. */
    void AddComponent(juce::Component* component, CellPosition position);
    /** A parameter editor for the id on path (the editor's own element when path is empty). */
    void AddParameter(unsigned int parameterId, CellPosition position, const String& path = String());

    Box& GetRootBox() const noexcept { return *openBoxes.front(); }
    EngineProxy& GetEngineProxy() const noexcept { return proxy; }
    const String& GetElementPath() const noexcept { return elementPath; }

    void resized() override;

  private:
    void BeginBox(const juce::String& title, int direction, CellPosition position, int spacing, int margin);

    EngineProxy& proxy;
    String elementPath;
    std::deque<Box*> openBoxes;
    std::vector<std::shared_ptr<juce::Component>> ownedComponents;
};
} // namespace vyr

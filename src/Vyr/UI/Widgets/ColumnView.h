#pragma once

#include "Vyr/UI/Widgets/ColumnViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vyr
{
class ColumnViewContentComponent;
class ColumnViewport;

/** A tree of ColumnViewItems shown as side-by-side list columns: the first lists the root's children, each
    further one the children of the open item chosen in the column before it. Selecting a row that can hold
    children opens it; the view then scrolls to its newest column. Rows are painted by the look-and-feel
    (VyrLookAndFeel::DrawColumnViewRow).

    Every change to the tree only marks the columns stale and triggers one asynchronous rebuild, so filling
    hundreds of children costs one rebuild; SetRootItem and SelectRow rebuild at once.

    Threads: message thread. */
class ColumnView : public juce::Component, public juce::AsyncUpdater
{
  public:
    enum ColourIds
    {
        arrowColourId = 0x20004000,
        backgroundColourId = 0x20004001,
    };

    ColumnView();
    ~ColumnView() override;

    /** Shows the tree under item (null: none). The caller keeps ownership and sets another root (or none)
        before deleting this one. The root always ends open. */
    void SetRootItem(ColumnViewItem* item);
    ColumnViewItem* GetRootItem() const noexcept { return rootItem; }

    int GetRowHeight() const noexcept { return rowHeight; }
    /** At least 1; applied to the existing columns at once. */
    void SetRowHeight(int height);
    int GetScrollBarThickness() const noexcept { return scrollBarThickness; }
    void SetScrollBarThickness(int thickness);

    /** Selects a row of an existing column without telling its model (nothing opens); a pending rebuild
        runs first. A negative column only forgets the focused column; a column beyond the last does
        nothing. */
    void SelectRow(int column, int row);

    int GetColumnCount() const;
    /** The list of a column, null beyond the last. */
    juce::ListBox* GetColumnList(int column) const;
    juce::Component* GetContentComponent() const;
    juce::Viewport* GetViewport() const;

    /** Called by items: the columns are stale. */
    void TreeChanged();

    /** Fixed width of every column; whoever sets it calls resized afterwards. */
    std::optional<int> columnWidth;
    /** Selected rows get a flat fill instead of a gradient. */
    bool flatSelection = false;
    /** Arrows and text on selected rows take the contrasting colour. */
    bool contrastingSelection = false;
    /** Solid fills instead of gradients where a look-and-feel offers both (its scroll bars). */
    bool solidFill = false;

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void colourChanged() override;
    void handleAsyncUpdate() override;

  private:
    friend class ColumnViewContentComponent;

    void ForgetTree(ColumnViewItem* item);

    ColumnViewItem* rootItem = nullptr;
    ColumnViewport* viewport = nullptr;
    ColumnViewContentComponent* content = nullptr;
    int rowHeight = 22;
    int scrollBarThickness = 10;
    bool needsRebuild = false;
};
} // namespace vyr

#pragma once

#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class ColumnView;

/** One node of the tree a ColumnView shows: the children of an open item fill the column to the right of
    the item's own column. Subclasses decide what a node shows, whether it opens, and fill their children
    when they are opened (ItemOpennessChanged).

    An item owns its children; a root item is owned by whoever made it, never by the view.

    Threads: message thread. */
class ColumnViewItem
{
  public:
    ColumnViewItem() = default;
    /** Releases the children last to first, notifies the view, then emits Destroyed. */
    virtual ~ColumnViewItem();

    ColumnViewItem(const ColumnViewItem&) = delete;
    ColumnViewItem& operator=(const ColumnViewItem&) = delete;

    virtual bool MightContainSubItems() = 0;
    virtual void ItemOpennessChanged(bool isNowOpen);
    /** The width the column listing this item wants; -1 leaves it to the view. */
    virtual int GetItemWidth();
    virtual int GetItemHeight();
    /** The width leaves out the arrow area at the row's right. */
    virtual void PaintItem(juce::Graphics& g, int width, int height, bool selected);
    virtual void ItemActivated();
    virtual void ItemSelected();
    /** Events relative to the column's list. */
    virtual void MouseDown(const juce::MouseEvent& event);
    virtual void MouseUp(const juce::MouseEvent& event);
    virtual void ItemClicked(const juce::MouseEvent& event);
    virtual void ItemDoubleClicked(const juce::MouseEvent& event);
    /** Empty: the row cannot be dragged. */
    virtual juce::String GetDragSourceDescription();
    /** What the type-ahead search compares. */
    virtual juce::String GetName();
    virtual std::intptr_t ReservedQuery();

    /** Appends and takes a share of the child; the child joins this item's view. A child that is already
        open hears ItemOpennessChanged(true) after it was appended. */
    void AddChild(std::shared_ptr<ColumnViewItem> child);
    /** Drops the first share of the child; the view is notified even when it was not a child. */
    void RemoveChild(ColumnViewItem* child);
    void ClearChildren();
    void Open();
    void Close();
    /** This item and its descendants. */
    void SetOwnerView(ColumnView* newView);

    bool IsOpen() const noexcept { return open; }
    ColumnViewItem* GetParent() const noexcept { return parent; }
    ColumnView* GetView() const noexcept { return view; }
    const std::vector<std::shared_ptr<ColumnViewItem>>& GetChildren() const noexcept { return children; }

    SignalN<dummy_mutex> Destroyed;

  protected:
    /** The view rebuilds its columns on its next update. */
    void NotifyView();

    ColumnView* view = nullptr;
    ColumnViewItem* parent = nullptr;
    std::vector<std::shared_ptr<ColumnViewItem>> children;
    bool open = false;

    friend class ColumnView;
    friend class ColumnViewContentColumn;
};
} // namespace vyr

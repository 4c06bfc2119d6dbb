/*
 * Keeps the tree behind a ColumnView: items share ownership of their children, and each item
 * points back to its parent and to the view showing it. Changes to children or openness go through
 * NotifyView to ColumnView::TreeChanged, which only schedules a rebuild, so many changes in a row
 * are cheap. An item outside a view works the same but notifies nobody.
 */
#include "Vyr/UI/Widgets/ColumnViewItem.h"

#include "Vyr/UI/Widgets/ColumnView.h"

#include <algorithm>

namespace vyr
{
ColumnViewItem::~ColumnViewItem()
{
    while (!children.empty())
        children.pop_back();
    // The view is told first, then Destroyed makes columns listing this item drop their pointer
    // before the pending rebuild compares it.
    NotifyView();
    Destroyed.Emit();
}

void ColumnViewItem::ItemOpennessChanged(bool) {}
int ColumnViewItem::GetItemWidth() { return -1; }
int ColumnViewItem::GetItemHeight() { return 20; }
void ColumnViewItem::PaintItem(juce::Graphics&, int, int, bool) {}
void ColumnViewItem::ItemActivated() {}
void ColumnViewItem::ItemSelected() {}
void ColumnViewItem::MouseDown(const juce::MouseEvent&) {}
void ColumnViewItem::MouseUp(const juce::MouseEvent&) {}
void ColumnViewItem::ItemClicked(const juce::MouseEvent&) {}
void ColumnViewItem::ItemDoubleClicked(const juce::MouseEvent&) { ItemActivated(); }
juce::String ColumnViewItem::GetDragSourceDescription() { return {}; }
juce::String ColumnViewItem::GetName() { return {}; }
std::intptr_t ColumnViewItem::ReservedQuery() { return 0; }

void ColumnViewItem::AddChild(std::shared_ptr<ColumnViewItem> child)
{
    if (child == nullptr)
        return;
    // Hands the view to the child's whole subtree, so deeper items can report changes too.
    child->SetOwnerView(view);
    child->parent = this;
    ColumnViewItem* added = child.get();
    children.push_back(std::move(child));
    NotifyView();
    // A child that was opened earlier gets the call again, now with its parent and view in place.
    if (added->open)
        added->ItemOpennessChanged(true);
}

void ColumnViewItem::RemoveChild(ColumnViewItem* child)
{
    if (child == nullptr)
        return;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [child](const std::shared_ptr<ColumnViewItem>& c) { return c.get() == child; });
    if (it != children.end())
    {
        // The child may die here; keep the share until it has left the vector.
        std::shared_ptr<ColumnViewItem> released = std::move(*it);
        children.erase(it);
        released.reset();
    }
    NotifyView();
}

void ColumnViewItem::ClearChildren()
{
    while (!children.empty())
        children.pop_back();
    NotifyView();
}

void ColumnViewItem::Open()
{
    if (open)
        return;
    open = true;
    // The flag is set before the hook runs, so children added inside ItemOpennessChanged fall into
    // the same pending rebuild.
    NotifyView();
    ItemOpennessChanged(true);
}

void ColumnViewItem::Close()
{
    if (!open)
        return;
    open = false;
    NotifyView();
    ItemOpennessChanged(false);
}

void ColumnViewItem::SetOwnerView(ColumnView* newView)
{
    view = newView;
    for (const std::shared_ptr<ColumnViewItem>& child : children)
        child->SetOwnerView(newView);
}

void ColumnViewItem::NotifyView()
{
    if (view != nullptr)
        view->TreeChanged();
}
} // namespace vyr

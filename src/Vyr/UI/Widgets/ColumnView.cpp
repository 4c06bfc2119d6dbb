/*
 * Turns the open path of an item tree into list columns, and turns clicks and keys in those
 * columns back into opened and closed items. A selection in a column schedules UpdateSelection,
 * which closes the column's items and opens the chosen one; the item reports to
 * ColumnView::TreeChanged, which schedules Rebuild, and Rebuild walks from the root along the open
 * items, reusing each column that still lists the same item. The viewport owns the content
 * component and the content owns the columns, while items are held by plain pointers that the
 * Destroyed signal clears. Both steps are asynchronous, so code that needs current columns first
 * has to flush the pending rebuild, as SelectRow does.
 */
#include "Vyr/UI/Widgets/ColumnView.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/Utils/Trackable.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
constexpr int kTypeAheadPauseMs = 500;
// Width rules of a column without a fixed width: children's wishes, at least this much, plus the arrow.
constexpr int kColumnMinItemWidth = 100;
constexpr int kColumnArrowWidth = 20;
constexpr int kEmptyColumnWidth = 120;
constexpr int kMinContentWidth = 150;
const juce::Identifier kColumnName{"ColumnViewContentColumn"};

// Takes the digits and the range from 'A' to 'z', which also holds the six signs between 'Z' and
// 'a', such as the underscore. A space or an accented letter does not extend the prefix.
bool TypeAheadCharacter(juce::juce_wchar c) { return (c >= 48 && c <= 57) || (c >= 65 && c <= 122); }

void PaintRowWithoutVyrLookAndFeel(ColumnViewItem* item, int row, juce::Graphics& g, int width, int height,
                                   bool selected, juce::Component& view)
{
    if (selected)
        g.fillAll(view.findColour(juce::ListBox::outlineColourId));
    // The tree can change before the list has counted its rows again, so a repaint may still ask
    // for a row that is gone. The item gets the width left of the arrow, at least 40: a row of 120
    // by 22 leaves 120 - 20 = 100.
    if (item != nullptr && row >= 0 && row < int(item->GetChildren().size()))
        item->GetChildren()[size_t(row)]->PaintItem(g, std::max(40, width - std::min(height, 20)), height,
                                                     selected);
}
} // namespace

// Keeps the content exactly as high as the visible area, so the view scrolls sideways only and
// each column scrolls its own rows.
class ColumnViewport : public juce::Viewport
{
  public:
    ColumnViewport() = default;
    void resized() override;
    void visibleAreaChanged(const juce::Rectangle<int>& area) override;
};

class ColumnViewContentColumn;

// Holds the columns in order of depth: columns[0] lists the root's children, and columns[n + 1]
// those of the open item in columns[n].
class ColumnViewContentComponent : public juce::Component
{
  public:
    ColumnViewContentComponent(ColumnView& owner, ColumnViewport& port) : view(owner), viewport(port) {}
    ~ColumnViewContentComponent() override
    {
        // The deepest column goes first, and all go while this component, which they refer to, is
        // still whole.
        while (!columns.empty())
            columns.pop_back();
    }

    void Rebuild();
    void SelectRow(int column, int row);
    ColumnViewContentColumn* GetColumn(size_t index) const;
    int FirstFocusedColumn() const;

    bool keyPressed(const juce::KeyPress& key) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void resized() override;
    void colourChanged() override;

    ColumnView& view;
    ColumnViewport& viewport;
    std::vector<std::shared_ptr<juce::Component>> columns;
    // The column that last had the keyboard focus or was picked by SelectRow; empty when there is
    // none. The right key falls back on it when no further column exists.
    std::optional<int> focusedColumn;
};

// One column: a list box that is its own model and lists the children of a single item. It does
// not own that item; once the item dies the pointer is null and the column counts no rows.
class ColumnViewContentColumn : public juce::ListBoxModel, public juce::ListBox, public Trackable,
                                private juce::Timer
{
  public:
    // The listed item must not be null, since its signal is connected here. The model is set in
    // the body because setModel asks for the row count at once, which reads the item member.
    ColumnViewContentColumn(ColumnViewContentComponent& owner, ColumnViewItem* listed)
        : juce::ListBox(kColumnName.toString(), nullptr), item(listed), content(owner), selectionUpdater(*this),
          mouseListener(*this)
    {
        setModel(this);
        setMouseClickGrabsKeyboardFocus(true);
        item->Destroyed.Connect(this, &ColumnViewContentColumn::OnItemDestroyed);
        addMouseListener(&mouseListener, true);
    }

    ~ColumnViewContentColumn() override
    {
        // Everything that could call back is cut off while the members still exist. Without the
        // null model, the ListBox base could still ask this half-destroyed object for rows.
        removeMouseListener(&mouseListener);
        selectionUpdater.cancelPendingUpdate();
        stopTimer();
        setModel(nullptr);
    }

    ColumnViewItem* GetItem() const noexcept { return item; }
    int ChildCount() const { return item == nullptr ? 0 : int(item->GetChildren().size()); }
    // Null for a row outside the children and after the item has died; the row callbacks rely on
    // this instead of checking ranges themselves.
    ColumnViewItem* ChildAt(int row) const
    {
        return row >= 0 && row < ChildCount() ? item->GetChildren()[size_t(row)].get() : nullptr;
    }

    int getNumRows() override { return ChildCount(); }

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        if (auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&content.getLookAndFeel()))
            lookAndFeel->DrawColumnViewRow(content.view, item, row, g, width, height, selected);
        else
            PaintRowWithoutVyrLookAndFeel(item, row, g, width, height, selected, content.view);
    }

    void listBoxItemClicked(int row, const juce::MouseEvent& event) override
    {
        if (ColumnViewItem* child = ChildAt(row))
        {
            child->ItemClicked(event);
            lastRowSelected = row;
            // Clicking a row that is already selected changes no selection, so selectedRowsChanged
            // stays silent and the update has to be triggered here. When both fire, the updater
            // merges them into one run.
            selectionUpdater.triggerAsyncUpdate();
        }
    }

    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override
    {
        if (ColumnViewItem* child = ChildAt(row))
            child->ItemDoubleClicked(event);
    }

    void selectedRowsChanged(int lastSelected) override
    {
        // A value of -1 means that the selection was cleared. It is ignored, so deselecting rows
        // closes nothing.
        if (lastSelected == -1 || quietSelection)
            return;
        lastRowSelected = lastSelected;
        selectionUpdater.triggerAsyncUpdate();
    }

    void returnKeyPressed(int row) override
    {
        if (ColumnViewItem* child = ChildAt(row))
            child->ItemActivated();
    }

    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override
    {
        // Only the first selected row is dragged; an empty var tells the list box not to start a
        // drag.
        if (item == nullptr || rows.isEmpty())
            return {};
        if (ColumnViewItem* child = ChildAt(rows[0]))
            return child->GetDragSourceDescription();
        return {};
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        // The list box goes first, so its own keys such as up, down and return never reach the
        // type-ahead.
        if (juce::ListBox::keyPressed(key))
            return true;
        const juce::juce_wchar c = key.getTextCharacter();
        if (!TypeAheadCharacter(c))
            return false;
        typedPrefix += juce::String::charToString(c);
        stopTimer();
        // The pause counts from the latest key: "b" and then "a" within 500 ms searches for "ba",
        // while a slower "a" starts a new prefix. A prefix without a match is kept until the pause
        // ends, too.
        startTimer(kTypeAheadPauseMs);
        for (int row = 0; row < ChildCount(); ++row)
        {
            if (ChildAt(row)->GetName().startsWithIgnoreCase(typedPrefix))
            {
                // An ordinary selection, so the found row is also opened through
                // selectedRowsChanged.
                selectRow(row);
                return true;
            }
        }
        return false;
    }

    /** Runs the selection update now (tests, and a rebuild that must see the opened item). */
    void UpdateSelection()
    {
        if (item == nullptr)
            return;
        // Copy: closing may change the children.
        const std::vector<std::shared_ptr<ColumnViewItem>> snapshot = item->GetChildren();
        // Close changes only the child's own flag, not those of its descendants. Closing and
        // reopening the same child therefore brings back the path below it, and as the rebuild
        // runs later it finds the same items open and keeps their columns.
        for (const std::shared_ptr<ColumnViewItem>& child : snapshot)
            child->Close();
        // Closing runs the items' own ItemOpennessChanged, which may have destroyed the listed
        // item; OnItemDestroyed has then cleared the pointer.
        if (item == nullptr)
            return;
        ColumnViewItem* child = ChildAt(lastRowSelected);
        if (child == nullptr)
            return;
        // Open and ItemSelected run code of the item that may remove it from its parent; this
        // share keeps it alive to the end of the function.
        const std::shared_ptr<ColumnViewItem> keep = item->GetChildren()[size_t(lastRowSelected)];
        if (child->MightContainSubItems() && !child->open)
            child->Open();
        child->ItemSelected();
    }

    const juce::String& GetTypedPrefix() const noexcept { return typedPrefix; }

  private:
    // Postpones the update until the list box has finished its own mouse or key handling, so the
    // tree does not change underneath it.
    class SelectionUpdater : public juce::AsyncUpdater
    {
      public:
        explicit SelectionUpdater(ColumnViewContentColumn& owner) : column(owner) {}
        ~SelectionUpdater() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { column.UpdateSelection(); }
        ColumnViewContentColumn& column;
    };

    // Registered for nested components as well, so presses on the row components arrive here.
    // Their positions are relative to the row and must be converted to the column before the row
    // is looked up; empty space below the rows gives no item.
    class MouseListenerHelper : public juce::MouseListener
    {
      public:
        explicit MouseListenerHelper(ColumnViewContentColumn& owner) : column(owner) {}
        void mouseDown(const juce::MouseEvent& event) override
        {
            if (ColumnViewItem* child = RowItem(event))
                child->MouseDown(event.getEventRelativeTo(&column));
        }
        void mouseUp(const juce::MouseEvent& event) override
        {
            if (ColumnViewItem* child = RowItem(event))
                child->MouseUp(event.getEventRelativeTo(&column));
        }

      private:
        ColumnViewItem* RowItem(const juce::MouseEvent& event) const
        {
            const juce::MouseEvent relative = event.getEventRelativeTo(&column);
            return column.ChildAt(column.getRowContainingPosition(relative.x, relative.y));
        }
        ColumnViewContentColumn& column;
    };

    void timerCallback() override
    {
        // Acts as a one-shot: the prefix is forgotten and the timer stops until the next typed
        // character.
        typedPrefix.clear();
        stopTimer();
    }

    // Besides guarding the callbacks, this keeps Rebuild from mistaking a new item at the same
    // address for the old one: the column's pointer is null by then and matches nothing.
    void OnItemDestroyed() { item = nullptr; }

    ColumnViewItem* item;
    ColumnViewContentComponent& content;
    juce::String typedPrefix;
    SelectionUpdater selectionUpdater;

  public:
    // While it is -1 ChildAt finds nothing, so UpdateSelection closes the children and opens none.
    int lastRowSelected = -1;
    /** Set while a row is chosen programmatically: the model is not told. */
    bool quietSelection = false;

  private:
    MouseListenerHelper mouseListener;
};

// ---- Viewport -------------------------------------------------------------------------------------------

void ColumnViewport::resized()
{
    juce::Viewport::resized();
    // Runs after the base class has settled its scroll bars, because the maximum visible height
    // depends on whether the horizontal one is shown.
    if (juce::Component* viewed = getViewedComponent())
        viewed->setSize(viewed->getWidth(), getMaximumVisibleHeight());
}

void ColumnViewport::visibleAreaChanged(const juce::Rectangle<int>&)
{
    juce::Component* viewed = getViewedComponent();
    // The horizontal bar can come or go as the content's width changes, without the viewport being
    // resized. Comparing the heights ends the recursion, since resized itself changes the visible
    // area.
    if (viewed != nullptr && getMaximumVisibleHeight() != viewed->getHeight())
        resized();
}

// ---- Content ------------------------------------------------------------------------------------------

ColumnViewContentColumn* ColumnViewContentComponent::GetColumn(size_t index) const
{
    // The cast holds because Rebuild is the only place that fills the vector, and it adds nothing
    // but ColumnViewContentColumn.
    return index < columns.size() ? static_cast<ColumnViewContentColumn*>(columns[index].get()) : nullptr;
}

int ColumnViewContentComponent::FirstFocusedColumn() const
{
    for (size_t i = 0; i < columns.size(); ++i)
    {
        if (columns[i]->hasKeyboardFocus(true))
            return int(i);
    }
    return -1;
}

// Walks down from the root, one column for each open item. With columns for root, A and A1,
// opening B instead of A keeps the first, finds A where B is due, drops A and A1 and adds a column
// for B. A closed or missing root leaves no columns.
void ColumnViewContentComponent::Rebuild()
{
    focusedColumn.reset();
    size_t depth = 0;
    size_t count = 0;
    int x = 0;
    ColumnViewItem* current = view.rootItem;
    if (current != nullptr && current->IsOpen())
    {
        while (current != nullptr)
        {
            ColumnViewContentColumn* column = GetColumn(depth);
            if (column != nullptr && column->GetItem() == current && current != nullptr)
            {
                if (column->hasKeyboardFocus(true))
                    focusedColumn = int(depth);
                // The item is the same but its children may have changed, so the list has to count
                // its rows again.
                column->updateContent();
            }
            else
            {
                // Every deeper column hangs on the one that no longer fits, so all of them go, and
                // column dangles until it is set again below.
                if (column != nullptr)
                    columns.resize(depth);
                // An open item without children gets no new column; the path ends with the columns
                // before it.
                if (current->GetChildren().empty())
                {
                    count = depth;
                    break;
                }
                auto made = std::make_shared<ColumnViewContentColumn>(*this, current);
                column = made.get();
                {
                    juce::ScrollBar* bar = &column->getVerticalScrollBar();
                    bar->setAutoHide(false);
                    for (int id : {juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId,
                                   juce::ScrollBar::trackColourId})
                    {
                        // Only colours set explicitly on the content are passed on; for the others
                        // the bar keeps asking its look-and-feel.
                        if (isColourSpecified(id))
                            bar->setColour(id, findColour(id));
                    }
                }
                column->setRowHeight(view.rowHeight);
                if (juce::Viewport* port = column->getViewport())
                    port->setScrollBarThickness(view.scrollBarThickness);
                // Lets the background that ColumnView::paint fills show through.
                column->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
                columns.push_back(made);
                addAndMakeVisible(column);
                if (column->hasKeyboardFocus(true))
                    focusedColumn = int(depth);
            }

            // The empty width is reached only by a kept column whose children have since gone, as
            // a new column has at least one child. Otherwise wishes of 80 and 140 give max(100,
            // 80, 140) + 20 = 160, and an item that returns -1 counts as 100.
            int width = kEmptyColumnWidth;
            if (view.columnWidth)
                width = *view.columnWidth;
            else if (!current->GetChildren().empty())
            {
                int widest = kColumnMinItemWidth;
                for (const std::shared_ptr<ColumnViewItem>& child : current->GetChildren())
                    widest = std::max(widest, child->GetItemWidth());
                width = kColumnArrowWidth + widest;
            }
            column->setBounds(x, 0, width, getHeight());
            x += width;

            ColumnViewItem* next = nullptr;
            for (const std::shared_ptr<ColumnViewItem>& child : current->GetChildren())
            {
                // The first open child continues the path; other open siblings are not shown.
                if (child->IsOpen())
                {
                    next = child.get();
                    break;
                }
            }
            ++depth;
            count = depth;
            current = next;
        }
    }
    // Removes what lies beyond the open path, for example the old third column after a leaf was
    // chosen in the second.
    while (columns.size() > count)
        columns.pop_back();
    int total = 0;
    for (const std::shared_ptr<juce::Component>& column : columns)
        total += column->getWidth();
    // Two columns of 160 and 120 give 280; with no columns the width is the fixed column width, or
    // 150 without one.
    setSize(std::max(total, view.columnWidth.value_or(kMinContentWidth)), getHeight());
    // Scrolls to the right end, where the newest column is. This must follow setSize, as the
    // position is a proportion of the new width.
    viewport.setViewPositionProportionately(1.0, 0.0);
    repaint();
}

void ColumnViewContentComponent::SelectRow(int column, int row)
{
    if (column < 0)
    {
        focusedColumn.reset();
        return;
    }
    ColumnViewContentColumn* list = GetColumn(size_t(column));
    if (list == nullptr)
        return;
    focusedColumn = column;
    // JUCE expects a component to be on screen when it grabs the focus. Off screen, focusedColumn
    // alone records the choice.
    if (isShowing() || isOnDesktop())
        list->grabKeyboardFocus();
    // ListBox tells its model of every selection; the row is chosen here without opening anything.
    list->quietSelection = true;
    list->selectRow(row, false, true);
    list->quietSelection = false;
    // The silent selection skipped selectedRowsChanged, so the row is recorded by hand for the
    // next UpdateSelection.
    list->lastRowSelected = row;
    list->scrollToEnsureRowIsOnscreen(row);
}

// Left and right are consumed even when nothing moves; otherwise they would travel on to the
// viewport, which scrolls on arrow keys.
bool ColumnViewContentComponent::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::leftKey))
    {
        const int focused = FirstFocusedColumn();
        if (focused <= 0)
            return true;
        ColumnViewContentColumn* current = GetColumn(size_t(focused));
        ColumnViewContentColumn* left = GetColumn(size_t(focused - 1));
        current->deselectAllRows();
        const int row = left->getSelectedRow();
        // Selecting a row that is already selected reports nothing. Clearing it first makes
        // selectRow reach selectedRowsChanged, so the left column's item is selected afresh.
        left->deselectAllRows();
        if (row >= 0)
            left->selectRow(row);
        left->grabKeyboardFocus();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::rightKey))
    {
        const int focused = FirstFocusedColumn();
        if (focused >= 0)
        {
            if (ColumnViewContentColumn* next = GetColumn(size_t(focused + 1)))
            {
                // Goes through the normal selection, so the first row of the next column is opened
                // as well if it can hold children.
                next->selectRow(0);
                next->grabKeyboardFocus();
            }
            else if (focusedColumn)
            {
                // There is no column to the right, so the current selection is reported again. A
                // row chosen by SelectRow, which opens nothing, is opened this way; with no row
                // selected the -1 is ignored.
                if (ColumnViewContentColumn* recorded = GetColumn(size_t(*focusedColumn)))
                    recorded->selectedRowsChanged(recorded->getSelectedRow());
            }
        }
        else if (!columns.empty())
        {
            focusedColumn = 0;
            GetColumn(0)->selectRow(0);
            GetColumn(0)->grabKeyboardFocus();
        }
        return true;
    }
    return false;
}

void ColumnViewContentComponent::focusOfChildComponentChanged(FocusChangeType)
{
    const int focused = FirstFocusedColumn();
    focusedColumn = focused >= 0 ? std::optional<int>(focused) : std::nullopt;
}

void ColumnViewContentComponent::resized()
{
    // Only the height follows the content; the widths belong to Rebuild.
    for (const std::shared_ptr<juce::Component>& column : columns)
        column->setSize(column->getWidth(), getHeight());
}

// Updates the columns that exist; later ones pick up the same colours in Rebuild.
void ColumnViewContentComponent::colourChanged()
{
    for (size_t i = 0; i < columns.size(); ++i)
    {
        {
            juce::ScrollBar* bar = &GetColumn(i)->getVerticalScrollBar();
            for (int id : {juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId,
                           juce::ScrollBar::trackColourId})
            {
                if (isColourSpecified(id))
                    bar->setColour(id, findColour(id));
            }
        }
    }
}

// ---- View -----------------------------------------------------------------------------------------------

ColumnView::ColumnView()
{
    scrollBarThickness = getLookAndFeel().getDefaultScrollbarWidth();
    viewport = new ColumnViewport();
    addAndMakeVisible(viewport);
    content = new ColumnViewContentComponent(*this, *viewport);
    // The true hands ownership to the viewport, so content must not be deleted separately.
    viewport->setViewedComponent(content, true);
    viewport->setWantsKeyboardFocus(false);
    viewport->setScrollBarThickness(scrollBarThickness);
    setWantsKeyboardFocus(true);
}

ColumnView::~ColumnView()
{
    cancelPendingUpdate();
    // The items outlive the view and would otherwise report their changes to a deleted one. The
    // root must still be alive here.
    if (rootItem != nullptr)
        rootItem->SetOwnerView(nullptr);
    // Deletes the viewport, which in turn deletes the content and its columns.
    deleteAllChildren();
}

void ColumnView::ForgetTree(ColumnViewItem* item)
{
    if (item != nullptr)
        item->SetOwnerView(nullptr);
}

void ColumnView::SetRootItem(ColumnViewItem* item)
{
    if (item == rootItem)
        return;
    // A tree reports to one view only. If the item belongs to another view, even as a mere branch,
    // that view gives up its whole root and is emptied at once. The same path handles a branch of
    // this view's own tree.
    if (item != nullptr && item->view != nullptr && item->view->rootItem != nullptr)
    {
        ColumnView* other = item->view;
        other->ForgetTree(other->rootItem);
        other->rootItem = nullptr;
        other->needsRebuild = true;
        other->handleAsyncUpdate();
    }
    // Detaching comes before attaching: if the old root now hangs below the new one, the reverse
    // order would take the view away from that branch again.
    ForgetTree(rootItem);
    rootItem = item;
    if (rootItem != nullptr)
        rootItem->SetOwnerView(this);
    needsRebuild = true;
    handleAsyncUpdate();
    if (rootItem != nullptr)
    {
        // Closing an open root first makes Open call ItemOpennessChanged(true) in any case, so a
        // root that fills itself there gets its chance. Open marks the columns stale again, and
        // the asynchronous rebuild shows the children.
        if (rootItem->open)
            rootItem->Close();
        rootItem->Open();
    }
}

void ColumnView::SetRowHeight(int height)
{
    rowHeight = std::max(1, height);
    for (size_t i = 0; i < content->columns.size(); ++i)
        content->GetColumn(i)->setRowHeight(rowHeight);
}

void ColumnView::SetScrollBarThickness(int thickness)
{
    scrollBarThickness = thickness;
    for (size_t i = 0; i < content->columns.size(); ++i)
    {
        if (juce::Viewport* port = content->GetColumn(i)->getViewport())
            port->setScrollBarThickness(thickness);
    }
    viewport->setScrollBarThickness(thickness);
}

void ColumnView::SelectRow(int column, int row)
{
    // The column index must refer to the current tree. The update still pending afterwards finds
    // needsRebuild false and does nothing.
    if (needsRebuild)
        handleAsyncUpdate();
    content->SelectRow(column, row);
}

int ColumnView::GetColumnCount() const { return int(content->columns.size()); }

juce::ListBox* ColumnView::GetColumnList(int column) const
{
    return column < 0 ? nullptr : content->GetColumn(size_t(column));
}

juce::Component* ColumnView::GetContentComponent() const { return content; }
juce::Viewport* ColumnView::GetViewport() const { return viewport; }

void ColumnView::TreeChanged()
{
    needsRebuild = true;
    repaint();
    triggerAsyncUpdate();
}

// A new parent can bring another look-and-feel. Its default scroll bar width then replaces a
// thickness set through SetScrollBarThickness.
void ColumnView::parentHierarchyChanged() { lookAndFeelChanged(); }

void ColumnView::lookAndFeelChanged() { SetScrollBarThickness(getLookAndFeel().getDefaultScrollbarWidth()); }

void ColumnView::paint(juce::Graphics& g)
{
    // A look-and-feel need not know this colour id, and findColour expects it to be registered,
    // hence the check and the white fallback.
    const bool known = isColourSpecified(backgroundColourId) || getLookAndFeel().isColourSpecified(backgroundColourId);
    g.fillAll(known ? findColour(backgroundColourId) : juce::Colours::white);
}

// The view can hold the focus itself, with no column focused; the right key then enters the first
// column.
bool ColumnView::keyPressed(const juce::KeyPress& key) { return content->keyPressed(key); }

void ColumnView::resized()
{
    viewport->setBounds(getLocalBounds());
    needsRebuild = true;
    repaint();
    triggerAsyncUpdate();
}

void ColumnView::colourChanged()
{
    for (int id :
         {juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId, juce::ScrollBar::trackColourId})
    {
        if (isColourSpecified(id))
        {
            viewport->getHorizontalScrollBar().setColour(id, findColour(id));
            // Setting the colour on the content triggers its colourChanged, which passes it on to
            // the columns.
            content->setColour(id, findColour(id));
        }
    }
}

void ColumnView::handleAsyncUpdate()
{
    if (!needsRebuild)
        return;
    // Cleared before the rebuild, so that a change reported while it runs, say from GetItemWidth,
    // marks the columns stale again and is not lost.
    needsRebuild = false;
    content->Rebuild();
}
} // namespace vyr

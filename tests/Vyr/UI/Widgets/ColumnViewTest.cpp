// The column view: which columns a tree of items opens, their widths and places, the selection update,
// type-ahead, moving between columns and the root's hand-over between views.
#include "Vyr/UI/Widgets/ColumnView.h"

#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserPumpUntil;

/** An item that records what the view tells it. */
class ColumnTestItem : public ColumnViewItem
{
  public:
    explicit ColumnTestItem(std::string itemName, bool canOpen = true, int width = -1)
        : name(std::move(itemName)), opens(canOpen), wantedWidth(width)
    {
    }

    bool MightContainSubItems() override { return opens; }
    void ItemOpennessChanged(bool isNowOpen) override { log.push_back(isNowOpen ? "open" : "close"); }
    int GetItemWidth() override { return wantedWidth; }
    void ItemSelected() override { log.push_back("selected"); }
    void ItemActivated() override { log.push_back("activated"); }
    juce::String GetName() override { return name; }

    ColumnTestItem* Add(std::string childName, bool canOpen = true, int width = -1)
    {
        auto child = std::make_shared<ColumnTestItem>(std::move(childName), canOpen, width);
        ColumnTestItem* raw = child.get();
        AddChild(child);
        return raw;
    }

    std::string name;
    bool opens;
    int wantedWidth;
    std::vector<std::string> log;
};

class ColumnViewTest : public testing::Test
{
  protected:
    ColumnViewTest() { view.setSize(800, 200); }
    // Asynchronous updates need the message manager before the first one is triggered.
    [[maybe_unused]] juce::MessageManager* messageManager = juce::MessageManager::getInstance();
    ~ColumnViewTest() override { view.SetRootItem(nullptr); }

    void Settle() { FileBrowserPumpFor(std::chrono::milliseconds(20)); }

    std::vector<int> ColumnXs() const
    {
        std::vector<int> xs;
        for (int i = 0; i < view.GetColumnCount(); ++i)
            xs.push_back(view.GetColumnList(i)->getX());
        return xs;
    }

    ColumnView view;
    ColumnTestItem root{"root"};
};

TEST_F(ColumnViewTest, RootWithoutChildrenShowsNoColumn)
{
    view.SetRootItem(&root);
    Settle();
    EXPECT_EQ(view.GetColumnCount(), 0);
    EXPECT_EQ(view.GetContentComponent()->getWidth(), 150);
    EXPECT_TRUE(root.IsOpen());
}

TEST_F(ColumnViewTest, ColumnWidthsFollowTheChildrenOrTheFixedWidth)
{
    root.Add("a");
    root.Add("b");
    view.SetRootItem(&root);
    Settle();
    ASSERT_EQ(view.GetColumnCount(), 1);
    EXPECT_EQ(view.GetColumnList(0)->getWidth(), 120);
    root.Add("wide", true, 250);
    Settle();
    EXPECT_EQ(view.GetColumnList(0)->getWidth(), 270);
    view.columnWidth = 144;
    view.resized();
    Settle();
    EXPECT_EQ(view.GetColumnList(0)->getWidth(), 144);
    EXPECT_GE(view.GetContentComponent()->getWidth(), 144);
}

TEST_F(ColumnViewTest, FiveOpenLevelsStandSideBySideAndScrollToTheEnd)
{
    view.setSize(300, 200);
    ColumnTestItem* level = &root;
    for (int depth = 0; depth < 5; ++depth)
    {
        ColumnTestItem* child = level->Add("level" + std::to_string(depth));
        if (depth < 4)
            child->Open();
        level = child;
    }
    view.SetRootItem(&root);
    Settle();
    EXPECT_EQ(ColumnXs(), (std::vector<int>{0, 120, 240, 360, 480}));
    // The columns fill the visible height, the horizontal scroll bar left out.
    EXPECT_EQ(view.GetColumnList(0)->getHeight(), view.GetViewport()->getMaximumVisibleHeight());
    EXPECT_EQ(view.GetColumnList(4)->getHeight(), 200 - view.GetScrollBarThickness());
    EXPECT_EQ(view.GetContentComponent()->getWidth(), 600);
    EXPECT_EQ(view.GetViewport()->getViewPositionX(), 600 - view.GetViewport()->getViewWidth());
}

TEST_F(ColumnViewTest, SelectingALeafClosesItsOpenSiblingAndAddsNoColumn)
{
    ColumnTestItem* folder = root.Add("folder");
    folder->Add("inner");
    ColumnTestItem* leaf = root.Add("leaf", false);
    view.SetRootItem(&root);
    Settle();
    view.GetColumnList(0)->selectRow(0);
    Settle();
    EXPECT_EQ(view.GetColumnCount(), 2);
    view.GetColumnList(0)->selectRow(1);
    Settle();
    EXPECT_EQ(leaf->log, (std::vector<std::string>{"selected"}));
    EXPECT_FALSE(folder->IsOpen());
    EXPECT_EQ(view.GetColumnCount(), 1);
}

TEST_F(ColumnViewTest, ChoosingTheOpenRowAgainClosesAndReopensIt)
{
    ColumnTestItem* folder = root.Add("folder");
    folder->Add("inner");
    view.SetRootItem(&root);
    Settle();
    view.GetColumnList(0)->selectRow(0);
    Settle();
    folder->log.clear();
    view.GetColumnList(0)->getModel()->selectedRowsChanged(0);
    Settle();
    EXPECT_EQ(folder->log, (std::vector<std::string>{"close", "open", "selected"}));
}

TEST_F(ColumnViewTest, TypeAheadCollectsLettersUntilAPause)
{
    for (const char* name : {"alpha", "Bravo", "bAker", "charlie"})
        root.Add(name, false);
    view.SetRootItem(&root);
    Settle();
    juce::ListBox* column = view.GetColumnList(0);
    EXPECT_TRUE(column->keyPressed(juce::KeyPress('b', 0, 'b')));
    EXPECT_TRUE(column->keyPressed(juce::KeyPress('a', 0, 'a')));
    EXPECT_EQ(column->getSelectedRow(), 2);
    FileBrowserPumpFor(std::chrono::milliseconds(600));
    EXPECT_TRUE(column->keyPressed(juce::KeyPress('a', 0, 'a')));
    EXPECT_EQ(column->getSelectedRow(), 0);
    EXPECT_FALSE(column->keyPressed(juce::KeyPress(' ', 0, ' ')));
    EXPECT_FALSE(column->keyPressed(juce::KeyPress('-', 0, '-')));
    EXPECT_FALSE(column->keyPressed(juce::KeyPress('z', 0, 'z')));
}

TEST_F(ColumnViewTest, ArrowKeysAtTheEdgesAreConsumed)
{
    ColumnTestItem* folder = root.Add("folder");
    folder->Add("inner", false);
    view.SetRootItem(&root);
    Settle();
    EXPECT_TRUE(view.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_TRUE(view.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(view.GetColumnList(0)->getSelectedRow(), 0);
    Settle();
    EXPECT_TRUE(folder->IsOpen());
}

TEST_F(ColumnViewTest, ReturnAndDoubleClickActivateTheRow)
{
    ColumnTestItem* leaf = root.Add("leaf", false);
    view.SetRootItem(&root);
    Settle();
    view.GetColumnList(0)->getModel()->returnKeyPressed(0);
    EXPECT_EQ(leaf->log, (std::vector<std::string>{"activated"}));
    view.GetColumnList(0)->getModel()->returnKeyPressed(5);
    EXPECT_EQ(leaf->log.size(), 1u);
}

TEST_F(ColumnViewTest, RootMovesBetweenViews)
{
    root.Add("a");
    view.SetRootItem(&root);
    Settle();
    ColumnView other;
    other.setSize(400, 100);
    other.SetRootItem(&root);
    Settle();
    EXPECT_EQ(view.GetColumnCount(), 0);
    EXPECT_EQ(root.GetView(), &other);
    EXPECT_EQ(root.GetChildren()[0]->GetView(), &other);
    other.SetRootItem(nullptr);
    EXPECT_EQ(other.GetColumnCount(), 0);
}

TEST_F(ColumnViewTest, AddingAnOpenChildTellsItAfterwards)
{
    view.SetRootItem(&root);
    Settle();
    auto child = std::make_shared<ColumnTestItem>("already");
    child->Open();
    child->log.clear();
    root.AddChild(child);
    EXPECT_EQ(child->log, (std::vector<std::string>{"open"}));
}

TEST_F(ColumnViewTest, ColumnOfADestroyedItemListsNothing)
{
    ColumnTestItem* folder = root.Add("folder");
    folder->Add("inner");
    view.SetRootItem(&root);
    Settle();
    view.GetColumnList(0)->selectRow(0);
    Settle();
    ASSERT_EQ(view.GetColumnCount(), 2);
    juce::ListBox* second = view.GetColumnList(1);
    root.RemoveChild(folder);
    EXPECT_EQ(second->getModel()->getNumRows(), 0);
    Settle();
    EXPECT_EQ(view.GetColumnCount(), 1);
}

TEST_F(ColumnViewTest, SelectRowDoesNotOpenTheRow)
{
    ColumnTestItem* folder = root.Add("folder");
    folder->Add("inner");
    view.SetRootItem(&root);
    Settle();
    view.SelectRow(0, 0);
    Settle();
    EXPECT_FALSE(folder->IsOpen());
    EXPECT_TRUE(folder->log.empty());
    EXPECT_EQ(view.GetColumnList(0)->getSelectedRow(), 0);
    view.SelectRow(7, 0); // beyond the last column: nothing
}
} // namespace
} // namespace vyr

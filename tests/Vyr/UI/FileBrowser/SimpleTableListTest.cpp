// The value lists: which table changes refresh them, an empty query, a failing one, background clicks,
// the selection's texts and rows past the end.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/UI/FileBrowser/Search/SimpleTableList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserSandbox;

/** Counts refreshes (by the query's runs) and selection notices. */
class CountingTableList : public SimpleTableList
{
  public:
    using SimpleTableList::SimpleTableList;
    // Counts the call and then hands on to the base, which does the refresh. An async updater
    // merges triggers that are still pending, so a burst of table changes adds one to the count,
    // not one per statement.
    void handleAsyncUpdate() override
    {
        ++refreshes;
        SimpleTableList::handleAsyncUpdate();
    }
    int refreshes = 0;
};

// Derives from Trackable because its own handler is connected to the lists' signals.
struct TableListHarness : Trackable
{
    TableListHarness() : database(sandbox.Child("lists.db").getFullPathName().toStdString())
    {
        // The message thread's index reports its changes, as the search page's has it.
        database.InstallHooks();
        // 'Loop' appears twice among the four rows, so a query for distinct types gives three
        // values while one for names gives four.
        database.connection.executenonquery(
            "insert into vsb_file (name, filepath, type) values ('a', '/a', 'Loop'), ('b', '/b', 'Sound'), "
            "('c', '/c', 'Loop'), ('d', '/d', 'Instrument')");
        for (CountingTableList* list : {&tags, &files})
        {
            list->setBounds(0, 0, 200, 300);
            list->setVisible(true);
            // Both lists report to one handler, and that handler accepts the files list alone. A
            // notice from the tags list would therefore fail the test.
            list->selectionChanged.Connect(this, &TableListHarness::OnSelection);
        }
    }
    void OnSelection(SimpleTableList* list)
    {
        EXPECT_EQ(list, &files);
        ++selections;
    }
    // Refreshes arrive through the message loop, so a change shows in the rows only after this has
    // run.
    void Settle()
    {
        FileBrowserPumpFor(std::chrono::milliseconds(30));
    }

    // Member order matters: the database file lives in the sandbox and both lists hold a pointer
    // to the database, so destruction in reverse order removes the lists first and the sandbox
    // last.
    FileBrowserSandbox sandbox;
    FileDatabase database;
    CountingTableList tags{&database, "Tags", "vsb_tag", "tags"};
    CountingTableList files{&database, "Type", "vsb_file", "type"};
    int selections = 0;
};

TEST(SimpleTableListRefresh, OnlyTheWholeWatchedTableNameRefreshes)
{
    TableListHarness harness;
    // The argument is bound, so its quote and SQL text are only a string to compare with. It
    // equals no type, and all three distinct types come back in order.
    harness.files.SetQuery("select distinct type from vsb_searchview where type != ? order by type", {"x' or 1=1 --"});
    harness.Settle();
    EXPECT_EQ(harness.files.GetRows(), (std::vector<juce::String>{"Instrument", "Loop", "Sound"}));
    EXPECT_EQ(harness.files.getNumRows(), 3);
    EXPECT_EQ(harness.files.getHeaderComponent()->getName(), "Label");
    EXPECT_EQ(harness.files.getHeaderComponent()->getHeight(), 28);
    // SetQuery has caused refreshes of its own by now, so the later checks compare with these
    // counts and not with zero.
    const int filesBefore = harness.files.refreshes;
    const int tagsBefore = harness.tags.refreshes;

    harness.database.connection.executenonquery("insert into vsb_tag (name) values ('warm'), ('dark')");
    harness.Settle();
    EXPECT_EQ(harness.tags.refreshes, tagsBefore + 1);
    EXPECT_EQ(harness.files.refreshes, filesBefore);

    // The table's name begins with "vsb_file", so a watcher that compared prefixes would refresh
    // the files list here.
    harness.database.connection.executenonquery("insert into vsb_file_tag (file_id, tag_id) values (1, 1)");
    harness.Settle();
    EXPECT_EQ(harness.tags.refreshes, tagsBefore + 1);
    EXPECT_EQ(harness.files.refreshes, filesBefore);

    // Several changes before the message loop runs give one refresh, with the new rows.
    harness.database.connection.executenonquery("insert into vsb_file (name, filepath, type) values ('e', '/e', 'Midi')");
    // 'a' moves from Loop to Sound, but Loop stays in the result because 'c' still has it. Midi
    // comes from the insert just before.
    harness.database.connection.executenonquery("update vsb_file set type = 'Sound' where name = 'a'");
    harness.Settle();
    EXPECT_EQ(harness.files.refreshes, filesBefore + 1);
    EXPECT_EQ(harness.files.GetRows(), (std::vector<juce::String>{"Instrument", "Loop", "Midi", "Sound"}));
}

TEST(SimpleTableListRefresh, AnEmptyQueryEmptiesTheRowsAndAFailingOneKeepsTheListAlive)
{
    TableListHarness harness;
    harness.files.SetQuery("select name from vsb_file order by name", {});
    harness.Settle();
    EXPECT_EQ(harness.files.GetRows().size(), 4u);
    harness.files.SetQuery("", {});
    harness.Settle();
    EXPECT_TRUE(harness.files.GetRows().empty());
    // The list box was not told: its rows past the end paint their background only.
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    {
        // The inner block ends the Graphics object before the pixel is read. The image starts out
        // transparent, so alpha 0 means that nothing was drawn for the unselected row 2.
        juce::Graphics g(image);
        harness.files.paintListBoxItem(2, g, 100, 20, false);
    }
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 0);

    harness.files.SetQuery("select name from no_such_table where name = ?", {"'"});
    harness.Settle();
    EXPECT_TRUE(harness.files.GetRows().empty());
    EXPECT_EQ(harness.files.getNumRows(), 0);
}

TEST(SimpleTableListSelection, BackgroundClicksAndSelectedTexts)
{
    TableListHarness harness;
    harness.files.SetQuery("select name from vsb_file order by name", {});
    harness.Settle();
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 290.0f}, {}, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &harness.files, &harness.files, now, {5.0f, 290.0f}, now,
                                 1, false);
    // With nothing selected, the click changes nothing and sends no notice.
    harness.files.backgroundClicked(click);
    EXPECT_EQ(harness.selections, 0);

    harness.files.selectRow(2);
    // The last argument keeps the other rows selected, so row 0 joins row 2. The texts then come
    // in row order, "a" before "c", not in the order of selection.
    harness.files.selectRow(0, false, false);
    EXPECT_EQ(harness.selections, 2);
    EXPECT_EQ(harness.files.GetSelectedTexts(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(harness.files.GetColumnName(), "type");

    // Two rows are deselected at once, yet this gives a single notice: the count goes from 2 to 3.
    harness.files.backgroundClicked(click);
    EXPECT_EQ(harness.selections, 3);
    EXPECT_TRUE(harness.files.GetSelectedTexts().empty());

    // A selection that outlives its rows reads as none of them.
    harness.files.selectRow(3);
    // Row 3 was 'd'. Two rows remain after the delete, so the selected index lies past the end.
    harness.database.connection.executenonquery("delete from vsb_file where name in ('c', 'd')");
    harness.Settle();
    EXPECT_EQ(harness.files.GetRows().size(), 2u);
    EXPECT_TRUE(harness.files.GetSelectedTexts().empty());
}
} // namespace
} // namespace vyr

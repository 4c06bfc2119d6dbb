// The results table over a real context: texts of the name and sound-bank columns, stars written to the
// library, sorting from the header, the drag text, and the stored column settings.
#include "LibraryBrowserTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/ResultsTableView.h"

namespace vyr
{
namespace
{
// Keeps one context with two results ready for the tables. Tables are locals built on a reference
// to it, so they are destroyed before TearDown releases the context.
class ResultsTableViewTest : public test::LibraryBrowserFixture
{
  protected:
    void SetUp() override
    {
        test::LibraryBrowserFixture::SetUp();
        WriteLibraryBank("Alpha.vyf", {{"Warm Pad", {"Warm"}, {{"Pad", ""}}}, {"Bright Lead", {"Bright"}, {{"Lead", ""}}}});
        SetLibraryFolders({"Banks"});
        // The base fixture does not reset the column settings, and tests below change them in the
        // shared store, so known values are written before each test.
        Preferences().SetBool("LibraryBrowser.results.showVolume", false);
        Preferences().SetInt("LibraryBrowser.results.volumeWidth", 110);
        Preferences().SetInt("LibraryBrowser.results.nameWidth", 150);
        context = std::make_shared<LibraryBrowserContext>(&Preferences(), "LibraryBrowser");
        // Waits for both programs, since the tests index rows 0 and 1 directly.
        EXPECT_TRUE(PumpLibraryUntil([this] { return context->results.size() == 2 && !context->IsSearching(); }));
    }

    void TearDown() override
    {
        // The context has to go before the base deletes the worker and the scratch library under
        // it.
        context.reset();
        test::LibraryBrowserFixture::TearDown();
    }

    std::shared_ptr<LibraryBrowserContext> context;
};

// Audio extensions are cut, but the dot in "Vol. 2 Strings" does not start one, so that name stays
// whole. In the last name 0xFF is never valid UTF-8 and 0xC3 lacks its continuation byte, so each
// becomes one U+FFFD, written as EF BF BD.
TEST_F(ResultsTableViewTest, NameAndSoundBankTexts)
{
    // Names are the library's bytes: UTF-8 text, or bytes that are not (shown with replacement characters).
    const std::vector<std::pair<std::string, std::string>> names{
        {"Pad.wav", "Pad"},
        {"Texture.aiff", "Texture"},
        {"Vol. 2 Strings", "Vol. 2 Strings"},
        {"Lead", "Lead"},
        {"Caf\xC3\xA9.wav", "Caf\xC3\xA9"},
        {"Pad\xFF\xC3.wav", "Pad\xEF\xBF\xBD\xEF\xBF\xBD"}};
    for (const auto& [name, shown] : names)
        EXPECT_EQ(ResultsTableView::NameText(name), juce::String(shown)) << name;
    EXPECT_EQ(ResultsTableView::VolumeText("$Strings.vyf/Instruments/A.vyrp"), juce::String("Strings"));
    // The volume text loses the leading "$" and the ".vyf" ending. The stray 0x80 after the valid
    // two-byte letter turns into a single replacement character.
    EXPECT_EQ(ResultsTableView::VolumeText("$Caf\xC3\xA9\x80.vyf/Instruments/A.vyrp"),
              juce::String::fromUTF8("Caf\xC3\xA9\xEF\xBF\xBD"));
}

// A click toggles between no rating and the full one. A rating of 3 counts as on, so the first
// click gives 0 and the second gives 5; the old 3 does not come back.
TEST_F(ResultsTableViewTest, AStarRatedThreeGoesToZeroThenToFive)
{
    ResultsTableView table(*context);
    table.setBounds(0, 0, 300, 200);
    DatabaseV2& library = *context->GetDatabase();
    // Set before the cell is made, because the button's toggle state is checked without any
    // refresh.
    context->results[0].SetRating(library, 3);
    // JUCE hands ownership of a cell component to the caller, and here no list box takes it.
    std::unique_ptr<juce::Component> cell(table.refreshComponentForCell(0, ResultsTableView::kStarColumn, false, nullptr));
    auto* star = dynamic_cast<juce::DrawableButton*>(cell.get());
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(star->getToggleState());
    for (const int expected : {0, 5})
    {
        star->onClick();
        EXPECT_EQ(context->results[0].rating, expected);
        // Reads the document back from the library, so a click that changed just the row in memory
        // would fail.
        EXPECT_EQ(library.FindDocument(context->results[0].filepath)->rating, expected);
    }
    // The rating survives a new search.
    context->SetSearchString("", true);
    ASSERT_TRUE(PumpLibraryUntil([this] { return !context->IsSearching(); }));
    EXPECT_EQ(context->results[0].rating, 5);
    star->setLookAndFeel(nullptr);
}

TEST_F(ResultsTableViewTest, HeaderSortsGiveTheQuerySortOrder)
{
    ResultsTableView table(*context);
    table.setBounds(0, 0, 300, 200);
    juce::TableHeaderComponent& header = table.getHeader();
    // Each entry holds the header column, its direction, and the expected sortBy and sortAsc. The
    // query numbers differ from the column ids: star is 2, name 0, sound bank 1. Starting with the
    // star makes the first click a real change from the stored sort 0, and the last entry flips
    // the direction alone.
    const std::vector<std::tuple<int, bool, int, bool>> clicks{{ResultsTableView::kStarColumn, true, 2, true},
                                                               {ResultsTableView::kNameColumn, true, 0, true},
                                                               {ResultsTableView::kVolumeColumn, true, 1, true},
                                                               {ResultsTableView::kVolumeColumn, false, 1, false}};
    for (const auto& [column, forwards, sortBy, ascending] : clicks)
    {
        header.setSortColumnId(column, forwards);
        // JUCE reports header sort changes asynchronously, so the query follows once messages are
        // pumped.
        ASSERT_TRUE(PumpLibraryUntil([&] { return context->query.sortBy == sortBy && context->query.sortAsc == ascending; }))
            << column;
    }
}

TEST_F(ResultsTableViewTest, DragTextAndSelection)
{
    ResultsTableView table(*context);
    juce::SparseSet<int> rows;
    // A void description tells JUCE not to start a drag.
    EXPECT_TRUE(table.getDragSourceDescription(rows).isVoid());
    // JUCE ranges exclude their end, so this is row 1 alone.
    rows.addRange({1, 2});
    EXPECT_EQ(table.getDragSourceDescription(rows).toString(),
              juce::String("vyr::Path ") + juce::String(context->results[1].filepath));
    rows.clear();
    // Row 7 lies beyond the two results, as can happen when the rows shrink under an old
    // selection.
    rows.addRange({7, 8});
    EXPECT_TRUE(table.getDragSourceDescription(rows).isVoid()) << "a stale row";
    table.selectedRowsChanged(-1);
    ASSERT_TRUE(context->selectedIndex);
    // Having no row selected is stored as the value -1 and not as an empty optional, so code that
    // reads selectedIndex must check for both.
    EXPECT_EQ(*context->selectedIndex, -1);
}

TEST_F(ResultsTableViewTest, ColumnSettingsDefaultAndPersist)
{
    {
        // The inner block ends this table's life before the preference is read. The second table
        // then has to restore the visible column from the store alone.
        ResultsTableView table(*context);
        juce::TableHeaderComponent& header = table.getHeader();
        EXPECT_FALSE(header.isColumnVisible(ResultsTableView::kVolumeColumn));
        EXPECT_EQ(header.getColumnWidth(ResultsTableView::kVolumeColumn), 110);
        EXPECT_EQ(header.getColumnWidth(ResultsTableView::kNameColumn), 150);
        header.setColumnVisible(ResultsTableView::kVolumeColumn, true);
    }
    EXPECT_TRUE(Preferences().GetBool("LibraryBrowser.results.showVolume", false));
    ResultsTableView again(*context);
    EXPECT_TRUE(again.getHeader().isColumnVisible(ResultsTableView::kVolumeColumn));
}

// Unusable widths give 110 for the sound bank and 120 for the name. The 120 differs from the 150
// written in SetUp, which shows that it does not come from the earlier stored value.
TEST_F(ResultsTableViewTest, CorruptStoredWidthsAreClamped)
{
    Preferences().SetInt("LibraryBrowser.results.volumeWidth", 0);
    Preferences().SetInt("LibraryBrowser.results.nameWidth", -5);
    ResultsTableView table(*context);
    EXPECT_EQ(table.getHeader().getColumnWidth(ResultsTableView::kVolumeColumn), 110);
    EXPECT_EQ(table.getHeader().getColumnWidth(ResultsTableView::kNameColumn), 120);
}
} // namespace
} // namespace vyr

// The search page's results: the search thread's batches, the timer's one search per burst, a query that
// stops (and interrupts) a running search, cell texts and the star, favourite toggles, drags and opening.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserPumpUntil;
using test::FileBrowserSandbox;

// Drives searches over a temporary index and compares what arrives with what was stored. A query
// set on the view first waits as pending, then runs on a background thread whose rows come back in
// batches, so the tests pump the message loop until nothing is pending or running before they read
// rows. Cell, drag and toggle tests work on rows placed by hand or left by a finished search. The
// query's column order matters: the results are read by SearchResult's column numbers, so a select
// in another order would put values in the wrong cells.
const char* const kResultsQuery = "select id, name, type, description, rating, tags, filepath, volume from "
                                  "vsb_searchview where name like ? order by id";

/** An older index of files "f1", "f2" ... at "/files/f<n>.vyrp". */
struct ResultsIndex
{
    // Tests declare the sandbox before the index, so the index is destroyed before the sandbox
    // that holds its file.
    explicit ResultsIndex(const FileBrowserSandbox& sandbox)
        : database(sandbox.Child("results.db").getFullPathName().toStdString())
    {
    }

    // Replaces the whole content, so one index can serve several cases in a row. The names run
    // from f1 to f<count>, inserted in that order.
    void Fill(int count)
    {
        database.connection.executenonquery("delete from vsb_file");
        sqlite3x::sqlite3_command insert(
            database.connection,
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) insert into vsb_file "
            "(name, filepath, rating) select 'f' || i, '/files/f' || i || '.vyrp', 0 from n");
        insert.bind(1, count);
        // The recursive select yields its first row before it tests the limit, so a count of 0
        // would still insert "f1". Skipping the statement leaves the table empty.
        if (count > 0)
            insert.executenonquery();
    }

    // Reads the stored rating from the database, so a test can tell what was saved from what the
    // view's rows show.
    int Rating(const std::string& path)
    {
        sqlite3x::sqlite3_command select(database.connection, "select rating from vsb_file where filepath = ?");
        select.bind(1, path);
        return select.executeint();
    }

    FileDatabase database;
};

// Keeps the size of each batch in order of arrival. An empty batch is recorded as 0, which tells
// it apart from no batch at all.
struct BatchRecorder
{
    void OnRows(const std::vector<SearchResult>& rows) { sizes.push_back(rows.size()); }
    std::vector<size_t> sizes;
};

TEST(ResultSearchThreadBatches, FirstThirtyThenFiveHundredThenTheRest)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    // The last batch is sent even when nothing is left for it: 30 rows fill the first batch
    // exactly and a batch of 0 follows, while no rows at all give a single batch of 0. With 1000
    // rows, 30 and 500 leave 470.
    const std::vector<std::pair<int, std::vector<size_t>>> cases{
        {0, {0}}, {30, {30, 0}}, {31, {30, 1}}, {1000, {30, 500, 470}}};
    for (const auto& [count, expected] : cases)
    {
        index.Fill(count);
        ResultSearchThread thread(index.database.GetPath(), 30, 500);
        BatchRecorder recorder;
        // Connected before Start, so that the first batch cannot be missed.
        thread.resultsReady.Connect(adaptors::MakeDelegate(&recorder, &BatchRecorder::OnRows));
        thread.Start(kResultsQuery, {"%"});
        ASSERT_TRUE(FileBrowserPumpUntil([&] { return !thread.isThreadRunning(); }));
        EXPECT_EQ(recorder.sizes, expected) << count << " rows";
    }
}

TEST(ResultSearchThreadBatches, AFailingQueryDeliversNothing)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    ResultSearchThread thread(index.database.GetPath(), 30, 500);
    BatchRecorder recorder;
    thread.resultsReady.Connect(adaptors::MakeDelegate(&recorder, &BatchRecorder::OnRows));
    thread.Start("select * from no_such_table where x = ?", {"'; drop table vsb_file; --"});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return !thread.isThreadRunning(); }));
    // A failed statement differs from one without matches: it sends no batch, not even the empty
    // one.
    EXPECT_TRUE(recorder.sizes.empty());
    // The same thread object must work again after the failure. Three rows do not fill the first
    // batch of 30, so they come as one final batch.
    index.Fill(3);
    thread.Start(kResultsQuery, {"%"});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return !thread.isThreadRunning(); }));
    EXPECT_EQ(recorder.sizes, std::vector<size_t>{3});
}

/** Counts the searches that really start (StartSearch with the thread idle). */
class CountingResultsView : public ResultsView
{
  public:
    using ResultsView::ResultsView;
    void StartSearch() override
    {
        // Tested before the base call, which may itself start the thread. A call that finds a
        // search still running is passed on but not counted.
        if (!IsSearching())
            ++starts;
        ResultsView::StartSearch();
    }
    int starts = 0;
};

// The row count alone could be met while more rows are on their way, so the view must also have no
// search pending or running.
bool ResultsSettled(const ResultsView& view, size_t rows)
{
    return !view.IsSearchPending() && !view.IsSearching() && view.GetResults().size() == rows;
}

std::vector<std::string> ResultNames(const ResultsView& view)
{
    std::vector<std::string> names;
    for (const SearchResult& row : view.GetResults())
        names.push_back(row.columns[SearchResult::kName]);
    return names;
}

TEST(ResultsViewSearches, TwoQueriesTwoMillisecondsApartStartOneSearchWithTheLast)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    index.Fill(50);
    CountingResultsView view(&index.database);
    view.SetQuery(kResultsQuery, {"f2%"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    view.SetQuery(kResultsQuery, {"f1%"});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return ResultsSettled(view, 11); }));
    // Gives a second, unwanted search time to start before the starts are counted.
    FileBrowserPumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(view.starts, 1);
    // The count cannot tell the two queries apart: among f1 to f50, "f1%" matches f1 and f10 to
    // f19, and "f2%" also matches 11 names. The prefixes show that the last query won.
    for (const std::string& name : ResultNames(view))
        EXPECT_EQ(name.rfind("f1", 0), 0u) << name;
    EXPECT_EQ(view.getNumRows(), 11);
}

TEST(ResultsViewSearches, TenKeystrokesWithinTenMillisecondsStartOneSearch)
{
    // Each keystroke of the quick search sets the query; the message loop runs between them, as it does
    // while someone types. Half a millisecond apart, the ten fall inside the first one's 10 ms.
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    index.Fill(50);
    CountingResultsView view(&index.database);
    const std::vector<std::string> typed = {"%", "f%", "f%", "f%", "f%", "f%", "f%", "f%", "f%", "f1%"};
    FileBrowserPumpFor(std::chrono::milliseconds(5));
    const auto first = std::chrono::steady_clock::now();
    for (const std::string& value : typed)
    {
        view.SetQuery(kResultsQuery, {value});
        // The argument makes the call return at once when no message is waiting, so the loop does
        // not block between keystrokes.
        juce::dispatchNextMessageOnSystemQueue(true);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto typing = std::chrono::steady_clock::now() - first;
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return ResultsSettled(view, 11); }));
    FileBrowserPumpFor(std::chrono::milliseconds(30));
    // A machine too busy to type ten keys within the window (the keystrokes then span two of them) starts at
    // most one more.
    const bool withinWindow = typing < std::chrono::milliseconds(10);
    // On a slow machine the expected value is the smaller of the count and 2, which equals the
    // count up to 2 and differs from 3 on. The check then means "at most two".
    EXPECT_EQ(view.starts, withinWindow ? 1 : std::min(view.starts, 2))
        << "typed in " << std::chrono::duration_cast<std::chrono::microseconds>(typing).count() << " us";
    EXPECT_EQ(view.getNumRows(), 11);
}

TEST(ResultsViewSearches, AQueryDuringASearchStopsItAndInterruptsItsStatement)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    index.Fill(50);
    CountingResultsView view(&index.database);
    // A statement that reads for minutes before its one row: only the interrupt ends it soon.
    view.SetQuery("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000000000) "
                  "select count(*), ? from n",
                  {"slow"});
    // The new query has to meet a search that is really running; were it set earlier, it would
    // merely replace a pending one. The further 20 ms let the statement get going.
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return view.IsSearching(); }));
    FileBrowserPumpFor(std::chrono::milliseconds(20));
    const auto asked = std::chrono::steady_clock::now();
    view.SetQuery(kResultsQuery, {"f5%"});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return ResultsSettled(view, 2); }, std::chrono::seconds(10)));
    // Two seconds is far less than the slow statement needs, so finishing in time shows that it
    // was cut short and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(ResultNames(view), (std::vector<std::string>{"f5", "f50"}));
    EXPECT_EQ(view.starts, 2);

    // A search that streams rows is stopped too; the new one's rows alone remain.
    view.SetQuery("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000000000) "
                  "select i, 'endless' || ?, '', '', '0', '', '/x', '' from n",
                  {""});
    // 530 rows are a first batch of 30 and a full one of 500, in the sizes of the batch tests, so
    // the stream is well under way when it is replaced. Its columns follow the order of
    // kResultsQuery.
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return view.GetResults().size() >= 530; }))
        << view.GetResults().size() << " searching " << view.IsSearching() << " pending " << view.IsSearchPending();
    // "_" stands for exactly one character, so f40 to f49 match and f4 itself does not. A leftover
    // "endless" row would spoil the count of 10.
    view.SetQuery(kResultsQuery, {"f4_"});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return ResultsSettled(view, 10); }, std::chrono::seconds(10)));
    EXPECT_EQ(ResultNames(view).front(), "f40");
    EXPECT_EQ(ResultNames(view).back(), "f49");
}

TEST(ResultsViewSearches, DestroyingTheViewDuringASlowSearchReturnsSoon)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    auto view = std::make_unique<ResultsView>(&index.database);
    view->SetQuery("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000000000) "
                   "select count(*) from n",
                   {});
    ASSERT_TRUE(FileBrowserPumpUntil([&] { return view->IsSearching(); }));
    const auto start = std::chrono::steady_clock::now();
    // The destructor has to end the running search by itself, as no new query comes to stop it.
    // Waiting for the statement's natural end would break the limit below.
    view.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Fills just the columns that the cell tests look at. The rating is text, and the tests use "0",
// "5" and the empty string as three separate cases.
SearchResult ResultRow(const std::string& name, const std::string& rating, const std::string& path,
                       const std::string& volume = "")
{
    SearchResult row;
    row.columns[SearchResult::kName] = name;
    row.columns[SearchResult::kRating] = rating;
    row.columns[SearchResult::kFilePath] = path;
    row.columns[SearchResult::kVolume] = volume;
    return row;
}

/** Whether the middle of a 40 x 20 "fav" cell gets paint. */
bool ResultsStarShown(ResultsView& view, int row)
{
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(image);
    view.paintCell(g, row, SearchResult::kRating, 40, 20, false);
    // The image starts out cleared, so any alpha here was painted by the cell.
    return image.getPixelAt(20, 10).getAlpha() > 0;
}

TEST(ResultsViewCells, NamesFoldersVolumesAndTheStar)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    ResultsView view(&index.database);
    const std::string root = sandbox.RootPath().ToString().ToStdString();
    // The rows differ in one point each. ".vyrp" and ".hvp" are cut from a name, but ".VYRP" and
    // ".wav" stay, so the match is by case. A "$" path loses its volume and "Presets" folder when
    // it has both; under "Other" it keeps the volume's name.
    view.OnSearchResults({ResultRow("Grand.vyrp", "0", root + "/Pianos/Grand.vyrp", "/banks/Bank A.vyr"),
                          ResultRow("Grand.VYRP", "5", "$Gone.vyf/Presets/Bank/Lead.vyrp", "Bank"),
                          ResultRow("Grand.wav", "", "$Gone.vyf/Presets/Lead.vyrp"),
                          ResultRow("Old.hvp", "0", "$Gone.vyf/Other/Lead.vyrp")});
    EXPECT_EQ(view.GetCellText(SearchResult::kName, 0), "Grand");
    EXPECT_EQ(view.GetCellText(SearchResult::kName, 1), "Grand.VYRP");
    EXPECT_EQ(view.GetCellText(SearchResult::kName, 2), "Grand.wav");
    EXPECT_EQ(view.GetCellText(SearchResult::kName, 3), "Old");
    EXPECT_EQ(view.GetCellText(SearchResult::kVolume, 0), "Bank A");
    // A volume without instrument and loop folders in its manifest: the root is cut.
    EXPECT_EQ(view.GetCellText(SearchResult::kFilePath, 0), "Pianos");
    EXPECT_EQ(view.GetCellText(SearchResult::kFilePath, 1), "Bank");
    EXPECT_EQ(view.GetCellText(SearchResult::kFilePath, 2), "");
    EXPECT_EQ(view.GetCellText(SearchResult::kFilePath, 3), "$Gone.vyf/Other");
    EXPECT_EQ(view.GetCellText(SearchResult::kRating, 1), "5");
    // A row past the end gives an empty text instead of failing, and its star cell below stays
    // unpainted.
    EXPECT_EQ(view.GetCellText(SearchResult::kName, 9), "");

    EXPECT_FALSE(ResultsStarShown(view, 0));
    EXPECT_TRUE(ResultsStarShown(view, 1));
    // An empty rating shows the star just as "5" does; the rating "0" leaves the cell clear.
    EXPECT_TRUE(ResultsStarShown(view, 2));
    EXPECT_FALSE(ResultsStarShown(view, 9));
}

TEST(ResultsViewCells, TheAutoSizeWidthFollowsTheWidestText)
{
    FileBrowserSandbox sandbox;
    ResultsIndex index(sandbox);
    ResultsView view(&index.database);
    // Without rows the width is the bare margin of 10, to which the widest text is added once
    // there are some.
    for (int column : {1, 2, 4, 6, 7})
        EXPECT_EQ(view.getColumnAutoSizeWidth(column), 10) << column;
    view.OnSearchResults({ResultRow("a", "0", "/x"), ResultRow("a much longer name", "0", "/y")});
    const juce::Font font(14.0f);
    EXPECT_EQ(view.getColumnAutoSizeWidth(SearchResult::kName), 10 + font.getStringWidth("a much longer name"));
}

/** A view over a finished search of count files, with the signals recorded. */
struct ResultsViewHarness : Trackable
{
    explicit ResultsViewHarness(int count) : index(sandbox), view(&index.database)
    {
        index.Fill(count);
        view.setBounds(0, 0, 400, 300);
        view.fileOpened.Connect(this, &ResultsViewHarness::OnOpened);
        view.fileSelected.Connect(this, &ResultsViewHarness::OnSelected);
        view.SetQuery(kResultsQuery, {"%"});
        // Throws because a fatal gtest assertion cannot be used in a constructor. The wait lets
        // each test start with its rows in place.
        if (!FileBrowserPumpUntil([&] { return ResultsSettled(view, static_cast<size_t>(count)); }))
            throw std::runtime_error("the search did not finish");
    }
    void OnOpened(const Path& path) { opened.push_back(path.ToString().ToStdString()); }
    void OnSelected(const Path& path, bool flag)
    {
        EXPECT_TRUE(flag);
        selected.push_back(path.ToString().ToStdString());
    }

    // The order of these members matters: the index opens its file in the sandbox and the view
    // gets the address of the index's database. Each is built after what it needs and destroyed
    // before it.
    FileBrowserSandbox sandbox;
    ResultsIndex index;
    ResultsView view;
    std::vector<std::string> opened;
    std::vector<std::string> selected;
};

TEST(ResultsViewRows, AMixedFavouriteToggleSwapsEachFile)
{
    ResultsViewHarness harness(3);
    harness.index.database.connection.executenonquery("update vsb_file set rating = 5 where name = 'f1'");
    // The shown rows still hold the ratings of the search; the toggle starts from each file's saved state.
    harness.view.selectRow(0);
    // The last argument keeps the rows already selected; with its default, each call would leave
    // one row selected.
    harness.view.selectRow(1, false, false);
    harness.view.selectRow(2, false, false);
    harness.index.database.connection.executenonquery("delete from vsb_file where name = 'f3'");
    harness.view.ToggleSelectedFavourites();
    // f1 was saved as 5 after the search, so it turns to 0 although its row still showed "0"; f2
    // goes from 0 to 5. f3 no longer has a saved row to swap, and its shown rating stays "0".
    EXPECT_EQ(harness.view.GetResults()[0].columns[SearchResult::kRating], "0");
    EXPECT_EQ(harness.view.GetResults()[1].columns[SearchResult::kRating], "5");
    EXPECT_EQ(harness.view.GetResults()[2].columns[SearchResult::kRating], "0");
    EXPECT_EQ(harness.index.Rating("/files/f1.vyrp"), 0);
    EXPECT_EQ(harness.index.Rating("/files/f2.vyrp"), 5);
}

TEST(ResultsViewRows, DragsOpeningAndSelection)
{
    ResultsViewHarness harness(10);
    juce::SparseSet<int> rows;
    // Row 12 lies beyond the ten results and adds no line to the description. Row numbers start at
    // 0 and names at f1, so row 2 is f3.
    for (int row : {2, 5, 9, 12})
        rows.addRange({row, row + 1});
    EXPECT_EQ(harness.view.getDragSourceDescription(rows).toString(),
              "vyr::Path /files/f3.vyrp\nvyr::Path /files/f6.vyrp\nvyr::Path /files/f10.vyrp");
    EXPECT_EQ(harness.view.getDragSourceDescription({}).toString(), "");

    // -1 and 10 are the nearest values outside the valid rows 0 to 9; neither may open anything.
    harness.view.returnKeyPressed(-1);
    harness.view.returnKeyPressed(10);
    EXPECT_TRUE(harness.opened.empty());
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &harness.view, &harness.view, now, {5.0f, 5.0f}, now, 2, false);
    // The double click is on the volume cell, yet it opens the row's file: the column makes no
    // difference here.
    harness.view.cellDoubleClicked(3, SearchResult::kVolume, click);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"/files/f4.vyrp"});
    harness.view.returnKeyPressed(0);
    EXPECT_EQ(harness.opened.back(), "/files/f1.vyrp");

    harness.view.selectRow(4);
    // One entry in total: the search, the double click and the Return presses before it announced
    // no selection.
    EXPECT_EQ(harness.selected, std::vector<std::string>{"/files/f5.vyrp"});
}
} // namespace
} // namespace vyr

// The browser's search page: reached through a volume tree that shows the search group, kept for a second
// search, and rebuilt over a fresh index by "Reset Database".
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/Pane.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/FileSystem/Path.h"

#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vyr
{
namespace
{
using test::FileBrowserSandbox;

/** A browser whose volume tree shows the search group. */
class SearchingFileBrowser : public FileBrowser
{
  public:
    using FileBrowser::FileBrowser;
    // Makes the search group available to the fixture, which switches it on once the browser has
    // its size.
    void ShowSearches() { ShowTreeSearchGroup(); }
    using FileBrowser::GetSearchCondition;
};

// Drives a browser from a row in the volume tree to the search page. ChooseSearch selects the row,
// the browser puts a FileDatabaseView in place of its columns, and the tests look at that page's
// query and index directly. The index file is found through XDG_CONFIG_HOME, so the variable must
// point into the sandbox from before the browser is made until after it is gone; otherwise a reset
// would delete the user's own index.
class FileBrowserDatabaseModeTest : public testing::Test
{
  protected:
    FileBrowserDatabaseModeTest()
    {
        // The index lives in the product's data folder beside the user's configuration.
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            savedConfigHome = previous;
        sandbox.MakeFolder("config");
        ::setenv("XDG_CONFIG_HOME", sandbox.Child("config").getFullPathName().toRawUTF8(), 1);
        FileBrowser::Options options;
        options.volumeGroups = {1, 0, 2};
        // Made in the body and not in the initializer list, because the environment has to be
        // changed first.
        browser = std::make_unique<SearchingFileBrowser>(proxy, options);
        browser->setSize(800, 600);
        browser->ShowSearches();
    }

    ~FileBrowserDatabaseModeTest() override
    {
        // Left to the member destructors, the browser would go only after this body, with the
        // environment already switched back.
        browser.reset();
        if (savedConfigHome.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    }

    /** Selects a row of the search group by its text ("Instruments", "Loops" ...). */
    void ChooseSearch(const juce::String& name)
    {
        // A failed ASSERT leaves only this helper and not the test, so the tests check the page
        // themselves before using it.
        ASSERT_TRUE(test::ChooseTreeSearch(*browser, name)) << "no search " << name;
    }

    // Counts over the page's own connection. It takes the page as an argument because a reset
    // replaces it, and the old one must not be asked again.
    static int IndexedFiles(FileDatabaseView& view)
    {
        sqlite3x::sqlite3_command count(view.GetDatabase().connection, "select count(*) from vsb_file");
        return count.executeint();
    }

    struct Errors : ErrorListener
    {
        void ErrorReported(Error* error) override { details.push_back(error->GetDetail().ToStdString()); }
        std::vector<std::string> details;
    };

    FileBrowserSandbox sandbox;
    // Empty when the variable was unset or empty before; in both cases the destructor unsets it.
    std::string savedConfigHome;
    // Has no engine and forwards nothing, so listeners hear only what the browser reports on it.
    // It is declared before the browser, which uses it, and so outlives it.
    EngineProxy proxy{nullptr, nullptr, false};
    std::unique_ptr<SearchingFileBrowser> browser;
};

TEST_F(FileBrowserDatabaseModeTest, ATreeSearchReplacesTheColumnsAndASecondLeavesThePage)
{
    ASSERT_NE(browser->GetColumnView(), nullptr);
    EXPECT_EQ(FileBrowser::GetDefaultDatabasePath(), FileDatabase::GetDefaultPath());
    ChooseSearch("Instruments");
    ASSERT_TRUE(browser->IsDatabaseMode());
    EXPECT_EQ(browser->GetColumnView(), nullptr);
    FileDatabaseView* page = browser->GetDatabaseView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getParentComponent(), browser->GetMainPane());
    EXPECT_EQ(page->GetResultsTable().getHeader().getHeight(), 19);
    EXPECT_EQ(page->GetResultsTable().getRowHeight(), 16);
    // The row Instruments becomes a condition on type, and this is the only condition in the
    // query.
    EXPECT_EQ(page->BuildSearchQuery().text,
              "SELECT * FROM vsb_searchview WHERE (type='Instrument') order by id asc ;");

    ChooseSearch("Loops");
    EXPECT_EQ(browser->GetSearchCondition(), "type='Loop'");
    // The second search changes the condition held by the browser but neither the page nor its
    // query: the browser says Loop while the page still asks for Instrument.
    EXPECT_EQ(browser->GetDatabaseView(), page);
    EXPECT_EQ(page->BuildSearchQuery().text,
              "SELECT * FROM vsb_searchview WHERE (type='Instrument') order by id asc ;");

    // Ends the search page and brings the columns back; the page pointer must not be used after
    // this.
    browser->SetViewMode(false);
    EXPECT_EQ(browser->GetDatabaseView(), nullptr);
    EXPECT_NE(browser->GetColumnView(), nullptr);
}

TEST_F(FileBrowserDatabaseModeTest, ResetDeletesAndRecreatesTheIndex)
{
    ChooseSearch("Sounds");
    FileDatabaseView* page = browser->GetDatabaseView();
    ASSERT_NE(page, nullptr);
    // Without a row of its own, an index that was kept could not be told from one made anew.
    page->GetDatabase().connection.executenonquery(
        "insert into vsb_file (name, filepath, type) values ('a', '/a.wav', 'Sound')");
    // A search running on its own connection when the reset comes.
    page->GetResultsView().SetQuery("with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                                    "4000000000) select count(*) from n",
                                    {});
    // Counting to four billion keeps the search busy for long enough, but it starts on its own
    // time. Waiting here makes sure the reset really meets a running search.
    ASSERT_TRUE(test::FileBrowserPumpUntil([&] { return page->GetResultsView().IsSearching(); }));
    EXPECT_EQ(IndexedFiles(*page), 1);

    // The reset takes place within this call, without any pumping, and the old page goes with it,
    // so the page is fetched again below.
    browser->GetVolumeTree()->resetDatabaseRequested.Emit();
    FileDatabaseView* fresh = browser->GetDatabaseView();
    ASSERT_NE(fresh, nullptr);
    // One row before and none now: the index was emptied and not just opened again.
    EXPECT_EQ(IndexedFiles(*fresh), 0);
    EXPECT_TRUE(std::filesystem::exists(FileBrowser::GetDefaultDatabasePath()));
    // The chosen search outlasts the reset: the new page starts with the condition of the Sounds
    // row.
    EXPECT_EQ(fresh->BuildSearchQuery().text, "SELECT * FROM vsb_searchview WHERE (type='Sound') order by id asc ;");
    EXPECT_EQ(browser->GetColumnView(), nullptr);
}
} // namespace
} // namespace vyr

namespace vyr
{
namespace
{
// While the indexer has work the reset must change nothing: same page, same row, and one error for
// the user. The lock taken below holds the indexer in that state for as long as the test needs.
TEST_F(FileBrowserDatabaseModeTest, AResetWhileTheIndexerRunsIsRefusedWithAMessage)
{
    Errors errors;
    proxy.AddErrorListener(&errors);
    ChooseSearch("Sounds");
    FileDatabaseView* page = browser->GetDatabaseView();
    ASSERT_NE(page, nullptr);
    page->GetDatabase().connection.executenonquery(
        "insert into vsb_file (name, filepath, type) values ('a', '/a.wav', 'Sound')");
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    // Set before the bank is mounted, since the mount is what gives the worker its task.
    worker.indexMountedVolumes = true;
    const juce::File bank = sandbox.WriteBank("Mounted.vyf");
    {
        // A bank mounted now is indexed by the worker, which waits here for the indexing lock.
        std::unique_lock<std::mutex> hold(VolumeIndexingThread::GetIndexingMutex());
        std::future<bool> mounted = std::async(std::launch::async,
                                               [&bank]
                                               {
                                                   String error;
                                                   return Path(bank.getFullPathName().toRawUTF8()).Mount(true, error);
                                               });
        // The mount has to come back while this thread still holds the indexing lock, which shows
        // that mounting does not wait for indexing.
        ASSERT_EQ(mounted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        ASSERT_TRUE(mounted.get());
        sandbox.Track(String("Mounted.vyf"));
        // The worker picks up the bank on its own thread. A reset sent before that would find it
        // idle and go through.
        ASSERT_TRUE(test::FileBrowserPumpUntil([&] { return worker.isThreadRunning() || worker.IsBusy(); }));

        browser->GetVolumeTree()->resetDatabaseRequested.Emit();
        EXPECT_EQ(browser->GetDatabaseView(), page) << "the page and its index stay";
        EXPECT_EQ(IndexedFiles(*page), 1);
        ASSERT_EQ(errors.details.size(), 1u);
        EXPECT_EQ(errors.details[0], "The file index cannot be reset while volumes are being indexed");
    }
    // Comes after the inner block has released the lock, so that the worker is no longer stuck on
    // it when it is shut down. The instance is shared by the whole process and must not reach the
    // next test with indexing switched on.
    VolumeIndexingThread::DeleteInstance();
    proxy.RemoveErrorListener(&errors);
}
} // namespace
} // namespace vyr

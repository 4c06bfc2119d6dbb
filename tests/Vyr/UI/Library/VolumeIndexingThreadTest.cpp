// The process-wide indexing worker on real banks: start-up indexing, cancelling inside a run, banks mounted
// later (queued, never indexed on the mounting thread) and prompt stopping.
#include "LibraryBrowserTestSupport.h"

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include <future>

namespace vyr
{
namespace
{
using test::LibraryBrowserProgram;

class VolumeIndexingThreadTest : public test::LibraryBrowserFixture
{
};

TEST_F(VolumeIndexingThreadTest, WithoutFoldersOrWithNothingNewNoRunIsNeeded)
{
    // Each worker collects its list of banks when it is created, so the folders a test wants
    // indexed have to be set before this call. Here none are set and the list starts empty.
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    EXPECT_TRUE(worker.volumesToIndex.empty());
    bool done = false;
    // With an empty list the callback runs inside StartInitialIndexing itself. That is why done is
    // checked right away, without pumping messages.
    worker.StartInitialIndexing([&done] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(worker.initialIndexingDone);
    EXPECT_TRUE(worker.indexMountedVolumes.load());
    EXPECT_FALSE(worker.IsBusy());
}

TEST_F(VolumeIndexingThreadTest, StartUpIndexingIndexesTheCollectedBanksAndTheSecondWorkerFindsNothingNew)
{
    WriteLibraryBank("Alpha.vyf", {{"Warm Pad", {"Warm"}, {{"Pad", "Analog"}}}});
    WriteLibraryBank("Beta.vyf", {{"Lead", {"Bright"}, {{"Lead", ""}}}});
    // Must come before GetOrCreate: the list already holds both banks when that call returns,
    // before any run has started.
    SetLibraryFolders({"Banks"});
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    ASSERT_EQ(worker.volumesToIndex.size(), 2u);
    bool done = false;
    worker.StartInitialIndexing([&done] { done = true; });
    // Unlike the empty case, the run goes on after StartInitialIndexing has returned, so done has
    // to be waited for.
    ASSERT_TRUE(PumpLibraryUntil([&done] { return done; }));
    EXPECT_TRUE(worker.initialIndexingDone);
    EXPECT_EQ(LibraryVolumeNames(), (std::vector<std::string>{"Alpha.vyf", "Beta.vyf"}));
    // The run mounted the banks only for their own indexing.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Alpha.vyf"), nullptr);
    DatabaseV2 library;
    DatabaseV2::SearchQuery query;
    // "Warm" is in both the name and a tag of Alpha's program and nowhere in Beta's, so exactly
    // one document has to come back, not one per matching field.
    query.searchString = "Warm";
    EXPECT_EQ(library.SearchDocuments(query).size(), 1u) << "the search index was rebuilt";

    // GetOrCreate would return the existing worker with its old list. Deleting it first makes a
    // new one compare the folders with the library again; both banks are in there by now, so its
    // list stays empty.
    VolumeIndexingThread::DeleteInstance();
    EXPECT_TRUE(VolumeIndexingThread::GetOrCreate().volumesToIndex.empty());
}

TEST_F(VolumeIndexingThreadTest, CancelAfterTheFirstOfThreeBanksKeepsItRebuildsAndStaysPending)
{
    // Each bank holds one program named after it, ProgramA1 in A1.vyf and so on, so a search for
    // that name tells which bank was indexed.
    for (const char* name : {"A1", "A2", "A3"})
        WriteLibraryBank(std::string(name) + ".vyf", {{std::string("Program") + name, {"Soft"}, {{"Pad", ""}}}});
    SetLibraryFolders({"Banks"});
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    ASSERT_EQ(worker.volumesToIndex.size(), 3u);
    // The hook has to be in place before the run starts. Its position counts from zero, so the
    // cancel falls after the first bank is complete and before the second is kept.
    worker.volumeDoneHookForTesting = [&worker](int position)
    {
        if (position == 0)
            worker.Cancel();
    };
    bool done = false;
    worker.StartInitialIndexing([&done] { done = true; });
    // A cancelled run calls the callback too. Only initialIndexingDone tells a finished run from a
    // stopped one.
    ASSERT_TRUE(PumpLibraryUntil([&done] { return done; }));
    EXPECT_FALSE(worker.initialIndexingDone);
    // A cancelled start-up run still opens the way for banks mounted later.
    EXPECT_TRUE(worker.indexMountedVolumes.load());
    EXPECT_EQ(worker.volumesToIndex.size(), 3u) << "a later context runs the same list again";
    // The first in listing order.
    const std::string first = worker.volumesToIndex[0].GetFileName().CStr();
    // The order of a directory listing is not fixed, so the expected name is taken from the
    // worker's own list instead of assuming A1.
    EXPECT_EQ(LibraryVolumeNames(), std::vector<std::string>{first});
    DatabaseV2 library;
    DatabaseV2::SearchQuery query;
    // For "A1.vyf" the first two characters give "A1", and the search string becomes "ProgramA1".
    query.searchString = "Program" + first.substr(0, 2);
    EXPECT_EQ(library.SearchDocuments(query).size(), 1u) << "the search index was rebuilt";
}

TEST_F(VolumeIndexingThreadTest, CancelInsideABankRollsItBack)
{
    std::vector<LibraryBrowserProgram> many;
    // Two hundred programs keep the bank busy long enough for the cancel after the start to arrive
    // before it is complete. A bank that finished first would stay in the library.
    for (int i = 0; i < 200; ++i)
        many.push_back({"P" + std::to_string(i), {"Soft"}, {{"Pad", ""}}});
    WriteLibraryBank("Large.vyf", many);
    SetLibraryFolders({"Banks"});
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    worker.Cancel(); // a stop asked before the worker starts is cleared by the start...
    bool done = false;
    worker.StartInitialIndexing([&done] { done = true; });
    worker.Cancel(); // ...this one arrives while it runs, before or inside the bank
    ASSERT_TRUE(PumpLibraryUntil([&done] { return done; }));
    EXPECT_FALSE(worker.initialIndexingDone);
    // Holds for both timings: a cancel before the bank leaves nothing to write, and one inside it
    // takes back the programs already added.
    EXPECT_TRUE(LibraryVolumeNames().empty());
}

TEST_F(VolumeIndexingThreadTest, WindowTextsAreExact)
{
    // Position and total are printed as passed, 2 and 3 giving "(2/3)". No offset is added, so a
    // caller with a zero-based position has to add one.
    EXPECT_EQ(VolumeIndexingThread::RunMessage("Alpha.vyf", 2, 3),
              juce::String("Indexing volume\nAlpha.vyf\nmay take a few minutes...\n(2/3)"));
    EXPECT_EQ(VolumeIndexingThread::MountedMessage("Alpha.vyf"),
              juce::String("Indexing volume\nAlpha.vyf\nmay take a few minutes..."));
    EXPECT_STREQ(VolumeIndexingThread::kWindowTitle, "Indexing volumes");
}

TEST_F(VolumeIndexingThreadTest, ABankMountedLaterIsQueuedAndIndexedByTheWorker)
{
    SetLibraryFolders({"Banks"});
    const std::shared_ptr<LibraryBrowserContext> context =
        std::make_shared<LibraryBrowserContext>(&Preferences(), "LibraryBrowser");
    // GetInstance returns null instead of creating a worker, so the worker must exist by now; the
    // context is built first for that reason.
    VolumeIndexingThread& worker = *VolumeIndexingThread::GetInstance();
    ASSERT_TRUE(worker.indexMountedVolumes.load());
    int indexedSignals = 0;
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    bool emittedOnMessageThread = true;
    struct Counter : Trackable
    {
        int* count;
        bool* onMessageThread;
        juce::Thread::ThreadID thread;
        // The thread check is accumulated with a logical and, so a single emission from another
        // thread leaves the flag false for good.
        void Count()
        {
            ++*count;
            *onMessageThread = *onMessageThread && juce::Thread::getCurrentThreadId() == thread;
        }
    } counter;
    counter.count = &indexedSignals;
    counter.onMessageThread = &emittedOnMessageThread;
    counter.thread = messageThread;
    worker.volumesIndexed.Connect(&counter, &Counter::Count);

    // "Elsewhere" is not one of the library folders, so the bank can reach the library only
    // through being mounted.
    const std::filesystem::path file = WriteLibraryBank("Later.vyf", {{"Organ", {"Warm"}, {{"Keys", ""}}}}, "Elsewhere");
    {
        // The mount returns while the worker cannot index: nothing is indexed on the mounting thread.
        std::unique_lock<std::mutex> hold(VolumeIndexingThread::GetIndexingMutex());
        // Mounting on a second thread allows a bounded wait. A mount that indexed by itself would
        // need the mutex held here and could not be ready within five seconds.
        std::future<bool> mounted = std::async(std::launch::async,
                                               [&file]
                                               {
                                                   String error;
                                                   return Path(String(file.string())).Mount(true, error);
                                               });
        ASSERT_EQ(mounted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_TRUE(mounted.get());
        // Checked while the mutex is still held, so the worker cannot have indexed the queued bank
        // yet either.
        EXPECT_TRUE(LibraryVolumeNames().empty());
    }
    // The mutex was released at the end of the block above; from here on the worker can take the
    // bank from its queue.
    ASSERT_TRUE(PumpLibraryUntil([&] { return indexedSignals == 1; }));
    EXPECT_TRUE(emittedOnMessageThread);
    EXPECT_EQ(LibraryVolumeNames(), std::vector<std::string>{"Later.vyf"});
    ASSERT_EQ(context->volumeChoices.size(), 1u) << "the bank gets its tile";
    EXPECT_EQ(context->volumeChoices[0].name, "Later.vyf");

    // A name that is not ASCII finds its volume again: the queue keeps the name's bytes.
    const std::filesystem::path accented =
        WriteLibraryBank("Sp\xC3\xA4ter.vyf", {{"Flute", {"Soft"}, {{"Wind", ""}}}}, "Elsewhere");
    String error;
    ASSERT_TRUE(Path(String(accented.string())).Mount(true, error)) << error.CStr();
    ASSERT_TRUE(PumpLibraryUntil([&] { return indexedSignals == 2; }));
    // The escape \xA4 ends at the "t", which is no hex digit. A name continuing with a letter from
    // a to f would need the literal split there.
    EXPECT_EQ(LibraryVolumeNames(), (std::vector<std::string>{"Later.vyf", "Sp\xC3\xA4ter.vyf"}));
}

TEST_F(VolumeIndexingThreadTest, DeletingTheWorkerInsideALargeBankIsPrompt)
{
    std::vector<LibraryBrowserProgram> many;
    for (int i = 0; i < 400; ++i)
        many.push_back({"Q" + std::to_string(i), {"Soft"}, {{"Pad", ""}}});
    WriteLibraryBank("Huge.vyf", many);
    SetLibraryFolders({"Banks"});
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    worker.StartInitialIndexing(nullptr);
    // Makes sure the deletion below meets a worker in the middle of its run. Deleting an idle one
    // would be quick anyway and prove nothing.
    ASSERT_TRUE(worker.IsBusy());
    const juce::uint32 before = juce::Time::getMillisecondCounter();
    VolumeIndexingThread::DeleteInstance();
    EXPECT_EQ(VolumeIndexingThread::GetInstance(), nullptr);
    // The subtraction is unsigned, so it stays right when the millisecond counter wraps: from
    // 4294967290 to 10 gives 16.
    EXPECT_LT(juce::Time::getMillisecondCounter() - before, 2000u);
}
TEST_F(VolumeIndexingThreadTest, TheOlderFileIndexGetsNewAndChangedBanksOnce)
{
    WriteLibraryBank("Alpha.vyf", {{"Warm Pad", {"Warm"}, {{"Pad", "Analog"}}}});
    SetLibraryFolders({"Banks"});
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    bool done = false;
    worker.StartInitialIndexing([&done] { done = true; });
    ASSERT_TRUE(PumpLibraryUntil([&done] { return done; }));

    FileDatabase index(FileDatabase::GetDefaultPath());
    // Returns the first column of each row as text, ids included, so all results can be compared
    // as string lists.
    const auto rows = [&index](const std::string& sql)
    {
        std::vector<std::string> texts;
        sqlite3x::sqlite3_command command(index.connection, sql);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            texts.push_back(cursor.getstring(0));
        return texts;
    };
    EXPECT_EQ(rows("select filepath from vsb_file where name = 'Warm Pad.vyrp'"),
              std::vector<std::string>{"$Alpha.vyf/Instruments/Warm Pad.vyrp"});
    EXPECT_EQ(rows("select name from vsb_volume"), std::vector<std::string>{"Alpha.vyf"});
    // The ids are kept instead of the names: a row added twice by the second run would make this
    // list longer.
    const std::vector<std::string> firstRun = rows("select id from vsb_file order by id");

    // The full-text search of the page finds the program.
    EXPECT_EQ(rows("select name from vsb_searchview where id in (select file_id from vsb_search where vsb_search "
                   "match 'warm*')"),
              std::vector<std::string>{"Warm Pad.vyrp"});

    // A second run over the same bank leaves the index as it was.
    VolumeIndexingThread::DeleteInstance();
    bool again = false;
    // A new worker does not list banks that are already indexed, so StartInitialIndexing would not
    // visit Alpha.vyf again. ReindexAll makes the second run happen.
    VolumeIndexingThread::GetOrCreate().ReindexAll([&again] { again = true; });
    ASSERT_TRUE(PumpLibraryUntil([&again] { return again; }));
    EXPECT_EQ(rows("select id from vsb_file order by id"), firstRun);
}

} // namespace
} // namespace vyr

// The library browser's model over a real tag library that the worker indexed: signals of the setters and of
// ClearFilters, one search at a time, stored queries and selections, and bad stored settings.
#include "LibraryBrowserTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include <thread>

namespace vyr
{
namespace
{
// Pairs a real context with a recorder of its signals. A test builds a settled context, which
// clears the start-up events, then acts on it and compares the recorder's ordered list or its
// count of results. Signals and search results arrive while the test pumps messages, so a test
// decides when they may land. Contexts are locals of the test bodies and die before TearDown
// deletes the indexing worker.
class LibraryBrowserContextTest : public test::LibraryBrowserFixture
{
  protected:
    void SetUp() override
    {
        // The base goes first because it creates the scratch folder that the banks are written
        // into.
        test::LibraryBrowserFixture::SetUp();
        // Sorted by name, the three programs give Bright Lead, Dark Pad, Warm Pad. "Pad" occurs in
        // both banks, so a tag filter can cross volumes, and "Dark" narrows it to a single
        // program.
        WriteLibraryBank("Alpha.vyf", {{"Warm Pad", {"Warm", "Soft"}, {{"Pad", "Analog"}}},
                                       {"Bright Lead", {"Bright"}, {{"Lead", ""}}}});
        WriteLibraryBank("Beta.vyf", {{"Dark Pad", {"Dark"}, {{"Pad", ""}}}});
        SetLibraryFolders({"Banks"});
    }

    std::shared_ptr<LibraryBrowserContext> MakeLibraryContext()
    {
        // The slots are connected after construction, so a signal sent from inside the constructor
        // is not recorded.
        auto context = std::make_shared<LibraryBrowserContext>(&Preferences(), "LibraryBrowser");
        context->queryChanged.Connect(&recorder, &ContextRecorder::QueryChanged);
        context->filtersCleared.Connect(&recorder, &ContextRecorder::FiltersCleared);
        context->searchStarted.Connect(&recorder, &ContextRecorder::SearchStarted);
        context->resultsChanged.Connect(&recorder, &ContextRecorder::ResultsChanged);
        context->selectionChanged.Connect(&recorder, &ContextRecorder::SelectionChanged);
        return context;
    }

    /** Waits for the start-up indexing and the first search. */
    std::shared_ptr<LibraryBrowserContext> MakeSettledLibraryContext()
    {
        std::shared_ptr<LibraryBrowserContext> context = MakeLibraryContext();
        // EXPECT is used because ASSERT macros need a function returning void. The second
        // condition keeps a context that is already searching again from counting as settled.
        EXPECT_TRUE(PumpLibraryUntil([&] { return recorder.results >= 1 && !context->IsSearching(); }));
        // Both records restart from nothing, so tests can state absolute values such as results ==
        // 1 for their first own search.
        recorder.events.clear();
        recorder.results = 0;
        return context;
    }

    DatabaseV2::Tag LibraryTag(LibraryBrowserContext& context, const std::string& name)
    {
        std::optional<DatabaseV2::Tag> tag = context.GetDatabase()->FindTag(name);
        EXPECT_TRUE(tag) << name;
        // An unknown name fails the expectation above, and the empty tag lets the test go on
        // instead of reading an empty optional.
        return tag.value_or(DatabaseV2::Tag());
    }

    // Keeps the order of the results, so comparing with a list checks the sort as well as the
    // matches.
    static std::vector<std::string> ResultNames(const LibraryBrowserContext& context)
    {
        std::vector<std::string> names;
        for (const DatabaseV2::Document& document : context.results)
            names.push_back(document.name);
        return names;
    }

    // The event list proves the order of signals across kinds, while the separate counter gives
    // the pump predicates a cheap number to wait for.
    struct ContextRecorder : Trackable
    {
        std::vector<std::string> events;
        int results = 0;
        void QueryChanged() { events.push_back("query"); }
        void FiltersCleared() { events.push_back("cleared"); }
        void SearchStarted() { events.push_back("search"); }
        void ResultsChanged()
        {
            ++results;
            events.push_back("results");
        }
        void SelectionChanged() { events.push_back("selection"); }
    } recorder;
};

TEST_F(LibraryBrowserContextTest, TheFirstContextIndexesThenSearchesWithTheDefaultKind)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    EXPECT_TRUE(VolumeIndexingThread::GetInstance()->initialIndexingDone);
    // A new library knows the kinds, so the stored default names one.
    ASSERT_EQ(context->query.kindTags.size(), 1u);
    // The name comes from the preference that the base fixture stores for every test.
    EXPECT_EQ(context->query.kindTags[0].name, "Instrument");
    EXPECT_EQ(context->volumeChoices.size(), 2u);
    // Pad and Lead: the tag shared by Warm Pad and Dark Pad counts once, and the sub-type "Analog"
    // is not among these choices.
    EXPECT_EQ(context->instrumentTagChoices.size(), 2u);
    EXPECT_EQ(ResultNames(*context), (std::vector<std::string>{"Bright Lead.vyrp", "Dark Pad.vyrp", "Warm Pad.vyrp"}));
}

TEST_F(LibraryBrowserContextTest, ClearFiltersSignalsEachStepAndSearchesOnce)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    // The false keeps this and the next call from starting searches of their own, so the single
    // search expected below belongs to ClearFilters.
    context->SetInstrumentTags({LibraryTag(*context, "Pad")}, false);
    context->SetTimbreTags({LibraryTag(*context, "Warm")}, false);
    recorder.events.clear();
    context->ClearFilters();
    // The predicate is tested before any message is dispatched. ClearFilters must therefore have
    // begun its search before returning, or the wait would end at once and the last three events
    // would be absent.
    ASSERT_TRUE(PumpLibraryUntil([&] { return !context->IsSearching(); }));
    // Five query changes lead to one search. The cleared signal comes before the last of them, so
    // a listener to it must not assume that the query is final.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"query", "query", "query", "query", "cleared", "query",
                                                         "search", "selection", "results"}));
    EXPECT_TRUE(context->query.instrumentTags.empty());
    EXPECT_TRUE(context->query.timbreTags.empty());
}

// Changes made during a search collapse into one follow-up. The Lead search finishes with its own
// result, then a single search runs with Pad and Dark together. A search for Pad alone would also
// have listed Warm Pad.
TEST_F(LibraryBrowserContextTest, ASetterDuringASearchWaitsForItThenSearchesTheNewestQuery)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    context->SetInstrumentTags({LibraryTag(*context, "Lead")}, true);
    ASSERT_TRUE(context->IsSearching());
    context->SetInstrumentTags({LibraryTag(*context, "Pad")}, true);
    context->SetTimbreTags({LibraryTag(*context, "Dark")}, true);
    // Two more setters have run, yet the count is still the one from the Lead search.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "search"), 1);
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 1; }));
    EXPECT_EQ(ResultNames(*context), std::vector<std::string>{"Bright Lead.vyrp"});
    const juce::uint32 firstDone = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(PumpLibraryUntil([&] { return std::count(recorder.events.begin(), recorder.events.end(), "search") == 2; }));
    // The follow-up has to begin within 150 ms of the first results. Unsigned subtraction keeps
    // the difference right even if the millisecond counter wraps between the two readings.
    EXPECT_LE(juce::Time::getMillisecondCounter() - firstDone, 150u);
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 2; }));
    EXPECT_EQ(ResultNames(*context), std::vector<std::string>{"Dark Pad.vyrp"});
}

TEST_F(LibraryBrowserContextTest, NoSearchRunsWhileTheWorkerIndexes)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    VolumeIndexingThread& worker = *VolumeIndexingThread::GetInstance();
    {
        // Taken before ResetDatabase so that the worker cannot get through its indexing and stays
        // busy for the whole block. The lock must be released before the wait below, which needs
        // the worker to finish.
        std::unique_lock<std::mutex> hold(VolumeIndexingThread::GetIndexingMutex());
        bool reset = false;
        context->ResetDatabase();
        (void)reset;
        ASSERT_TRUE(worker.IsBusy());
        context->SetSearchString("Pad", true);
        // Thirty rounds with 5 ms sleeps give a wrongly started search at least 150 ms to show
        // itself.
        for (int i = 0; i < 30; ++i)
        {
            PumpLibraryMessages();
            juce::Thread::sleep(5);
        }
        EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "search"), 0);
    }
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 1; }));
    // The search string set while the worker was busy is not lost: it is applied once indexing
    // ends, and it leaves out Bright Lead.
    EXPECT_EQ(ResultNames(*context), (std::vector<std::string>{"Dark Pad.vyrp", "Warm Pad.vyrp"}));
}

TEST_F(LibraryBrowserContextTest, ASortWithTheSameColumnAndDirectionDoesNotSearch)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    // Column 0 ascending is what the fixture stored, so nothing changes. The query signal is still
    // sent, but no search follows.
    context->SetSort(0, true, true);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"query"});
    context->SetSort(0, false, true);
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 1; }));
    EXPECT_EQ(ResultNames(*context), (std::vector<std::string>{"Warm Pad.vyrp", "Dark Pad.vyrp", "Bright Lead.vyrp"}));
}

TEST_F(LibraryBrowserContextTest, AStoredSelectionIsFoundOrTheQueryBroadenedOnce)
{
    {
        // This context exists just to get the library indexed. It must be gone before the
        // preferences are edited, because a context writes its own query and selection to the same
        // keys.
        std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    }
    // "Lead" does not match Dark Pad, so the first search misses the stored selection. The context
    // then drops the search string and searches again, which makes two results signals.
    Preferences().SetString("LibraryBrowser.query.search_string", "Lead");
    Preferences().SetString("LibraryBrowser.results.selectedDocument", "$Beta.vyf/Instruments/Dark Pad.vyrp");
    recorder.results = 0;
    // The settled helper is not used here, since it could return after the first search and would
    // reset the count being tested.
    std::shared_ptr<LibraryBrowserContext> context = MakeLibraryContext();
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 2 && !context->IsSearching(); }));
    EXPECT_TRUE(context->query.searchString.empty()) << "broadened";
    ASSERT_TRUE(context->selectedIndex);
    EXPECT_EQ(context->results[static_cast<size_t>(*context->selectedIndex)].name, "Dark Pad.vyrp");
    EXPECT_TRUE(context->pendingSelection.empty());

    // No such document exists, so the search and its broadened repeat both miss, taking the count
    // from 2 to 4. The 100 ms of pumping that follows would expose a fifth signal from endless
    // retries.
    context->RevealDocument("$Gone.vyf/Nothing.vyrp");
    ASSERT_TRUE(PumpLibraryUntil([&] { return recorder.results == 4 && !context->IsSearching(); }));
    for (int i = 0; i < 20; ++i)
    {
        PumpLibraryMessages();
        juce::Thread::sleep(5);
    }
    EXPECT_EQ(recorder.results, 4) << "broadened only once";
    // The path that was not found stays pending instead of being dropped.
    EXPECT_EQ(context->pendingSelection, "$Gone.vyf/Nothing.vyrp");
}

TEST_F(LibraryBrowserContextTest, DestroyingDuringASearchJoinsItAndStoresNoSelection)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    context->SelectDocument(1);
    context->SetInstrumentTags({LibraryTag(*context, "Pad")}, true);
    ASSERT_TRUE(context->IsSearching());
    context.reset();
    // The default "x" tells a stored empty string from an absent key. The row selected before the
    // search must not be stored, while the tag filter set with it must be.
    EXPECT_EQ(Preferences().GetString("LibraryBrowser.results.selectedDocument", "x"), String(""));
    EXPECT_EQ(Preferences().GetString("LibraryBrowser.query.instrumentTags", ""), String("Pad"));
    // Dispatches whatever the search left in the queue, now that its context is gone.
    PumpLibraryMessages();
}

TEST_F(LibraryBrowserContextTest, AnUnknownStoredKindFallsBackToInstrumentWhenTheLibraryHasIt)
{
    {
        // Run first so that the library already holds the "Instrument" tag when the second context
        // looks up its stored kinds.
        std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    }
    Preferences().SetString("LibraryBrowser.query.kindTags", "Nonsense;;");
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    ASSERT_EQ(context->query.kindTags.size(), 1u);
    EXPECT_EQ(context->query.kindTags[0].name, "Instrument");
}

TEST_F(LibraryBrowserContextTest, VolumesIndexedFromAnotherThreadNeverReachesADeadContext)
{
    std::shared_ptr<LibraryBrowserContext> context = MakeSettledLibraryContext();
    // The raw pointer adds no owner, and the join comes before the reset. The call itself thus
    // runs on a live object, and just the message it posted can outlive the context.
    std::thread other([raw = context.get()] { raw->OnVolumesIndexed(); });
    other.join();
    context.reset();
    PumpLibraryMessages(); // the posted call finds the context gone
    SUCCEED();
}

TEST_F(LibraryBrowserContextTest, CorruptStoredSettingsAndAnUnopenableLibraryLeaveEmptyLists)
{
    // Empty entries and an unknown volume name, which must both vanish from the query.
    Preferences().SetString("LibraryBrowser.query.volumes", ";;No Such.vyf;");
    // The length is given explicitly, and the first two bytes are not valid UTF-8.
    Preferences().SetString("LibraryBrowser.query.timbreTags", String(std::string("\xff\xfe;", 3)));
    // Outside the sort columns 0 to 2 that the results table uses.
    Preferences().SetInt("LibraryBrowser.query.sortBy", 77);
    // A folder where the library file should be: it cannot be opened.
    std::filesystem::create_directories(DatabaseV2::GetDefaultPath().ToString().ToStdString());
    std::shared_ptr<LibraryBrowserContext> context = MakeLibraryContext();
    // The outcome of the wait is ignored on purpose: with no library a results signal may or may
    // not come, so the test allows up to three seconds and then checks the state.
    PumpLibraryUntil([&] { return recorder.results >= 1; }, 3000);
    EXPECT_EQ(context->GetDatabase(), nullptr);
    EXPECT_TRUE(context->volumeChoices.empty());
    EXPECT_TRUE(context->instrumentTagChoices.empty());
    EXPECT_TRUE(context->query.volumes.empty());
    EXPECT_TRUE(context->results.empty());
}
} // namespace
} // namespace vyr

// The filter column's look-ups at each search (the instrument panel's two SearchTags, the timbre panel's
// SearchTags and the bank grid's SearchVolumes) on a generated library of 100,000 files in 50 banks. Together
// they took about 70 ms, over the 30 ms a message-thread step may take, so the search thread runs them beside
// the documents: measured here are what the panels still do on the message thread, through the panels the
// browser builds, and the search thread's whole body against the documents alone.
// Run: ./vyr_bench --benchmark_filter=LibraryBrowser
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/TagPanels.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"
#include "Vyr/UI/Library/VolumePanel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using vyr::DatabaseV2;

// Files are dealt to the banks in turn, so each bank holds 2,000 of them.
constexpr int kBrowserFiles = 100'000;
constexpr int kBrowserBanks = 50;

// Keeps the tags as the database returned them, ids included, so that queries can be built later
// without looking them up again.
struct BrowserLibrary
{
    std::filesystem::path folder;
    std::vector<DatabaseV2::Tag> instruments;
    std::vector<DatabaseV2::Tag> timbres;
};

void GenerateBrowserLibrary(BrowserLibrary& library)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vyr-library-browser-bench-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, hence the writable string; afterwards it holds
    // the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    library.folder = pattern;
    // The browser opens the library at the default path, under the configuration folder.
    ::setenv("XDG_CONFIG_HOME", (library.folder / "config").c_str(), 1);
    // Must be opened after the variable is set, or the generated rows would go into the user's own
    // library.
    DatabaseV2 database(vyr::database::kWorkerBusyTimeoutMs);
    // Dereferenced unchecked: a new database has to contain the "Instrument" tag already.
    const DatabaseV2::Tag instrument = *database.FindTag("Instrument");
    // The fixed seed gives the same library in each run. Plain remainders are used below because
    // the standard fixes the generator's sequence but not that of its distributions.
    std::mt19937 random(20261218);
    auto& connection = database.GetConnection();
    // One transaction spans all the inserts, about 600,000 statements for the files and their
    // tags; committing each one separately would make the set-up far slower.
    sqlite3x::sqlite3_transaction transaction(connection);
    for (int index = 0; index < 98; ++index)
    {
        const DatabaseV2::Tag type = database.AddTag("Type " + std::to_string(index), "type", "");
        library.instruments.push_back(type);
        // Sub-tags are created under their type but not stored in the library, so no file is
        // linked to one.
        database.AddTag("Sub " + std::to_string(index), "type", type.name);
    }
    for (int index = 0; index < 200; ++index)
        library.timbres.push_back(database.AddTag("Timbre " + std::to_string(index), "mode", ""));
    std::vector<DatabaseV2::Volume> banks;
    for (int index = 0; index < kBrowserBanks; ++index)
        banks.push_back(database.AddVolume("Bank " + std::to_string(index) + ".vyf"));
    sqlite3x::sqlite3_command insertFile(connection,
                                         "insert into vyr_file (name, filepath, volume_id) values (?, ?, ?)");
    // The three timbres of a file are drawn independently and can coincide. "or ignore" lets a
    // repeated pair be dropped rather than stop the generation, so a file may end up with fewer
    // than three.
    sqlite3x::sqlite3_command link(connection, "insert or ignore into vyr_file_tag (file_id, tag_id) values (?, ?)");
    auto linkTag = [&link](std::int64_t file, std::int64_t tag)
    {
        link.bind(1, file);
        link.bind(2, tag);
        link.executenonquery();
    };
    for (int index = 0; index < kBrowserFiles; ++index)
    {
        const DatabaseV2::Volume& bank = banks[static_cast<std::size_t>(index % kBrowserBanks)];
        const std::string name = "Preset " + std::to_string(index) + ".vyrp";
        insertFile.bind(1, name);
        // File 123 belongs to bank 23 and gets the path "$Bank 23.vyf/Presets/Preset 123.vyrp".
        insertFile.bind(2, "$" + bank.name + "/Presets/" + name);
        insertFile.bind(3, bank.id);
        insertFile.executenonquery();
        // Read before any tag is linked, because the link inserts go through the same connection
        // and would replace the last inserted id.
        const std::int64_t file = connection.insertid();
        linkTag(file, instrument.id);
        // Spread evenly, each type gets about 1,020 files and each timbre about 1,500 links.
        linkTag(file, library.instruments[random() % library.instruments.size()].id);
        for (int timbre = 0; timbre < 3; ++timbre)
            linkTag(file, library.timbres[random() % library.timbres.size()].id);
    }
    transaction.commit();
    // The rows were written with direct SQL, so the index is built once from the committed rows.
    database.RebuildSearchIndex();
}

BrowserLibrary& TheBrowserLibrary()
{
    static BrowserLibrary library;
    static std::once_flag once;
    // The benchmarks share one library, generated by whichever runs first. If generation throws,
    // the flag stays unset and the next call tries again.
    std::call_once(once,
                   []
                   {
                       GenerateBrowserLibrary(library);
                       // Registered after the static library was constructed, so at exit it runs
                       // before that object is destroyed and can still read the folder. The
                       // error_code overload keeps a failed removal from throwing during exit.
                       std::atexit(
                           []
                           {
                               std::error_code error;
                               std::filesystem::remove_all(library.folder, error);
                           });
                   });
    return library;
}

// All three benchmarks use this same query, two instrument tags and two timbre tags, so their
// times can be compared.
void BrowserQuery(const BrowserLibrary& library, DatabaseV2::SearchQuery& query)
{
    query.instrumentTags = {library.instruments[3], library.instruments[4]};
    query.timbreTags = {library.timbres[7], library.timbres[8]};
}

void BM_LibraryBrowserPanelsOnTheMessageThread(benchmark::State& state)
{
    // Comes first because generating the library redirects the configuration folder; whatever is
    // created below then finds the temporary one.
    BrowserLibrary& library = TheBrowserLibrary();
    // Creates JUCE's message manager on this thread, which makes it the message thread for the
    // panels.
    juce::MessageManager::getInstance();
    vyr::ConfigFileHolder::Instance().Create("com.vyrbench", "LibraryBrowser");
    {
        // The panels refer to this context and are declared after it, so they are destroyed first.
        // The enclosing scope ends all of them before the indexing thread is deleted.
        auto context = std::make_shared<vyr::LibraryBrowserContext>(nullptr, "LibraryBrowserBench");
        BrowserQuery(library, context->query);
        context->UpdateSubTagChoices();
        {
            DatabaseV2 search;
            // Does the search thread's part once, untimed, so the panels have results and used
            // filters to show. The database connection closes before the panels are built.
            context->results = vyr::LibraryBrowserContext::Search(search, context->query, context->instrumentTagType.id,
                                                                  context->timbreTagType.id, context->usedFilters);
        }
        vyr::InstrumentTagsPanel instruments(*context);
        vyr::TimbreTagsPanel timbres(*context);
        vyr::VolumeGrid grid(*context);
        instruments.setBounds(0, 0, 240, 400);
        timbres.setBounds(0, 0, 240, 400);
        grid.setBounds(0, 0, 240, 400);
        // Repeats the refreshes on unchanged results, so this measures the panels' own work with
        // no search in it.
        for (auto _ : state)
        {
            instruments.refreshSubTypes();
            instruments.refreshUsedTags();
            timbres.refreshUsedTags();
            grid.refreshUsedVolumes();
        }
    }
    vyr::VolumeIndexingThread::DeleteInstance();
}
BENCHMARK(BM_LibraryBrowserPanelsOnTheMessageThread)->Unit(benchmark::kMillisecond);

/** The search thread's whole body: the four used-filter look-ups and the documents. */
void BM_LibraryBrowserSearchWithUsedFilters(benchmark::State& state)
{
    BrowserLibrary& library = TheBrowserLibrary();
    DatabaseV2 database;
    DatabaseV2::SearchQuery query;
    BrowserQuery(library, query);
    // The generated tags carry the ids of their tag types, which stand in for the two that the
    // browser context supplies in the panel benchmark.
    const std::int64_t typeId = library.instruments[0].tagTypeId;
    const std::int64_t modeId = library.timbres[0].tagTypeId;
    for (auto _ : state)
    {
        // A fresh object in each iteration, so no search finds filters left over from the one
        // before.
        vyr::LibraryBrowserContext::UsedFilters used;
        benchmark::DoNotOptimize(vyr::LibraryBrowserContext::Search(database, query, typeId, modeId, used).size());
    }
}
BENCHMARK(BM_LibraryBrowserSearchWithUsedFilters)->Unit(benchmark::kMillisecond);

/** Peer: the documents alone, as a search without the used filters would cost. */
void BM_LibraryBrowserSearchDocumentsOnly(benchmark::State& state)
{
    // Requested before the database is opened, since the first call creates the library and points
    // the default path at it.
    BrowserLibrary& library = TheBrowserLibrary();
    DatabaseV2 database;
    DatabaseV2::SearchQuery query;
    BrowserQuery(library, query);
    // Subtracting this time from that of the benchmark above gives the cost of the used-filter
    // look-ups.
    for (auto _ : state)
        benchmark::DoNotOptimize(database.SearchDocuments(query).size());
}
BENCHMARK(BM_LibraryBrowserSearchDocumentsOnly)->Unit(benchmark::kMillisecond);
} // namespace

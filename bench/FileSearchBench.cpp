// The file browser's search page over an older file index of 100,000 files written through AddFile: a
// two-word quick search through the results view (its 10 ms timer, its own connection, batches under the
// message manager's lock) against the same query and bound value stepped by a bare command loop, and the
// "Type" value list's refresh on the message thread (one 60 Hz frame is the budget).
// Run: ./vyr_bench --benchmark_filter=FileSearch
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/Search/SimpleTableList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace juce
{
// Declared by hand so that PumpFileSearch can hand out one message at a time; name and parameter
// type must match JUCE's definition, or the link fails.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
constexpr int kFileSearchFiles = 100'000;
constexpr const char* kFileSearchWords = "warm pia";
// Shared by the results view and the peer loop, so both time the same SQL. The inner select finds
// matching ids in the full-text table through the one bound value; the outer one fetches and sorts
// their rows.
constexpr const char* kFileSearchQuery =
    "SELECT * FROM vsb_searchview WHERE id IN (SELECT file_id FROM vsb_search WHERE vsb_search MATCH ?) "
    "order by name asc ;";

/** Made once per process: the index of 100,000 presets of a mounted scratch volume; removed at exit. */
const std::string& GetFileSearchIndex()
{
    static std::string path;
    static std::once_flag once;
    // Later callers get the finished path, so the cost of filling the index falls on the first
    // benchmark that asks, before its timed loop.
    std::call_once(once,
                   []
                   {
                       std::string pattern = (std::filesystem::temp_directory_path() / "vyr-filesearch-bench-XXXXXX").string();
                       // mkdtemp replaces the X's inside `pattern` itself, so from here on the
                       // string names the real directory.
                       if (::mkdtemp(pattern.data()) == nullptr)
                           std::abort();
                       // Static because the captureless exit handler reads it. It is built before
                       // the handler is registered, so it is destroyed only after the handler has
                       // run.
                       static const std::filesystem::path scratch = pattern;
                       std::atexit(
                           []
                           {
                               std::error_code ignored;
                               std::filesystem::remove_all(scratch, ignored);
                           });
                       static auto volume = std::make_shared<vyr::NativeFS>(vyr::String("filesearch"),
                                                                            vyr::Path(pattern.c_str()),
                                                                            vyr::Volume::MediaFixedDisk);
                       vyr::VFSHolder::GetInstance()->Mount(volume);
                       path = (scratch / "index.db").string();
                       vyr::FileDatabase database(path);
                       const char* const adjectives[] = {"Warm", "Dark", "Bright", "Soft", "Wide", "Deep", "Airy", "Dry"};
                       const char* const kinds[] = {"Piano", "Pad", "Bass", "Lead", "Strings", "Organ", "Pluck", "Choir"};
                       // One transaction around the whole loop; otherwise SQLite would commit
                       // insert by insert, which is far slower for 100,000 files.
                       sqlite3x::sqlite3_transaction transaction(database.connection);
                       for (int i = 0; i < kFileSearchFiles; ++i)
                       {
                           // The adjective changes with every file, the kind with every eighth: 9
                           // gives "Dark Pad 9.vyrp". "Warm Piano" needs a multiple of 64, so
                           // 1,563 of the 100,000 names carry both searched words.
                           const std::string name = std::string(adjectives[i % 8]) + " " + kinds[(i / 8) % 8] + " " +
                                                    std::to_string(i) + ".vyrp";
                           // Only a path is passed; this loop creates no preset on disk. The files
                           // spread over 50 banks, 2,000 in each.
                           database.AddFile(vyr::Path((pattern + "/Bank" + std::to_string(i % 50) + "/" + name).c_str()));
                       }
                       transaction.commit();
                   });
    return path;
}

// Dispatches one waiting message, or naps for 200 microseconds when there is none, so that the
// waiting loops don't spin. The view's timer needs this thread's messages handled, so a wait
// without this call would not end.
void PumpFileSearch()
{
    if (!juce::dispatchNextMessageOnSystemQueue(true))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_FileSearchQuickSearch(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    vyr::FileDatabase database(GetFileSearchIndex());
    vyr::ResultsView view(&database);
    double firstMs = 0.0;
    size_t rows = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The star makes each word a prefix, so "pia*" finds "Piano". The peer binds the identical
        // string.
        view.SetQuery(kFileSearchQuery, {std::string("warm* pia* ")});
        // The last search's rows stay until the new one starts.
        while (view.IsSearchPending() || (view.GetResults().size() < 30 && view.IsSearching()))
            PumpFileSearch();
        // Time until 30 rows are there, or until the search ends with fewer.
        firstMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Drains the rest of the search, so that the iteration covers all rows and the next query
        // starts with none running.
        while (view.IsSearchPending() || view.IsSearching())
            PumpFileSearch();
        rows = view.GetResults().size();
    }
    state.counters["first30_ms"] = firstMs / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
}
// Wall-clock time, since this thread's CPU time would leave out its naps while it waits for rows.
BENCHMARK(BM_FileSearchQuickSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FileSearchPeerCommandLoop(benchmark::State& state)
{
    vyr::FileDatabase database(GetFileSearchIndex());
    size_t rows = 0;
    for (auto _ : state)
    {
        std::vector<std::vector<std::string>> read;
        // Prepared anew in each iteration, so the statement's compilation counts in the peer's
        // time too.
        sqlite3x::sqlite3_command command(database.connection, kFileSearchQuery);
        command.bind(1, std::string("warm* pia* "));
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
        {
            // Reads eight columns of each row as text, so the search view must keep at least that
            // many.
            std::vector<std::string> row(8);
            for (int column = 0; column < 8; ++column)
                row[static_cast<size_t>(column)] = cursor.getstring(column);
            read.push_back(std::move(row));
        }
        rows = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FileSearchPeerCommandLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FileSearchTypeListRefresh(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    vyr::EngineProxy proxy{nullptr, nullptr, false};
    vyr::FileDatabaseView view(proxy, GetFileSearchIndex(), vyr::FileDatabaseViewParts{true, false, true});
    vyr::SimpleTableList& types = *view.GetColumnLists().at(0);
    const vyr::SearchQuery query = view.BuildColumnValuesQuery(0);
    types.SetQuery(query.text, query.values);
    // Drops an update still pending from the setup, leaving the direct Refresh calls as the timed
    // work.
    types.cancelPendingUpdate();
    for (auto _ : state)
        types.Refresh();
    state.counters["rows"] = static_cast<double>(types.GetRows().size());
}
BENCHMARK(BM_FileSearchTypeListRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same measurement as the "Type" list's, on the column list at index 2; the index passed to
// BuildColumnValuesQuery must be that of the list being refreshed.
void BM_FileSearchTagCloudRefresh(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    vyr::EngineProxy proxy{nullptr, nullptr, false};
    vyr::FileDatabaseView view(proxy, GetFileSearchIndex(), vyr::FileDatabaseViewParts{true, false, true});
    vyr::SimpleTableList& tags = *view.GetColumnLists().at(2);
    const vyr::SearchQuery query = view.BuildColumnValuesQuery(2);
    tags.SetQuery(query.text, query.values);
    tags.cancelPendingUpdate();
    for (auto _ : state)
        tags.Refresh();
}
BENCHMARK(BM_FileSearchTagCloudRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

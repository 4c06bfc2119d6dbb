// Indexing a generated sound bank into the tag library as the library browser's indexing thread does it:
// IndexVolume of a real version-2 bank of 20,000 tagged presets and 20,000 audio files, then
// RebuildSearchIndex, in files per second. Peer in the same run: the rows that indexing adds (files, tags,
// tag links, the volume's version), written again with their ids through bare prepared inserts in one
// transaction; indexing should stay within 3x of it. Each indexing iteration also runs the peer, untimed by
// the benchmark but clocked on its own, so that the counters peer_ratio_cpu and peer_ratio_wall compare the
// two under the same load of a shared machine. Run: taskset -c N ./vyr_bench --benchmark_filter=BankIndexing
#include "ThreadCpuTime.h"
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"

#include "BankBuilder/BankBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using vyr::DatabaseV2;

// The reference indexing in GetIndexedRows aborts unless it finds exactly presets plus sounds,
// 40,000 file rows. The manifest and tags.json are also entries of the bank but are not in that
// count.
constexpr int kBankPresets = 20'000;
constexpr int kBankSounds = 20'000;
// Presets take tags by remainders of their index. Sub numbers run to 40 * 3 = 120, a multiple of
// 40, so each Sub sits under one Type: preset 130 gets Type 10 and Sub 10, and Type 10 also holds
// Sub 50 and Sub 90.
constexpr int kBankTypes = 40;
constexpr int kBankModes = 60;
// The name is both the file name on disk and the volume name. The "$name/" prefix of the keys in
// tags.json, the lookup after mounting and the peer's volume row all use it, so they must stay the
// same string.
const char* const kBankName = "Indexing Bench.vyf";

// The generated bank, mounted once and shared by both benchmarks. Holding the volume here keeps it
// alive between runs; the library files are written into the same folder.
struct IndexingBank
{
    std::filesystem::path folder;
    std::filesystem::path file;
    std::shared_ptr<vyr::Volume> volume;
    std::vector<std::string> presetPaths;
    std::vector<std::string> soundPaths;
};

// Puts 500 presets in a folder by integer division: index 1234 gives "Instruments/Group 2/Preset
// 1234.vyrp", so 20,000 presets fill 40 groups.
std::string PresetPath(int index)
{
    return "Instruments/Group " + std::to_string(index / 500) + "/Preset " + std::to_string(index) + ".vyrp";
}

IndexingBank& GetIndexingBank()
{
    // A function-local static builds the bank on the first call, and later calls return the same
    // one. A failure while making the folder or mounting aborts the process, so callers need no
    // error path.
    static IndexingBank bank = []
    {
        IndexingBank made;
        // mkdtemp overwrites the six X characters in place, which is why the path is kept in a
        // writable string. After the call the same string holds the real folder name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vyr-bank-indexing-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        made.folder = pattern;
        // The bank and the libraries take a hundred megabytes or more: gone when the run ends.
        static const std::filesystem::path scratch = made.folder;
        // The order of statics matters here. The scratch path is complete before the handler is
        // registered, so it is destroyed after the handler has used it. The bank is still being
        // built, so its destructor is registered later and runs first, letting go of the volume
        // before the folder is deleted.
        std::atexit(
            []
            {
                // The error_code overload reports a failed delete without throwing; an exception
                // leaving an exit handler would end the process through std::terminate.
                std::error_code ignored;
                std::filesystem::remove_all(scratch, ignored);
            });
        // The data folder (older index, picture cache) stays inside the scratch folder.
        ::setenv("XDG_CONFIG_HOME", (made.folder / "config").c_str(), 1);
        made.file = made.folder / kBankName;

        std::vector<vyr::test::BankEntry> entries;
        // The JSON is assembled by hand without escaping, which works because the generated names
        // hold just letters, digits, spaces, dots, slashes and "$". A new name with a quote or
        // backslash would break it.
        std::string presets = "{";
        for (int index = 0; index < kBankPresets; ++index)
        {
            const std::string path = PresetPath(index);
            entries.push_back({path, "<Program/>"});
            made.presetPaths.push_back(std::string("$") + kBankName + "/" + path);
            // The first entry has no leading comma. Preset 1 gets modes 1 and 7, Type 1 and Sub 1.
            // When the index is a multiple of 10 both modes coincide (preset 10: 10 and 70 % 60 =
            // 10), so the indexing also meets a tag named twice for one file.
            presets += (index == 0 ? "\"" : ",\"") + made.presetPaths.back() +
                       "\": {\"characters\": [\"Mode " + std::to_string(index % kBankModes) + "\", \"Mode " +
                       std::to_string((index * 7) % kBankModes) + "\"], \"types\": [[\"Type " +
                       std::to_string(index % kBankTypes) + "\", \"Sub " +
                       std::to_string(index % (kBankTypes * 3)) + "\"]]}";
        }
        presets += "}";
        for (int index = 0; index < kBankSounds; ++index)
        {
            // Sounds are grouped by 500 like the presets but have no entry in tags.json, which
            // lists presets alone.
            const std::string path =
                "Loops/Set " + std::to_string(index / 500) + "/Loop " + std::to_string(index) + ".wav";
            entries.push_back({path, "RIFF"});
            made.soundPaths.push_back(std::string("$") + kBankName + "/" + path);
        }
        entries.push_back({"tags.json", "{\"timestamp\": 1, \"presets\": " + presets + "}"});
        entries.push_back({vyr::VyrFS2Volume::kManifestName,
                           vyr::test::ManifestBytes("<Manifest><Sounds><Instruments>Instruments</Instruments>"
                                                    "<Loops>Loops</Loops></Sounds></Manifest>")});
        vyr::test::BankOptions options;
        options.nodeCapacity = 64;
        vyr::test::WriteBank(juce::File(made.file.string()), entries, options);

        vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
        registry.MountNativeVolumes();
        const vyr::Path bankPath(vyr::String(made.file.string()));
        // A volume creator is registered just when none of the present ones accepts the bank, so
        // the format is not registered twice. This has to happen before Mount, and the lookup by
        // name after it.
        if (!registry.CanMount(bankPath))
            registry.RegisterVolumeCreator(std::make_unique<vyr::VyrFS2VolumeCreator>());
        if (!bankPath.Mount(true))
            std::abort();
        made.volume = registry.GetVolumeByName(kBankName);
        return made;
    }();
    return bank;
}

void RemoveIndexingLibrary(const IndexingBank& bank, int run)
{
    // SQLite keeps its rollback journal, write-ahead log and shared-memory index beside the
    // database under these suffixes. A leftover one could be applied to a new database of the same
    // name, so they go together. Removing a file that does not exist is not an error.
    const std::string file = (bank.folder / ("library-" + std::to_string(run) + ".db")).string();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file + suffix);
}

/** A fresh tag library file for each iteration, so every run indexes the bank for the first time. */
std::unique_ptr<DatabaseV2> FreshIndexingLibrary(const IndexingBank& bank, int run)
{
    // Run numbers start over when a benchmark function is entered again, so a file of this name
    // may remain from before and has to go first.
    RemoveIndexingLibrary(bank, run);
    const std::filesystem::path file = bank.folder / ("library-" + std::to_string(run) + ".db");
    return std::make_unique<DatabaseV2>(vyr::Path(vyr::String(file.string())),
                                        vyr::database::kWorkerBusyTimeoutMs);
}

/** Wall and thread CPU seconds of a stretch of work. */
struct IndexingClock
{
    // Both starting points are taken when the object is constructed, so the place of its
    // declaration marks the start of the measured stretch. Wall and Cpu can be read repeatedly and
    // do not stop it.
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    double cpuStart = vyr::bench::ThreadCpuSeconds();

    double Wall() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    double Cpu() const { return vyr::bench::ThreadCpuSeconds() - cpuStart; }
};

/** Every row an indexing of the bank adds to a fresh library, table by table in the order it wrote them, with
    their ids: what the peer writes again. */
struct IndexedRows
{
    struct Named
    {
        std::int64_t id;
        std::string name;
    };
    struct Tag
    {
        std::int64_t id;
        std::string name;
        std::int64_t type;
    };
    struct File
    {
        std::int64_t id;
        std::string name;
        std::string path;
        std::int64_t volume;
    };
    std::vector<Named> tagTypes;
    std::vector<Tag> tags;
    // Pairs of parent tag id and child tag id.
    std::vector<std::pair<std::int64_t, std::int64_t>> hierarchy;
    std::vector<File> files;
    // Pairs of file id and tag id.
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    std::int64_t volumeSize = 0;
    std::int64_t volumeTime = 0;
};

std::vector<std::pair<std::int64_t, std::int64_t>> ReadIdPairs(sqlite3x::sqlite3_connection& connection,
                                                               const char* sql)
{
    // The query must select two integer columns. The cursor has to be stepped before the first row
    // can be read, and the pairs keep the order the query gives them.
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    sqlite3x::sqlite3_command command(connection, sql);
    sqlite3x::sqlite3_cursor cursor = command.executecursor();
    while (cursor.step())
        pairs.emplace_back(cursor.getint64(0), cursor.getint64(1));
    return pairs;
}

/** Indexes the bank once into a scratch library and reads back what the indexing added to it. */
const IndexedRows& GetIndexedRows(const IndexingBank& bank)
{
    static const IndexedRows rows = [&bank]
    {
        // Minus one cannot clash with the benchmarks' run numbers, which start at 0, 100 and 1000.
        constexpr int kReferenceRun = -1;
        IndexedRows read;
        std::unique_ptr<DatabaseV2> library = FreshIndexingLibrary(bank, kReferenceRun);
        auto& connection = library->GetConnection();
        const auto maxId = [&connection](const char* table)
        {
            // max(id) is null on an empty table; coalesce turns it into 0, so that "id > 0" then
            // selects all rows with positive ids. A table name cannot be a bound parameter, hence
            // the concatenation.
            sqlite3x::sqlite3_command command(connection,
                                              std::string("select coalesce(max(id), 0) from ") + table);
            return command.executeint64();
        };
        // A new library may already hold tag types and tags. Their highest ids are noted before
        // indexing: if it is 12, "id > 12" later picks out the added rows. This relies on new rows
        // getting higher ids.
        const std::int64_t freshTagTypes = maxId("vyr_tag_type");
        const std::int64_t freshTags = maxId("vyr_tag");
        // Hierarchy rows are compared as whole pairs, so the complete list from before the
        // indexing is kept.
        const auto freshHierarchy =
            ReadIdPairs(connection, "select parent_id, child_id from vyr_tag_hierarchy order by rowid");
        if (!library->IndexVolume(*bank.volume, [](double) {}))
            std::abort();

        sqlite3x::sqlite3_command tagTypes(connection,
                                           "select id, name from vyr_tag_type where id > ? order by id");
        tagTypes.bind(1, freshTagTypes);
        for (sqlite3x::sqlite3_cursor cursor = tagTypes.executecursor(); cursor.step();)
            read.tagTypes.push_back({cursor.getint64(0), cursor.getstring(1)});
        sqlite3x::sqlite3_command tags(connection,
                                       "select id, name, tag_type_id from vyr_tag where id > ? order by id");
        tags.bind(1, freshTags);
        for (sqlite3x::sqlite3_cursor cursor = tags.executecursor(); cursor.step();)
            read.tags.push_back({cursor.getint64(0), cursor.getstring(1), cursor.getint64(2)});
        for (const auto& pair :
             ReadIdPairs(connection, "select parent_id, child_id from vyr_tag_hierarchy order by rowid"))
            if (std::find(freshHierarchy.begin(), freshHierarchy.end(), pair) == freshHierarchy.end())
                read.hierarchy.push_back(pair);
        // Files are read without a lower bound, since the library starts without any; the count
        // check below would catch extra rows as well as missing ones.
        sqlite3x::sqlite3_command files(connection,
                                        "select id, name, filepath, volume_id from vyr_file order by id");
        for (sqlite3x::sqlite3_cursor cursor = files.executecursor(); cursor.step();)
            read.files.push_back(
                {cursor.getint64(0), cursor.getstring(1), cursor.getstring(2), cursor.getint64(3)});
        read.links = ReadIdPairs(connection, "select file_id, tag_id from vyr_file_tag order by rowid");
        sqlite3x::sqlite3_command version(connection,
                                          "select byte_size, update_time from vyr_volume_version");
        sqlite3x::sqlite3_cursor cursor = version.executecursor();
        if (!cursor.step() || read.files.size() != kBankPresets + kBankSounds)
            std::abort();
        read.volumeSize = cursor.getint64(0);
        read.volumeTime = cursor.getint64(1);
        library.reset();
        RemoveIndexingLibrary(bank, kReferenceRun);
        return read;
    }();
    return rows;
}

/** The peer's work: the rows the indexing adds, with their ids, nothing looked up, parsed or listed, through
   one prepared insert per table in one transaction. */
void WriteBareInsertPeer(DatabaseV2& library, const IndexedRows& rows)
{
    auto& connection = library.GetConnection();
    // One transaction spans all the inserts. Without it SQLite would commit each row on its own,
    // and the peer would mostly measure commits.
    sqlite3x::sqlite3_transaction transaction(connection);
    sqlite3x::sqlite3_command version(
        connection, "insert into vyr_volume_version (volume_id, byte_size, update_time) values (?, ?, ?)");
    // All files belong to the one bank, so the first row supplies the volume id; the count check
    // in GetIndexedRows guarantees there is one. The id comes from the reference library and is
    // expected to match the row PeerLibrary adds to an equally fresh one.
    version.bind(1, rows.files.front().volume);
    version.bind(2, rows.volumeSize);
    version.bind(3, rows.volumeTime);
    version.executenonquery();
    // Tables are filled so that referenced rows come first: types before tags, tags before
    // hierarchy, and files and tags before links. Each statement is prepared once, and all its
    // parameters are bound again for every row.
    sqlite3x::sqlite3_command tagType(connection, "insert into vyr_tag_type (id, name) values (?, ?)");
    for (const auto& row : rows.tagTypes)
    {
        tagType.bind(1, row.id);
        tagType.bind(2, row.name);
        tagType.executenonquery();
    }
    sqlite3x::sqlite3_command tag(connection, "insert into vyr_tag (id, name, tag_type_id) values (?, ?, ?)");
    for (const auto& row : rows.tags)
    {
        tag.bind(1, row.id);
        tag.bind(2, row.name);
        tag.bind(3, row.type);
        tag.executenonquery();
    }
    sqlite3x::sqlite3_command hierarchy(connection,
                                        "insert into vyr_tag_hierarchy (parent_id, child_id) values (?, ?)");
    for (const auto& [parent, child] : rows.hierarchy)
    {
        hierarchy.bind(1, parent);
        hierarchy.bind(2, child);
        hierarchy.executenonquery();
    }
    sqlite3x::sqlite3_command file(
        connection, "insert into vyr_file (id, name, filepath, volume_id) values (?, ?, ?, ?)");
    for (const auto& row : rows.files)
    {
        file.bind(1, row.id);
        file.bind(2, row.name);
        file.bind(3, row.path);
        file.bind(4, row.volume);
        file.executenonquery();
    }
    sqlite3x::sqlite3_command link(connection, "insert into vyr_file_tag (file_id, tag_id) values (?, ?)");
    for (const auto& [fileId, tagId] : rows.links)
    {
        link.bind(1, fileId);
        link.bind(2, tagId);
        link.executenonquery();
    }
    // The commit lies inside the measured stretch, so the peer pays for writing its rows out.
    transaction.commit();
}

/** A fresh library with the bank's volume row, as an indexing starts from. */
struct PeerLibrary
{
    std::unique_ptr<DatabaseV2> library;

    PeerLibrary(const IndexingBank& bank, int run) : library(FreshIndexingLibrary(bank, run))
    {
        library->AddVolume(kBankName);
    }
};

void BM_BankIndexing_IndexVolumeAndRebuild(benchmark::State& state)
{
    IndexingBank& bank = GetIndexingBank();
    // Bank and reference rows are built before the loop starts, so their cost falls outside the
    // timing.
    const IndexedRows& rows = GetIndexedRows(bank);
    int run = 0;
    double indexingWall = 0.0;
    double indexingCpu = 0.0;
    double peerWall = 0.0;
    double peerCpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // The braces close the peer's library before its files are removed. The offset of 1000
            // keeps its file apart from that of the indexing run. The clock starts after the
            // library is open, so creating it is not counted.
            PeerLibrary peer(bank, 1000 + run);
            const IndexingClock clock;
            WriteBareInsertPeer(*peer.library, rows);
            peerWall += clock.Wall();
            peerCpu += clock.Cpu();
        }
        RemoveIndexingLibrary(bank, 1000 + run);
        std::unique_ptr<DatabaseV2> library = FreshIndexingLibrary(bank, run);
        state.ResumeTiming();
        // The clock covers both indexing steps, the same stretch the benchmark times, while
        // opening and closing the library fall into the paused parts.
        const IndexingClock clock;
        library->IndexVolume(*bank.volume, [](double) {});
        library->RebuildSearchIndex();
        indexingWall += clock.Wall();
        indexingCpu += clock.Cpu();
        state.PauseTiming();
        library.reset();
        RemoveIndexingLibrary(bank, run++);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kBankPresets + kBankSounds));
    // The ratios divide sums over all iterations: 6 s of indexing against 3 s of peer reports 2.0.
    // They are only reported; a high ratio does not fail the run.
    state.counters["peer_ratio_cpu"] = indexingCpu / peerCpu;
    state.counters["peer_ratio_wall"] = indexingWall / peerWall;
    state.SetLabel("files/s");
}
// The fixed count bounds the run. Otherwise the library would choose the iterations from the timed
// part and overlook the long paused work.
BENCHMARK(BM_BankIndexing_IndexVolumeAndRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: the same rows, nothing looked up, parsed or listed.
void BM_BankIndexing_BareInsertPeer(benchmark::State& state)
{
    IndexingBank& bank = GetIndexingBank();
    const IndexedRows& rows = GetIndexedRows(bank);
    int run = 100;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed while timing is paused and before its files
        // are removed. A plain local would close at the end of the loop body, after timing has
        // resumed.
        auto peer = std::make_unique<PeerLibrary>(bank, run);
        state.ResumeTiming();
        WriteBareInsertPeer(*peer->library, rows);
        state.PauseTiming();
        peer.reset();
        RemoveIndexingLibrary(bank, run++);
        state.ResumeTiming();
    }
    // Counts the same 40,000 files per iteration as the indexing benchmark, so the two rates
    // compare directly although the peer also writes tags and links.
    state.SetItemsProcessed(state.iterations() * (kBankPresets + kBankSounds));
    state.SetLabel("files/s");
}
BENCHMARK(BM_BankIndexing_BareInsertPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

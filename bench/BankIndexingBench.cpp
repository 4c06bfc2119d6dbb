// Indexing a generated sound bank into the tag library as the library browser's indexing thread does it:
// IndexVolume of a real version-2 bank of 20,000 tagged presets and 20,000 audio files, then
// RebuildSearchIndex, in files per second. Peer in the same run: the same file rows and tag links written
// through bare prepared inserts in one transaction; indexing should stay within 3x of it. Each indexing
// iteration also runs the peer, untimed by the benchmark but clocked on its own, so that the counters
// peer_ratio_cpu and peer_ratio_wall compare the two under the same load of a shared machine.
// Run: taskset -c N ./vyr_bench --benchmark_filter=BankIndexing
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"

#include "BankBuilder/BankBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using vyr::DatabaseV2;

constexpr int kBankPresets = 20'000;
constexpr int kBankSounds = 20'000;
constexpr int kBankTypes = 40;
constexpr int kBankModes = 60;
const char* const kBankName = "Indexing Bench.vyf";

struct IndexingBank
{
    std::filesystem::path folder;
    std::filesystem::path file;
    std::shared_ptr<vyr::Volume> volume;
    std::vector<std::string> presetPaths;
    std::vector<std::string> soundPaths;
};

std::string PresetPath(int index)
{
    return "Instruments/Group " + std::to_string(index / 500) + "/Preset " + std::to_string(index) + ".vyrp";
}

IndexingBank& GetIndexingBank()
{
    static IndexingBank bank = []
    {
        IndexingBank made;
        std::string pattern = (std::filesystem::temp_directory_path() / "vyr-bank-indexing-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        made.folder = pattern;
        // The bank and the libraries take a hundred megabytes or more: gone when the run ends.
        static const std::filesystem::path scratch = made.folder;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(scratch, ignored);
            });
        // The data folder (older index, picture cache) stays inside the scratch folder.
        ::setenv("XDG_CONFIG_HOME", (made.folder / "config").c_str(), 1);
        made.file = made.folder / kBankName;

        std::vector<vyr::test::BankEntry> entries;
        std::string presets = "{";
        for (int index = 0; index < kBankPresets; ++index)
        {
            const std::string path = PresetPath(index);
            entries.push_back({path, "<Program/>"});
            made.presetPaths.push_back(std::string("$") + kBankName + "/" + path);
            presets += (index == 0 ? "\"" : ",\"") + made.presetPaths.back() + "\": {\"characters\": [\"Mode " +
                       std::to_string(index % kBankModes) + "\", \"Mode " + std::to_string((index * 7) % kBankModes) +
                       "\"], \"types\": [[\"Type " + std::to_string(index % kBankTypes) + "\", \"Sub " +
                       std::to_string(index % (kBankTypes * 3)) + "\"]]}";
        }
        presets += "}";
        for (int index = 0; index < kBankSounds; ++index)
        {
            const std::string path = "Loops/Set " + std::to_string(index / 500) + "/Loop " + std::to_string(index) + ".wav";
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
    const std::string file = (bank.folder / ("library-" + std::to_string(run) + ".db")).string();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file + suffix);
}

/** A fresh tag library file for each iteration, so every run indexes the bank for the first time. */
std::unique_ptr<DatabaseV2> FreshIndexingLibrary(const IndexingBank& bank, int run)
{
    RemoveIndexingLibrary(bank, run);
    const std::filesystem::path file = bank.folder / ("library-" + std::to_string(run) + ".db");
    return std::make_unique<DatabaseV2>(vyr::Path(vyr::String(file.string())), vyr::database::kWorkerBusyTimeoutMs);
}

/** Wall and thread CPU seconds of a stretch of work. */
struct IndexingClock
{
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuSeconds();

    static double ThreadCpuSeconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    }
    double Wall() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    double Cpu() const { return ThreadCpuSeconds() - cpuStart; }
};

/** The peer's work: the same rows, nothing looked up, parsed or listed, through one prepared insert per
    table in one transaction. */
void WriteBareInsertPeer(DatabaseV2& library, const IndexingBank& bank, const DatabaseV2::Volume& volume,
                         const std::int64_t (&kindTags)[2])
{
    auto& connection = library.GetConnection();
    sqlite3x::sqlite3_transaction transaction(connection);
    sqlite3x::sqlite3_command insertFile(connection,
                                         "insert into vyr_file (name, filepath, volume_id) values (?, ?, ?)");
    sqlite3x::sqlite3_command link(connection, "insert into vyr_file_tag (file_id, tag_id) values (?, ?)");
    insertFile.bind(3, volume.id);
    auto write = [&](const std::string& path, std::int64_t kindTag)
    {
        insertFile.bind(1, path.substr(path.rfind('/') + 1));
        insertFile.bind(2, path);
        insertFile.executenonquery();
        link.bind(1, connection.insertid());
        link.bind(2, kindTag);
        link.executenonquery();
    };
    for (const std::string& path : bank.presetPaths)
        write(path, kindTags[0]);
    for (const std::string& path : bank.soundPaths)
        write(path, kindTags[1]);
    transaction.commit();
}

/** A fresh library with the volume row and the kind tags the peer writes against. */
struct PeerLibrary
{
    std::unique_ptr<DatabaseV2> library;
    DatabaseV2::Volume volume;
    std::int64_t kindTags[2] = {-1, -1};

    PeerLibrary(const IndexingBank& bank, int run)
        : library(FreshIndexingLibrary(bank, run)), volume(library->AddVolume(kBankName))
    {
        kindTags[0] = library->FindTag("Instrument")->id;
        kindTags[1] = library->FindTag("Sound")->id;
    }
};

void BM_BankIndexing_IndexVolumeAndRebuild(benchmark::State& state)
{
    IndexingBank& bank = GetIndexingBank();
    int run = 0;
    double indexingWall = 0.0;
    double indexingCpu = 0.0;
    double peerWall = 0.0;
    double peerCpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            PeerLibrary peer(bank, 1000 + run);
            const IndexingClock clock;
            WriteBareInsertPeer(*peer.library, bank, peer.volume, peer.kindTags);
            peerWall += clock.Wall();
            peerCpu += clock.Cpu();
        }
        RemoveIndexingLibrary(bank, 1000 + run);
        std::unique_ptr<DatabaseV2> library = FreshIndexingLibrary(bank, run);
        state.ResumeTiming();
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
    state.counters["peer_ratio_cpu"] = indexingCpu / peerCpu;
    state.counters["peer_ratio_wall"] = indexingWall / peerWall;
    state.SetLabel("files/s");
}
BENCHMARK(BM_BankIndexing_IndexVolumeAndRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: the same rows, nothing looked up, parsed or listed.
void BM_BankIndexing_BareInsertPeer(benchmark::State& state)
{
    IndexingBank& bank = GetIndexingBank();
    int run = 100;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto peer = std::make_unique<PeerLibrary>(bank, run);
        state.ResumeTiming();
        WriteBareInsertPeer(*peer->library, bank, peer->volume, peer->kindTags);
        state.PauseTiming();
        peer.reset();
        RemoveIndexingLibrary(bank, run++);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kBankPresets + kBankSounds));
    state.SetLabel("files/s");
}
BENCHMARK(BM_BankIndexing_BareInsertPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

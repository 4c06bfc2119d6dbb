// Indexing a generated sound bank into the tag library as the library browser's indexing thread does it:
// IndexVolume of a real version-2 bank of 20,000 tagged presets and 20,000 audio files, then
// RebuildSearchIndex, in files per second. Peer in the same run: the same file rows and tag links written
// through bare prepared inserts in one transaction; indexing should stay within 3x of it.
// Run: ./vyr_bench --benchmark_filter=BankIndexing
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"

#include "BankBuilder/BankBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

/** A fresh tag library file for each iteration, so every run indexes the bank for the first time. */
std::unique_ptr<DatabaseV2> FreshIndexingLibrary(const IndexingBank& bank, int run)
{
    const std::filesystem::path file = bank.folder / ("library-" + std::to_string(run) + ".db");
    std::filesystem::remove(file);
    return std::make_unique<DatabaseV2>(vyr::Path(vyr::String(file.string())), vyr::database::kWorkerBusyTimeoutMs);
}

void BM_BankIndexing_IndexVolumeAndRebuild(benchmark::State& state)
{
    IndexingBank& bank = GetIndexingBank();
    int run = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<DatabaseV2> library = FreshIndexingLibrary(bank, run++);
        state.ResumeTiming();
        library->IndexVolume(*bank.volume, [](double) {});
        library->RebuildSearchIndex();
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kBankPresets + kBankSounds));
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
        std::unique_ptr<DatabaseV2> library = FreshIndexingLibrary(bank, run++);
        const DatabaseV2::Volume volume = library->AddVolume(kBankName);
        const std::int64_t kindTags[2] = {library->FindTag("Instrument")->id, library->FindTag("Sound")->id};
        state.ResumeTiming();
        auto& connection = library->GetConnection();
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
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kBankPresets + kBankSounds));
    state.SetLabel("files/s");
}
BENCHMARK(BM_BankIndexing_BareInsertPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

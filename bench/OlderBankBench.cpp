// Sound banks of the older generation, read as the product reads them. A file inside a version-1 bank read
// through its stream, plain and enciphered with Blowfish, beside Blowfish's Decrypt alone over the same
// bytes (the cipher is the limit), with the allocations of the reads after the first pass; and mounting,
// counted in bytes read: a version-1 bank of 256 MB and a legacy bank of 5,000 samples and 1,000 presets,
// each beside reading that many bytes of its file in one go; and a legacy bank's mount with its first
// sample look-up, which indexes the directory, and with its first listing, which reads the preset tree.
// Run: ./vyr_bench --benchmark_filter='VersionOne|LegacyBank|BlowFish'
#include "BankBuilder/BankBuilder.h"
#include "BankBuilder/VersionOneBankBuilder.h"
#include "LegacyBankWriter.h"
#include "LegacyRecordWriter.h"
#include "SampleBenchSupport.h"
#include "support/AllocationCounter.h"

#include "Vyr/FileSystem/Ciphers/BlowFish.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Import/Vyr1Volume.h"
#include "Vyr/Utils/InputStream.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr size_t kReadFileBytes = 16 << 20;
constexpr int kReadPiece = 64 * 1024;
constexpr const char* kOlderBenchKey = "older bank bench key";

std::filesystem::path OlderBenchFolder()
{
    static const std::filesystem::path folder = []
    {
        auto made = std::filesystem::temp_directory_path() / ("vyr-older-bank-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit(
            []
            {
                std::error_code error;
                std::filesystem::remove_all(
                    std::filesystem::temp_directory_path() / ("vyr-older-bank-bench-" + std::to_string(::getpid())),
                    error);
            });
        return made;
    }();
    return folder;
}

/** Bytes this process has read through system calls, page-cache hits included. */
uint64_t ReadCallBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

vyr::Path OlderPath(const std::filesystem::path& path)
{
    return vyr::Path(path.c_str());
}

/** A bank holding one file of kReadFileBytes, plain or enciphered with Blowfish. */
std::filesystem::path ReadBank(bool enciphered)
{
    const std::filesystem::path bank = OlderBenchFolder() / (enciphered ? "Read Blowfish.vyf" : "Read Plain.vyf");
    if (!std::filesystem::exists(bank))
    {
        vyr::test::VersionOneOptions options;
        if (enciphered)
        {
            options.cipherName = "blowfish";
            options.key = kOlderBenchKey;
        }
        vyr::test::WriteVersionOneBank(juce::File(bank.string()), {{"Samples/long.wav", std::string(kReadFileBytes, 'x')}},
                                       options);
        if (enciphered)
            vyr::CipherSettings::SetBankContentCipher(bank.filename().string(), {options.cipherName, options.key});
    }
    return bank;
}

void BM_VersionOneFileRead(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    const bool enciphered = state.range(0) != 0;
    vyr::VyrFS volume(OlderPath(ReadBank(enciphered)), true);
    std::vector<char> buffer(kReadPiece);
    uint64_t allocations = 0;
    bool warm = false;
    for (auto _ : state)
    {
        std::unique_ptr<vyr::InputStream> stream = volume.CreateInputStream(vyr::Path("Samples/long.wav"));
        if (warm)
            vyr::test::AllocationCounter::Arm();
        size_t total = 0;
        for (int got; (got = stream->Read(buffer.data(), kReadPiece)) > 0;)
            total += size_t(got);
        if (warm)
        {
            allocations += vyr::test::AllocationCounter::Count();
            vyr::test::AllocationCounter::Disarm();
        }
        warm = true;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadFileBytes));
    state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_VersionOneFileRead)->ArgName("blowfish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/** The peer of the enciphered read: the same bytes deciphered in blocks of 4096, as the device does. */
void BM_BlowFishDecryptAlone(benchmark::State& state)
{
    vyr::BlowFish cipher;
    cipher.SetKey(kOlderBenchKey);
    std::vector<uint8_t> stored(kReadFileBytes, 0x5A);
    std::vector<uint8_t> plain(4096);
    for (auto _ : state)
    {
        for (size_t at = 0; at < stored.size(); at += 4096)
            cipher.Decrypt(plain.data(), stored.data() + at, 4096 / 8, 0);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadFileBytes));
}
BENCHMARK(BM_BlowFishDecryptAlone)->Unit(benchmark::kMillisecond);

/** A version-1 bank of 256 MB: one large file, a folder of 2,000 small ones and a manifest. */
std::filesystem::path LargeBank()
{
    const std::filesystem::path bank = OlderBenchFolder() / "Mount Large.vyf";
    if (!std::filesystem::exists(bank))
    {
        std::vector<vyr::test::VersionOneEntry> entries{{"Samples/large.wav", std::string(240 << 20, 'l')}};
        for (int i = 0; i < 2000; ++i)
            entries.push_back({"Samples/Small/s" + std::to_string(i) + ".wav", std::string(8000, 's')});
        vyr::test::VersionOneOptions options;
        options.manifestXml = "<Manifest><Main><ProductName>Large</ProductName></Main></Manifest>";
        vyr::test::WriteVersionOneBank(juce::File(bank.string()), entries, options);
    }
    return bank;
}

/** Reads the first bytes of the file in one go: the peer of a mount that reads as many. */
void ReadInOneGo(const std::filesystem::path& file, uint64_t bytes)
{
    std::vector<char> buffer(bytes);
    std::ifstream in(file.string(), std::ios::binary);
    in.read(buffer.data(), std::streamsize(bytes));
    benchmark::DoNotOptimize(buffer.data());
}

/** Mounts the bank (mount returns the bytes it read) or, with one_go, reads as many bytes in one go. */
template <typename Mount>
void MeasureMount(benchmark::State& state, const std::filesystem::path& bank, uint64_t& mountBytes, Mount mount)
{
    vyr::bench::PrepareSampleBenchmarks();
    const bool oneGo = state.range(0) != 0;
    for (auto _ : state)
    {
        if (oneGo)
            ReadInOneGo(bank, mountBytes);
        else
            mountBytes = mount();
    }
    state.counters["bytes_read"] = double(mountBytes);
    state.counters["bank_mb"] = double(std::filesystem::file_size(bank)) / 1e6;
}

void BM_VersionOneMount(benchmark::State& state)
{
    static uint64_t mountBytes = 0;
    const std::filesystem::path bank = LargeBank();
    MeasureMount(state, bank, mountBytes,
                 [&bank]
                 {
                     vyr::VyrFS volume(OlderPath(bank), true);
                     benchmark::DoNotOptimize(volume.IsValid());
                     return volume.GetFileTable()->GetDevice().GetBytesRead();
                 });
}
BENCHMARK(BM_VersionOneMount)->ArgName("one_go")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/** A legacy bank of 5,000 samples and 1,000 presets (one keygroup each), in ten folders. */
std::filesystem::path LargeLegacyBank()
{
    const std::filesystem::path bank = OlderBenchFolder() / "Mount Legacy.dat";
    if (!std::filesystem::exists(bank))
    {
        std::vector<vyr::test::LegacySampleRecord> samples(5000);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            samples[i].name = "Sample " + std::to_string(i);
            samples[i].left.assign(2000, int16_t(i));
        }
        std::vector<vyr::test::LegacyPresetNode> folders;
        for (int f = 0; f < 10; ++f)
        {
            vyr::test::LegacyPresetNode folder{"Folder " + std::to_string(f), true, {}, {}};
            for (int p = 0; p < 100; ++p)
            {
                vyr::VYR1MultiInfo multi = vyr::test::LegacyMulti({vyr::test::LegacyKeygroup("Sample " + std::to_string(p))});
                multi.name = "Preset " + std::to_string(f * 100 + p);
                folder.children.push_back({multi.name, false, {}, vyr::test::WriteLegacyMulti(multi)});
            }
            folders.push_back(std::move(folder));
        }
        std::ofstream(bank.string(), std::ios::binary) << vyr::test::LegacyBankBytes(samples, folders);
    }
    return bank;
}

/** Mounts the legacy bank, then asks it what `then` asks; the bytes read for both. */
template <typename Then> void MeasureLegacyMount(benchmark::State& state, Then then)
{
    static uint64_t mountBytes = 0;
    const std::filesystem::path bank = LargeLegacyBank();
    MeasureMount(state, bank, mountBytes,
                 [&bank, &then]
                 {
                     const uint64_t before = ReadCallBytes();
                     vyr::Vyr1Volume volume(OlderPath(bank));
                     then(volume);
                     return ReadCallBytes() - before;
                 });
}

void BM_LegacyBankMount(benchmark::State& state)
{
    MeasureLegacyMount(state, [](vyr::Vyr1Volume& volume) { benchmark::DoNotOptimize(volume.IsValid()); });
}
BENCHMARK(BM_LegacyBankMount)->ArgName("one_go")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/** The mount and the first look-up of a sample by name, which indexes the directory: what loading the
    first preset of a bank costs on top of the mount, before any sample is read. */
void BM_LegacyBankMountAndFirstSampleLookup(benchmark::State& state)
{
    MeasureLegacyMount(state, [](vyr::Vyr1Volume& volume) { benchmark::DoNotOptimize(volume.GetSampleCount()); });
}
BENCHMARK(BM_LegacyBankMountAndFirstSampleLookup)->ArgName("one_go")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/** The mount and the first listing of its presets, which reads the preset tree: what browsing a bank for
    the first time costs on top of the mount. */
void BM_LegacyBankMountAndFirstListing(benchmark::State& state)
{
    MeasureLegacyMount(state,
                       [](vyr::Vyr1Volume& volume)
                       {
                           std::vector<vyr::Path> listed;
                           volume.List(vyr::Path(), listed);
                           benchmark::DoNotOptimize(listed.size());
                       });
}
BENCHMARK(BM_LegacyBankMountAndFirstListing)->ArgName("one_go")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

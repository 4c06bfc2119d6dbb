// Streamed stereo 16-bit voices at 48 kHz, each consuming blocks at real time from a file of its own written
// here, with one simulated audio thread posting reads with the cursor's deadlines (now + the blocks ahead x a
// block's duration). Reported per voice count: voices streamed per core (a block's real duration over the
// streaming thread's CPU time per block served), the share of served blocks read from the files, late
// blocks, the megabytes fetched from the disk, and on the posting thread the longest post, the posts that
// could not be made at once (each one would have been a wait or a yield) and the allocations after warm-up.
// "cold" drops the files from the page cache first (posix_fadvise), so that every block a voice plays comes
// from the disk, as a bank larger than memory would; warm rows read files the page cache holds. Voices never
// share a file: with a few files shared by all voices, nearly every block was another voice's, and the rows
// measured the page cache.
// Run: ./vyr_bench --benchmark_filter=Streamed
#include "SampleBenchSupport.h"
#include "BankBuilder/BankBuilder.h"
#include "BankBuilder/VersionOneBankBuilder.h"
#include "LegacyBankWriter.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Import/Vyr1Volume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kStreamingRate = 48000;
// A voice plays kRunSeconds from its file's start and asks 0.6 s ahead: its file covers both without wrapping
// round to blocks it has read already. 1,024 such files take about 600 MB.
constexpr int kSeconds = 3;
constexpr int kPeriod = 256; // frames per simulated audio callback
constexpr double kRunSeconds = 2.0;

/** The folder of the voice files and banks, removed at exit. */
const std::filesystem::path& BenchFolder()
{
    static const std::filesystem::path folder = []
    {
        auto made =
            std::filesystem::temp_directory_path() / ("vyr-streaming-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit(
            []
            {
                std::error_code error;
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("vyr-streaming-bench-" + std::to_string(::getpid())),
                                            error);
            });
        return made;
    }();
    return folder;
}

/** Every voice's frames: 3 s of stereo 16-bit values. */
std::vector<short> VoiceFrames()
{
    std::vector<short> frames(static_cast<std::size_t>(kStreamingRate) * kSeconds * 2);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<short>(8000.0 * std::sin(static_cast<double>(i) * 0.001));
    return frames;
}

/** The first `count` voice files, written on first use (one per voice). */
const std::vector<std::string>& Files(std::size_t count)
{
    static std::vector<std::string> paths;
    const std::filesystem::path& folder = BenchFolder();
    if (paths.size() >= count)
        return paths;
    const std::vector<short> frames = VoiceFrames();
    while (paths.size() < count)
    {
        const std::string path = (folder / ("voice" + std::to_string(paths.size()) + ".wav")).string();
        SF_INFO info{};
        info.samplerate = kStreamingRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        sf_writef_short(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
        sf_close(file);
        paths.push_back(path);
    }
    return paths;
}

/** Bytes this process has had fetched from the storage layer (page-cache hits are not counted); 0 where the
    kernel does not say. */
uint64_t StorageReadBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "read_bytes:")
            return value;
    return 0;
}

/** CPU nanoseconds the streaming thread has used (the first field of its schedstat). */
uint64_t StreamingThreadCpu()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "StreamingThread")
            continue;
        std::ifstream stat(task.path() / "schedstat");
        uint64_t ns = 0;
        stat >> ns;
        return ns;
    }
    return 0;
}

struct Voice
{
    std::shared_ptr<vyr::StreamedSample> sample;
    int32_t stream = 0;
    std::vector<vyr::BlockRequestRef> ring; // front = the block being played
    std::size_t front = 0;
    uint64_t nextBlock = 0; // the next block to ask for
    uint64_t frameInBlock = 0;
};

void MountNativeDisk()
{
    vyr::InstallVolumeSampleReaders();
    static std::shared_ptr<vyr::NativeFS> root = []
    {
        auto fs = std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk);
        vyr::VFSHolder::GetInstance()->Mount(fs);
        return fs;
    }();
}

/** One voice per sample path, each streamed at real time as the rows above describe. */
void StreamVoices(benchmark::State& state, const std::vector<std::string>& samplePaths, uint64_t storageBefore)
{
    const int voiceCount = static_cast<int>(samplePaths.size());
    vyr::StreamingEngine::Acquire();
    vyr::StreamingEngine& engine = *vyr::StreamingEngine::Get();
    std::vector<vyr::SampleRef*> references;
    for (const std::string& path : samplePaths)
        references.push_back(vyr::SampleRef::Acquire(vyr::Path(path.c_str()), vyr::SampleRef::kStreamed));

    const uint64_t blockFrames = references[0]->GetStreamedSample()->GetBlockFrames();
    const double blockSeconds = static_cast<double>(blockFrames) / kStreamingRate;
    const auto ahead = static_cast<std::size_t>(std::ceil(0.6 * kStreamingRate / static_cast<double>(blockFrames)));
    const uint64_t blocksInFile = static_cast<uint64_t>(kStreamingRate) * kSeconds / blockFrames;

    std::vector<Voice> voices(static_cast<std::size_t>(voiceCount));
    for (int v = 0; v < voiceCount; ++v)
    {
        Voice& voice = voices[static_cast<std::size_t>(v)];
        voice.sample = references[static_cast<std::size_t>(v)]->GetStreamedSample();
        voice.stream = engine.RegisterStream(voice.sample);
        voice.nextBlock = 0;
        const uint64_t now = vyr::StreamingClock::Now();
        for (std::size_t i = 0; i < ahead; ++i)
        {
            vyr::BlockRequestRef request = engine.TakeRequest();
            request->deadline =
                now + vyr::StreamingClock::SecondsToTicks(static_cast<double>(i) * blockSeconds);
            voice.sample->RequestBlock(request, voice.nextBlock++ * blockFrames, voice.stream);
            voice.ring.push_back(std::move(request));
        }
    }
    // The heads arrive before the notes start, as a preload makes sure.
    for (Voice& voice : voices)
        while (voice.ring[0]->GetDelivered() == nullptr && !voice.ring[0]->IsOnlyReference())
            std::this_thread::yield();

    uint64_t late = 0, notPosted = 0, longestPostNs = 0, allocations = 0, served = 0, cpu = 0, read = 0;
    for (auto _ : state)
    {
        const uint64_t cpuBefore = StreamingThreadCpu();
        const uint64_t servedBefore = engine.GetHitCount() + engine.GetMissCount();
        const uint64_t readBefore = engine.GetMissCount();
        const auto periods = static_cast<int>(kRunSeconds * kStreamingRate / kPeriod);
        auto wake = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kPeriod / kStreamingRate));
        for (int p = 0; p < periods; ++p)
        {
            if (p == periods / 8)
                vyr::test::AllocationCounter::Arm(); // after warm-up
            for (Voice& voice : voices)
            {
                voice.frameInBlock += kPeriod;
                if (voice.frameInBlock < blockFrames)
                    continue;
                voice.frameInBlock -= blockFrames;
                // Play has left the front block: re-use its request for the block furthest ahead.
                vyr::BlockRequestRef& request = voice.ring[voice.front];
                if (request->GetDelivered() == nullptr)
                    ++late;
                request->ParkDelivered();
                if (voice.nextBlock >= blocksInFile)
                    voice.nextBlock = 0;
                request->deadline =
                    vyr::StreamingClock::Now() +
                    vyr::StreamingClock::SecondsToTicks(static_cast<double>(ahead) * blockSeconds);
                const uint64_t start = vyr::StreamingClock::Now();
                if (!voice.sample->TryRequestBlock(request, voice.nextBlock * blockFrames, voice.stream))
                    ++notPosted;
                longestPostNs = std::max(longestPostNs, vyr::StreamingClock::Now() - start);
                ++voice.nextBlock;
                voice.front = (voice.front + 1) % voice.ring.size();
                // The new front must be there when play reaches it.
                if (voice.ring[voice.front]->GetDelivered() == nullptr)
                    ++late;
            }
            wake += period;
            std::this_thread::sleep_until(wake);
        }
        allocations += vyr::test::AllocationCounter::Count();
        vyr::test::AllocationCounter::Disarm();
        cpu += StreamingThreadCpu() - cpuBefore;
        served += engine.GetHitCount() + engine.GetMissCount() - servedBefore;
        read += engine.GetMissCount() - readBefore;
    }

    const double cpuPerBlock =
        served == 0 ? 0.0 : static_cast<double>(cpu) / 1e9 / static_cast<double>(served);
    state.counters["voices_per_core"] = cpuPerBlock > 0.0 ? blockSeconds / cpuPerBlock : 0.0;
    state.counters["cpu_us_per_block"] = cpuPerBlock * 1e6;
    // A served block is a read from the file on a miss of the engine's cache (1 when no voice shares a
    // block).
    state.counters["disk_reads_share"] =
        served == 0 ? 0.0 : static_cast<double>(read) / static_cast<double>(served);
    // What reached the disk, from the heads' preload on: a cold row reads every voice's file.
    state.counters["storage_mb"] = static_cast<double>(StorageReadBytes() - storageBefore) / 1e6;
    state.counters["late_blocks"] = static_cast<double>(late);
    state.counters["longest_post_us"] = static_cast<double>(longestPostNs) / 1e3;
    state.counters["waits_yields"] = static_cast<double>(notPosted);
    state.counters["allocations"] = static_cast<double>(allocations);

    for (Voice& voice : voices)
    {
        voice.ring.clear();
        engine.UnregisterStream(voice.stream, vyr::StreamingClock::Now());
        voice.sample.reset();
    }
    while (!engine.IsIdle())
        std::this_thread::yield();
    for (vyr::SampleRef* reference : references)
        vyr::SampleRef::Release(reference, vyr::SampleRef::kStreamed);
    vyr::StreamingEngine::Release();
}

void BM_StreamedVoices(benchmark::State& state)
{
    const int voiceCount = static_cast<int>(state.range(0));
    const bool cold = state.range(1) != 0;
    MountNativeDisk();
    const std::vector<std::string> files(Files(static_cast<std::size_t>(voiceCount)).begin(),
                                         Files(static_cast<std::size_t>(voiceCount)).begin() + voiceCount);
    if (cold)
        for (const std::string& path : files)
            vyr::bench::DropFromPageCache(path);
    StreamVoices(state, files, StorageReadBytes());
}
BENCHMARK(BM_StreamedVoices)
    ->ArgNames({"voices", "cold"})
    ->ArgsProduct({{16, 64, 256, 1024}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same voices streamed from inside sound banks of the older generation, beside the same WAV files on the
// native disk in the same run: source 0 the native files, 1 a plain version-1 bank holding them, 2 the same
// bank enciphered with Blowfish, 3 a legacy bank holding the frames as its planar records.
constexpr std::size_t kBankVoices = 128;
constexpr const char* kBankCipherKey = "streaming bench key";

std::string BankFileName(int source)
{
    return source == 1 ? "Streaming Plain.vyf" : source == 2 ? "Streaming Blowfish.vyf" : "Streaming Strings.dat";
}

/** The sample paths of a source's voices; banks are written and mounted on first use. */
const std::vector<std::string>& BankSamplePaths(int source)
{
    static std::map<int, std::vector<std::string>> made;
    if (source == 0)
        return Files(kBankVoices);
    if (made.count(source) != 0)
        return made[source];
    static const bool registered = []
    {
        vyr::VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<vyr::VyrFSVolumeCreator>());
        vyr::VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<vyr::Vyr1VolumeCreator>());
        return true;
    }();
    (void)registered;
    const std::string name = BankFileName(source);
    const std::filesystem::path bank = BenchFolder() / name;
    std::vector<std::string>& paths = made[source];
    if (source == 3)
    {
        const std::vector<short> frames = VoiceFrames();
        std::vector<vyr::test::LegacySampleRecord> records(kBankVoices);
        for (std::size_t v = 0; v < kBankVoices; ++v)
        {
            records[v].name = "voice" + std::to_string(v);
            records[v].channels = 2;
            records[v].sampleRate = float(kStreamingRate);
            for (std::size_t f = 0; f < frames.size(); f += 2)
            {
                records[v].left.push_back(frames[f]);
                records[v].right.push_back(frames[f + 1]);
            }
            paths.push_back("$" + name + "/voice" + std::to_string(v));
        }
        std::ofstream(bank.string(), std::ios::binary) << vyr::test::LegacyBankBytes(records, {});
    }
    else
    {
        const std::vector<std::string>& wavs = Files(kBankVoices);
        std::vector<vyr::test::VersionOneEntry> entries;
        for (std::size_t v = 0; v < kBankVoices; ++v)
        {
            entries.push_back({"Voices/voice" + std::to_string(v) + ".wav", vyr::test::ReadBytes(juce::File(wavs[v]))});
            paths.push_back("$" + name + "/Voices/voice" + std::to_string(v) + ".wav");
        }
        vyr::test::VersionOneOptions options;
        if (source == 2)
        {
            options.cipherName = "blowfish";
            options.key = kBankCipherKey;
            vyr::CipherSettings::SetBankContentCipher(name, {options.cipherName, options.key});
        }
        vyr::test::WriteVersionOneBank(juce::File(bank.string()), entries, options);
    }
    vyr::Path(bank.c_str()).Mount(true);
    return paths;
}

void BM_StreamedBankVoices(benchmark::State& state)
{
    const auto voiceCount = static_cast<std::size_t>(state.range(0));
    const int source = static_cast<int>(state.range(1));
    const bool cold = state.range(2) != 0;
    MountNativeDisk();
    const std::vector<std::string>& all = BankSamplePaths(source);
    const std::vector<std::string> paths(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(voiceCount));
    if (cold)
    {
        if (source == 0)
            for (const std::string& path : paths)
                vyr::bench::DropFromPageCache(path);
        else
            vyr::bench::DropFromPageCache((BenchFolder() / BankFileName(source)).string());
    }
    StreamVoices(state, paths, StorageReadBytes());
}
BENCHMARK(BM_StreamedBankVoices)
    ->ArgNames({"voices", "source", "cold"})
    ->ArgsProduct({{16, 64, 128}, {0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace

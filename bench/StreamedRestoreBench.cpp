// A host opening a project whose program streams a 1 GB bank: the built bundle, loaded through its VST3
// interfaces as a host loads it, restores a state of four parts, each playing 64 keygroups of a stereo 16-bit
// sample of its own (256 files of 4 MB, 21.8 s each, written here and removed at exit), then renders its first
// block with a note. The files are dropped from the page cache first, so that what the restore reads comes from
// the disk. Reported: "main_thread_mb", what the restoring thread read (the kernel's count for this thread:
// the state's files and samples, not the streaming thread's reads of the heads), beside "bank_mb", the samples'
// size, and "heads_mb", what the plug-in's other threads read by the end of the first block (the heads the
// streaming thread preloads, and the first look-ahead of the note's voice); "restore_ms", from the start of the restore to the end of the first block; "first_block_ms", that block
// alone. Run: ./vyr_bench --benchmark_filter=StreamedRestore
//
// With VYR_BENCH_BASELINE_BUNDLE naming another build of the bundle, BM_StreamedRestoreBaseline restores the
// same state through it, for a paired comparison in one run (add --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true to alternate the two).

#include "SampleBenchSupport.h"
#include "Vst3Plugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using vyr::host::MidiMessage;
using vyr::host::Transport;
using vyr::host::Vst3Instance;
using vyr::host::Vst3Module;

constexpr int kRestoreFiles = 256;
constexpr std::uint32_t kRestoreFrames = 1'048'576 - 28; // 4 MB a file with its header

std::filesystem::path RestoreFolder()
{
    return std::filesystem::temp_directory_path() / ("vyr-streamed-restore-bench-" + std::to_string(::getpid()));
}

/** The bank's files, written once (the same stereo sine in each) and removed at exit. */
const std::vector<std::string>& RestoreFiles()
{
    static const std::vector<std::string> files = []
    {
        std::filesystem::create_directories(RestoreFolder());
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(RestoreFolder(), ignored);
            });
        const std::string first = (RestoreFolder() / "zone-0.wav").string();
        vyr::bench::WriteLoopedStereoSine(first, kRestoreFrames, 220.0);
        std::vector<std::string> made{first};
        for (int k = 1; k < kRestoreFiles; ++k)
        {
            made.push_back((RestoreFolder() / ("zone-" + std::to_string(k) + ".wav")).string());
            std::filesystem::copy_file(first, made.back());
        }
        return made;
    }();
    return files;
}

/** The first-sound state with each part's keygroup replaced by 64 keygroups, one a key from 36, each playing
    its own file; the programs stream. */
std::string RestoreState()
{
    std::ifstream file(VYR_BENCH_FIRST_SOUND_STATE);
    const std::string state((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex keygroupPattern("<Keygroup [\\s\\S]*?</Keygroup>");
    std::smatch found;
    if (!std::regex_search(state, found, keygroupPattern))
        return {};
    const std::string keygroup = found.str();
    std::string out;
    std::size_t from = 0;
    int fileIndex = 0;
    for (auto match = std::sregex_iterator(state.begin(), state.end(), keygroupPattern); match != std::sregex_iterator();
         ++match)
    {
        out += state.substr(from, static_cast<std::size_t>(match->position()) - from);
        for (int k = 0; k < 64; ++k, ++fileIndex)
        {
            const int key = 36 + k;
            std::string made = std::regex_replace(keygroup, std::regex(" Name=\"Keygroup 1\""),
                                                  " Name=\"Keygroup " + std::to_string(k + 1) + "\"",
                                                  std::regex_constants::format_first_only);
            made = std::regex_replace(made, std::regex("LowKey=\"0\" HighKey=\"127\""),
                                      "LowKey=\"" + std::to_string(key) + "\" HighKey=\"" + std::to_string(key) + "\"");
            made = std::regex_replace(
                made, std::regex("<NoiseOscillator [^>]*/>"),
                "<SamplePlayer Name=\"Sample\" Bypass=\"0\" CoarseTune=\"0\" FineTune=\"0\" Gain=\"1\" Pitch=\"0\" "
                "NoteTracking=\"1\" BaseNote=\"" + std::to_string(key) + "\" DisplayName=\"\" SamplePath=\"" +
                    RestoreFiles()[static_cast<std::size_t>(fileIndex % kRestoreFiles)] +
                    "\" SamplePurged=\"0\" SampleStart=\"0\" InterpolationMode=\"1\" AllowStreaming=\"1\" "
                    "Reverse=\"0\"/>");
            out += made;
        }
        from = static_cast<std::size_t>(match->position() + match->length());
    }
    out += state.substr(from);
    return out;
}

/** Bytes this thread, or with "self" the whole process (threads ended included), has read through the kernel
    so far (files, pipes; page-cache hits included). */
double ReadBytes(const char* of = "thread-self")
{
    std::ifstream io(std::string("/proc/") + of + "/io");
    std::string key;
    double value = 0.0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0.0;
}

void RunStreamedRestore(benchmark::State& state, const std::string& bundle)
{
    std::string error;
    const std::unique_ptr<Vst3Module> module = Vst3Module::Load(bundle, error);
    if (module == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string xml = RestoreState();
    const std::vector<std::uint8_t> bytes(xml.begin(), xml.end());
    double bank = 0.0;
    for (const std::string& file : RestoreFiles())
        bank += static_cast<double>(std::filesystem::file_size(file));
    double read = 0.0;
    double othersRead = 0.0;
    double restoreSeconds = 0.0;
    double firstBlockSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(*module, error);
        for (const std::string& file : RestoreFiles())
            vyr::bench::DropFromPageCache(file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double readBefore = ReadBytes();
        const double processReadBefore = ReadBytes("self");
        if (instance == nullptr || !instance->LoadState(bytes) || !instance->Prepare(48000.0, 128, false, false, error))
        {
            state.SkipWithError(("the bundle did not take the state: " + error).c_str());
            return;
        }
        const auto block = std::chrono::steady_clock::now();
        instance->Process(128, {MidiMessage{0, 0x90, 60, 100}}, Transport{});
        const auto end = std::chrono::steady_clock::now();
        const double threadRead = ReadBytes() - readBefore;
        read += threadRead;
        othersRead += ReadBytes("self") - processReadBefore - threadRead;
        restoreSeconds += std::chrono::duration<double>(end - start).count();
        firstBlockSeconds += std::chrono::duration<double>(end - block).count();
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["bank_mb"] = bank / 1e6;
    state.counters["main_thread_mb"] = read / runs / 1e6;
    state.counters["heads_mb"] = othersRead / runs / 1e6;
    state.counters["restore_ms"] = 1e3 * restoreSeconds / runs;
    state.counters["first_block_ms"] = 1e3 * firstBlockSeconds / runs;
}
void BM_StreamedRestore(benchmark::State& state)
{
    RunStreamedRestore(state, VYR_PLUGIN_BUNDLE);
}
BENCHMARK(BM_StreamedRestore)->Iterations(3)->Unit(benchmark::kMillisecond);

const bool baselineRegistered = []
{
    const char* baseline = std::getenv("VYR_BENCH_BASELINE_BUNDLE");
    if (baseline == nullptr || *baseline == '\0')
        return false;
    benchmark::RegisterBenchmark("BM_StreamedRestoreBaseline",
                                 [bundle = std::string(baseline)](benchmark::State& state)
                                 { RunStreamedRestore(state, bundle); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace

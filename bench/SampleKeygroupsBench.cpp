// What a sample voice costs in a real instrument: a layer with one keygroup a key over keys 36 to 99 (64
// keygroups, each playing its own 5.5 s stereo 16-bit sample), against the same layer with one keygroup over
// every key and one sample. Each keygroup's player plays without note tracking, 37 cents up, so every voice
// reads its sample at the same step through "Standard" interpolation; the gain is under an "Amp. Env" at full
// sustain. A layer holds one voice a key (64 voices); the notes start spread out, so that no two voices read the
// same place. The marginal cost of a voice is 16 layers (1,024 voices) minus one (64 voices), over the 960 voices
// between them: it leaves out what a layer costs with no voice. Blocks of 32, 64, 128 and 512 frames at 48 kHz,
// from memory or streamed (the files stay in the page cache; the render waits for late blocks, as an offline
// render does). "voice_sample" is that marginal cost for one voice and one sample, "voices_per_core" how many
// such voices one core renders in real time. A timed block that allocates fails the benchmark.
// Run: ./vyr_bench --benchmark_filter=SampleKeygroups

#include "LayerBenchRig.h"
#include "ThreadCpuTime.h"
#include "SampleBenchSupport.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using vyr::bench::LayerBenchRig;
using vyr::bench::Note;

constexpr float kInstrumentRate = 48000.0f;
constexpr std::uint32_t kInstrumentFrames = 5 * 48000 + 24000;
constexpr int kInstrumentLowKey = 36;
constexpr int kInstrumentKeys = 64;
constexpr int kFewLayers = 1;
constexpr int kManyLayers = 16;
/** Blocks between two notes of a layer, and between the first notes of two layers. */
constexpr int kNoteSpacing = 7;
constexpr int kLayerSpacing = 3;
constexpr int kTimedBlocksPerRound = 16;

/** The 64 sample files: sines of different pitches, each with its loop, written where they are missing (they
    are kept for the next run). */
const std::vector<std::string>& InstrumentSampleFiles()
{
    static const std::vector<std::string> files = []
    {
        std::vector<std::string> made;
        const auto folder = std::filesystem::temp_directory_path() / "vyr-sample-keygroups-bench";
        std::filesystem::create_directories(folder);
        for (int k = 0; k < kInstrumentKeys; ++k)
        {
            const auto file = folder / ("zone-" + std::to_string(k) + ".wav");
            made.push_back(file.string());
            std::error_code missing;
            if (std::filesystem::file_size(file, missing) != 4 + 8 + 16 + 8 + 60 + 8 + kInstrumentFrames * 4 + 8)
                vyr::bench::WriteLoopedStereoSine(made.back(), kInstrumentFrames, 110.0 + 7.0 * k);
        }
        return made;
    }();
    return files;
}

/** One layer of the instrument, its keygroups filled, prepared and ready to be struck. */
class InstrumentLayer
{
  public:
    /** `waitForBlocks`: a streamed voice waits for a late block, as an offline render does, instead of
        ending. */
    InstrumentLayer(int keygroups, std::uint16_t block, bool streamed, std::size_t poolVoices,
                    bool waitForBlocks = true)
        : rig(block, kInstrumentRate, poolVoices)
    {
        rig.layer->SetStreaming(streamed);
        const std::vector<std::string>& files = InstrumentSampleFiles();
        for (int k = 0; k < keygroups; ++k)
        {
            auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup %1").Arg(k + 1));
            rig.layer->AddKeygroup(keygroup);
            keygroup->SetLowKey(keygroups == 1 ? kInstrumentLowKey : kInstrumentLowKey + k);
            keygroup->SetHighKey(keygroups == 1 ? kInstrumentLowKey + kInstrumentKeys - 1 : kInstrumentLowKey + k);
            std::shared_ptr<vyr::SamplePlayer> player(new vyr::SamplePlayer(vyr::String("Sample")));
            keygroup->AddOscillator(player);
            player->SetNoteTracking(0.0f);
            player->SetFineTune(37);
            vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
            player->LoadSample(vyr::Path(files[static_cast<std::size_t>(k)].c_str()));
            player->WaitForPreload();
            players.push_back(player.get());
        }
        rig.Start(kInstrumentKeys + 8);
        rig.context.offline = streamed && waitForBlocks;
    }

    /** One block; at `block` (counted from the first), the note whose turn it is for layer `index`. */
    void RenderStriking(int index, int block)
    {
        std::vector<vyr::Event> events;
        const int since = block - index * kLayerSpacing;
        if (since >= 0 && since % kNoteSpacing == 0 && since / kNoteSpacing < kInstrumentKeys)
            events.push_back(Note(true, 0, kInstrumentLowKey + since / kNoteSpacing));
        rig.Render(events);
    }

    void Render() { rig.Render(none); }
    int Voices() const { return rig.layer->GetVoiceCount(); }
    bool FromDisk() const { return !players.empty() && players.front()->IsRenderingFromDisk(); }

  private:
    LayerBenchRig rig;
    std::vector<vyr::SamplePlayer*> players;
    const std::vector<vyr::Event> none;
};

void BM_SampleKeygroups(benchmark::State& state)
{
    const auto keygroups = static_cast<int>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    const bool streamed = state.range(2) != 0;
    vyr::bench::PrepareSampleBenchmarks();
    if (streamed)
        vyr::StreamingEngine::Acquire();
    {
        std::vector<std::unique_ptr<InstrumentLayer>> layers;
        const std::size_t poolVoices = (kFewLayers + kManyLayers) * (kInstrumentKeys + 8);
        for (int l = 0; l < kFewLayers + kManyLayers; ++l)
            layers.push_back(std::make_unique<InstrumentLayer>(keygroups, block, streamed, poolVoices));
        // Every note struck (the few layer's as the first of the many), then a second to settle.
        const int strikeBlocks = kManyLayers * kLayerSpacing + kInstrumentKeys * kNoteSpacing;
        const int settleBlocks = static_cast<int>(kInstrumentRate) / block;
        for (int b = 0; b < strikeBlocks + settleBlocks; ++b)
            for (int l = 0; l < kFewLayers + kManyLayers; ++l)
                layers[static_cast<std::size_t>(l)]->RenderStriking(l < kFewLayers ? l : l - kFewLayers, b);

        int fewVoices = 0;
        int manyVoices = 0;
        for (int l = 0; l < kFewLayers + kManyLayers; ++l)
            (l < kFewLayers ? fewVoices : manyVoices) += layers[static_cast<std::size_t>(l)]->Voices();

        double fewSeconds = 0.0;
        double manySeconds = 0.0;
        std::size_t allocations = 0;
        for (auto _ : state)
        {
            vyr::test::AllocationCounter::Arm();
            const double start = vyr::bench::ThreadCpuSeconds();
            for (int b = 0; b < kTimedBlocksPerRound; ++b)
                for (int l = 0; l < kFewLayers; ++l)
                    layers[static_cast<std::size_t>(l)]->Render();
            const double middle = vyr::bench::ThreadCpuSeconds();
            for (int b = 0; b < kTimedBlocksPerRound; ++b)
                for (int l = kFewLayers; l < kFewLayers + kManyLayers; ++l)
                    layers[static_cast<std::size_t>(l)]->Render();
            const double end = vyr::bench::ThreadCpuSeconds();
            vyr::test::AllocationCounter::Disarm();
            allocations += vyr::test::AllocationCounter::Count();
            fewSeconds += middle - start;
            manySeconds += end - middle;
            state.SetIterationTime((end - middle) - (middle - start));
        }
        if (allocations != 0)
            state.SkipWithError("a timed block allocated from the heap");
        else if (fewVoices != kFewLayers * kInstrumentKeys || manyVoices != kManyLayers * kInstrumentKeys)
            state.SkipWithError("not every note sounds");
        else
        {
            const double samples =
                static_cast<double>(state.iterations()) * kTimedBlocksPerRound * static_cast<double>(block);
            const double voiceSample = (manySeconds - fewSeconds) / (samples * (manyVoices - fewVoices));
            state.counters["voice_sample"] = benchmark::Counter(voiceSample * 1e9); // ns
            state.counters["voices_per_core"] = benchmark::Counter(1.0 / (voiceSample * kInstrumentRate));
            state.counters["voice_sample_1024"] =
                benchmark::Counter(manySeconds / (samples * manyVoices) * 1e9); // ns, the layers' own cost in
            state.counters["from_disk"] = layers.front()->FromDisk() ? 1.0 : 0.0;
        }
    }
    if (streamed)
        vyr::StreamingEngine::Release();
}
BENCHMARK(BM_SampleKeygroups)
    ->ArgNames({"keygroups", "block", "streamed"})
    ->ArgsProduct({{1, 64}, {32, 64, 128, 512}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

/** Times the scheduler took this thread off its core for another: a block's render then finds its voices'
    states evicted by whatever ran meanwhile, and its CPU time says more about the machine than about it. */
long InvoluntarySwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

/** Streamed voices in real time: `range(0)` layers of the 64-zone instrument (64 voices each) render blocks of
    128 paced at the rate a sound card asks for them, the files dropped from the page cache once their heads are
    in memory, so that the streaming thread reads the rest from the disk while the notes play. A block late from
    the disk ends its voice, as in a live render. Reported: the late blocks (counted by the streaming engine),
    the voices still sounding at the end against those struck, the render's share of the real time (its CPU
    time over the blocks' duration), the blocks whose render overran its period, and the share of its period
    the 99th-percentile and the slowest block took, the blocks during which the thread was preempted, and the
    overruns of blocks that were not. The 64 files are shared: several voices read each, at
    different places. Files are cold only where the kernel honours the page-cache drop. With `range(1)` 0 the
    same voices play from memory: the streaming side's part of the cost, in the same run. */
void BM_SampleKeygroupsStreamedPaced(benchmark::State& state)
{
    const auto layerCount = static_cast<int>(state.range(0));
    const bool streamed = state.range(1) != 0;
    constexpr std::uint16_t kBlock = 128;
    vyr::bench::PrepareSampleBenchmarks();
    vyr::StreamingEngine::Acquire();
    {
        std::vector<std::unique_ptr<InstrumentLayer>> layers;
        const auto poolVoices = static_cast<std::size_t>(layerCount) * (kInstrumentKeys + 8);
        for (int l = 0; l < layerCount; ++l)
            layers.push_back(std::make_unique<InstrumentLayer>(kInstrumentKeys, kBlock, streamed, poolVoices, false));
        for (const std::string& file : InstrumentSampleFiles())
            vyr::bench::DropFromPageCache(file);
        const std::uint64_t lateBefore = vyr::StreamingEngine::Get()->GetLateBlockCount();

        const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * kBlock / kInstrumentRate));
        const int strikeBlocks = layerCount * kLayerSpacing + kInstrumentKeys * kNoteSpacing;
        const int playBlocks = 2 * static_cast<int>(kInstrumentRate) / kBlock;
        double renderSeconds = 0.0;
        int overruns = 0;
        int preempted = 0;
        int unpreemptedOverruns = 0;
        std::size_t allocations = 0;
        std::vector<double> spentBlocks;
        spentBlocks.reserve(static_cast<std::size_t>(playBlocks) + 16);
        for (auto _ : state)
        {
            auto wake = std::chrono::steady_clock::now();
            for (int b = 0; b < strikeBlocks + playBlocks; ++b)
            {
                const bool timed = b >= strikeBlocks;
                if (timed)
                    vyr::test::AllocationCounter::Arm();
                const long switchesBefore = InvoluntarySwitches();
                const double start = vyr::bench::ThreadCpuSeconds();
                for (int l = 0; l < layerCount; ++l)
                    layers[static_cast<std::size_t>(l)]->RenderStriking(l, b);
                const double spent = vyr::bench::ThreadCpuSeconds() - start;
                const bool switched = InvoluntarySwitches() != switchesBefore;
                if (timed)
                {
                    vyr::test::AllocationCounter::Disarm();
                    allocations += vyr::test::AllocationCounter::Count();
                    renderSeconds += spent;
                    spentBlocks.push_back(spent);
                    preempted += switched ? 1 : 0;
                    if (spent > 1e-9 * static_cast<double>(period.count()))
                    {
                        ++overruns;
                        unpreemptedOverruns += switched ? 0 : 1;
                    }
                }
                wake += period;
                std::this_thread::sleep_until(wake);
            }
        }
        int sounding = 0;
        for (const auto& layer : layers)
            sounding += layer->Voices();
        const double blocks = static_cast<double>(state.iterations()) * playBlocks;
        state.counters["voices_struck"] = static_cast<double>(layerCount * kInstrumentKeys);
        state.counters["voices_sounding"] = static_cast<double>(sounding);
        state.counters["late_blocks"] =
            static_cast<double>(vyr::StreamingEngine::Get()->GetLateBlockCount() - lateBefore);
        state.counters["realtime_share"] = renderSeconds / (blocks * kBlock / kInstrumentRate);
        state.counters["overrun_blocks"] = static_cast<double>(overruns);
        state.counters["preempted_blocks"] = static_cast<double>(preempted);
        state.counters["unpreempted_overruns"] = static_cast<double>(unpreemptedOverruns);
        state.counters["allocations"] = static_cast<double>(allocations);
        std::sort(spentBlocks.begin(), spentBlocks.end());
        const double periodSeconds = 1e-9 * static_cast<double>(period.count());
        state.counters["p99_block_share"] = spentBlocks[spentBlocks.size() * 99 / 100] / periodSeconds;
        state.counters["worst_block_share"] = spentBlocks.back() / periodSeconds;
    }
    vyr::StreamingEngine::Release();
}
BENCHMARK(BM_SampleKeygroupsStreamedPaced)
    ->ArgNames({"layers", "streamed"})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({32, 1})
    ->Args({32, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/** Bytes of this process in memory (its resident set). */
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double total = 0.0;
    double resident = 0.0;
    statm >> total >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

/** Bytes of this process's memory on huge pages (AnonHugePages of smaps_rollup; 0 when unknown). */
double HugePageBytes()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string field;
    double kib = 0.0;
    while (rollup >> field)
        if (field == "AnonHugePages:" && rollup >> kib)
            return kib * 1024.0;
    return 0.0;
}

/** What a layer's voices cost in memory: a layer of one sample keygroup at a polyphony of range(0), its sample
    in memory before the count starts; "before_notes_mib" is the growth of the resident set once it is prepared
    (the voice contexts its polyphony reserves), "huge_mib" the part of it on huge pages, "voices_mib" the
    further growth with 100 voices sounding (or the polyphony, when lower), "contexts" the voice contexts the
    pool made, "arena_bytes" the most a sounding voice took of its arena (what the keygroup needs a voice).
    The pool is process-wide and keeps its contexts: run one row per process
    (--benchmark_filter=SampleKeygroupsVoiceMemory/256). */
void BM_SampleKeygroupsVoiceMemory(benchmark::State& state)
{
    const auto polyphony = static_cast<std::int32_t>(state.range(0));
    vyr::bench::PrepareSampleBenchmarks();
    for (auto _ : state)
    {
        LayerBenchRig rig(128, kInstrumentRate, 0);
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        std::shared_ptr<vyr::SamplePlayer> player(new vyr::SamplePlayer(vyr::String("Sample")));
        keygroup->AddOscillator(player);
        vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
        player->LoadSample(vyr::Path(InstrumentSampleFiles().front().c_str()));
        const std::size_t contextsBefore = vyr::VoiceContextPool::Instance().GetNumCreated();
        const double empty = ResidentBytes();
        const double emptyHuge = HugePageBytes();
        rig.Start(polyphony);
        vyr::VoiceContextPool::Instance().TopUp();
        const double prepared = ResidentBytes();
        const double preparedHuge = HugePageBytes();
        std::vector<vyr::Event> notes;
        const std::int32_t sounding = std::min<std::int32_t>(100, polyphony);
        for (std::int32_t k = 0; k < sounding; ++k)
            notes.push_back(Note(true, 0, 20 + k));
        rig.Render(notes);
        for (int b = 0; b < 64; ++b)
            rig.Render({});
        const double playing = ResidentBytes();
        std::size_t arenaBytes = 0;
        for (const auto& node : rig.layer->GetVoices().InOrder())
        {
            // Past its first block a voice's arena has taken that block whole and part of the current one.
            const vyr::MemoryPool& arena = node.voice->GetArena();
            std::size_t taken = arena.GetBlockSize(arena.GetCurrentBlock()) - arena.GetAvailableInCurrentBlock();
            for (std::uint32_t b = 0; b < arena.GetCurrentBlock(); ++b)
                taken += arena.GetBlockSize(b);
            arenaBytes = std::max(arenaBytes, taken);
        }
        state.counters["before_notes_mib"] = (prepared - empty) / (1024.0 * 1024.0);
        state.counters["huge_mib"] = (preparedHuge - emptyHuge) / (1024.0 * 1024.0);
        state.counters["arena_bytes"] = static_cast<double>(arenaBytes);
        state.counters["voices_mib"] = (playing - prepared) / (1024.0 * 1024.0);
        state.counters["voices"] = static_cast<double>(rig.layer->GetVoiceCount());
        state.counters["contexts"] =
            static_cast<double>(vyr::VoiceContextPool::Instance().GetNumCreated() - contextsBefore);
    }
}
BENCHMARK(BM_SampleKeygroupsVoiceMemory)->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

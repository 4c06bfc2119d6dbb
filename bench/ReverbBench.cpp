// The reverbs, stereo at 48 kHz, in blocks of 32, 128 and 512 samples.
//   - BM_Convolver/<ms of response>/<block>: the convolver element as the plug-in runs it (factory, layer
//     insert) over a WAV response of 0.5, 2, 5 and 10 s. "cpu_per_audio_second" is the CPU time one second of
//     audio costs; "per_ir_second" divides it by the response's length in seconds.
//   - BM_ConvolutionEngine/<ms>/<block>: our engine alone, built as the convolver builds it, and
//     BM_JuceConvolution/<ms>/<block>: juce::dsp::Convolution (non-uniform, zero latency: a head of one
//     block) on the same response and signal, the peer to compare with in the same run.
//   - BM_Lumenverb/<quality>/<block>: the algorithmic reverb element at each "Quality" (4, 8 or 16 lines).
//   - BM_ReverbBlockWhileLoading/<element>/<block>: the convolver (0) or the sampled reverb (1) playing in
//     real time (one block per block period, 1.5 s in all) while another thread, as a loader does, takes the
//     element's lock, loads a new response under it and holds it 500 ms. The time is the wall time of one
//     render call; "longest_locked_ms" is the longest call made while the lock was held throughout,
//     "locked_blocks" how many such calls there were.
// The convolution rows measure the CPU of the whole process: the long tails run on worker threads.

#include "Vyr/DSP/Convolution/ConvolutionEngine.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "support/EffectKit/EffectRig.h"
#include "support/EffectKit/ImpulseFiles.h"

#include "JuceConvolutionPeer.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::test::effects::DecayingNoise;
using vyr::test::effects::EffectRig;
using vyr::test::effects::Placement;

constexpr double kReverbBenchRate = 48000.0;

/** A stereo response of `ms` milliseconds decaying by 60 dB over its length. */
const std::vector<std::vector<float>>& ReverbBenchResponse(std::int64_t ms)
{
    static std::map<std::int64_t, std::vector<std::vector<float>>> made;
    auto& response = made[ms];
    if (response.empty())
    {
        const auto length = static_cast<std::size_t>(kReverbBenchRate * static_cast<double>(ms) / 1000.0);
        const float decay = static_cast<float>(length) / 6.9f;
        response = {DecayingNoise(length, decay, 71), DecayingNoise(length, decay, 72)};
    }
    return response;
}

void ReverbBenchCounters(benchmark::State& state, std::int64_t block, double irSeconds)
{
    // Seconds of CPU per block over the block's share of a second of audio.
    const double audioSeconds = static_cast<double>(block) / kReverbBenchRate;
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (irSeconds > 0.0)
        state.counters["per_ir_second"] =
            benchmark::Counter(audioSeconds * irSeconds,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The effect in a part's insert chain over a held note of looping noise, past its first 64 blocks. */
void ReverbBenchStartPlaying(EffectRig& rig, const std::shared_ptr<vyr::Element>& effect, std::uint32_t block)
{
    rig.SetLooping(true);
    rig.Insert(effect);
    rig.SetSignal(60, vyr::test::effects::Noise(48000, 60, 0.5f));
    rig.RenderBlock(block, {vyr::test::effects::NoteOnAt(0, 60).event});
    for (int warm = 0; warm < 64; ++warm)
        rig.RenderBlock(block, {});
}

void ReverbBenchPlay(benchmark::State& state, const std::shared_ptr<vyr::Element>& effect,
                     std::uint32_t block)
{
    EffectRig rig(Placement::Insert);
    ReverbBenchStartPlaying(rig, effect, block);
    for (auto _ : state)
        rig.RenderBlock(block, {});
}

void BM_Convolver(benchmark::State& state)
{
    const std::int64_t ms = state.range(0);
    const auto block = static_cast<std::uint32_t>(state.range(1));
    vyr::test::effects::EnableImpulseFiles();
    const std::string path = vyr::test::effects::WriteImpulseWav("bench-" + std::to_string(ms) + ".wav",
                                                                 ReverbBenchResponse(ms), 48000);
    auto convolver = std::make_shared<vyr::Convolver>();
    convolver->LoadImpulseResponse(vyr::Path(vyr::String(path.c_str())));
    ReverbBenchPlay(state, convolver, block);
    ReverbBenchCounters(state, block, static_cast<double>(ms) / 1000.0);
}

void BM_ConvolutionEngine(benchmark::State& state)
{
    const std::int64_t ms = state.range(0);
    const auto block = static_cast<std::uint32_t>(state.range(1));
    const auto& response = ReverbBenchResponse(ms);
    const float* filters[2] = {response[0].data(), response[1].data()};
    auto engine =
        vyr::MakeConvolverEngine(2, static_cast<std::uint32_t>(response[0].size()), filters, block, false);
    std::vector<std::vector<float>> audio = {vyr::test::effects::Noise(block, 1, 0.5f),
                                             vyr::test::effects::Noise(block, 2, 0.5f)};
    float* pointers[2] = {audio[0].data(), audio[1].data()};
    for (auto _ : state)
    {
        engine->Process(pointers, pointers, block);
        benchmark::DoNotOptimize(audio[0][0]);
    }
    ReverbBenchCounters(state, static_cast<std::int64_t>(block), static_cast<double>(ms) / 1000.0);
}

void BM_JuceConvolution(benchmark::State& state)
{
    const std::int64_t ms = state.range(0);
    const auto block = static_cast<int>(state.range(1));
    const auto& response = ReverbBenchResponse(ms);
    const auto length = static_cast<int>(response[0].size());
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{block}};
    convolution.prepare({kReverbBenchRate, static_cast<juce::uint32>(block), 2});
    juce::AudioBuffer<float> ir(2, length);
    for (int c = 0; c < 2; ++c)
        ir.copyFrom(c, 0, response[static_cast<std::size_t>(c)].data(), length);
    convolution.loadImpulseResponse(std::move(ir), kReverbBenchRate, juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> audio(2, block);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom(c, 0, vyr::test::effects::Noise(static_cast<std::size_t>(block), 3, 0.5f).data(),
                       block);
    vyr::bench::MeasureJuceConvolution(state, convolution, audio, length);
    ReverbBenchCounters(state, block, static_cast<double>(ms) / 1000.0);
}

void BM_Lumenverb(benchmark::State& state)
{
    const auto quality = static_cast<std::int32_t>(state.range(0));
    const auto block = static_cast<std::uint32_t>(state.range(1));
    auto reverb = std::make_shared<vyr::Lumenverb>();
    reverb->SetParameter(vyr::Lumenverb::GetIdByName("Quality"), quality);
    ReverbBenchPlay(state, reverb, block);
    ReverbBenchCounters(state, block, 0.0);
}

/** Takes the lock over and over: each time it loads the next of the paths under it and keeps it 500 ms from
    the moment it took it, as a load from a slow disk would. */
class ReverbBenchLoader
{
  public:
    ReverbBenchLoader(vyr::RecursiveLock& lock, std::function<void(const std::string&)> load,
                      std::vector<std::string> paths)
        : thread([this, &lock, load = std::move(load), paths = std::move(paths)] { Run(lock, load, paths); })
    {
    }
    ~ReverbBenchLoader()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    ReverbBenchLoader(const ReverbBenchLoader&) = delete;
    ReverbBenchLoader& operator=(const ReverbBenchLoader&) = delete;

    /** How many holds have begun, odd while one lasts. */
    std::uint64_t GetHoldCount() const noexcept { return holds.load(std::memory_order_acquire); }
    void WaitForHold() const
    {
        while ((GetHoldCount() & 1) == 0)
            std::this_thread::yield();
    }

  private:
    void Run(vyr::RecursiveLock& lock, const std::function<void(const std::string&)>& load,
             const std::vector<std::string>& paths)
    {
        for (std::size_t next = 0;; ++next)
        {
            {
                vyr::ScopedRecursiveLock hold(lock);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                holds.fetch_add(1, std::memory_order_acq_rel);
                load(paths[next % paths.size()]);
                std::unique_lock<std::mutex> guard(mutex);
                wake.wait_until(guard, until, [this] { return stop; });
                holds.fetch_add(1, std::memory_order_acq_rel);
                if (stop)
                    return;
            }
            std::this_thread::yield();
        }
    }

    std::atomic<std::uint64_t> holds{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

void BM_ReverbBlockWhileLoading(benchmark::State& state)
{
    const bool sampled = state.range(0) == 1;
    const auto block = static_cast<std::uint32_t>(state.range(1));
    vyr::test::effects::EnableImpulseFiles();
    const std::vector<std::string> paths = {
        vyr::test::effects::WriteImpulseWav("bench-2000.wav", ReverbBenchResponse(2000), 48000),
        vyr::test::effects::WriteImpulseWav("bench-5000.wav", ReverbBenchResponse(5000), 48000)};
    std::shared_ptr<vyr::Element> effect;
    vyr::RecursiveLock* lock = nullptr;
    std::function<void(const std::string&)> load;
    if (sampled)
    {
        auto reverb = std::make_shared<vyr::SampledReverb>();
        reverb->LoadImpulseResponse(vyr::Path(vyr::String(paths[0].c_str())));
        lock = &reverb->GetLock();
        load = [reverb = reverb.get()](const std::string& path)
        { reverb->LoadImpulseResponse(vyr::Path(vyr::String(path.c_str()))); };
        effect = reverb;
    }
    else
    {
        auto convolver = std::make_shared<vyr::Convolver>();
        convolver->LoadImpulseResponse(vyr::Path(vyr::String(paths[0].c_str())));
        lock = &convolver->GetLock();
        load = [convolver = convolver.get()](const std::string& path)
        { convolver->LoadImpulseResponse(vyr::Path(vyr::String(path.c_str()))); };
        effect = convolver;
    }
    EffectRig rig(Placement::Insert);
    ReverbBenchStartPlaying(rig, effect, block);

    double longestLocked = 0.0;
    std::int64_t lockedBlocks = 0;
    {
        ReverbBenchLoader loader(*lock, load, {paths[1], paths[0]});
        loader.WaitForHold();
        // Paced as an audio callback is: the worker threads of the long tails have their real time to finish,
        // so a block that waits can only have waited for the loader.
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(block / kReverbBenchRate));
        auto due = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            std::this_thread::sleep_until(due);
            due += period;
            const std::uint64_t before = loader.GetHoldCount();
            const auto start = std::chrono::steady_clock::now();
            rig.RenderBlock(block, {});
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            // The same hold from before the call to after it: the lock was held throughout.
            if ((before & 1) == 1 && loader.GetHoldCount() == before)
            {
                ++lockedBlocks;
                longestLocked = std::max(longestLocked, seconds);
            }
        }
    }
    state.counters["longest_locked_ms"] = longestLocked * 1000.0;
    state.counters["locked_blocks"] = static_cast<double>(lockedBlocks);
}

void ReverbBenchConvolutionArgs(benchmark::internal::Benchmark* bench)
{
    for (std::int64_t ms : {500, 2000, 5000, 10000})
        for (std::int64_t block : {32, 128, 512})
            bench->Args({ms, block});
}

BENCHMARK(BM_Convolver)->Apply(ReverbBenchConvolutionArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_ConvolutionEngine)->Apply(ReverbBenchConvolutionArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_JuceConvolution)->Apply(ReverbBenchConvolutionArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_Lumenverb)->ArgsProduct({{2, 3, 4}, {32, 128, 512}});
// 1.5 s of blocks in real time: three holds of the loader.
const bool reverbBenchLoadingRegistered = []
{
    for (std::int64_t element : {0, 1})
        for (std::int64_t block : {32, 128, 512})
            benchmark::RegisterBenchmark("BM_ReverbBlockWhileLoading", BM_ReverbBlockWhileLoading)
                ->Args({element, block})
                ->Iterations(static_cast<std::int64_t>(1.5 * kReverbBenchRate) / block)
                ->UseManualTime();
    return true;
}();
} // namespace

// The reverbs, stereo at 48 kHz, in blocks of 32, 128 and 512 samples.
//   - BM_Convolver/<ms of response>/<block>: the convolver element as the plug-in runs it (factory, layer
//     insert) over a WAV response of 0.5, 2, 5 and 10 s. "cpu_per_audio_second" is the CPU time one second of
//     audio costs; "per_ir_second" divides it by the response's length in seconds.
//   - BM_ConvolutionEngine/<ms>/<block>: our engine alone, built as the convolver builds it, and
//     BM_JuceConvolution/<ms>/<block>: juce::dsp::Convolution (non-uniform, zero latency: a head of one block)
//     on the same response and signal, the peer to compare with in the same run.
//   - BM_Lumenverb/<quality>/<block>: the algorithmic reverb element at each "Quality" (4, 8 or 16 lines).
// The convolution rows measure the CPU of the whole process: the long tails run on worker threads.

#include "Vyr/DSP/Convolution/ConvolutionEngine.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/Lumenverb.h"
#include "support/EffectKit/EffectRig.h"
#include "support/EffectKit/ImpulseFiles.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <map>
#include <memory>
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

void ReverbBenchPlay(benchmark::State& state, const std::shared_ptr<vyr::Element>& effect, std::uint32_t block)
{
    EffectRig rig(Placement::Insert);
    rig.SetLooping(true);
    rig.Insert(effect);
    rig.SetSignal(60, vyr::test::effects::Noise(48000, 60, 0.5f));
    rig.RenderBlock(block, {vyr::test::effects::NoteOnAt(0, 60).event});
    for (int warm = 0; warm < 64; ++warm)
        rig.RenderBlock(block, {});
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
    auto engine = vyr::MakeConvolverEngine(2, static_cast<std::uint32_t>(response[0].size()), filters, block, false);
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
        audio.copyFrom(c, 0, vyr::test::effects::Noise(static_cast<std::size_t>(block), 3, 0.5f).data(), block);
    juce::dsp::AudioBlock<float> audioBlock(audio);
    juce::dsp::ProcessContextReplacing<float> context(audioBlock);
    // The response is loaded on JUCE's background thread and taken in by process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (convolution.getCurrentIRSize() != length && std::chrono::steady_clock::now() < deadline)
    {
        convolution.process(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int warm = 0; warm < 64; ++warm)
        convolution.process(context);
    for (auto _ : state)
    {
        convolution.process(context);
        benchmark::DoNotOptimize(audio.getReadPointer(0)[0]);
    }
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
} // namespace

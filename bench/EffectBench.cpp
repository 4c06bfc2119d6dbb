// Every effect of the kit's catalog (tests/support/EffectKit/EffectCatalog.cpp) as the plug-in runs it: made
// by the element factory (or the catalog's maker) and played in a real layer, stereo at 48 kHz, in blocks of
// 32, 128 and 512 samples, as the layer's insert (one shared state, one voice sounding) and per voice in a
// keygroup (64 voices sounding, a state each). "per_sample" is the time per block over the block's samples
// (per voice for the per-voice rows), "cpu_per_audio_s" the CPU seconds per second of audio (per voice
// likewise), "arena_bytes" the largest voice arena reserved so far. The "None" rows are the same rig without an
// effect, the peer to subtract: the layer's, the keygroup's and the signal's own cost.
//
// Peers of the dynamics in the same run, stereo noise at 48 kHz in the same blocks, on their own (nothing to
// subtract): BM_EffectPeer/JuceCompressor (juce::dsp::Compressor<float>), against which "CompExp" and "Swell"
// cost at most 2x and "FeedbackCompressor" at most 4x, and BM_EffectPeer/JuceNoiseGate
// (juce::dsp::NoiseGate<float>), against which "Ducker" costs at most 2x, and BM_EffectPeer/JuceLimiter
// (juce::dsp::Limiter<float>), against which "BrickwallLimiter" and "Maximizer" cost at most 2x.
//
// Peers of the equalisers, the same way: BM_EffectPeer/JuceIIR/<sections> runs 1, 3 or 8 juce::dsp::IIR::
// Filter<float> sections in series on each of two channels. Over the rig's "None" row, "ThreeBandShelves" and
// "Tilt" cost at most one section, "ThreeBandEq" three, "ParametricEQ" (all bands on) and "DigitalEq" (four
// 24 dB bands, eight double-precision sections) eight; the analysers cost nothing over "None" but
// "DynamicAnalyzer", at most 20 ns per frame.
//
// Peers of the delays, stereo noise at 48 kHz in the same blocks: BM_EffectPeer/JuceFeedbackDelay, one feedback
// delay per channel (juce::dsp::DelayLine<float, Lagrange3rd> read, a juce::dsp::IIR::Filter low-pass in the
// loop, a dry/wet mix), against which "StereoDelay", "PingPongDelay" and "FxDelay" (per line) cost at most
// 1.25x, "FatDelay" at most 1.25x four such lines, and "FeedbackMachine" at most 1.25x plus its chain's cost;
// and BM_EffectPeer/JuceSpringConvolution, juce::dsp::Convolution (non-uniform, a head of one block, as in
// ReverbBench.cpp) on the tape echo's spring response, mono, against which "TapeEchoMode11" costs at most 1.2x
// plus its echo path ("TapeEchoMode1").
// Peer of the further reverbs: BM_EffectPeer/JuceReverb, juce::Reverb (Freeverb) at its defaults on stereo
// noise, against which "Diffusion" costs at most 0.25x; "VadavSingle" at most 3x and "VadavParallel" and
// "VadavSerial" (two passes) at most 6x; "Smear" (8 lines, 4 stages) at most 3x and "Smear16x8" at most 12x
// (over the rig's "None" row).

#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/Effects/Delays/TapeEchoSpring.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include "JuceConvolutionPeer.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using vyr::test::effects::EffectCase;
using vyr::test::effects::EffectRig;
using vyr::test::effects::Placement;

constexpr int kVoices = 64;
constexpr std::size_t kSignalLength = 48000;

/** Time per sample, and CPU seconds per second of audio at 48 kHz, over `samples` per iteration. */
void SetEffectCounters(benchmark::State& state, double samples)
{
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    // The inverted rate of samples: time per sample (shown with its unit, ns).
    state.counters["per_sample"] = benchmark::Counter(samples, perTime);
    state.counters["cpu_per_audio_s"] = benchmark::Counter(samples / 48000.0, perTime);
}

void RunEffect(benchmark::State& state, const EffectCase* effect, Placement placement)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const int voices = placement == Placement::Insert ? 1 : kVoices;
    // A catalog row may name its rate (the reducer's costliest case is at 44.1 kHz).
    EffectRig rig(placement, effect != nullptr ? effect->options.sampleRate : 48000.0f);
    rig.GetLayer().SetVoiceLimit(kVoices);
    rig.SetLooping(true);
    if (effect != nullptr)
    {
        std::shared_ptr<vyr::Element> made = vyr::test::effects::MakeEffect(effect->type, effect->options);
        rig.Insert(made);
    }
    std::vector<vyr::Event> start;
    for (int v = 0; v < voices; ++v)
    {
        const int key = 30 + v;
        rig.SetSignal(key, vyr::test::effects::Noise(kSignalLength, static_cast<std::uint32_t>(key), 0.5f));
        start.push_back(vyr::test::effects::NoteOnAt(0, key).event);
    }
    rig.RenderBlock(block, start);
    for (int warm = 0; warm < 64; ++warm)
        rig.RenderBlock(block, {});
    for (auto _ : state)
        rig.RenderBlock(block, {});
    SetEffectCounters(state, static_cast<double>(block) * voices);
    // The largest per-voice arena any keygroup of the process has asked for so far: with this row's effect
    // the first to need more than the rows before it, its own voice memory, reserved up front.
    if (placement == Placement::PerVoice)
        state.counters["arena_bytes"] =
            static_cast<double>(vyr::VoiceContextPool::Instance().GetArenaBlockReserve());
}

/** The next block of the looping noise on the left, the right its inverse at half level, as the rig's
    oscillator plays it; moves the position on. */
void FillStereoNoise(std::vector<std::vector<float>>& channels, const std::vector<float>& noise,
                     std::size_t& position)
{
    const std::size_t block = channels[0].size();
    for (std::size_t n = 0; n < block; ++n)
    {
        channels[0][n] = noise[(position + n) % kSignalLength];
        channels[1][n] = -0.5f * channels[0][n];
    }
    position = (position + block) % kSignalLength;
}

/** A JUCE dynamics processor on a stereo block of noise, refilled each time as the rig's oscillator plays. */
template <class Processor> void RunPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    Processor processor;
    processor.setThreshold(-20.0f);
    processor.setRelease(100.0f);
    if constexpr (!std::is_same_v<Processor, juce::dsp::Limiter<float>>)
    {
        if constexpr (std::is_same_v<Processor, juce::dsp::Compressor<float>>)
            processor.setRatio(4.0f);
        else
            processor.setRatio(10.0f);
        processor.setAttack(10.0f);
    }
    processor.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    const std::vector<float> noise = vyr::test::effects::Noise(kSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        juce::dsp::AudioBlock<float> audio(pointers.data(), 2, block);
        processor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(channels[0].data());
    }
    SetEffectCounters(state, static_cast<double>(block));
}

/** juce::Reverb (Freeverb) on a stereo block of noise: the peer of the further reverbs ("Diffusion"). */
void RunJuceReverbPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    juce::Reverb reverb;
    reverb.setSampleRate(48000.0);
    const std::vector<float> noise = vyr::test::effects::Noise(kSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        reverb.processStereo(channels[0].data(), channels[1].data(), static_cast<int>(block));
        benchmark::DoNotOptimize(channels[0].data());
    }
    SetEffectCounters(state, static_cast<double>(block));
}

/** `sections` JUCE biquads in series per channel on a stereo block of noise, refilled each time. */
void RunIirPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto sections = static_cast<std::size_t>(state.range(1));
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter(48000.0, 1000.0f, 0.7f, 2.0f);
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (std::size_t k = 0; k < 2 * sections; ++k)
        filters.emplace_back(coefficients);
    const std::vector<float> noise = vyr::test::effects::Noise(kSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            channels[0][n] = noise[(position + n) % kSignalLength];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + block) % kSignalLength;
        for (std::size_t c = 0; c < 2; ++c)
        {
            float* data = channels[c].data();
            for (std::size_t k = 0; k < sections; ++k)
            {
                juce::dsp::IIR::Filter<float>& filter = filters[c * sections + k];
                for (std::size_t n = 0; n < block; ++n)
                    data[n] = filter.processSample(data[n]);
            }
        }
        benchmark::DoNotOptimize(channels[0].data());
        benchmark::DoNotOptimize(channels[1].data());
    }
    SetEffectCounters(state, static_cast<double>(block));
}

/** A feedback delay per channel as JUCE builds one: a Lagrange-read line, a low-pass in the loop, the mix. */
void RunFeedbackDelayPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 1};
    std::array<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>, 2> lines{
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>(480000),
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>(480000)};
    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
    for (std::size_t c = 0; c < 2; ++c)
    {
        lines[c].prepare(spec);
        lines[c].setDelay(480.5f);
        filters[c].coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, 5000.0);
        filters[c].prepare(spec);
    }
    const std::vector<float> noise = vyr::test::effects::Noise(kSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t n = 0; n < block; ++n)
            {
                const float in = channels[c][n];
                const float delayed = lines[c].popSample(0);
                lines[c].pushSample(0, in + filters[c].processSample(0.5f * delayed));
                channels[c][n] = in + 0.5f * (delayed - in);
            }
        benchmark::DoNotOptimize(channels[0].data());
    }
    SetEffectCounters(state, static_cast<double>(block));
}

/** JUCE's zero-latency convolution on the tape echo's spring, one channel. */
void RunSpringConvolutionPeer(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    const std::vector<float>& spring = vyr::TapeEchoSpringImpulse();
    const auto length = static_cast<int>(spring.size());
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{block}};
    convolution.prepare({48000.0, static_cast<juce::uint32>(block), 1});
    juce::AudioBuffer<float> ir(1, length);
    ir.copyFrom(0, 0, spring.data(), length);
    convolution.loadImpulseResponse(std::move(ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> audio(1, block);
    audio.copyFrom(0, 0, vyr::test::effects::Noise(static_cast<std::size_t>(block), 3, 0.5f).data(), block);
    vyr::bench::MeasureJuceConvolution(state, convolution, audio, length);
    SetEffectCounters(state, static_cast<double>(block));
}

/** One row per catalog effect, placement and block size, and the peers. */
const bool registered = []
{
    static const std::vector<EffectCase> catalog = vyr::test::effects::EffectCatalog();
    for (const Placement placement : {Placement::Insert, Placement::PerVoice})
    {
        const std::string where = placement == Placement::Insert ? "/insert" : "/64voices";
        benchmark::RegisterBenchmark(("BM_Effect/None" + where).c_str(), RunEffect, nullptr, placement)
            ->Arg(32)
            ->Arg(128)
            ->Arg(512);
        for (const EffectCase& effect : catalog)
            benchmark::RegisterBenchmark(("BM_Effect/" + effect.label + where).c_str(), RunEffect, &effect,
                                         placement)
                ->Arg(32)
                ->Arg(128)
                ->Arg(512);
    }
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceCompressor", RunPeer<juce::dsp::Compressor<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceNoiseGate", RunPeer<juce::dsp::NoiseGate<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceLimiter", RunPeer<juce::dsp::Limiter<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceIIR", RunIirPeer)->ArgsProduct({{32, 128, 512}, {1, 3, 8}});
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceFeedbackDelay", RunFeedbackDelayPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceSpringConvolution", RunSpringConvolutionPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceReverb", RunJuceReverbPeer)->Arg(32)->Arg(128)->Arg(512);
    return true;
}();
} // namespace

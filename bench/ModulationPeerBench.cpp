// Peers of the phasers, the wah pedals, the autopan and the gain utilities, in the same run as their rows
// of bench/EffectBench.cpp (BM_Effect/<label>/insert and /64voices, stereo noise at 48 kHz): the same
// "per_sample" counter, stereo noise in blocks of 32 and 512, on their own (nothing to subtract).
//
//   BM_ModulationPeer/JucePhaser      juce::dsp::Phaser<float>, six all-pass stages. "Phasor" (Order 3),
//                                     "Phaser" and "CrossPhaser" within 1.5x, "PhasorFilter" within 1x,
//                                     "Dispersor" (64 stages) within 64 / 6 x.
//   BM_ModulationPeer/JuceLowPassTanh a cookbook juce::dsp::IIR::Filter<float> low-pass and std::tanh per
//                                     sample. "WahWah" within 1.2x, "AutoWah" within 1.5x.
//   BM_ModulationPeer/JucePanner      juce::dsp::Panner<float>. "Autopan" within 1.5x.
//   BM_ModulationPeer/JuceGain        juce::dsp::Gain<float> at -6 dB. "Gain" (0.5) within 1.1x.
//   "RingModulator" within 1.2x of "Tremolo".
//
// The gain matrix on twelve channels with 144 gains that are neither 0 nor 1: BM_GainMatrix12/Matrix runs the
// element on a 12-channel bus through its own entry (modulation refresh included), BM_GainMatrix12/PlainLoop
// the 144 multiply-adds per frame over the same buffers; the matrix within 1.2x.
// BM_AutopanOwn/<law> runs the autopan through its own Process on the peer's stereo block, filled the same
// way: its cost without the layer around it, whose run-to-run swing hides a net of a few ns in the insert
// rows.
// Run: ./vyr_bench
// --benchmark_filter='ModulationPeer|GainMatrix12|AutopanOwn|BM_Effect/(Phas|Cross|Dispersor|Wah|AutoWah|Autopan|Ring|Gain|Tremolo)'

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Utility/Autopan.h"
#include "Vyr/Effects/Utility/GainMatrix.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "EffectCounters.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr std::size_t kPeerSignal = 48000;

enum class Peer
{
    Phaser,
    LowPassTanh,
    Panner,
    Gain,
};

/** A JUCE processor on a stereo block of noise refilled each time, as the rig's oscillator plays. */
void RunModulationPeer(benchmark::State& state, Peer peer)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 2};
    juce::dsp::Phaser<float> phaser;
    juce::dsp::Panner<float> panner;
    juce::dsp::Gain<float> gain;
    std::array<juce::dsp::IIR::Filter<float>, 2> lowPass;
    phaser.prepare(spec);
    phaser.setFeedback(0.7f);
    panner.prepare(spec);
    panner.setRule(juce::dsp::PannerRule::sin3dB);
    panner.setPan(0.3f);
    gain.prepare(spec);
    gain.setGainLinear(0.5f);
    for (auto& filter : lowPass)
    {
        filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, 1000.0, 4.0);
        filter.prepare(spec);
    }
    const std::vector<float> noise = vyr::test::effects::Noise(kPeerSignal, 7, 0.5f);
    juce::AudioBuffer<float> buffer(2, static_cast<int>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            const float x = noise[(position + n) % kPeerSignal];
            buffer.setSample(0, static_cast<int>(n), x);
            buffer.setSample(1, static_cast<int>(n), -0.5f * x);
        }
        position = (position + block) % kPeerSignal;
        juce::dsp::AudioBlock<float> audio(buffer);
        const juce::dsp::ProcessContextReplacing<float> context(audio);
        switch (peer)
        {
        case Peer::Phaser:
            phaser.process(context);
            break;
        case Peer::Panner:
            panner.process(context);
            break;
        case Peer::Gain:
            gain.process(context);
            break;
        case Peer::LowPassTanh:
            for (int c = 0; c < 2; ++c)
            {
                float* x = buffer.getWritePointer(c);
                for (std::size_t n = 0; n < block; ++n)
                    x[n] = std::tanh(lowPass[static_cast<std::size_t>(c)].processSample(x[n]));
            }
            break;
        }
        benchmark::DoNotOptimize(buffer.getWritePointer(0));
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

constexpr std::size_t kMatrixChannels = 12;

/** The gain of input i to output o in both matrix rows: neither 0 nor 1, so every cell scales and adds. */
float MatrixGain(std::size_t i, std::size_t o)
{
    return 0.05f + 0.01f * static_cast<float>(i) - 0.02f * static_cast<float>(o);
}

void BM_GainMatrix12(benchmark::State& state, bool plain)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::vector<float>> storage(kMatrixChannels, std::vector<float>(block));
    std::vector<float*> pointers;
    for (std::size_t c = 0; c < kMatrixChannels; ++c)
    {
        const std::vector<float> noise =
            vyr::test::effects::Noise(block, static_cast<std::uint32_t>(c + 1), 0.5f);
        storage[c] = noise;
        pointers.push_back(storage[c].data());
    }
    vyr::Engine::RegisterParameters();
    vyr::RegisterEffectElementTypes();
    auto matrix = std::make_shared<vyr::GainMatrix>();
    for (std::size_t i = 0; i < kMatrixChannels; ++i)
        for (std::size_t o = 0; o < kMatrixChannels; ++o)
            matrix->SetParameter(vyr::GainMatrix::GetGainId(i, o), MatrixGain(i, o));
    vyr::Bus bus(vyr::ChannelLayout::Surround12, static_cast<int>(block), pointers.data());
    vyr::RenderContext context;
    context.SetSampleRate(48000.0f);
    matrix->Prepare(block, 48000.0f);
    matrix->SetOutputBus(0, &bus);
    std::array<std::array<float, kMatrixChannels>, kMatrixChannels> gains{};
    for (std::size_t i = 0; i < kMatrixChannels; ++i)
        for (std::size_t o = 0; o < kMatrixChannels; ++o)
            gains[i][o] = MatrixGain(i, o);
    std::vector<std::vector<float>> out(kMatrixChannels, std::vector<float>(block));
    for (auto _ : state)
    {
        if (plain)
        {
            for (std::uint32_t n = 0; n < block; ++n)
                for (std::size_t o = 0; o < kMatrixChannels; ++o)
                {
                    float sum = 0.0f;
                    for (std::size_t i = 0; i < kMatrixChannels; ++i)
                        sum += gains[i][o] * storage[i][n];
                    out[o][n] = sum;
                }
            for (std::size_t o = 0; o < kMatrixChannels; ++o)
                std::copy(out[o].begin(), out[o].end(), storage[o].begin());
        }
        else
        {
            context.BeginBlock();
            bus.SetSilent(false);
            matrix->Process(context, block);
            context.EndBlock(block);
        }
        // Keeps the levels bounded over the run: the matrix mixes down a little each block.
        benchmark::DoNotOptimize(storage[0].data());
    }
    matrix->SetOutputBus(0, nullptr);
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** The autopan at a law, Speed 7 Hz as the catalog's "AutopanRotate", on the peer's stereo block of noise. */
void BM_AutopanOwn(benchmark::State& state, std::int32_t law)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    vyr::RegisterEffectElementTypes();
    auto pan = std::make_shared<vyr::Autopan>();
    pan->SetParameter(vyr::Autopan::GetModeId(), law);
    pan->SetParameter(vyr::Autopan::GetSpeedId(), 7.0f);
    vyr::test::effects::EffectHarness harness(pan);
    auto& live = harness.LiveState<vyr::AutopanState>();
    const std::vector<float> noise = vyr::test::effects::Noise(kPeerSignal, 7, 0.5f);
    std::vector<float> left(block);
    std::vector<float> right(block);
    float* channels[] = {left.data(), right.data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            const float x = noise[(position + n) % kPeerSignal];
            left[n] = x;
            right[n] = -0.5f * x;
        }
        position = (position + block) % kPeerSignal;
        bool silent = false;
        harness.Effect().Process(harness.Context(), live, block, channels, silent);
        benchmark::DoNotOptimize(left.data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

void PeerBlocks(benchmark::internal::Benchmark* b)
{
    b->Arg(32)->Arg(512);
}

BENCHMARK_CAPTURE(RunModulationPeer, JucePhaser, Peer::Phaser)
    ->Name("BM_ModulationPeer/JucePhaser")
    ->Apply(PeerBlocks);
BENCHMARK_CAPTURE(RunModulationPeer, JuceLowPassTanh, Peer::LowPassTanh)
    ->Name("BM_ModulationPeer/JuceLowPassTanh")
    ->Apply(PeerBlocks);
BENCHMARK_CAPTURE(RunModulationPeer, JucePanner, Peer::Panner)
    ->Name("BM_ModulationPeer/JucePanner")
    ->Apply(PeerBlocks);
BENCHMARK_CAPTURE(RunModulationPeer, JuceGain, Peer::Gain)
    ->Name("BM_ModulationPeer/JuceGain")
    ->Apply(PeerBlocks);
BENCHMARK_CAPTURE(BM_AutopanOwn, Rotate, vyr::Autopan::kRotate)->Apply(PeerBlocks);
BENCHMARK_CAPTURE(BM_AutopanOwn, Balance, vyr::Autopan::kBalance)->Apply(PeerBlocks);
BENCHMARK_CAPTURE(BM_GainMatrix12, Matrix, false)->Apply(PeerBlocks);
BENCHMARK_CAPTURE(BM_GainMatrix12, PlainLoop, true)->Apply(PeerBlocks);
} // namespace

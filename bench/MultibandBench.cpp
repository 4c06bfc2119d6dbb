// Peers of the multiband effects, stereo noise at 48 kHz in blocks of 32, 128 and 512, CPU seconds per second
// of audio, measured in the same run as their BM_Effect rows (bench/EffectBench.cpp, the catalog's settings:
// crossovers at 300 Hz and 3 kHz):
// - BM_MultibandPeer/JuceLinkwitzRiley/{LP,BP,HP}: juce::dsp::LinkwitzRileyFilter<float> for the band that
//   "CrossOverFilterLP", "CrossOverFilterBP" and "CrossOverFilterHP" keep (the mid band a high-pass at 300 Hz
//   and a low-pass at 3 kHz); each row costs at most 2x its peer (double against single precision).
// - BM_MultibandPeer/JuceThreeBands: the three bands from two JUCE Linkwitz-Riley crossovers, summed; the
// bare
//   split ("ThreeBandSplit") costs at most 2x.
// - BM_MultibandPeer/JuceThreeBandComp: the same split with a juce::dsp::Compressor<float> per band;
//   "ThreeBandComp" costs at most 2x.
// "ThreeBandLimiter" and "VYRMastering" are sums of parts: each costs at most 1.2x the rows of the split and
// of its inner elements ("BrickwallLimiter" three times; three "Exciter"s, "CompExp" and "BrickwallLimiter").

#include "support/EffectKit/EffectRig.h"
#include "EffectCounters.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kMultibandSignalLength = 48000;

using Crossover = juce::dsp::LinkwitzRileyFilter<float>;

void PrepareCrossover(Crossover& filter, juce::dsp::LinkwitzRileyFilterType type, float cutoff,
                      std::size_t block)
{
    filter.setType(type);
    filter.setCutoffFrequency(cutoff);
    filter.prepare({48000.0, static_cast<juce::uint32>(block), 2});
}

/** Stereo noise refilled for each block, as the rig's oscillator plays it; `process` works on the block. */
template <class Process> void RunOnNoise(benchmark::State& state, Process&& process)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const std::vector<float> noise = vyr::test::effects::Noise(kMultibandSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            channels[0][n] = noise[(position + n) % kMultibandSignalLength];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + block) % kMultibandSignalLength;
        process(channels, block);
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

void RunLinkwitzRiley(benchmark::State& state, int band)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    using Type = juce::dsp::LinkwitzRileyFilterType;
    Crossover first, second;
    PrepareCrossover(first, band == 0 ? Type::lowpass : Type::highpass, band == 2 ? 3000.0f : 300.0f, block);
    PrepareCrossover(second, Type::lowpass, 3000.0f, block);
    RunOnNoise(state,
               [&](std::vector<std::vector<float>>& channels, std::size_t n)
               {
                   std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
                   juce::dsp::AudioBlock<float> audio(pointers.data(), 2, n);
                   first.process(juce::dsp::ProcessContextReplacing<float>(audio));
                   if (band == 1)
                       second.process(juce::dsp::ProcessContextReplacing<float>(audio));
               });
}

/** Two crossovers into three bands, each band optionally compressed, summed. */
void RunThreeBands(benchmark::State& state, bool compressed)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    using Type = juce::dsp::LinkwitzRileyFilterType;
    Crossover lowSplit, highSplit;
    PrepareCrossover(lowSplit, Type::lowpass, 300.0f, block);
    PrepareCrossover(highSplit, Type::lowpass, 3000.0f, block);
    std::array<juce::dsp::Compressor<float>, 3> compressors;
    for (auto& compressor : compressors)
    {
        compressor.setThreshold(-20.0f);
        compressor.setRatio(4.0f);
        compressor.setAttack(5.0f);
        compressor.setRelease(100.0f);
        compressor.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    }
    std::array<std::vector<std::vector<float>>, 3> bands;
    for (auto& band : bands)
        band.assign(2, std::vector<float>(block));
    RunOnNoise(state,
               [&](std::vector<std::vector<float>>& channels, std::size_t n)
               {
                   for (int c = 0; c < 2; ++c)
                       for (std::size_t i = 0; i < n; ++i)
                       {
                           float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
                           lowSplit.processSample(c, channels[c][i], low, rest);
                           highSplit.processSample(c, rest, mid, high);
                           bands[0][c][i] = low;
                           bands[1][c][i] = mid;
                           bands[2][c][i] = high;
                       }
                   if (compressed)
                       for (std::size_t b = 0; b < 3; ++b)
                       {
                           std::array<float*, 2> pointers{bands[b][0].data(), bands[b][1].data()};
                           juce::dsp::AudioBlock<float> audio(pointers.data(), 2, n);
                           compressors[b].process(juce::dsp::ProcessContextReplacing<float>(audio));
                       }
                   for (int c = 0; c < 2; ++c)
                       for (std::size_t i = 0; i < n; ++i)
                           channels[c][i] = bands[0][c][i] + bands[1][c][i] + bands[2][c][i];
               });
}

const bool multibandBenchmarksRegistered = []
{
    const char* const names[] = {"LP", "BP", "HP"};
    for (int band = 0; band < 3; ++band)
        benchmark::RegisterBenchmark(
            (std::string("BM_MultibandPeer/JuceLinkwitzRiley/") + names[band]).c_str(), RunLinkwitzRiley,
            band)
            ->Arg(32)
            ->Arg(128)
            ->Arg(512);
    benchmark::RegisterBenchmark("BM_MultibandPeer/JuceThreeBands", RunThreeBands, false)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_MultibandPeer/JuceThreeBandComp", RunThreeBands, true)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    return true;
}();
} // namespace

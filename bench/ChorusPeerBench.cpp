// The peer of the chorus family: JUCE's chorus (juce::dsp::Chorus<float>: a linear-interpolated line and one
// LFO per channel), stereo noise at 48 kHz, 0.5 Hz, centre delay 7 ms, in blocks of 32, 128 and 512 on its
// own. "per_sample" is the time per stereo frame; compare with the BM_Effect/... rows of EffectBench for
// "AnalogChorus", "AnalogFlanger", "Vorus", "Flanger", "EnsembleII" and "Chorus" less BM_Effect/None (the
// layer's own cost): the flanger and the two-tap chorus within 1.5 x their reads per sample x the peer, the
// ensemble within 3 x, Vorus at four voices within 4 x, the analog chorus and flanger within 3 x.
#include "support/EffectKit/EffectRig.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace
{
void BM_EffectPeerJuceChorus(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    juce::dsp::Chorus<float> chorus;
    chorus.setRate(0.5f);
    chorus.setDepth(0.25f);
    chorus.setCentreDelay(7.0f);
    chorus.setFeedback(0.0f);
    chorus.setMix(0.5f);
    chorus.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    constexpr std::size_t kLength = 48000;
    const std::vector<float> noise = vyr::test::effects::Noise(kLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            channels[0][n] = noise[(position + n) % kLength];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + block) % kLength;
        juce::dsp::AudioBlock<float> audio(pointers.data(), 2, block);
        chorus.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(channels[0].data());
    }
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(block), perTime);
}
BENCHMARK(BM_EffectPeerJuceChorus)->Name("BM_EffectPeer/JuceChorus")->Arg(32)->Arg(128)->Arg(512);
} // namespace

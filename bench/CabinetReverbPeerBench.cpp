// The peers of the guitar cabinet and the classic reverbs, stereo noise at 48 kHz in blocks of 32, 128 and
// 512, on their own (nothing to subtract); compare with the BM_Effect rows of EffectBench for "RiraduRavez..."
// and the four classic reverbs, less their BM_Effect/None rows:
//   BM_CabinetPeer/JuceReverb:      juce::Reverb (the same network: 8 damped combs and 4 all-passes a side);
//                                   "PlainReverb" and "SimpleReverb..." cost at most as much, "PredelayVerb"
//                                   and "GateReverb" at most 1.25 x;
//   BM_CabinetPeer/JuceConvolution: juce::dsp::Convolution, non-uniform with a head of one block, on the
//                                   cabinet's longest response as it is prepared at 48 kHz; "RiraduRavez..."
//                                   costs at most as much at each block size, per voice at most 1.5 x its
//                                   insert cost.
// "per_sample" and "cpu_per_audio_s" as in EffectBench.

#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/Convolution/CabinetModel.h"
#include "EffectCounters.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr std::size_t kPeerSignalLength = 48000;

/** A stereo block refilled from looping noise, as the rig's oscillator plays it. */
struct PeerSignal
{
    explicit PeerSignal(std::size_t block)
        : noise(vyr::test::effects::Noise(kPeerSignalLength, 7, 0.5f)), channels(2, std::vector<float>(block)),
          pointers{channels[0].data(), channels[1].data()}
    {
    }
    void Next()
    {
        const std::size_t block = channels[0].size();
        for (std::size_t n = 0; n < block; ++n)
        {
            channels[0][n] = noise[(position + n) % kPeerSignalLength];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + block) % kPeerSignalLength;
    }
    std::vector<float> noise;
    std::vector<std::vector<float>> channels;
    std::array<float*, 2> pointers;
    std::size_t position = 0;
};

void RunJuceReverb(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    juce::Reverb reverb;
    reverb.setSampleRate(48000.0);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.6f;
    parameters.damping = 0.5f;
    parameters.wetLevel = 0.5f;
    parameters.dryLevel = 0.5f;
    reverb.setParameters(parameters);
    PeerSignal signal(block);
    for (auto _ : state)
    {
        signal.Next();
        reverb.processStereo(signal.pointers[0], signal.pointers[1], static_cast<int>(block));
        benchmark::DoNotOptimize(signal.pointers[0]);
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

void RunJuceConvolution(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const vyr::dsp::CabinetResponses responses(48000.0f);
    std::size_t longest = 0;
    for (std::size_t i = 0; i < 45; ++i)
        if (responses.GetResponse(i).size() > responses.GetResponse(longest).size())
            longest = i;
    const std::vector<float>& response = responses.GetResponse(longest);
    juce::AudioBuffer<float> impulse(1, static_cast<int>(response.size()));
    impulse.copyFrom(0, 0, response.data(), static_cast<int>(response.size()));

    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{static_cast<int>(block)}};
    convolution.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    convolution.loadImpulseResponse(std::move(impulse), 48000.0, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    PeerSignal signal(block);
    // The response is installed by a background thread and swapped in by process(): wait until it plays.
    for (int tries = 0; tries < 2000 && convolution.getCurrentIRSize() != static_cast<int>(response.size()); ++tries)
    {
        juce::dsp::AudioBlock<float> audio(signal.pointers.data(), 2, block);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(audio));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state)
    {
        signal.Next();
        juce::dsp::AudioBlock<float> audio(signal.pointers.data(), 2, block);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(signal.pointers[0]);
    }
    state.counters["response"] = static_cast<double>(convolution.getCurrentIRSize());
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

const bool cabinetPeersRegistered = []
{
    benchmark::RegisterBenchmark("BM_CabinetPeer/JuceReverb", RunJuceReverb)->Arg(32)->Arg(128)->Arg(512);
    benchmark::RegisterBenchmark("BM_CabinetPeer/JuceConvolution", RunJuceConvolution)->Arg(32)->Arg(128)->Arg(512);
    return true;
}();
} // namespace

#pragma once

// The measured loop of a juce::dsp::Convolution peer, shared by the benchmarks that compare against it.

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <thread>

namespace vyr::bench
{
/** Processes `audio` in place through `convolution` until it holds the response of `length` samples (JUCE
    loads it on a background thread and takes it in while processing), warms up, then once per iteration. */
inline void MeasureJuceConvolution(benchmark::State& state, juce::dsp::Convolution& convolution,
                                   juce::AudioBuffer<float>& audio, int length)
{
    juce::dsp::AudioBlock<float> audioBlock(audio);
    juce::dsp::ProcessContextReplacing<float> context(audioBlock);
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
}
} // namespace vyr::bench

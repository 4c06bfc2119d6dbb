#pragma once

// The timed loop the rendering benchmarks share: one block per iteration with the allocation counter armed,
// since a block that allocates is a fault, however fast it is.

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace vyr::bench
{
/** Calls renderBlock once per iteration; false, with the run marked failed, when a timed block allocated. */
template <class RenderBlock>
bool TimeBlocksWithoutAllocation(benchmark::State& state, RenderBlock&& renderBlock)
{
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        test::AllocationCounter::Arm();
        renderBlock();
        test::AllocationCounter::Disarm();
        allocations += test::AllocationCounter::Count();
    }
    if (allocations == 0)
        return true;
    state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
    return false;
}

/** "voice_sample", the time of one voice for one sample, and "voices_per_core", how many such voices one core
    renders in real time, for `voices` voices rendering blocks of `frames` samples at `sampleRate`. */
inline void SetVoiceCounters(benchmark::State& state, double voices, double frames, double sampleRate)
{
    const double voiceSamples = voices * frames;
    state.counters["voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["voices_per_core"] =
        benchmark::Counter(voiceSamples / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace vyr::bench

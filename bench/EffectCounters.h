#pragma once

#include <benchmark/benchmark.h>

namespace vyr::bench
{
/** An effect's figures from the samples it ran an iteration: time per sample (shown with its unit, ns) and CPU
    seconds per second of audio at 48 kHz. */
inline void SetEffectCounters(benchmark::State& state, double samples)
{
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_sample"] = benchmark::Counter(samples, perTime);
    state.counters["cpu_per_audio_s"] = benchmark::Counter(samples / 48000.0, perTime);
}
} // namespace vyr::bench

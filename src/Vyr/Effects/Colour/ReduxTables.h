#pragma once

// The older reducer's transition shapes: a minimum-phase band-limited impulse oversampled 64 times and its
// normalised running integral, the band-limited step. Entry phase + 64 tap is the shape tap + phase / 64
// samples after the transition.

#include <array>
#include <cstddef>

namespace vyr
{
struct ReduxTables
{
    static constexpr std::size_t kPhases = 64;
    static constexpr std::size_t kTaps = 33;
    static constexpr std::size_t kEntries = kPhases * kTaps;
    /** The impulse's taps at any phase sum to this (its gain at 0 Hz). */
    static constexpr double kImpulseGain = 1.462;

    std::array<double, kEntries> impulse{};
    std::array<double, kEntries> step{};

    /** The tables, computed on first use from a Kaiser-windowed low-pass (-6 dB at 0.40 of the host rate)
        made minimum-phase through its cepstrum; thread-safe. Call it at start-up: the first call plans an
        FFT and allocates. */
    static const ReduxTables& Get();
    /** The entry at `index` and the next, interpolated by frac (0 <= frac < 1). */
    static double Lookup(const std::array<double, kEntries>& table, std::size_t index, double frac) noexcept
    {
        return table[index] + frac * (table[index + 1] - table[index]);
    }
};
} // namespace vyr

#pragma once

#include <array>
#include <cstdint>

namespace vyr
{
/*  A smoothed distribution of sample levels over equal decibel bins: samples are counted per bin over a
    refresh period, and each refresh blends the normalised counts into the distribution by the decay. Fixed
    room for the largest bin count, so a flat record: configuring, refreshing and copying never allocate.
    Threads: the thread that renders or prepares its owner. */
class LevelHistogram
{
  public:
    /** The largest bin count ("RangeDecibels" reaches 144 dB of one-decibel bins). */
    static constexpr std::uint32_t kMaxBins = 144;

    /** 100 bins over -100..0 dB, uniform, a period of 4096 samples, no smoothing. */
    LevelHistogram() noexcept;

    /** The range; a new bin count (held within 1..kMaxBins) restarts the period's counts and resizes the
        distribution, keeping the bins that remain and giving new ones 1/n. */
    void Configure(float minDecibels, float maxDecibels, std::uint32_t bins) noexcept;
    /** Counts the samples, refreshing whenever a whole period has been counted. A sample that is not a
        finite number counts in bin 0. */
    void AddSamples(const float* samples, std::uint32_t count) noexcept;
    /** Restarts the period's counts; the distribution stays. */
    void Reset() noexcept;
    /** Samples per refresh, at least one (a rate below 10 Hz would give none and stall the count). */
    void SetPeriod(std::uint32_t samples) noexcept { period = samples > 0 ? samples : 1; }
    void SetDecaySamples(float samples) noexcept { decaySamples = samples; }

    std::uint32_t GetBinCount() const noexcept { return binCount; }
    float GetMinDecibels() const noexcept { return minDb; }
    float GetMaxDecibels() const noexcept { return maxDb; }
    std::uint32_t GetPeriod() const noexcept { return period; }
    std::uint32_t GetPosition() const noexcept { return position; }
    std::uint32_t GetTotal() const noexcept { return total; }
    float GetDecaySamples() const noexcept { return decaySamples; }
    const float* GetDistribution() const noexcept { return distribution.data(); }
    const std::uint32_t* GetCounts() const noexcept { return counts.data(); }

  private:
    void Refresh() noexcept;
    std::uint32_t BinOf(float sample, float scale, float offset) const noexcept;

    float minDb = -100.0f;
    float maxDb = 0.0f;
    std::uint32_t binCount = 100;
    std::array<std::uint32_t, kMaxBins> counts{};
    std::array<float, kMaxBins> distribution{};
    std::uint32_t total = 100;
    std::uint32_t period = 4096;
    std::uint32_t position = 0;
    float decaySamples = 0.0f;
};
} // namespace vyr

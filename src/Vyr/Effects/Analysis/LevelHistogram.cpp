#include "Vyr/Effects/Analysis/LevelHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
/** Silence counts as -200 dB: below any range, in bin 0. */
constexpr float kSilentMagnitude = 1e-10f;
/** 20 log10(2): decibels per doubling. */
constexpr float kDecibelsPerOctave = 6.0205999f;
} // namespace

LevelHistogram::LevelHistogram() noexcept
{
    std::fill_n(counts.begin(), binCount, 1u);
    std::fill_n(distribution.begin(), binCount, 1.0f / static_cast<float>(binCount));
}

void LevelHistogram::Configure(float minDecibels, float maxDecibels, std::uint32_t bins) noexcept
{
    minDb = minDecibels;
    maxDb = maxDecibels;
    const std::uint32_t n = std::clamp<std::uint32_t>(bins, 1, kMaxBins);
    if (n == binCount)
        return;
    std::fill_n(counts.begin(), n, 1u);
    for (std::uint32_t k = binCount; k < n; ++k)
        distribution[k] = 1.0f / static_cast<float>(n);
    binCount = n;
    total = n;
    position = 0;
}

void LevelHistogram::Reset() noexcept
{
    std::fill_n(counts.begin(), binCount, 1u);
    total = binCount;
    position = 0;
}

void LevelHistogram::Refresh() noexcept
{
    const double f = decaySamples > 0.0f
                         ? std::pow(10.0, -static_cast<double>(position) / static_cast<double>(decaySamples))
                         : 0.0;
    const double share = (1.0 - f) / static_cast<double>(total);
    for (std::uint32_t k = 0; k < binCount; ++k)
        distribution[k] = static_cast<float>(distribution[k] * f + counts[k] * share);
    Reset();
}

std::uint32_t LevelHistogram::BinOf(float sample, float scale, float offset) const noexcept
{
    float magnitude = std::fabs(sample);
    // Not a number or infinite: no level, bin 0 (an undefined index otherwise).
    if (!(magnitude <= std::numeric_limits<float>::max()) || magnitude < kSilentMagnitude)
        magnitude = kSilentMagnitude;
    const float bin = std::log2(magnitude) * scale + offset;
    // Below bin 1 (or a range that is empty or not a number): bin 0. Above it the truncation is the floor.
    if (!(bin >= 1.0f))
        return 0;
    return bin < static_cast<float>(binCount) ? static_cast<std::uint32_t>(bin) : binCount - 1;
}

void LevelHistogram::AddSamples(const float* samples, std::uint32_t count) noexcept
{
    // bin = (20 log10 |x| - minDb) n / (maxDb - minDb), with log2 (the cheaper logarithm) and the constants
    // folded: one logarithm per sample.
    const float binsPerDecibel = static_cast<float>(binCount) / (maxDb - minDb);
    const float scale = kDecibelsPerOctave * binsPerDecibel;
    const float offset = -minDb * binsPerDecibel;
    std::uint32_t i = 0;
    while (i < count)
    {
        if (position >= period)
            Refresh();
        const std::uint32_t m = std::min(period - position, count - i);
        for (std::uint32_t j = 0; j < m; ++j)
            ++counts[BinOf(samples[i + j], scale, offset)];
        total += m;
        position += m;
        i += m;
    }
}
} // namespace vyr

#include "Vyr/Effects/Analysis/LevelHistogram.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Silence counts as -200 dB: below any range, in bin 0. */
constexpr float kSilentMagnitude = 1e-10f;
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

std::uint32_t LevelHistogram::BinOf(float sample) const noexcept
{
    if (!std::isfinite(sample))
        return 0;
    const float level = 20.0f * std::log10(std::max(std::fabs(sample), kSilentMagnitude));
    const float span = maxDb - minDb;
    const float bin = std::floor((level - minDb) * static_cast<float>(binCount) / span);
    // A range that is empty or not a number gives no position: bin 0.
    if (!(bin > 0.0f))
        return 0;
    return bin < static_cast<float>(binCount) ? static_cast<std::uint32_t>(bin) : binCount - 1;
}

void LevelHistogram::AddSamples(const float* samples, std::uint32_t count) noexcept
{
    std::uint32_t i = 0;
    while (i < count)
    {
        if (position >= period)
            Refresh();
        const std::uint32_t m = std::min(period - position, count - i);
        for (std::uint32_t j = 0; j < m; ++j)
            ++counts[BinOf(samples[i + j])];
        total += m;
        position += m;
        i += m;
    }
}
} // namespace vyr

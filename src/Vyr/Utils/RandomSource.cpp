#include "Vyr/Utils/RandomSource.h"

#include <atomic>
#include <chrono>
#include <random>

namespace vyr
{
namespace
{
/** Entropy taken once per process; every default-made source then steps away from it. */
std::uint64_t ProcessSeed() noexcept
{
    static const std::uint64_t seed = []
    {
        std::uint64_t value =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try
        {
            std::random_device device;
            value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        }
        catch (...)
        {
            // No entropy device: the clock alone still gives every run its own sequence.
        }
        return value;
    }();
    return seed;
}

/** Four steps of x -> (x * multiplier + 11) mod 2^48 as one: x -> x * a4 + c4. */
constexpr std::uint64_t kStepMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kStepMultiplier = 25214903917ULL;
constexpr std::uint64_t kFourStepMultiplier =
    (kStepMultiplier * kStepMultiplier * kStepMultiplier * kStepMultiplier) & kStepMask;
constexpr std::uint64_t kFourStepIncrement =
    (11 * (kStepMultiplier * kStepMultiplier * kStepMultiplier + kStepMultiplier * kStepMultiplier +
           kStepMultiplier + 1)) &
    kStepMask;
} // namespace

void RandomSource::NextFloats(float* out, std::size_t n) noexcept
{
    std::size_t i = 0;
    if (n >= 8)
    {
        std::uint64_t runs[4];
        for (std::uint64_t& run : runs)
        {
            Step();
            run = state;
        }
        for (std::size_t k = 0; k < 4; ++k)
            out[k] = ToFloat(runs[k]);
        for (i = 4; i + 4 <= n; i += 4)
            for (std::size_t k = 0; k < 4; ++k)
            {
                runs[k] = (runs[k] * kFourStepMultiplier + kFourStepIncrement) & kMask;
                out[i + k] = ToFloat(runs[k]);
            }
        state = runs[3];
    }
    for (; i < n; ++i)
        out[i] = NextFloat();
}

RandomSource::RandomSource() noexcept
{
    // Golden-ratio steps keep the seeds of sources made in a row far apart.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t step = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    SetSeed(ProcessSeed() ^ (step * 0x9E3779B97F4A7C15ULL));
}
} // namespace vyr

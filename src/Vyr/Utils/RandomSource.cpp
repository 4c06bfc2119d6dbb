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
} // namespace

RandomSource::RandomSource() noexcept
{
    // Golden-ratio steps keep the seeds of sources made in a row far apart.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t step = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    SetSeed(ProcessSeed() ^ (step * 0x9E3779B97F4A7C15ULL));
}
} // namespace vyr

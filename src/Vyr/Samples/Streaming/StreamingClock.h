#pragma once

#include <chrono>
#include <cstdint>

namespace vyr
{
/** Time stamps of streaming requests: ticks of the monotonic clock, one tick a nanosecond. Threads: any. */
struct StreamingClock
{
    static constexpr double kTicksPerSecond = 1.0e9;

    static uint64_t Now() noexcept
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    static uint64_t SecondsToTicks(double seconds) noexcept
    {
        return seconds <= 0.0 ? 0 : static_cast<uint64_t>(seconds * kTicksPerSecond);
    }
};
} // namespace vyr

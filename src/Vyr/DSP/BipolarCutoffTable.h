#pragma once

#include <cstdint>

namespace vyr
{
/*  The shared map from a bipolar position (-1 to 1) to a cutoff as a fraction of 22,050 Hz: index
    400 + trunc(400 x position); entries 0-399 the low-pass half (0.005 + k^2 x 6.21875e-06), entries 400-799
    the high-pass half (0.3 x (0.0025 k)^4), entry 800 0.3. Filled once, thread-safely, by the first filter
    that needs it (and at start-up); read-only afterwards. */
class BipolarCutoffTable
{
  public:
    static constexpr std::int32_t kSize = 801;
    static constexpr std::int32_t kCentre = 400;

    /** Fills the table once. Threads: any. */
    static void Init();
    /** The entry for a position; the position is clamped to -1..1 and a NaN counts as 0, so no index leaves
        the table. Threads: any, after Init. */
    static float Lookup(float position) noexcept;
    static float At(std::int32_t index) noexcept;
};
} // namespace vyr

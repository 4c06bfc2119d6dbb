#pragma once

#include <array>
#include <cstdint>

namespace vyr
{
/** One response of the multimode filter: a label and the gains of the ladder input u and the four stage
    outputs y1..y4. With L one stage's response, the row gives c0 + c1 L + c2 L^2 + c3 L^3 + c4 L^4. */
struct XpanderMode
{
    const char* label;
    std::array<float, 5> gains;
};

/** The number of responses; "Mode" indexes the table below, in this order. */
constexpr std::int32_t kXpanderModeCount = 37;
/** "LP4": the fourth stage alone, run without the five-tap mix. */
constexpr std::int32_t kXpanderLp4 = 3;

/** The 37 responses, "LP1" to "N2N2BT". Threads: any (constant). */
const std::array<XpanderMode, kXpanderModeCount>& XpanderModes() noexcept;
} // namespace vyr

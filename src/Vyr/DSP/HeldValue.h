#pragma once

#include <algorithm>
#include <cmath>

namespace vyr
{
/** A value held to low..high where a kernel uses it (modulation can carry it anywhere); not a number gives
    `otherwise`. Any thread. */
inline float HeldOr(float value, float low, float high, float otherwise) noexcept
{
    if (std::isnan(value))
        return otherwise;
    return std::clamp(value, low, high);
}
} // namespace vyr

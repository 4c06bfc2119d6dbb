/*
 * Computes three fade-in curves in the constructor; Get then picks one by window value.
 */
#include "Vyr/Oscillators/Grain/GrainWindowTables.h"

#include <cmath>
#include <numbers>

namespace vyr
{
GrainWindowTables::GrainWindowTables()
{
    for (std::size_t i = 0; i < kSize; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(kSize);
        const double xd = static_cast<double>(x);
        // Halfway, at i = 32768, x is 0.5 and the three gains come out as 0.5, 0.75 and 0.25.
        hanning[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * xd));
        welch[i] = x * (2.0f - x);
        squared[i] = x * x;
    }
}

const float* GrainWindowTables::Get(std::int32_t window) const noexcept
{
    switch (window)
    {
    case 1:
        return hanning.data();
    case 2:
        return welch.data();
    case 3:
        return squared.data();
    default:
        return nullptr;
    }
}
} // namespace vyr

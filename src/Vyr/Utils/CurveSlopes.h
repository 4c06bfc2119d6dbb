#pragma once

#include <cstdint>

namespace vyr
{
/** Slopes m for a closed cubic Hermite curve through the n points y (the last point joins the first):
    central differences, limited per segment so that the curve does not overshoot between two points
    (flat segments get flat ends; a slope is at most three times its segment's rise). The step envelope
    builds each segment's cubic from y[i], m[i], y[i+1], m[i+1]. Nothing for n = 0.
    Any thread; in place, no allocation. */
void ComputeCyclicSplineSlopes(const float* y, float* m, std::uint32_t n) noexcept;

} // namespace vyr

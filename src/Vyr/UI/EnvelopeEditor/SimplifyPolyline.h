#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
struct PolylinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const PolylinePoint&) const = default;
};

/** Ramer-Douglas-Peucker thinning, breadth-first under a budget: spans split (at the first point of greatest
    distance from their chord, when that distance is above tolerance) in the order they arose, until at most
    max(2, maxPoints) points are kept. maxPoints below 0: no budget. The kept points in input order.
    Threads: any. */
std::vector<PolylinePoint> SimplifyPolyline(const std::vector<PolylinePoint>& points, std::int32_t maxPoints,
                                            float tolerance);
/** SimplifyPolyline of the points (i, values[i]). */
std::vector<PolylinePoint> SimplifyValueCurve(const std::vector<float>& values, std::int32_t maxPoints,
                                              float tolerance);
} // namespace vyr

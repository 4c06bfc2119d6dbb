/*
 * Thins a polyline to the points that matter for its shape, and offers the same for a plain row of
 * values. A work list of index spans starts with the whole line; a span that strays too far from
 * its chord marks its farthest point as kept and adds its two halves to the list. The marks are
 * then read in index order, which restores the input order whatever the order of splitting.
 */
#include "Vyr/UI/EnvelopeEditor/SimplifyPolyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vyr
{
std::vector<PolylinePoint> SimplifyPolyline(const std::vector<PolylinePoint>& points, std::int32_t maxPoints,
                                            float tolerance)
{
    const std::size_t n = points.size();
    if (n == 0)
        return {};
    std::vector<bool> kept(n, false);
    // The ends are kept under any budget. For a single point both are the same element; the count
    // of 2 is then one too high but serves just as a reserve, as no span gets split.
    kept.front() = kept.back() = true;
    std::int32_t keptCount = 2;
    // Breadth first: the spans in the order they were made. A vector read from its front, since each span is
    // read once and at most n - 1 are made: no allocation per span, as a deque makes.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(std::min<std::size_t>(n, 64));
    spans.emplace_back(0, n - 1);
    for (std::size_t next = 0; next < spans.size(); ++next)
    {
        // Copied, not referenced: the emplace_back calls below may move the vector's storage.
        const auto [first, last] = spans[next];
        if (last < first + 2)
            continue;
        const PolylinePoint& a = points[first];
        const float ux = points[last].x - a.x;
        const float uy = points[last].y - a.y;
        const float length = std::sqrt(ux * ux + uy * uy);
        float greatest = 0.0f;
        std::size_t candidate = first;
        for (std::size_t i = first + 1; i < last; ++i)
        {
            // Distance to the line through the span's ends, from the cross product: for a chord
            // from (0, 0) to (4, 0) the point (2, 1) gives 4 / 4 = 1. Coinciding ends have no
            // direction, so such a span counts as flat and is not split.
            const float distance =
                length > 0.0f ? std::fabs((a.y - points[i].y) * ux - (a.x - points[i].x) * uy) / length
                              : 0.0f;
            if (distance > greatest)
                greatest = distance, candidate = i;
        }
        // A maxPoints of 0 or 1 never allows a split, which leaves the two ends.
        const bool withinBudget = maxPoints < 0 || (maxPoints >= 2 && keptCount < maxPoints);
        if (greatest > tolerance && withinBudget && candidate != first)
        {
            kept[candidate] = true;
            ++keptCount;
            spans.emplace_back(first, candidate);
            spans.emplace_back(candidate, last);
        }
    }
    std::vector<PolylinePoint> result;
    result.reserve(static_cast<std::size_t>(keptCount));
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i])
            result.push_back(points[i]);
    return result;
}

std::vector<PolylinePoint> SimplifyValueCurve(const std::vector<float>& values, std::int32_t maxPoints,
                                              float tolerance)
{
    std::vector<PolylinePoint> points;
    points.reserve(values.size());
    // The index is the x, so tolerance is measured at right angles to the chord and not along the
    // value axis: for values 0, 2, 2 the middle one is 1 above the chord but 0.71 away from it.
    for (std::size_t i = 0; i < values.size(); ++i)
        points.push_back({static_cast<float>(i), values[i]});
    return SimplifyPolyline(points, maxPoints, tolerance);
}
} // namespace vyr

#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Vector/VectorLanes.h"

// Eight-lane values pass between always-inlined functions only: the note on their calling convention is moot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr::dsp
{
/** LFOHelper::ValueAt's operations on table positions t (phase plus offset), lane by lane: the point of the
    top 8 bits, interpolated by the low 24 towards the next. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline detail::FloatLanes<Width> TableValues(const float* table,
                                                                    detail::UIntLanes<Width> t) noexcept
{
    const detail::UIntLanes<Width> index = t >> 24;
    const detail::FloatLanes<Width> fraction =
        detail::SmallToFloat<Width>(t & 0xFFFFFFu) * (1.0f / 16777216.0f);
    // Each lane's two points are neighbours: one 8-byte load per lane, then split. The halves are joined in
    // registers: written to memory in halves and read back whole, they would stall the store forwarding.
    const auto quad = [&](std::uint32_t k, __m128& points, __m128& next)
    {
        const auto pair = [&](std::uint32_t lane)
        {
            std::uint64_t bits;
            std::memcpy(&bits, table + index[lane], sizeof bits);
            return _mm_cvtsi64_si128(static_cast<long long>(bits));
        };
        const __m128 early = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(k), pair(k + 1)));
        const __m128 late = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(k + 2), pair(k + 3)));
        points = _mm_shuffle_ps(early, late, _MM_SHUFFLE(2, 0, 2, 0));
        next = _mm_shuffle_ps(early, late, _MM_SHUFFLE(3, 1, 3, 1));
    };
    static_assert(Width == 4 || Width == 8);
    detail::FloatLanes<Width> a;
    detail::FloatLanes<Width> b;
    if constexpr (Width == 4)
        quad(0, a, b);
    else
    {
        __m128 lowPoints;
        __m128 lowNext;
        __m128 highPoints;
        __m128 highNext;
        quad(0, lowPoints, lowNext);
        quad(4, highPoints, highNext);
        a = __builtin_shufflevector(lowPoints, highPoints, 0, 1, 2, 3, 4, 5, 6, 7);
        b = __builtin_shufflevector(lowNext, highNext, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    return a + (b - a) * fraction;
}

/** TableValues for a group whose lanes lie in at most two neighbouring stretches (lane 0's and the next):
    both stretches' points read once and each lane's chosen, not each lane's read. t0 is lane 0's position,
    `steps` each lane's distance from it; the lanes must span less than one stretch. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline detail::FloatLanes<Width>
TwoStretchValues(const float* table, std::uint32_t t0, detail::UIntLanes<Width> steps) noexcept
{
    using Float = detail::FloatLanes<Width>;
    const std::uint32_t index = t0 >> 24;
    const std::uint32_t next = (index + 1) & 0xFFu;
    const float a = table[index];
    const float b = table[next];
    // Below 2^25: a lane at 2^24 or more has passed into the next stretch, its fraction the low 24 bits.
    const detail::UIntLanes<Width> lanes = steps + (t0 & 0xFFFFFFu);
    const auto past = (lanes >> 24) != 0u;
    const Float fraction = detail::SmallToFloat<Width>(lanes & 0xFFFFFFu) * (1.0f / 16777216.0f);
    const Float base = past ? detail::SplatLanes<Width>(b) : detail::SplatLanes<Width>(a);
    const Float slope = past ? detail::SplatLanes<Width>(table[next + 1] - b)
                             : detail::SplatLanes<Width>(table[index + 1] - a);
    return base + slope * fraction;
}

template <std::uint32_t Width, class Sink>
inline void LFOHelper::RenderGroupsInto(std::uint32_t n, Sink& sink) noexcept
{
    using Float = detail::FloatLanes<Width>;
    using UInt = detail::UIntLanes<Width>;
    // Held in registers: the sink's vector stores may alias any member.
    const float* const points = table.table;
    const std::uint32_t step = increment;
    const std::uint32_t offset = phaseOffset;
    std::uint32_t q = phase;
    std::uint32_t i = 0;
    if (n >= Width)
    {
        UInt steps;
        for (std::uint32_t k = 0; k < Width; ++k)
            steps[k] = k * step;
        const std::uint32_t groupStep = Width * step;
        const std::uint64_t span = static_cast<std::uint64_t>(Width - 1) * step;
        // A group shorter than a stretch passes at most one point.
        const bool withinTwoStretches = span < 0x1000000u;
        // The stretch between two table points that the next group starts in: its points' values, and the
        // group's fractions (lane 0's also as an integer, to see where the stretch ends).
        Float base;
        Float slope;
        UInt lanes;
        std::uint64_t fraction;
        const auto enter = [&](std::uint32_t at)
        {
            const std::uint32_t t = at + offset;
            const std::uint32_t index = t >> 24;
            const float a = points[index];
            base = detail::SplatLanes<Width>(a);
            slope = detail::SplatLanes<Width>(points[index + 1] - a);
            fraction = t & 0xFFFFFFu;
            lanes = steps + static_cast<std::uint32_t>(fraction);
        };
        enter(q);
        for (; i + Width <= n; i += Width)
        {
            if (fraction + span >= 0x1000000u)
            {
                // The group passes a point (or starts past one): each lane takes its own stretch's points.
                if (withinTwoStretches)
                    sink.Group(i, TwoStretchValues<Width>(points, q + offset, steps));
                else
                    sink.Group(i, TableValues<Width>(points, steps + (q + offset)));
                q += groupStep;
                enter(q);
                continue;
            }
            // Within the stretch the fractions stay below 2^24: the signed conversion is exact.
            sink.Group(i, base + slope * (detail::SmallToFloat<Width>(lanes) * (1.0f / 16777216.0f)));
            lanes += groupStep;
            fraction += groupStep;
            q += groupStep;
        }
    }
    for (; i < n; ++i, q += increment)
        sink.One(i, ValueAt(q));
    phase = q;
}
} // namespace vyr::dsp

#pragma GCC diagnostic pop

#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Vector/VectorSimd.h"

namespace vyr::dsp
{
/** LFOHelper::ValueAt's operations on four table positions t (phase plus offset): the point of the top 8
    bits, interpolated by the low 24 towards the next. */
[[gnu::always_inline]] inline detail::Float4 TableValues4(const float* table, __m128i t) noexcept
{
    alignas(16) std::uint32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srli_epi32(t, 24));
    const detail::Float4 fraction = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(t, _mm_set1_epi32(0xFFFFFF))),
                                               _mm_set1_ps(1.0f / 16777216.0f));
    const detail::Float4 a = _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
    const detail::Float4 b =
        _mm_setr_ps(table[index[0] + 1], table[index[1] + 1], table[index[2] + 1], table[index[3] + 1]);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction));
}

template <class Sink> void LFOHelper::RenderInto(std::uint32_t n, Sink& sink) noexcept
{
    using detail::Float4;
    // Held in registers: the sink's vector stores may alias any member.
    const float* const points = table.table;
    const std::uint32_t step = increment;
    const std::uint32_t offset = phaseOffset;
    std::uint32_t q = phase;
    std::uint32_t i = 0;
    if (n >= 4)
    {
        const __m128i steps =
            _mm_setr_epi32(0, static_cast<std::int32_t>(step), static_cast<std::int32_t>(2u * step),
                           static_cast<std::int32_t>(3u * step));
        const __m128i advance = _mm_set1_epi32(static_cast<std::int32_t>(4u * step));
        const std::uint64_t span = 3ull * step;
        const Float4 scale = _mm_set1_ps(1.0f / 16777216.0f);
        // The stretch between two table points that the next group starts in: its points' values, and the
        // group's fractions (lane 0's also as an integer, to see where the stretch ends).
        Float4 base;
        Float4 slope;
        __m128i lanes;
        std::uint64_t fraction;
        const auto enter = [&](std::uint32_t at)
        {
            const std::uint32_t t = at + offset;
            const std::uint32_t index = t >> 24;
            const float a = points[index];
            base = _mm_set1_ps(a);
            slope = _mm_set1_ps(points[index + 1] - a);
            fraction = t & 0xFFFFFFu;
            lanes = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(fraction)), steps);
        };
        enter(q);
        for (; i + 4 <= n; i += 4)
        {
            if (fraction + span >= 0x1000000u)
            {
                // The group passes a point (or starts past one): each lane reads its own.
                const auto t = static_cast<std::int32_t>(q + offset);
                sink.Four(i, TableValues4(points, _mm_add_epi32(_mm_set1_epi32(t), steps)));
                q += 4u * step;
                enter(q);
                continue;
            }
            // Within the stretch the fractions stay below 2^24: the signed conversion is exact.
            sink.Four(i, _mm_add_ps(base, _mm_mul_ps(slope, _mm_mul_ps(_mm_cvtepi32_ps(lanes), scale))));
            lanes = _mm_add_epi32(lanes, advance);
            fraction += 4ull * step;
            q += 4u * step;
        }
    }
    for (; i < n; ++i, q += increment)
        sink.One(i, ValueAt(q));
    phase = q;
}
} // namespace vyr::dsp

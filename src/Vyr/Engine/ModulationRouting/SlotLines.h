#pragma once

// Per-sample values of an audio-rate parameter: the straight line from each 32-sample slot's control point to
// the next slot's, sample k of a slot being from + step * k with step a 32nd of the way to the next point.
// For the modulation holder's evaluation, its one user: kept in a header so that the engine's batches of
// files stay as they are.

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <immintrin.h>

namespace vyr::detail
{
/** Samples per slot: one control point each. */
inline constexpr std::uint32_t kSlotLineLength = 32;

/** 0, 1, ..., 31: the sample's place within its slot, as a float. */
inline constexpr std::array<float, kSlotLineLength> kSlotLineSteps = []
{
    std::array<float, kSlotLineLength> steps{};
    for (std::uint32_t k = 0; k < kSlotLineLength; ++k)
        steps[k] = static_cast<float>(k);
    return steps;
}();

/** Points read from memory. */
struct StoredSlotPoints
{
    const float* points;
    float operator()(std::uint32_t k) const noexcept { return points[k]; }
};

/** Points made from a source value: base * (s * ratio + floor), the order of a factor's operations. */
struct ScaledSlotPoints
{
    const float* source;
    float base;
    float ratio;
    float floor;
    float operator()(std::uint32_t k) const noexcept { return base * (source[k] * ratio + floor); }
};

/** The slot's step per sample: a 32nd of the way to the next point. */
inline float SlotLineStep(float from, float to) noexcept
{
    return (to - from) * (1.0f / static_cast<float>(kSlotLineLength));
}

/** Samples k to length - 1 of one slot's run: from + step * k. */
inline void WriteSlotLineRun(float* run, float from, float step, std::uint32_t k, std::uint32_t length) noexcept
{
    for (; k < length; ++k)
        run[k] = from + step * kSlotLineSteps[k];
}

/** Four samples a store, with the steps k held in registers across the slots. Each slot's run stands alone,
    and a sample's value is the one WriteSlotLineRun gives it, however many a store writes. */
template <typename Points>
void WriteSlotLinesSse(Points points, float* out, std::uint32_t frames) noexcept
{
    constexpr std::uint32_t kQuads = kSlotLineLength / 4;
    Float4 steps[kQuads];
#pragma GCC unroll 8
    for (std::uint32_t q = 0; q < kQuads; ++q)
        steps[q] = Load4(kSlotLineSteps.data() + 4 * q);
    float from = points(0);
    for (std::uint32_t slot = 0, n = 0; n < frames; ++slot, n += kSlotLineLength)
    {
        const float to = points(slot + 1);
        const float stepValue = SlotLineStep(from, to);
        const Float4 start = _mm_set1_ps(from);
        const Float4 step = _mm_set1_ps(stepValue);
        float* const run = out + n;
        const std::uint32_t length = std::min(frames - n, kSlotLineLength);
        if (length == kSlotLineLength)
        {
#pragma GCC unroll 8
            for (std::uint32_t q = 0; q < kQuads; ++q)
                Store4(run + 4 * q, start + step * steps[q]);
            from = to;
            continue;
        }
        std::uint32_t k = 0;
        for (; k + 4 <= length; k += 4)
            Store4(run + k, start + step * steps[k / 4]);
        WriteSlotLineRun(run, from, stepValue, k, length);
        from = to;
    }
}

/** WriteSlotLinesSse eight samples a store. Only where the processor runs AVX. */
template <typename Points>
__attribute__((target("avx"))) void WriteSlotLinesAvx(Points points, float* out, std::uint32_t frames) noexcept
{
    constexpr std::uint32_t kEights = kSlotLineLength / 8;
    __m256 steps[kEights];
#pragma GCC unroll 4
    for (std::uint32_t q = 0; q < kEights; ++q)
        steps[q] = _mm256_loadu_ps(kSlotLineSteps.data() + 8 * q);
    float from = points(0);
    for (std::uint32_t slot = 0, n = 0; n < frames; ++slot, n += kSlotLineLength)
    {
        const float to = points(slot + 1);
        const float stepValue = SlotLineStep(from, to);
        const __m256 start = _mm256_set1_ps(from);
        const __m256 step = _mm256_set1_ps(stepValue);
        float* const run = out + n;
        const std::uint32_t length = std::min(frames - n, kSlotLineLength);
        if (length == kSlotLineLength)
        {
#pragma GCC unroll 4
            for (std::uint32_t q = 0; q < kEights; ++q)
                _mm256_storeu_ps(run + 8 * q, _mm256_add_ps(start, _mm256_mul_ps(step, steps[q])));
            from = to;
            continue;
        }
        std::uint32_t k = 0;
        for (; k + 8 <= length; k += 8)
            _mm256_storeu_ps(run + k, _mm256_add_ps(start, _mm256_mul_ps(step, steps[k / 8])));
        if (k + 4 <= length)
        {
            // The lower half of the eight steps from k on: k, k + 1, k + 2, k + 3.
            const __m128 low =
                _mm_add_ps(_mm256_castps256_ps128(start),
                           _mm_mul_ps(_mm256_castps256_ps128(step), _mm256_castps256_ps128(steps[k / 8])));
            _mm_storeu_ps(run + k, low);
            k += 4;
        }
        WriteSlotLineRun(run, from, stepValue, k, length);
        from = to;
    }
}

// libgcc checks the operating system's AVX state support (XGETBV) as well as the CPUID bit.
inline const bool kSlotLinesWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);

template <typename Points>
inline void WriteSlotLinesWith(Points points, float* out, std::uint32_t frames) noexcept
{
    if (kSlotLinesWithAvx)
        WriteSlotLinesAvx(points, out, frames);
    else
        WriteSlotLinesSse(points, out, frames);
}
/** The lines through points[0 .. ceil(frames / 32)] into out[0 .. frames - 1]. Threads: any. */
inline void WriteSlotLines(const float* points, float* out, std::uint32_t frames) noexcept
{
    WriteSlotLinesWith(StoredSlotPoints{points}, out, frames);
}

/** WriteSlotLines through the points base * (source[k] * ratio + floor), each made once as the lines reach
    it: a moving source multiplying one value through one ratio, without the points being stored first.
    Every sample is the one WriteSlotLines gives for the stored points. Threads: any. */
inline void WriteScaledSlotLines(const float* source, float base, float ratio, float floor, float* out,
                          std::uint32_t frames) noexcept
{
    WriteSlotLinesWith(ScaledSlotPoints{source, base, ratio, floor}, out, frames);
}
} // namespace vyr::detail

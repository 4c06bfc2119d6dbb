#pragma once

// Per-sample values of an audio-rate parameter: the straight line from each 32-sample slot's control point to
// the next slot's, sample k of a slot being from + step * k with step a 32nd of the way to the next point.
// The modulation holder's evaluation writes them out; the pan-gain mix of a voice draws a gain's lines as it
// goes. Both make each sample by the same operations, so either gives the very same values.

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
    float operator()(std::uint32_t k) const noexcept { return Scale(source[k]); }
    float Scale(float point) const noexcept { return base * (point * ratio + floor); }
};

/** The slot's step per sample: a 32nd of the way to the next point. */
inline float SlotLineStep(float from, float to) noexcept
{
    return (to - from) * (1.0f / static_cast<float>(kSlotLineLength));
}

/** The last sample of a slot's line, from its point to the next. */
inline float SlotLineEnd(float from, float to) noexcept
{
    return from + SlotLineStep(from, to) * static_cast<float>(kSlotLineLength - 1);
}

/** Sample `index` of the lines through the points: what the writers store there. Inlined even into long
    callers: a voice's ramp asks it every block, and a call cost about what it does. */
template <typename Points>
[[gnu::always_inline]] inline float SlotLineValueAt(Points points, std::uint32_t index) noexcept
{
    const std::uint32_t slot = index / kSlotLineLength;
    const float from = points(slot);
    return from + SlotLineStep(from, points(slot + 1)) * static_cast<float>(index % kSlotLineLength);
}

/** The room the writers need for `frames` samples: they store whole groups of four, so the last group may
    reach up to three samples past the end (what a pool allocation rounded to 16 bytes holds anyway). */
inline constexpr std::uint32_t SlotLineRoom(std::uint32_t frames) noexcept
{
    return (frames + 3u) & ~3u;
}

/** Four samples a store, with the steps k held in registers across the slots. Each slot's run stands alone:
    sample k of a slot is from + step * k, however many a store writes. */
template <typename Points> void WriteSlotLinesSse(Points points, float* out, std::uint32_t frames) noexcept
{
    constexpr std::uint32_t kQuads = kSlotLineLength / 4;
    Float4 steps[kQuads];
#pragma GCC unroll 8
    for (std::uint32_t q = 0; q < kQuads; ++q)
        steps[q] = Load4(kSlotLineSteps.data() + 4 * q);
    float from = points(0);
    std::uint32_t slot = 0;
    std::uint32_t n = 0;
    for (; n + kSlotLineLength <= frames; ++slot, n += kSlotLineLength)
    {
        const float to = points(slot + 1);
        const Float4 start = _mm_set1_ps(from);
        const Float4 step = _mm_set1_ps(SlotLineStep(from, to));
#pragma GCC unroll 8
        for (std::uint32_t q = 0; q < kQuads; ++q)
            Store4(out + n + 4 * q, start + step * steps[q]);
        from = to;
    }
    if (n == frames)
        return;
    // The last slot, partly: whole groups of four up to the room's end.
    const Float4 start = _mm_set1_ps(from);
    const Float4 step = _mm_set1_ps(SlotLineStep(from, points(slot + 1)));
    const std::uint32_t length = SlotLineRoom(frames - n);
    for (std::uint32_t k = 0; k < length; k += 4)
        Store4(out + n + k, start + step * steps[k / 4]);
}

/** WriteSlotLinesSse eight samples a store. Only where the processor runs AVX. */
template <typename Points>
__attribute__((target("avx"))) void WriteSlotLinesAvx(Points points, float* out,
                                                      std::uint32_t frames) noexcept
{
    constexpr std::uint32_t kEights = kSlotLineLength / 8;
    __m256 steps[kEights];
#pragma GCC unroll 4
    for (std::uint32_t q = 0; q < kEights; ++q)
        steps[q] = _mm256_loadu_ps(kSlotLineSteps.data() + 8 * q);
    float from = points(0);
    std::uint32_t slot = 0;
    std::uint32_t n = 0;
    for (; n + kSlotLineLength <= frames; ++slot, n += kSlotLineLength)
    {
        const float to = points(slot + 1);
        const __m256 start = _mm256_set1_ps(from);
        const __m256 step = _mm256_set1_ps(SlotLineStep(from, to));
#pragma GCC unroll 4
        for (std::uint32_t q = 0; q < kEights; ++q)
            _mm256_storeu_ps(out + n + 8 * q, _mm256_add_ps(start, _mm256_mul_ps(step, steps[q])));
        from = to;
    }
    if (n == frames)
        return;
    // The last slot, partly: whole groups of eight, then of four, up to the room's end.
    const __m256 start = _mm256_set1_ps(from);
    const __m256 step = _mm256_set1_ps(SlotLineStep(from, points(slot + 1)));
    const std::uint32_t length = SlotLineRoom(frames - n);
    float* const run = out + n;
    std::uint32_t k = 0;
    for (; k + 8 <= length; k += 8)
        _mm256_storeu_ps(run + k, _mm256_add_ps(start, _mm256_mul_ps(step, steps[k / 8])));
    if (k < length)
    {
        // The lower half of the eight steps from k on: k, k + 1, k + 2, k + 3.
        const __m128 low =
            _mm_add_ps(_mm256_castps256_ps128(start),
                       _mm_mul_ps(_mm256_castps256_ps128(step), _mm256_castps256_ps128(steps[k / 8])));
        _mm_storeu_ps(run + k, low);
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

/** The lines through points[0 .. ceil(frames / 32)] into out[0 .. frames - 1]; out has SlotLineRoom(frames)
    floats. Threads: any. */
inline void WriteSlotLines(const float* points, float* out, std::uint32_t frames) noexcept
{
    WriteSlotLinesWith(StoredSlotPoints{points}, out, frames);
}

/** WriteSlotLines through the points base * (source[k] * ratio + floor), each made once as the lines reach
    it: a moving source multiplying one value through one ratio, without the points being stored first.
    Every sample is the one WriteSlotLines gives for the stored points; out has SlotLineRoom(frames) floats.
    Threads: any. */
inline void WriteScaledSlotLines(const float* source, float base, float ratio, float floor, float* out,
                                 std::uint32_t frames) noexcept
{
    WriteSlotLinesWith(ScaledSlotPoints{source, base, ratio, floor}, out, frames);
}
} // namespace vyr::detail

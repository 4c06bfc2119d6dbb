#pragma once

// How one Analog Stack generator reaches the stack's channels: its samples times the linear pan law's two
// factors and its gain, written over the channels (the first generator mixed) or added to them, both sides in
// one pass. The arithmetic is the scalar loop's, sample for sample: (0 + x * factor) for a first write, so a
// zero keeps its sign as the loop gave it, and x * gain before the factor where the gain moves. Four frames a
// vector where the pan holds; a pan that moves takes its sine per sample. Threads: audio.

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr::stackmix
{
inline constexpr float kHalfPi = 1.5707964f;

/** The linear pan law's factors (0.5 each at the centre) of a pan held to -1..1. */
inline void Sides(float pan, float& left, float& right) noexcept
{
    const float s = std::sin(std::clamp(pan, -1.0f, 1.0f) * kHalfPi);
    left = 0.5f - 0.5f * s;
    right = 0.5f + 0.5f * s;
}

/** What a sample adds to a channel: onto its sample, or onto 0 for a first write. */
template <bool kAdd, class T> [[gnu::always_inline]] inline T Onto(T channel, T scaled) noexcept
{
    if constexpr (kAdd)
        return channel + scaled;
    else
        return T{} + scaled;
}

/** x[n] * l into left and x[n] * r into right (null: one channel), the factors holding. */
template <bool kAdd>
void MixHeld(const float* x, float* left, float* right, std::uint32_t n, float l, float r) noexcept
{
    using detail::Float4;
    std::uint32_t i = 0;
    const Float4 l4 = _mm_set1_ps(l);
    const Float4 r4 = _mm_set1_ps(r);
    if (right != nullptr)
    {
        for (; i + 4 <= n; i += 4)
        {
            const Float4 v = detail::Load4(x + i);
            detail::Store4(left + i, Onto<kAdd>(detail::Load4(left + i), v * l4));
            detail::Store4(right + i, Onto<kAdd>(detail::Load4(right + i), v * r4));
        }
        for (; i < n; ++i)
        {
            left[i] = Onto<kAdd>(left[i], x[i] * l);
            right[i] = Onto<kAdd>(right[i], x[i] * r);
        }
        return;
    }
    for (; i + 4 <= n; i += 4)
        detail::Store4(left + i, Onto<kAdd>(detail::Load4(left + i), detail::Load4(x + i) * l4));
    for (; i < n; ++i)
        left[i] = Onto<kAdd>(left[i], x[i] * l);
}

/** Generators 0..count-1 (at most 8) at factors that hold, summed in their order into both channels (right
    null: one channel), written over them: ((0 + x0 * l0) + x1 * l1) + ..., each channel stored once. */
inline void MixHeldAll(const float* const* x, const float* l, const float* r, std::uint32_t count, float* left,
                       float* right, std::uint32_t n) noexcept
{
    using detail::Float4;
    constexpr std::uint32_t kMost = 8;
    count = std::min(count, kMost);
    Float4 l4[kMost];
    Float4 r4[kMost];
    for (std::uint32_t k = 0; k < count; ++k)
    {
        l4[k] = _mm_set1_ps(l[k]);
        r4[k] = _mm_set1_ps(r[k]);
    }
    std::uint32_t i = 0;
    // Sixteen frames a step: eight sums in registers.
    for (; i + 16 <= n; i += 16)
    {
        Float4 sl0 = _mm_setzero_ps(), sl1 = sl0, sl2 = sl0, sl3 = sl0;
        Float4 sr0 = sl0, sr1 = sl0, sr2 = sl0, sr3 = sl0;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            const float* from = x[k] + i;
            const Float4 lk = l4[k];
            const Float4 rk = r4[k];
            const Float4 v0 = detail::Load4(from);
            const Float4 v1 = detail::Load4(from + 4);
            const Float4 v2 = detail::Load4(from + 8);
            const Float4 v3 = detail::Load4(from + 12);
            sl0 = sl0 + v0 * lk;
            sl1 = sl1 + v1 * lk;
            sl2 = sl2 + v2 * lk;
            sl3 = sl3 + v3 * lk;
            sr0 = sr0 + v0 * rk;
            sr1 = sr1 + v1 * rk;
            sr2 = sr2 + v2 * rk;
            sr3 = sr3 + v3 * rk;
        }
        detail::Store4(left + i, sl0);
        detail::Store4(left + i + 4, sl1);
        detail::Store4(left + i + 8, sl2);
        detail::Store4(left + i + 12, sl3);
        if (right != nullptr)
        {
            detail::Store4(right + i, sr0);
            detail::Store4(right + i + 4, sr1);
            detail::Store4(right + i + 8, sr2);
            detail::Store4(right + i + 12, sr3);
        }
    }
    for (; i + 4 <= n; i += 4)
    {
        Float4 sl = _mm_setzero_ps();
        Float4 sr = _mm_setzero_ps();
        for (std::uint32_t k = 0; k < count; ++k)
        {
            const Float4 v = detail::Load4(x[k] + i);
            sl = sl + v * l4[k];
            sr = sr + v * r4[k];
        }
        detail::Store4(left + i, sl);
        if (right != nullptr)
            detail::Store4(right + i, sr);
    }
    for (; i < n; ++i)
    {
        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            sumLeft = sumLeft + x[k][i] * l[k];
            sumRight = sumRight + x[k][i] * r[k];
        }
        left[i] = sumLeft;
        if (right != nullptr)
            right[i] = sumRight;
    }
}

/** (x[n] * gain[n]) * l and * r, the pan holding and the gain moving. */
template <bool kAdd>
void MixMovingGain(const float* x, const float* gain, float* left, float* right, std::uint32_t n, float l,
                   float r) noexcept
{
    using detail::Float4;
    std::uint32_t i = 0;
    const Float4 l4 = _mm_set1_ps(l);
    const Float4 r4 = _mm_set1_ps(r);
    for (; i + 4 <= n; i += 4)
    {
        const Float4 v = detail::Load4(x + i) * detail::Load4(gain + i);
        detail::Store4(left + i, Onto<kAdd>(detail::Load4(left + i), v * l4));
        if (right != nullptr)
            detail::Store4(right + i, Onto<kAdd>(detail::Load4(right + i), v * r4));
    }
    for (; i < n; ++i)
    {
        const float v = x[i] * gain[i];
        left[i] = Onto<kAdd>(left[i], v * l);
        if (right != nullptr)
            right[i] = Onto<kAdd>(right[i], v * r);
    }
}

/** The pan moving (its factors per sample), the gain moving (`gain` non-null) or holding at `held`. */
template <bool kAdd>
void MixMovingPan(const float* x, const float* pan, const float* gain, float held, float* left, float* right,
                  std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        Sides(pan[i], l, r);
        const float v = x[i] * (gain != nullptr ? gain[i] : held);
        left[i] = Onto<kAdd>(left[i], v * l);
        if (right != nullptr)
            right[i] = Onto<kAdd>(right[i], v * r);
    }
}
} // namespace vyr::stackmix

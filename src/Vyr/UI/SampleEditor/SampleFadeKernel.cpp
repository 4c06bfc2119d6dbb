#include "Vyr/UI/SampleEditor/SampleFadeKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Frames per run piece: the frame index fits an int lane, and x + j * d stays exact. */
constexpr uint32_t kGainBlock = 1u << 16;

/** How many positions from x on advance by one constant d exactly. Inside one binade [2^k, 2^(k+1)) every
    double is a multiple of the binade's unit u, so x + step rounds to x plus a fixed number of units (a tie
    rounds to the even multiple, after which the increment repeats): x_j = x + j * d then holds bit for bit,
    since j * d and x + j * d are multiples of u below 2^(k+1) and so exact. At least 1. */
uint32_t ConstantRun(double x, double step, uint32_t remaining, double& d)
{
    d = step;
    // Below step the difference (x + step) - x need not be exact.
    if (remaining < 3 || !(x >= step))
        return 1;
    const double next = x + step;
    d = next - x;
    int exponent = 0;
    std::frexp(x, &exponent);
    const double top = std::ldexp(1.0, exponent);
    // A second step confirms the increment (after a tie from an odd multiple it changes once).
    if (!(next < top) || (next + step) - next != d)
        return 1;
    auto n = static_cast<uint64_t>((top - x) / d);
    while (n > 1 && x + static_cast<double>(n - 1) * d >= top)
        --n;
    while (x + static_cast<double>(n) * d < top)
        ++n;
    return static_cast<uint32_t>(std::clamp<uint64_t>(n, 1, remaining));
}

/** The gains of frames x + j * d and x + (j + 1) * d (the frame index as an integer lane, so no chain of
    dependent double additions), as the two low floats. */
template <bool FadeIn> __m128 PairGains(__m128d base, __m128d increment, __m128i index)
{
    __m128d position = _mm_add_pd(base, _mm_mul_pd(_mm_cvtepi32_pd(index), increment));
    if constexpr (!FadeIn)
        position = _mm_sub_pd(_mm_set1_pd(1.0), position);
    return _mm_cvtpd_ps(position);
}

/** Stores the old values in the copy, when there is one, and the scaled ones in place. */
template <bool Copying> void Store(float* values, float* copy, __m128 old, __m128 gains)
{
    if constexpr (Copying)
        _mm_storeu_ps(copy, old);
    _mm_storeu_ps(values, _mm_mul_ps(old, gains));
}

/** Scales count frames (at most kGainBlock) at positions x + j * d. */
template <bool FadeIn, bool Copying>
void ScaleRun(float* values, float* copy, uint32_t channels, uint32_t count, double x, double d)
{
    const __m128d base = _mm_set1_pd(x);
    const __m128d increment = _mm_set1_pd(d);
    __m128i index = _mm_set_epi32(0, 0, 1, 0);
    uint32_t i = 0;
    if (channels == 2)
    {
        const __m128i two = _mm_set1_epi32(2);
        for (; i + 2 <= count; i += 2, index = _mm_add_epi32(index, two))
        {
            const __m128 gains = PairGains<FadeIn>(base, increment, index);
            const std::size_t at = std::size_t{i} * 2;
            Store<Copying>(values + at, copy + at, _mm_loadu_ps(values + at), _mm_unpacklo_ps(gains, gains));
        }
    }
    else if (channels == 1)
    {
        const __m128i two = _mm_set1_epi32(2);
        const __m128i four = _mm_set1_epi32(4);
        for (; i + 4 <= count; i += 4, index = _mm_add_epi32(index, four))
        {
            const __m128 low = PairGains<FadeIn>(base, increment, index);
            const __m128 high = PairGains<FadeIn>(base, increment, _mm_add_epi32(index, two));
            Store<Copying>(values + i, copy + i, _mm_loadu_ps(values + i), _mm_movelh_ps(low, high));
        }
    }
    for (; i < count; ++i)
    {
        const double position = x + static_cast<double>(i) * d;
        const auto gain = static_cast<float>(FadeIn ? position : 1.0 - position);
        for (uint32_t c = 0; c < channels; ++c)
        {
            const std::size_t at = std::size_t{i} * channels + c;
            if constexpr (Copying)
                copy[at] = values[at];
            values[at] *= gain;
        }
    }
}

template <bool FadeIn>
void ScaleRun(float* values, float* copy, uint32_t channels, uint32_t count, double x, double d)
{
    if (copy != nullptr)
        ScaleRun<FadeIn, true>(values, copy, channels, count, x, d);
    else
        ScaleRun<FadeIn, false>(values, copy, channels, count, x, d);
}
} // namespace

void ApplyLinearFadeRange(float* values, float* copy, uint32_t channels, uint32_t length, uint32_t begin,
                          uint32_t end, double step, bool fadeIn)
{
    // The runs of the whole fade, walked from its start without touching the frames before begin: the same
    // runs, and so the same positions, as the whole pass takes.
    end = std::min(end, length);
    double x = 0.0;
    uint32_t i = 0;
    while (i < end)
    {
        double d = step;
        const uint32_t run = ConstantRun(x, step, length - i, d);
        const uint32_t to = std::min(i + run, end);
        for (uint32_t done = begin > i ? begin - i : 0; i + done < to;)
        {
            const uint32_t count = std::min(to - (i + done), kGainBlock);
            const std::size_t at = (std::size_t{i} + done) * channels;
            float* copyAt = copy != nullptr ? copy + at : nullptr;
            const double first = x + static_cast<double>(done) * d;
            if (fadeIn)
                ScaleRun<true>(values + at, copyAt, channels, count, first, d);
            else
                ScaleRun<false>(values + at, copyAt, channels, count, first, d);
            done += count;
        }
        x = (x + static_cast<double>(run - 1) * d) + step;
        i += run;
    }
}

void ApplyLinearFade(float* values, float* copy, uint32_t channels, uint32_t length, double step, bool fadeIn)
{
    ApplyLinearFadeRange(values, copy, channels, length, 0, length, step, fadeIn);
}
} // namespace vyr

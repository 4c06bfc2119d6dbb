#include "Vyr/DSP/NestedAllpassLine.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace vyr
{
void NestedAllpassLine::TapSet::RemoveSilentTaps() noexcept
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (taps[k].gain != 0.0)
            taps[kept++] = taps[k];
    count = kept;
}

void NestedAllpassLine::Attach(float* memory, std::uint32_t samples) noexcept
{
    buffer = memory;
    length = memory != nullptr ? samples : 0;
    writeIndex = 0;
    Clear();
}

void NestedAllpassLine::Clear() noexcept
{
    if (buffer != nullptr)
        std::memset(buffer, 0, sizeof(float) * length);
    fadeState = kSteady;
    fadePosition = 0;
}

std::uint32_t NestedAllpassLine::Within(std::int64_t delay) const noexcept
{
    // Rounding lets sixteen segments add up to a few samples past the delay: they stay inside the memory.
    const std::int64_t top = std::max<std::int64_t>(1, static_cast<std::int64_t>(length) - 1);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(delay, 1, top));
}

void NestedAllpassLine::SetTaps(const double* lengths, const double* gains) noexcept
{
    std::copy_n(lengths, kJunctions, pendingLengths.begin());
    std::copy_n(gains, kJunctions, pendingGains.begin());
    if (fadeState == kSteady)
    {
        fadeState = kFading;
        StartFade();
    }
    else
        fadeState = kFadingWithWaiting;
}

void NestedAllpassLine::StartFade() noexcept
{
    fadePosition = 0;
    TapSet& current = sets[active];
    TapSet& next = sets[1 - active];
    float total = 0.0f;
    std::int64_t whole[kJunctions];
    for (std::size_t k = 0; k < kJunctions; ++k)
    {
        whole[k] = static_cast<std::int64_t>(pendingLengths[k]);
        total += static_cast<float>(whole[k]);
    }
    const auto outer = static_cast<std::int64_t>(total);
    next.totalDelay = static_cast<std::int32_t>(Within(outer));
    std::int64_t position = outer;
    for (std::size_t k = 0; k < kJunctions; ++k)
    {
        next.taps[k] = Tap{Within(position), pendingGains[k]};
        position -= whole[k];
    }
    next.count = kJunctions;
    // Silent junctions change nothing; dropping them keeps the merged sets within their room.
    current.RemoveSilentTaps();

    // Both sets end with the same positions in the same order; a position missing from one gets gain 0.
    std::array<Tap, kMaxTaps> mergedCurrent;
    std::array<Tap, kMaxTaps> mergedNext;
    std::size_t i = 0, j = 0, m = 0;
    while ((i < current.count || j < next.count) && m < kMaxTaps)
    {
        const std::uint32_t a = i < current.count ? current.taps[i].delay : 0;
        const std::uint32_t b = j < next.count ? next.taps[j].delay : 0;
        if (j >= next.count || (i < current.count && a > b))
        {
            mergedCurrent[m] = current.taps[i++];
            mergedNext[m] = Tap{a, 0.0};
        }
        else if (i >= current.count || b > a)
        {
            mergedCurrent[m] = Tap{b, 0.0};
            mergedNext[m] = next.taps[j++];
        }
        else
        {
            mergedCurrent[m] = current.taps[i++];
            mergedNext[m] = next.taps[j++];
        }
        ++m;
    }
    current.taps = mergedCurrent;
    next.taps = mergedNext;
    current.count = next.count = m;
}

void NestedAllpassLine::FinishFade() noexcept
{
    active = 1 - active;
    sets[active].RemoveSilentTaps();
    fadePosition = 0;
    if (fadeState == kFadingWithWaiting)
    {
        fadeState = kFading;
        StartFade();
    }
    else
        fadeState = kSteady;
}

void NestedAllpassLine::Process(float* samples, std::size_t n) noexcept
{
    if (buffer == nullptr || length < 2)
    {
        std::fill_n(samples, n, 0.0f);
        return;
    }
    while (n > 0)
    {
        if (fadeState == kSteady)
        {
            ProcessSteady(samples, n);
            return;
        }
        // Pieces end exactly where the fade does.
        const std::size_t piece = std::min<std::size_t>(n, fadeLength - fadePosition);
        ProcessFade(samples, piece);
        samples += piece;
        n -= piece;
        if (fadePosition >= fadeLength)
            FinishFade();
    }
}

void NestedAllpassLine::ProcessSteady(float* samples, std::size_t n) noexcept
{
    const TapSet& s = sets[active];
    const std::uint32_t total = std::min<std::uint32_t>(static_cast<std::uint32_t>(s.totalDelay), length - 1);
    std::uint32_t w = writeIndex;
    for (std::size_t i = 0; i < n; ++i)
    {
        float x = samples[i];
        for (std::size_t k = 0; k < s.count; ++k)
        {
            const std::uint32_t d = s.taps[k].delay;
            const std::uint32_t at = w >= d ? w - d : w + length - d;
            const double g = s.taps[k].gain;
            const float y = buffer[at];
            x = static_cast<float>(x - g * y);
            buffer[at] = static_cast<float>(y + g * x);
        }
        const float out = buffer[w >= total ? w - total : w + length - total];
        buffer[w] = x;
        w = w + 1 == length ? 0 : w + 1;
        samples[i] = out;
    }
    writeIndex = w;
}

namespace
{
/** Samples whose junction gains are worked out together, ahead of the serial chain through the junctions. */
constexpr std::size_t kFadeStep = 8;
/** Per junction, its gain at each sample of a step. */
using StepGains = double[NestedAllpassLine::kMaxTaps][kFadeStep];

/*  Samples `first` .. `first + n` of a step, one at a time. With `Wraps` false no read crosses the start of the
   memory, so each junction is one offset from the write position. */
template <bool Wraps>
void FadeStep(float* memory, std::uint32_t size, std::uint32_t& w, const std::uint32_t* delays, std::size_t count,
              const StepGains& gains, const float* fades, std::uint32_t totalA, std::uint32_t totalB,
              float* samples, std::size_t first, std::size_t n) noexcept
{
    for (std::size_t i = first; i < first + n; ++i)
    {
        float* const here = memory + w;
        float x = samples[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::uint32_t d = delays[k];
            float* const cell = Wraps && w < d ? here + (size - d) : here - d;
            const double g = gains[k][i];
            const float y = *cell;
            x = static_cast<float>(x - g * y);
            *cell = static_cast<float>(y + g * x);
        }
        const float outA = Wraps && w < totalA ? here[size - totalA] : *(here - totalA);
        const float outB = Wraps && w < totalB ? here[size - totalB] : *(here - totalB);
        *here = x;
        w = w + 1 == size ? 0 : w + 1;
        samples[i] = outA + (outB - outA) * fades[i];
    }
}

/*  The first `n` (even) samples of a step two at a time, in the two lanes of one register: each sample's chain
   through the junctions is serial, so two run in the time of one. Valid only where neither sample of a pair
   touches a cell the other does (`SamplesAreIndependent`) and no read crosses the start of the memory. Each
   lane rounds as `FadeStep` does, so the result is the same sample by sample. */
void FadeStepInPairs(float* memory, std::uint32_t& w, const std::uint32_t* delays, std::size_t count,
                     const StepGains& gains, const float* fades, std::uint32_t totalA, std::uint32_t totalB,
                     float* samples, std::size_t n) noexcept
{
    for (std::size_t i = 0; i + 1 < n; i += 2)
    {
        float* const here = memory + w;
        __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + i))));
        for (std::size_t k = 0; k < count; ++k)
        {
            float* const cell = here - delays[k];
            const __m128d g = _mm_loadu_pd(&gains[k][i]);
            const __m128d y = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell))));
            x = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x, _mm_mul_pd(g, y))));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cell),
                             _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(y, _mm_mul_pd(g, x)))));
        }
        alignas(16) float last[4];
        _mm_store_ps(last, _mm_cvtpd_ps(x));
        const float outA0 = *(here - totalA);
        const float outB0 = *(here - totalB);
        here[0] = last[0];
        const float outA1 = *(here + 1 - totalA);
        const float outB1 = *(here + 1 - totalB);
        here[1] = last[1];
        w += 2;
        samples[i] = outA0 + (outB0 - outA0) * fades[i];
        samples[i + 1] = outA1 + (outB1 - outA1) * fades[i + 1];
    }
}

bool SamplesAreIndependent(const std::uint32_t* delays, std::size_t count, std::uint32_t totalA,
                           std::uint32_t totalB) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::uint32_t d = delays[k];
        // The merged sets are in falling order; any other order is checked no further.
        if (d < 2 || (k + 1 < count && d < delays[k + 1] + 2) || d == totalA + 1 || d == totalB + 1)
            return false;
    }
    return true;
}
} // namespace

void NestedAllpassLine::ProcessFade(float* samples, std::size_t n) noexcept
{
    const TapSet& a = sets[active];
    const TapSet& b = sets[1 - active];
    const auto totalA = std::min<std::uint32_t>(static_cast<std::uint32_t>(a.totalDelay), length - 1);
    const auto totalB = std::min<std::uint32_t>(static_cast<std::uint32_t>(b.totalDelay), length - 1);
    const float step = 1.0f / static_cast<float>(fadeLength);
    // Per junction its start and its change: the mix of both gains is one multiply-add per sample.
    double from[kMaxTaps];
    double change[kMaxTaps];
    std::uint32_t delays[kMaxTaps];
    std::uint32_t longest = std::max(totalA, totalB);
    const std::size_t count = a.count;
    for (std::size_t k = 0; k < count; ++k)
    {
        from[k] = a.taps[k].gain;
        change[k] = b.taps[k].gain - a.taps[k].gain;
        delays[k] = a.taps[k].delay;
        longest = std::max(longest, delays[k]);
    }
    const bool independent = SamplesAreIndependent(delays, count, totalA, totalB);
    StepGains gains;
    float fades[kFadeStep];
    const std::uint32_t size = length;
    std::uint32_t w = writeIndex;
    std::uint32_t p = fadePosition;
    while (n > 0)
    {
        const std::size_t piece = std::min(n, kFadeStep);
        for (std::size_t i = 0; i < piece; ++i)
        {
            const float f = static_cast<float>(p + static_cast<std::uint32_t>(i)) * step;
            const double fd = f;
            fades[i] = f;
            for (std::size_t k = 0; k < count; ++k)
                gains[k][i] = from[k] + change[k] * fd;
        }
        if (w >= longest && size - w > piece)
        {
            const std::size_t paired = independent ? piece & ~std::size_t{1} : 0;
            FadeStepInPairs(buffer, w, delays, count, gains, fades, totalA, totalB, samples, paired);
            FadeStep<false>(buffer, size, w, delays, count, gains, fades, totalA, totalB, samples, paired,
                            piece - paired);
        }
        else
            FadeStep<true>(buffer, size, w, delays, count, gains, fades, totalA, totalB, samples, 0, piece);
        p += static_cast<std::uint32_t>(piece);
        samples += piece;
        n -= piece;
    }
    fadePosition = p;
    writeIndex = w;
}
} // namespace vyr

#include "Vyr/DSP/PanGainMixer.h"

#include "Vyr/DSP/PanGainMixDestination.h"
#include "Vyr/DSP/SlotLines.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vyr
{
namespace
{
using detail::PanGainMixDestination;

// The pan laws' constants are single-precision values of pi/2, pi/4 and pi; the factors they give at the
// centre and the edges (0.5, 0.70710677, 1, 0) are part of how programs sound.
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kPi = 3.1415927f;

// Per-frame factors are worked out this many frames at a time on the stack, so the mixing itself runs as
// vector calls.
constexpr std::size_t kChunk = 64;

struct PanFactors
{
    float left;
    float right;
};

PanFactors LinearLawFactors(float pan) noexcept
{
    if (pan == 0.0f)
        return {0.5f, 0.5f};
    const float s = 0.5f * std::sin(pan * kHalfPi);
    return {0.5f - s, 0.5f + s};
}

// Most voices sit at the centre: its factor is worked out once, by the same sine.
const float kEqualPowerCentre = std::sin(kQuarterPi);

PanFactors EqualPowerLawFactors(float pan) noexcept
{
    if (pan == 0.0f)
        return {kEqualPowerCentre, kEqualPowerCentre};
    const float q = pan * kQuarterPi;
    return {std::sin(kQuarterPi - q), std::sin(kQuarterPi + q)};
}

// Balance of a stereo source: the side the pan points to keeps unity, the other follows a raised cosine.
PanFactors BalanceFactors(float pan) noexcept
{
    const float left = pan < 0.0f ? 1.0f : 0.5f + 0.5f * std::sin(pan * kPi + kHalfPi);
    const float right = pan > 0.0f ? 1.0f : 0.5f + 0.5f * std::sin(pan * (-kPi) + kHalfPi);
    return {left, right};
}

/** One destination channel from one source channel with a factor that holds for the whole call:
    out = src x factor x gain. */
void MixWithFactor(const PanGainMixer& mixer, const float* src, float* dst, std::size_t n, float factor,
                   bool overwrite) noexcept
{
    if (mixer.constantGain)
    {
        const float f = factor * mixer.gain;
        if (overwrite)
        {
            if (f == 0.0f)
                VecZero(n, dst);
            else if (f == 1.0f)
                VecCopy(n, src, dst);
            else
                VecScale(n, src, dst, f);
        }
        else if (f == 1.0f)
            VecAddInPlace(n, src, dst);
        else if (f != 0.0f)
            VecAddScaled(dst, src, n, f);
        return;
    }

    const float* gains = mixer.gainCurve;
    if (overwrite)
    {
        VecMul(n, src, gains, dst);
        if (factor != 1.0f)
            VecScaleInPlace(n, dst, factor);
        return;
    }
    if (factor == 1.0f)
    {
        VecAddProduct(n, gains, src, dst);
        return;
    }
    if (factor == 0.0f)
        return;
    // dst += (gain x factor) x src, the factor folded into the gains a chunk at a time.
    float scaledGains[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk)
    {
        const std::size_t count = std::min(kChunk, n - start);
        VecScale(count, gains + start, scaledGains, factor);
        VecAddProduct(count, scaledGains, src + start, dst + start);
    }
}

/** Two destination channels with factors that follow the pan curve: out = src x gain x factor(pan). A
    mono source passes the same pointer twice. */
template <class FactorsOfPan>
void MixWithPanCurve(const PanGainMixer& mixer, const float* srcLeft, const float* srcRight, float* dstLeft,
                     float* dstRight, std::size_t n, bool overwrite, FactorsOfPan factorsOf) noexcept
{
    float left[kChunk];
    float right[kChunk];
    float scaledLeft[kChunk];
    float scaledRight[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk)
    {
        const std::size_t count = std::min(kChunk, n - start);
        for (std::size_t i = 0; i < count; ++i)
        {
            const PanFactors factors = factorsOf(mixer.panCurve[start + i]);
            left[i] = factors.left;
            right[i] = factors.right;
        }
        const auto applyGain = [&](const float* src, float* scaled)
        {
            if (mixer.constantGain)
                VecScale(count, src + start, scaled, mixer.gain);
            else
                VecMul(count, src + start, mixer.gainCurve + start, scaled);
        };
        applyGain(srcLeft, scaledLeft);
        const float* sourceRight = scaledLeft;
        if (srcRight != srcLeft)
        {
            applyGain(srcRight, scaledRight);
            sourceRight = scaledRight;
        }
        if (overwrite)
        {
            VecMul(count, scaledLeft, left, dstLeft + start);
            VecMul(count, sourceRight, right, dstRight + start);
        }
        else
        {
            VecAddProduct(count, scaledLeft, left, dstLeft + start);
            VecAddProduct(count, sourceRight, right, dstRight + start);
        }
    }
}

/** The one-pass form of MixMonoGainFirst: out (+)= (src x gain) x factor on both sides. Eight lanes with
    AVX2, four with SSE; every lane rounds as the scalar form does. */
template <bool kCurve, bool kOverwrite>
void MixMonoGainFirstTail(const float* src, const float* gains, float gain, PanFactors factors, float* left,
                          float* right, std::size_t from, std::size_t n) noexcept
{
    for (std::size_t i = from; i < n; ++i)
    {
        const float voiced = src[i] * (kCurve ? gains[i] : gain);
        left[i] = kOverwrite ? voiced * factors.left : left[i] + voiced * factors.left;
        right[i] = kOverwrite ? voiced * factors.right : right[i] + voiced * factors.right;
    }
}

template <bool kCurve, bool kOverwrite>
__attribute__((target("avx2"))) void MixMonoGainFirstAvx2(const float* src, const float* gains, float gain,
                                                          PanFactors factors, float* left, float* right,
                                                          std::size_t n) noexcept
{
    const __m256 left8 = _mm256_set1_ps(factors.left);
    const __m256 right8 = _mm256_set1_ps(factors.right);
    const __m256 gain8 = _mm256_set1_ps(gain);
    const auto step = [&](std::size_t at) __attribute__((always_inline, target("avx2")))
    {
        __m256 voiced = _mm256_loadu_ps(src + at);
        if constexpr (kCurve)
            voiced = _mm256_mul_ps(voiced, _mm256_loadu_ps(gains + at));
        else
            voiced = _mm256_mul_ps(voiced, gain8);
        __m256 l = _mm256_mul_ps(voiced, left8);
        __m256 r = _mm256_mul_ps(voiced, right8);
        if constexpr (!kOverwrite)
        {
            l = _mm256_add_ps(_mm256_loadu_ps(left + at), l);
            r = _mm256_add_ps(_mm256_loadu_ps(right + at), r);
        }
        _mm256_storeu_ps(left + at, l);
        _mm256_storeu_ps(right + at, r);
    };
    // Sixteen frames a turn (a voice's block is whole turns), the lanes as independent as eight at a time.
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        step(i);
        step(i + 8);
    }
    if (i + 8 <= n)
    {
        step(i);
        i += 8;
    }
    if (i == n)
        return;
    // The last frames as one masked step: the lanes round as the loop's do, and nothing past n is touched.
    alignas(32) static constexpr std::int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                            0,  0,  0,  0,  0,  0,  0,  0};
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - (n - i)));
    __m256 voiced = _mm256_maskload_ps(src + i, mask);
    if constexpr (kCurve)
        voiced = _mm256_mul_ps(voiced, _mm256_maskload_ps(gains + i, mask));
    else
        voiced = _mm256_mul_ps(voiced, gain8);
    __m256 l = _mm256_mul_ps(voiced, left8);
    __m256 r = _mm256_mul_ps(voiced, right8);
    if constexpr (!kOverwrite)
    {
        l = _mm256_add_ps(_mm256_maskload_ps(left + i, mask), l);
        r = _mm256_add_ps(_mm256_maskload_ps(right + i, mask), r);
    }
    _mm256_maskstore_ps(left + i, mask, l);
    _mm256_maskstore_ps(right + i, mask, r);
}

template <bool kCurve, bool kOverwrite>
void MixMonoGainFirstSse(const float* src, const float* gains, float gain, PanFactors factors, float* left,
                         float* right, std::size_t n) noexcept
{
    using detail::Float4;
    const Float4 left4 = _mm_set1_ps(factors.left);
    const Float4 right4 = _mm_set1_ps(factors.right);
    const Float4 gain4 = _mm_set1_ps(gain);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 voiced = detail::Load4(src + i);
        if constexpr (kCurve)
            voiced = _mm_mul_ps(voiced, detail::Load4(gains + i));
        else
            voiced = _mm_mul_ps(voiced, gain4);
        Float4 l = _mm_mul_ps(voiced, left4);
        Float4 r = _mm_mul_ps(voiced, right4);
        if constexpr (!kOverwrite)
        {
            l = _mm_add_ps(detail::Load4(left + i), l);
            r = _mm_add_ps(detail::Load4(right + i), r);
        }
        detail::Store4(left + i, l);
        detail::Store4(right + i, r);
    }
    MixMonoGainFirstTail<kCurve, kOverwrite>(src, gains, gain, factors, left, right, i, n);
}

template <bool kCurve, bool kOverwrite>
[[gnu::always_inline]] inline void MixMonoGainFirstPass(bool avx2, const float* src, const float* gains,
                                                        float gain, PanFactors factors, float* left,
                                                        float* right, std::size_t n) noexcept
{
    if (avx2)
        MixMonoGainFirstAvx2<kCurve, kOverwrite>(src, gains, gain, factors, left, right, n);
    else
        MixMonoGainFirstSse<kCurve, kOverwrite>(src, gains, gain, factors, left, right, n);
}

/** How both channels of a stereo voice reach a stereo destination in one pass: MixWithFactor's arithmetic
    for a factor of 1 (the source as it is), another factor that holds, or the gain curve at a factor of 1
    (the curve times the source). */
enum class StereoForm
{
    Unity,
    Scaled,
    Curve,
};

template <StereoForm kForm, bool kOverwrite>
inline float StereoLane(float src, float dst, float factor, float gain) noexcept
{
    float voiced = src;
    if constexpr (kForm == StereoForm::Scaled)
        voiced = src * factor;
    else if constexpr (kForm == StereoForm::Curve)
        voiced = kOverwrite ? src * gain : gain * src;
    return kOverwrite ? voiced : dst + voiced;
}

template <StereoForm kForm, bool kOverwrite>
void MixStereoTail(const float* srcLeft, const float* srcRight, const float* gains, PanFactors factors,
                   float* left, float* right, std::size_t from, std::size_t n) noexcept
{
    for (std::size_t i = from; i < n; ++i)
    {
        const float gain = kForm == StereoForm::Curve ? gains[i] : 1.0f;
        left[i] = StereoLane<kForm, kOverwrite>(srcLeft[i], left[i], factors.left, gain);
        right[i] = StereoLane<kForm, kOverwrite>(srcRight[i], right[i], factors.right, gain);
    }
}

template <StereoForm kForm, bool kOverwrite>
__attribute__((target("avx2"))) void MixStereoAvx2(const float* srcLeft, const float* srcRight,
                                                   const float* gains, PanFactors factors, float* left,
                                                   float* right, std::size_t n) noexcept
{
    const __m256 left8 = _mm256_set1_ps(factors.left);
    const __m256 right8 = _mm256_set1_ps(factors.right);
    const auto step = [&](const float* in, float* out, __m256 factor, std::size_t at)
        __attribute__((always_inline, target("avx2")))
    {
        const __m256 x = _mm256_loadu_ps(in + at);
        __m256 voiced = x;
        if constexpr (kForm == StereoForm::Scaled)
            voiced = _mm256_mul_ps(x, factor);
        else if constexpr (kForm == StereoForm::Curve)
            voiced = kOverwrite ? _mm256_mul_ps(x, _mm256_loadu_ps(gains + at))
                                : _mm256_mul_ps(_mm256_loadu_ps(gains + at), x);
        if constexpr (!kOverwrite)
            voiced = _mm256_add_ps(_mm256_loadu_ps(out + at), voiced);
        _mm256_storeu_ps(out + at, voiced);
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        step(srcLeft, left, left8, i);
        step(srcRight, right, right8, i);
    }
    MixStereoTail<kForm, kOverwrite>(srcLeft, srcRight, gains, factors, left, right, i, n);
}

template <StereoForm kForm, bool kOverwrite>
void MixStereoSse(const float* srcLeft, const float* srcRight, const float* gains, PanFactors factors,
                  float* left, float* right, std::size_t n) noexcept
{
    using detail::Float4;
    const Float4 left4 = _mm_set1_ps(factors.left);
    const Float4 right4 = _mm_set1_ps(factors.right);
    const auto step = [&](const float* in, float* out, Float4 factor, std::size_t at)
        __attribute__((always_inline))
    {
        const Float4 x = detail::Load4(in + at);
        Float4 voiced = x;
        if constexpr (kForm == StereoForm::Scaled)
            voiced = _mm_mul_ps(x, factor);
        else if constexpr (kForm == StereoForm::Curve)
            voiced = kOverwrite ? _mm_mul_ps(x, detail::Load4(gains + at))
                                : _mm_mul_ps(detail::Load4(gains + at), x);
        if constexpr (!kOverwrite)
            voiced = _mm_add_ps(detail::Load4(out + at), voiced);
        detail::Store4(out + at, voiced);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        step(srcLeft, left, left4, i);
        step(srcRight, right, right4, i);
    }
    MixStereoTail<kForm, kOverwrite>(srcLeft, srcRight, gains, factors, left, right, i, n);
}

template <StereoForm kForm>
[[gnu::always_inline]] inline void MixStereoPass(bool avx2, bool overwrite, const float* const* src,
                                                 const float* gains, PanFactors factors, float* left,
                                                 float* right, std::size_t n) noexcept
{
    // The source's two pointers go by value: the kernels' stores may alias anything, and would have them
    // read again at every step.
    const float* srcLeft = src[0];
    const float* srcRight = src[1];
    if (avx2)
        overwrite ? MixStereoAvx2<kForm, true>(srcLeft, srcRight, gains, factors, left, right, n)
                  : MixStereoAvx2<kForm, false>(srcLeft, srcRight, gains, factors, left, right, n);
    else
        overwrite ? MixStereoSse<kForm, true>(srcLeft, srcRight, gains, factors, left, right, n)
                  : MixStereoSse<kForm, false>(srcLeft, srcRight, gains, factors, left, right, n);
}

/** MixMonoGainFirstAvx2 with the gain drawn lane by lane from its lines: each lane's gain is the very value
    WriteSlotLines stores there, so the samples are those of the curve's kernel. A stereo source (kStereo,
    a centred balance: unity factors) takes each side's own samples times the gain, as the curve's unity mix
    of each channel does. */
template <bool kOverwrite, bool kStereo>
__attribute__((target("avx2"))) void MixGainLinesAvx2(const float* srcLeft, const float* srcRight,
                                                      detail::ScaledSlotPoints points, PanFactors factors,
                                                      float* left, float* right, std::size_t n) noexcept
{
    using detail::kSlotLineLength;
    const __m256 left8 = _mm256_set1_ps(factors.left);
    const __m256 right8 = _mm256_set1_ps(factors.right);
    // Read from the table where they are used: no copy on an aligned stack frame.
    const auto steps = [](std::size_t q) __attribute__((always_inline, target("avx2")))
    { return _mm256_loadu_ps(detail::kSlotLineSteps.data() + 8 * q); };
    // The two sides at `at` (only the lanes of `mask`, where given): the source times the gain, and the
    // destination's samples added unless they are written over.
    const auto voice = [&](std::size_t at, __m256 gain, __m256& l, __m256& r, const __m256i* mask)
                           __attribute__((always_inline, target("avx2")))
    {
        const auto load = [&](const float* from) __attribute__((always_inline, target("avx2")))
        { return mask != nullptr ? _mm256_maskload_ps(from + at, *mask) : _mm256_loadu_ps(from + at); };
        if constexpr (kStereo)
        {
            l = _mm256_mul_ps(load(srcLeft), gain);
            r = _mm256_mul_ps(load(srcRight), gain);
        }
        else
        {
            const __m256 voiced = _mm256_mul_ps(load(srcLeft), gain);
            l = _mm256_mul_ps(voiced, left8);
            r = _mm256_mul_ps(voiced, right8);
        }
        if constexpr (!kOverwrite)
        {
            l = _mm256_add_ps(load(left), l);
            r = _mm256_add_ps(load(right), r);
        }
    };
    const auto mix = [&](std::size_t at, __m256 gain) __attribute__((always_inline, target("avx2")))
    {
        __m256 l;
        __m256 r;
        voice(at, gain, l, r, nullptr);
        _mm256_storeu_ps(left + at, l);
        _mm256_storeu_ps(right + at, r);
    };
    float from = points(0);
    std::uint32_t slot = 0;
    std::size_t i = 0;
    for (; i + kSlotLineLength <= n; i += kSlotLineLength, ++slot)
    {
        const float to = points(slot + 1);
        const __m256 start = _mm256_set1_ps(from);
        const __m256 rise = _mm256_set1_ps(detail::SlotLineStep(from, to));
#pragma GCC unroll 4
        for (std::uint32_t q = 0; q < kSlotLineLength / 8; ++q)
            mix(i + 8 * q, _mm256_add_ps(start, _mm256_mul_ps(rise, steps(q))));
        from = to;
    }
    if (i == n)
        return;
    // The last slot, partly: whole eights, then one masked step that touches nothing past n.
    const __m256 start = _mm256_set1_ps(from);
    const __m256 rise = _mm256_set1_ps(detail::SlotLineStep(from, points(slot + 1)));
    std::size_t k = 0;
    for (; i + k + 8 <= n; k += 8)
        mix(i + k, _mm256_add_ps(start, _mm256_mul_ps(rise, steps(k / 8))));
    if (i + k == n)
        return;
    i += k;
    alignas(32) static constexpr std::int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                            0,  0,  0,  0,  0,  0,  0,  0};
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - (n - i)));
    __m256 l;
    __m256 r;
    voice(i, _mm256_add_ps(start, _mm256_mul_ps(rise, steps(k / 8))), l, r, &mask);
    _mm256_maskstore_ps(left + i, mask, l);
    _mm256_maskstore_ps(right + i, mask, r);
}

/** MixGainLinesAvx2 four lanes at a time, the last few frames one by one. */
template <bool kOverwrite, bool kStereo>
void MixGainLinesSse(const float* srcLeft, const float* srcRight, detail::ScaledSlotPoints points,
                     PanFactors factors, float* left, float* right, std::size_t n) noexcept
{
    using detail::Float4;
    using detail::kSlotLineLength;
    const Float4 left4 = _mm_set1_ps(factors.left);
    const Float4 right4 = _mm_set1_ps(factors.right);
    float from = points(0);
    std::uint32_t slot = 0;
    for (std::size_t i = 0; i < n; i += kSlotLineLength, ++slot)
    {
        const float to = points(slot + 1);
        const float rise = detail::SlotLineStep(from, to);
        const Float4 start4 = _mm_set1_ps(from);
        const Float4 rise4 = _mm_set1_ps(rise);
        const std::size_t length = std::min<std::size_t>(kSlotLineLength, n - i);
        std::size_t k = 0;
        for (; k + 4 <= length; k += 4)
        {
            const Float4 gain = start4 + rise4 * detail::Load4(detail::kSlotLineSteps.data() + k);
            Float4 l;
            Float4 r;
            if constexpr (kStereo)
            {
                l = _mm_mul_ps(detail::Load4(srcLeft + i + k), gain);
                r = _mm_mul_ps(detail::Load4(srcRight + i + k), gain);
            }
            else
            {
                const Float4 voiced = _mm_mul_ps(detail::Load4(srcLeft + i + k), gain);
                l = _mm_mul_ps(voiced, left4);
                r = _mm_mul_ps(voiced, right4);
            }
            if constexpr (!kOverwrite)
            {
                l = _mm_add_ps(detail::Load4(left + i + k), l);
                r = _mm_add_ps(detail::Load4(right + i + k), r);
            }
            detail::Store4(left + i + k, l);
            detail::Store4(right + i + k, r);
        }
        for (; k < length; ++k)
        {
            const float gain = from + rise * static_cast<float>(k);
            const std::size_t at = i + k;
            const float l = kStereo ? srcLeft[at] * gain : srcLeft[at] * gain * factors.left;
            const float r = kStereo ? srcRight[at] * gain : srcLeft[at] * gain * factors.right;
            left[at] = kOverwrite ? l : left[at] + l;
            right[at] = kOverwrite ? r : right[at] + r;
        }
        from = to;
    }
}

/** The lines kernel for the processor's path and the destination's state. */
template <bool kStereo>
void MixGainLines(bool avx2, bool overwrite, const float* srcLeft, const float* srcRight,
                  const detail::ScaledSlotPoints& points, PanFactors factors, float* left, float* right,
                  std::size_t n) noexcept
{
    if (avx2)
        overwrite ? MixGainLinesAvx2<true, kStereo>(srcLeft, srcRight, points, factors, left, right, n)
                  : MixGainLinesAvx2<false, kStereo>(srcLeft, srcRight, points, factors, left, right, n);
    else
        overwrite ? MixGainLinesSse<true, kStereo>(srcLeft, srcRight, points, factors, left, right, n)
                  : MixGainLinesSse<false, kStereo>(srcLeft, srcRight, points, factors, left, right, n);
}

/** MixMonoGainFirst with a zero gain or a silent side: scaled a chunk at a time, so the zeros come out
    exactly as the unity mix writes them. Out of line, keeping its stack off the one-pass route. */
[[gnu::noinline]] void MixMonoGainFirstChunked(const PanGainMixer& mixer, const float* src, float* dstLeft,
                                               float* dstRight, std::size_t n, PanFactors factors,
                                               bool overwrite) noexcept
{
    PanGainMixer unity;
    float scaled[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk)
    {
        const std::size_t count = std::min(kChunk, n - start);
        if (!mixer.constantGain)
            VecMul(count, src + start, mixer.gainCurve + start, scaled);
        else if (mixer.gain == 0.0f)
            VecZero(count, scaled);
        else
            VecScale(count, src + start, scaled, mixer.gain);
        MixWithFactor(unity, scaled, dstLeft + start, count, factors.left, overwrite);
        MixWithFactor(unity, scaled, dstRight + start, count, factors.right, overwrite);
    }
}

/** A mono source into two channels, the gain first: the same products as scaling the source's own bus by
    the gain and then mixing it at unity. */
void MixMonoGainFirst(const PanGainMixer& mixer, const float* src, float* dstLeft, float* dstRight,
                      std::size_t n, PanFactors factors, bool overwrite) noexcept
{
    // The usual case in one pass: both sides sound and the gain is a curve or a plain factor.
    if (factors.left == 0.0f || factors.right == 0.0f || (mixer.constantGain && mixer.gain == 0.0f))
    {
        MixMonoGainFirstChunked(mixer, src, dstLeft, dstRight, n, factors, overwrite);
        return;
    }
    const float* gains = mixer.gainCurve;
    const float gain = mixer.gain;
    const bool avx2 = GetInt16ConversionPath() == Int16ConversionPath::Avx2;
    if (!mixer.constantGain)
        overwrite ? MixMonoGainFirstPass<true, true>(avx2, src, gains, gain, factors, dstLeft, dstRight, n)
                  : MixMonoGainFirstPass<true, false>(avx2, src, gains, gain, factors, dstLeft, dstRight, n);
    else
        overwrite ? MixMonoGainFirstPass<false, true>(avx2, src, gains, gain, factors, dstLeft, dstRight, n)
                  : MixMonoGainFirstPass<false, false>(avx2, src, gains, gain, factors, dstLeft, dstRight, n);
}

/** A mono source into two channels with a pan that holds for the call, by the mixer's law. */
void MixMonoConstantPan(const PanGainMixer& mixer, const float* src, float* dstLeft, float* dstRight,
                        std::size_t n, bool overwrite) noexcept
{
    const PanFactors factors =
        mixer.law == PanGainMixer::kLinearLaw ? LinearLawFactors(mixer.pan) : EqualPowerLawFactors(mixer.pan);
    if (mixer.gainFirst && !(mixer.constantGain && mixer.gain == 1.0f))
    {
        MixMonoGainFirst(mixer, src, dstLeft, dstRight, n, factors, overwrite);
        return;
    }
    MixWithFactor(mixer, src, dstLeft, n, factors.left, overwrite);
    MixWithFactor(mixer, src, dstRight, n, factors.right, overwrite);
}

template <class FactorsOfPan>
void MixIntoStereo(const PanGainMixer& mixer, const float* srcLeft, const float* srcRight, Bus& destination,
                   std::size_t n, FactorsOfPan factorsOf) noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::OverwriteOrAdd);
    if (!mixer.constantPan)
    {
        MixWithPanCurve(mixer, srcLeft, srcRight, out.Channel(0), out.Channel(1), n, out.Overwrites(),
                        factorsOf);
        return;
    }
    const PanFactors factors = factorsOf(mixer.pan);
    if (mixer.gainFirst && srcLeft == srcRight && !(mixer.constantGain && mixer.gain == 1.0f))
    {
        MixMonoGainFirst(mixer, srcLeft, out.Channel(0), out.Channel(1), n, factors, out.Overwrites());
        return;
    }
    MixWithFactor(mixer, srcLeft, out.Channel(0), n, factors.left, out.Overwrites());
    MixWithFactor(mixer, srcRight, out.Channel(1), n, factors.right, out.Overwrites());
}

// The steady routes' kernels: the one-pass kernels MixMonoIntoStereoAt and MixStereoIntoStereoAt choose,
// behind one signature.
using SteadyRoute = PanGainMixer::SteadyRoute;

template <bool kAvx2, bool kOverwrite>
void SteadyMonoGain(const SteadyRoute& route, const float* const* source, float* left, float* right,
                    std::size_t n) noexcept
{
    const PanFactors factors{route.leftFactor, route.rightFactor};
    if constexpr (kAvx2)
        MixMonoGainFirstAvx2<false, kOverwrite>(source[0], nullptr, route.gain, factors, left, right, n);
    else
        MixMonoGainFirstSse<false, kOverwrite>(source[0], nullptr, route.gain, factors, left, right, n);
}

template <bool kStereo, bool kAvx2, bool kOverwrite>
void SteadyLines(const SteadyRoute& route, const float* const* source, float* left, float* right,
                 std::size_t n) noexcept
{
    const PanFactors factors{route.leftFactor, route.rightFactor};
    const float* srcRight = kStereo ? source[1] : source[0];
    if constexpr (kAvx2)
        MixGainLinesAvx2<kOverwrite, kStereo>(source[0], srcRight, *route.gainLines, factors, left, right, n);
    else
        MixGainLinesSse<kOverwrite, kStereo>(source[0], srcRight, *route.gainLines, factors, left, right, n);
}

template <StereoForm kForm, bool kAvx2, bool kOverwrite>
void SteadyStereo(const SteadyRoute& route, const float* const* source, float* left, float* right,
                  std::size_t n) noexcept
{
    const PanFactors factors{route.leftFactor, route.rightFactor};
    if constexpr (kAvx2)
        MixStereoAvx2<kForm, kOverwrite>(source[0], source[1], nullptr, factors, left, right, n);
    else
        MixStereoSse<kForm, kOverwrite>(source[0], source[1], nullptr, factors, left, right, n);
}

constexpr SteadyRoute::Kernel kSteadyMonoGain[2][2] = {
    {SteadyMonoGain<false, false>, SteadyMonoGain<false, true>},
    {SteadyMonoGain<true, false>, SteadyMonoGain<true, true>}};
constexpr SteadyRoute::Kernel kSteadyMonoLines[2][2] = {
    {SteadyLines<false, false, false>, SteadyLines<false, false, true>},
    {SteadyLines<false, true, false>, SteadyLines<false, true, true>}};
constexpr SteadyRoute::Kernel kSteadyStereoLines[2][2] = {
    {SteadyLines<true, false, false>, SteadyLines<true, false, true>},
    {SteadyLines<true, true, false>, SteadyLines<true, true, true>}};
constexpr SteadyRoute::Kernel kSteadyStereoUnity[2][2] = {
    {SteadyStereo<StereoForm::Unity, false, false>, SteadyStereo<StereoForm::Unity, false, true>},
    {SteadyStereo<StereoForm::Unity, true, false>, SteadyStereo<StereoForm::Unity, true, true>}};
constexpr SteadyRoute::Kernel kSteadyStereoScaled[2][2] = {
    {SteadyStereo<StereoForm::Scaled, false, false>, SteadyStereo<StereoForm::Scaled, false, true>},
    {SteadyStereo<StereoForm::Scaled, true, false>, SteadyStereo<StereoForm::Scaled, true, true>}};

bool IsSurroundLayout(std::int32_t layout) noexcept
{
    return (layout >= 4 && layout <= 8) || layout == 12 || layout == 13;
}

bool HasMixMatrixSource(std::int32_t layout) noexcept
{
    return (layout >= 3 && layout <= 8) || layout == 12 || layout == 13;
}
} // namespace

bool PanGainMixer::DrawGainLines(MemoryPool& scratch, std::uint32_t n, PanGainMixer& drawn) const noexcept
{
    float* curve = scratch.AllocateArray<float>(detail::SlotLineRoom(n));
    if (curve == nullptr)
        return false;
    if (n > 0)
        detail::WriteSlotLinesWith(*gainLines, curve, n);
    drawn = *this;
    drawn.gainLines = nullptr;
    drawn.constantGain = false;
    drawn.gainCurve = curve;
    return true;
}

void PanGainMixer::MixIntoAtAnyLayout(const Bus& source, Bus& destination, std::uint32_t offset,
                                      std::uint32_t n, MemoryPool& scratch) const noexcept
{
    if (offset == 0)
    {
        MixInto(source, destination, n, scratch);
        return;
    }
    const auto available = static_cast<std::uint32_t>(std::max(destination.GetNumFrames(), 0));
    if (source.IsSilent() || offset >= available || destination.GetChannels() == nullptr)
        return;
    n = std::min(n, available - offset);
    MemoryPool::ScopedPosition position(scratch);
    const auto channelCount = static_cast<std::size_t>(destination.GetNumChannels());
    float** shifted = scratch.AllocateArray<float*>(channelCount);
    if (shifted == nullptr)
        return;
    // A view of the destination from `offset` on; a silent destination keeps its copy-in mix.
    const bool destinationWasSilent = destination.IsSilent();
    float* const* channels = destination.GetWritePointers();
    for (std::size_t k = 0; k < channelCount; ++k)
        shifted[k] = channels[k] != nullptr ? channels[k] + offset : nullptr;
    Bus view(destination.GetLayout(), static_cast<int>(n), shifted);
    view.SetSilent(destinationWasSilent);
    MixInto(source, view, n, scratch);
}

// The route MixInto takes for these layouts, reached straight.
void PanGainMixer::MixMonoIntoStereoAt(const Bus& source, Bus& destination, std::uint32_t offset,
                                       std::uint32_t n, MemoryPool& scratch) const noexcept
{
    // The processor's path is asked first, while nothing else is live across the call.
    const bool avx2 = GetInt16ConversionPath() == Int16ConversionPath::Avx2;
    Landing to{};
    if (!LandAt(source, destination, offset, n, to))
        return;
    const auto [left, right, overwrite] = to;
    const float* src = source.GetChannels()[0];
    // A voice's own gain, first, at a pan that leaves both sides sounding: the one-pass kernel, chosen here.
    const PanFactors factors = law == kLinearLaw ? LinearLawFactors(pan) : EqualPowerLawFactors(pan);
    const bool curve = !constantGain;
    if (gainFirst && factors.left != 0.0f && factors.right != 0.0f &&
        (curve || (gain != 1.0f && gain != 0.0f)))
    {
        if (gainLines != nullptr)
            MixGainLines<false>(avx2, overwrite, src, src, *gainLines, factors, left, right, n);
        else if (curve)
            overwrite
                ? MixMonoGainFirstPass<true, true>(avx2, src, gainCurve, gain, factors, left, right, n)
                : MixMonoGainFirstPass<true, false>(avx2, src, gainCurve, gain, factors, left, right, n);
        else
            overwrite
                ? MixMonoGainFirstPass<false, true>(avx2, src, gainCurve, gain, factors, left, right, n)
                : MixMonoGainFirstPass<false, false>(avx2, src, gainCurve, gain, factors, left, right, n);
        return;
    }
    if (gainLines != nullptr)
    {
        MemoryPool::ScopedPosition position(scratch);
        PanGainMixer drawn;
        if (DrawGainLines(scratch, n, drawn))
            MixMonoConstantPan(drawn, src, left, right, n, overwrite);
        return;
    }
    MixMonoConstantPan(*this, src, left, right, n, overwrite);
}

void PanGainMixer::MixStereoIntoStereoAt(const Bus& source, Bus& destination, std::uint32_t offset,
                                         std::uint32_t n, MemoryPool& scratch) const noexcept
{
    // A stereo view over one buffer twice takes the mono kernel in MixIntoStereo, and gain lines off the
    // centre are drawn first: the general route for both.
    const float* const* channels = source.GetChannels();
    if ((gainLines != nullptr && pan != 0.0f) || (gainFirst && channels != nullptr && channels[0] == channels[1]))
    {
        MixIntoAtAnyLayout(source, destination, offset, n, scratch);
        return;
    }
    const bool avx2 = GetInt16ConversionPath() == Int16ConversionPath::Avx2;
    Landing to{};
    if (!LandAt(source, destination, offset, n, to))
        return;
    const auto [left, right, overwrite] = to;
    if (gainLines != nullptr)
    {
        // The centred balance's unity factors: each side times the gain, its lines drawn as the mix goes.
        MixGainLines<true>(avx2, overwrite, channels[0], channels[1], *gainLines, {1.0f, 1.0f}, left, right, n);
        return;
    }
    // MixStereoToStereo's factors and MixWithFactor's arithmetic, both channels in one pass where both take
    // the same form (eight lanes with AVX2, four with SSE, rounding alike).
    const PanFactors factors = pan == 0.0f ? PanFactors{1.0f, 1.0f} : BalanceFactors(pan);
    if (constantGain)
    {
        const PanFactors scaled{factors.left * gain, factors.right * gain};
        if (scaled.left == 1.0f && scaled.right == 1.0f)
        {
            MixStereoPass<StereoForm::Unity>(avx2, overwrite, channels, nullptr, scaled, left, right, n);
            return;
        }
        if (scaled.left != 1.0f && scaled.right != 1.0f && scaled.left != 0.0f && scaled.right != 0.0f)
        {
            MixStereoPass<StereoForm::Scaled>(avx2, overwrite, channels, nullptr, scaled, left, right, n);
            return;
        }
    }
    else if (factors.left == 1.0f && factors.right == 1.0f)
    {
        MixStereoPass<StereoForm::Curve>(avx2, overwrite, channels, gainCurve, factors, left, right, n);
        return;
    }
    MixWithFactor(*this, channels[0], left, n, factors.left, overwrite);
    MixWithFactor(*this, channels[1], right, n, factors.right, overwrite);
}

bool PanGainMixer::PlanSteadyRoute(ChannelLayout source, SteadyRoute& route) const noexcept
{
    // MixMonoIntoStereoAt's and MixStereoIntoStereoAt's choices for a constant pan, made once, the processor
    // path's among them.
    route = SteadyRoute{};
    const std::size_t path = GetInt16ConversionPath() == Int16ConversionPath::Avx2 ? 1 : 0;
    if (!constantPan || (gainLines == nullptr && (!constantGain || gain == 0.0f)))
        return false;
    route.gainLines = gainLines;
    route.gain = gain;
    if (source == ChannelLayout::Mono)
    {
        const PanFactors factors = law == kLinearLaw ? LinearLawFactors(pan) : EqualPowerLawFactors(pan);
        // The lines ride on a gain that moves (constantGain false), as the mono route asks.
        if (!gainFirst || factors.left == 0.0f || factors.right == 0.0f ||
            (gainLines == nullptr ? gain == 1.0f : constantGain))
            return false;
        route.leftFactor = factors.left;
        route.rightFactor = factors.right;
        route.kernels = gainLines != nullptr ? kSteadyMonoLines[path] : kSteadyMonoGain[path];
        route.fused = path != 1 ? kFusedNone : gainLines == nullptr ? kFusedMonoGain : kFusedMonoLines;
        return true;
    }
    if (source != ChannelLayout::Stereo || pan != 0.0f)
        return false;
    // The centred balance: unity factors, each side times the gain.
    if (gainLines != nullptr)
    {
        route.kernels = kSteadyStereoLines[path];
        route.fused = path == 1 ? kFusedStereoLines : kFusedNone;
    }
    else if (gain == 1.0f)
    {
        route.kernels = kSteadyStereoUnity[path];
        route.fused = path == 1 ? kFusedStereoUnity : kFusedNone;
    }
    else
    {
        route.leftFactor = gain;
        route.rightFactor = gain;
        route.kernels = kSteadyStereoScaled[path];
        route.fused = path == 1 ? kFusedStereoScaled : kFusedNone;
    }
    return true;
}

void PanGainMixer::StereoDestinationFactors(ChannelLayout source, std::uint32_t law, float pan, float& left,
                                            float& right) noexcept
{
    PanFactors factors{1.0f, 1.0f};
    if (source == ChannelLayout::Stereo)
        factors = pan == 0.0f ? PanFactors{1.0f, 1.0f} : BalanceFactors(pan);
    else
        factors = law == kLinearLaw ? LinearLawFactors(pan) : EqualPowerLawFactors(pan);
    left = factors.left;
    right = factors.right;
}

void PanGainMixer::MixInto(const Bus& source, Bus& destination, std::uint32_t n,
                           MemoryPool& scratch) const noexcept
{
    if (source.IsSilent())
        return;
    const int frames = std::min(source.GetNumFrames(), destination.GetNumFrames());
    n = std::min(n, static_cast<std::uint32_t>(std::max(frames, 0)));
    // A bus without buffers has nothing to give or take.
    if (n == 0 || source.GetChannels() == nullptr || destination.GetChannels() == nullptr)
        return;
    if (gainLines != nullptr)
    {
        MemoryPool::ScopedPosition position(scratch);
        PanGainMixer drawn;
        if (DrawGainLines(scratch, n, drawn))
            drawn.MixInto(source, destination, n, scratch);
        return;
    }

    const auto from = static_cast<std::int32_t>(source.GetLayout());
    const auto to = static_cast<std::int32_t>(destination.GetLayout());
    if (from == 1 && to == 1)
        MixMonoToMono(source, destination, n);
    else if (from == 1 && to == 2)
    {
        if (law == kLinearLaw)
            MixMonoToStereoLinear(source, destination, n);
        else
            MixMonoToStereoEqualPower(source, destination, n);
    }
    else if (from == 2 && to == 2)
        MixStereoToStereo(source, destination, n);
    else if ((from == 1 || from == 2) && IsSurroundLayout(to))
        MixToSurround(source, destination, n, scratch);
    else if (from == 1 || from == 2 || HasMixMatrixSource(from))
        MixByMatrix(source, destination, n);
    else
        MixChannelByChannel(source, destination, n);
}

void PanGainMixer::MixMonoToMono(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::OverwriteOrAdd);
    MixWithFactor(*this, source.GetChannels()[0], out.Channel(0), n, 1.0f, out.Overwrites());
}

void PanGainMixer::MixMonoToStereoLinear(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const float* mono = source.GetChannels()[0];
    MixIntoStereo(*this, mono, mono, destination, n, LinearLawFactors);
}

void PanGainMixer::MixMonoToStereoEqualPower(const Bus& source, Bus& destination,
                                             std::uint32_t n) const noexcept
{
    const float* mono = source.GetChannels()[0];
    MixIntoStereo(*this, mono, mono, destination, n, EqualPowerLawFactors);
}

void PanGainMixer::MixStereoToStereo(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const float* const* channels = source.GetChannels();
    // A centred balance is unity on both sides: no sine to evaluate.
    const auto factorsOf = [centred = constantPan && pan == 0.0f](float p) noexcept {
        return centred ? PanFactors{1.0f, 1.0f} : BalanceFactors(p);
    };
    MixIntoStereo(*this, channels[0], channels[1], destination, n, factorsOf);
}

void PanGainMixer::MixChannelByChannel(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::ClearAndAdd);
    const int count = std::min(source.GetNumChannels(), destination.GetNumChannels());
    for (int k = 0; k < count; ++k)
        MixWithFactor(*this, source.GetChannels()[k], out.Channel(k), n, 1.0f, false);
}
} // namespace vyr

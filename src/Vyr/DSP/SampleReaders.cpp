#include "Vyr/DSP/SampleReaders.h"

#include "Vyr/DSP/SampleReaderEights.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Utils/MemoryPool.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vyr
{
namespace
{
using namespace reader_lanes;


inline float ScaleOf(const std::int16_t*) noexcept
{
    return kInt16Scale;
}
inline float ScaleOf(const float*) noexcept
{
    return 1.0f;
}


inline bool IsWholeFrameCopy(double position, double step) noexcept
{
    return step == 1.0 && position == FloorOf(position);
}


/** Eight positions of a walk as lanes of frame offsets from its base and 32-bit fractions, moved eight frames
    at a time with the carry out of the fraction. The offsets fit 32 bits wherever the walk fits. */
struct ReaderLanes
{
    __m256i frame;
    __m256i fraction;
    __m256i frameStep;
    __m256i fractionStep;
};

__attribute__((target("avx2"))) inline ReaderLanes ReaderLanesOf(const ReaderWalk& walk) noexcept
{
    // The eight 64-bit offsets in two registers, split into their upper halves (frames) and lower halves
    // (fractions) by one permute each and two lane swaps: no round trip through memory.
    const std::int64_t step = walk.increment;
    const __m256i low = _mm256_add_epi64(_mm256_set1_epi64x(walk.offset),
                                         _mm256_set_epi64x(step * 3, step * 2, step, 0));
    const __m256i high = _mm256_add_epi64(low, _mm256_set1_epi64x(step * 4));
    const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i first = _mm256_permutevar8x32_epi32(low, halves);
    const __m256i second = _mm256_permutevar8x32_epi32(high, halves);
    const std::int64_t eight = step * 8;
    return {_mm256_permute2x128_si256(first, second, 0x31), _mm256_permute2x128_si256(first, second, 0x20),
            _mm256_set1_epi32(static_cast<std::int32_t>(eight >> 32)),
            _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(eight)))};
}

__attribute__((target("avx2"))) inline void ReaderAdvanceLanes(ReaderLanes& lanes) noexcept
{
    const __m256i bias = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    const __m256i next = _mm256_add_epi32(lanes.fraction, lanes.fractionStep);
    // All ones where the unsigned sum wrapped: one more frame.
    const __m256i carry =
        _mm256_cmpgt_epi32(_mm256_xor_si256(lanes.fraction, bias), _mm256_xor_si256(next, bias));
    lanes.frame = _mm256_sub_epi32(_mm256_add_epi32(lanes.frame, lanes.frameStep), carry);
    lanes.fraction = next;
}

__attribute__((target("avx2"))) inline __m256 ReaderLaneFractions(const ReaderLanes& lanes) noexcept
{
    return Fractions(lanes.fraction);
}



/** The eight output frames at a time of a call of at least eight: lane 0's offset from the walk's base
    (firstOffset) and the lanes of each, from output frame `at`, walked as
    `for (ReaderEights e(walk, count); e.More(); e.Next())`. A count off a multiple of eight ends with the
    eight frames up to the count, which overlap the step before: they are the same positions, so they are
    written with the same values, and no frame is read that the call does not read anyway. A loop of its own
    rather than a function taking the step's body, so that loops compiled for more instructions than AVX2 may
    walk it too. */
struct ReaderEights
{
    __attribute__((target("avx2"), always_inline)) ReaderEights(const ReaderWalk& walk, std::uint32_t count) noexcept
        : lanes(ReaderLanesOf(walk)), firstOffset(walk.offset), at(0), walk(walk), count(count)
    {
    }
    bool More() const noexcept { return at < count; }
    __attribute__((target("avx2"), always_inline)) void Next() noexcept
    {
        at += 8;
        if (at + 8 <= count)
        {
            firstOffset += walk.increment * 8;
            ReaderAdvanceLanes(lanes);
        }
        else if (at < count)
        {
            at = count - 8;
            ReaderWalk last = walk;
            last.offset += static_cast<std::int64_t>(at) * walk.increment;
            firstOffset = last.offset;
            lanes = ReaderLanesOf(last);
        }
    }

    ReaderLanes lanes;
    std::int64_t firstOffset;
    std::uint32_t at;

  private:
    ReaderWalk walk;
    std::uint32_t count;
};

/** Calls eight(lanes, firstOffset, at) for each of ReaderEights' steps. */
template <class Eight>
__attribute__((target("avx2"), always_inline)) inline void
ReaderStepEights(const ReaderWalk& walk, std::uint32_t count, Eight&& eight) noexcept
{
    for (ReaderEights e(walk, count); e.More(); e.Next())
        eight(e.lanes, e.firstOffset, e.at);
}


/** Linear over one or two interleaved 16-bit channels, eight frames a step (LinearInt16Eights). Returns the
    frames written: all of them from eight on, none below. */
template <std::uint32_t Channels>
__attribute__((target("avx2"))) std::uint32_t ReaderLinearEight(const std::int16_t* data, std::uint32_t count,
                                                                float* const* out,
                                                                const ReaderWalk& walk) noexcept
{
    if (count < 8)
        return 0;
    float* const left = out[0];
    float* const right = out[Channels - 1];
    LinearInt16Eights<Channels>(data, count, walk,
                                [&](std::size_t at, __m256 leftValues, __m256 rightValues)
                                    __attribute__((target("avx2"), always_inline))
                                {
                                    _mm256_storeu_ps(left + at, leftValues);
                                    if constexpr (Channels == 2)
                                        _mm256_storeu_ps(right + at, rightValues);
                                });
    return count;
}

template <std::uint32_t Channels>
__attribute__((target("avx2"))) std::uint32_t
ReaderLinearEight(const float* data, std::uint32_t count, float* const* out, const ReaderWalk& walk) noexcept
{
    if (count < 8)
        return 0;
    const float* from = data + walk.base * Channels;
    auto eight = [&](const ReaderLanes& lanes, std::int64_t firstOffset, std::uint32_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const __m256 fraction = ReaderLaneFractions(lanes);
        if constexpr (Channels == 1)
        {
            // One 64-bit load holds a frame and the next.
            const ReaderHalves frames = ReaderLoadEight64(from, 1, firstOffset, walk.increment);
            _mm256_storeu_ps(out[0] + at, ReaderLerp(frames.low, frames.high, fraction, 1.0f));
        }
        else
        {
            // One 128-bit load holds both channels of a frame and of the next.
            const Columns frames = LoadEight128(from, 2, firstOffset, walk.increment);
            _mm256_storeu_ps(out[0] + at, ReaderLerp(frames.column[0], frames.column[2], fraction, 1.0f));
            _mm256_storeu_ps(out[1] + at, ReaderLerp(frames.column[1], frames.column[3], fraction, 1.0f));
        }
    };
    ReaderStepEights(walk, count, eight);
    return count;
}

/** 16-bit values as the one-frame loop scales them. */
__attribute__((target("avx2"))) inline __m256 ReaderScaled(__m256 values) noexcept
{
    return _mm256_mul_ps(values, _mm256_set1_ps(kInt16Scale));
}

/** Nearest over one or two 16-bit or float channels, eight frames a step, a load per position of the frame
    nearest it. Returns the frames written: all of them from eight on, none below. */
template <std::uint32_t Channels, typename T>
__attribute__((target("avx2"))) std::uint32_t ReaderNearestEight(const T* data, std::uint32_t count,
                                                                 float* const* out, const ReaderWalk& walk) noexcept
{
    if (count < 8)
        return 0;
    const T* const base = data + walk.base * Channels;
    // From half a frame on, the frame below a position is the one nearest the position (a half rounds up).
    constexpr std::int64_t kHalf = std::int64_t{1} << 31;
    auto eight = [&](const ReaderLanes&, std::int64_t firstOffset, std::uint32_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const std::int64_t offset = firstOffset + kHalf;
        if constexpr (std::is_same_v<T, std::int16_t> && Channels == 1)
            _mm256_storeu_ps(out[0] + at, ReaderScaled(ReaderLoadEight16(base, offset, walk.increment)));
        else if constexpr (std::is_same_v<T, std::int16_t>)
        {
            // One 32-bit load holds both channels of a frame.
            const __m256i frames = ReaderLoadEight32(base, Channels, offset, walk.increment);
            _mm256_storeu_ps(out[0] + at, ReaderScaled(ReaderLowHalves(frames)));
            _mm256_storeu_ps(out[1] + at, ReaderScaled(ReaderHighHalves(frames)));
        }
        else if constexpr (Channels == 1)
            _mm256_storeu_ps(out[0] + at,
                             _mm256_castsi256_ps(ReaderLoadEight32(base, Channels, offset, walk.increment)));
        else
        {
            const ReaderHalves frames = ReaderLoadEight64(base, Channels, offset, walk.increment);
            _mm256_storeu_ps(out[0] + at, frames.low);
            _mm256_storeu_ps(out[1] + at, frames.high);
        }
    };
    ReaderStepEights(walk, count, eight);
    return count;
}

/** Four-point cubic over one or two 16-bit channels, eight frames a step: one load per position holds its
    four taps (the frame before, the frame and the two after) of every channel. Returns the frames written:
    all of them from eight on, none below. Only where the processor runs FMA (ReaderCubicUsesEightLanes). */
template <std::uint32_t Channels>
__attribute__((target("avx2,fma"))) std::uint32_t ReaderCubicEight(const std::int16_t* data, std::uint32_t count,
                                                                   float* const* out,
                                                                   const ReaderWalk& walk) noexcept
{
    if (count < 8)
        return 0;
    const std::int16_t* const before = data + (walk.base - 1) * Channels;
    auto eight = [&](const ReaderLanes& lanes, std::int64_t firstOffset, std::uint32_t at)
        __attribute__((target("avx2,fma"), always_inline))
    {
        const __m256 t = ReaderLaneFractions(lanes);
        // The cubic over the taps times 2^16, scaled once at the end: exact, since 2^16 and the scale are
        // powers of two.
        if constexpr (Channels == 1)
        {
            const __m256 scale = _mm256_set1_ps(kWideScale);
            const ReaderHalves taps = ReaderLoadEight64(before, 1, firstOffset, walk.increment);
            const __m256i early = _mm256_castps_si256(taps.low);
            const __m256i late = _mm256_castps_si256(taps.high);
            _mm256_storeu_ps(out[0] + at, _mm256_mul_ps(Cubic(WideLowHalves(early), WideHighHalves(early),
                                                              WideLowHalves(late), WideHighHalves(late), t),
                                                        scale));
        }
        else
        {
            __m256 left;
            __m256 right;
            StereoInt16Cubic(LoadEight128(before, 2, firstOffset, walk.increment), t, left, right);
            _mm256_storeu_ps(out[0] + at, left);
            _mm256_storeu_ps(out[1] + at, right);
        }
    };
    for (ReaderEights e(walk, count); e.More(); e.Next())
        eight(e.lanes, e.firstOffset, e.at);
    return count;
}

/** The same for one or two float channels: one 128-bit load per position holds its four taps of one channel,
    two hold those of two. */
template <std::uint32_t Channels>
__attribute__((target("avx2,fma"))) std::uint32_t
ReaderCubicEight(const float* data, std::uint32_t count, float* const* out, const ReaderWalk& walk) noexcept
{
    if (count < 8)
        return 0;
    const float* const before = data + (walk.base - 1) * Channels;
    auto eight = [&](const ReaderLanes& lanes, std::int64_t firstOffset, std::uint32_t at)
        __attribute__((target("avx2,fma"), always_inline))
    {
        const __m256 t = ReaderLaneFractions(lanes);
        const Columns taps = LoadEight128(before, Channels, firstOffset, walk.increment);
        if constexpr (Channels == 1)
            _mm256_storeu_ps(out[0] + at,
                             Cubic(taps.column[0], taps.column[1], taps.column[2], taps.column[3], t));
        else
        {
            // Left and right of the frame before and of the frame; then of the two after.
            const Columns later = LoadEight128(before + 4, Channels, firstOffset, walk.increment);
            _mm256_storeu_ps(out[0] + at,
                             Cubic(taps.column[0], taps.column[2], later.column[0], later.column[2], t));
            _mm256_storeu_ps(out[1] + at,
                             Cubic(taps.column[1], taps.column[3], later.column[1], later.column[3], t));
        }
    };
    for (ReaderEights e(walk, count); e.More(); e.Next())
        eight(e.lanes, e.firstOffset, e.at);
    return count;
}

/** Whether the readers may take the eight-lane loops: the processor runs AVX2 and the vector library chose
    it (tests force the baseline through the 16-bit conversion path). */
inline bool ReaderUsesEightLanes() noexcept
{
    return GetInt16ConversionPath() == Int16ConversionPath::Avx2;
}

/** Chosen once: whether the processor runs fused multiply-adds, which the cubic's eight-lane loops use. */
const bool kReadersWithFma = (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);

/** Whether cubic reads may take the eight-lane loops: without FMA they take the one-frame loops. */
inline bool ReaderCubicUsesEightLanes() noexcept
{
    return kReadersWithFma && ReaderUsesEightLanes();
}

/** Nearest, Channels interleaved channels (0: `channels` at run time). */
template <std::uint32_t Channels, typename T>
void ReaderNearestFrames(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out,
                         ReaderWalk walk)
{
    const float scale = ScaleOf(data);
    const std::uint32_t stride = Channels != 0 ? Channels : channels;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const T* frame = data + walk.Nearest() * static_cast<std::int64_t>(stride);
        for (std::uint32_t c = 0; c < stride; ++c)
            out[c][i] = static_cast<float>(frame[c]) * scale;
        walk.Advance();
    }
}

/** Linear, Channels interleaved channels (0: `channels` at run time): one position per frame serves them all.
 */
template <std::uint32_t Channels, typename T>
void ReaderLinearFrames(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out,
                        ReaderWalk walk)
{
    const float scale = ScaleOf(data);
    const std::uint32_t stride = Channels != 0 ? Channels : channels;
    if constexpr (Channels == 1)
    {
        float* target = out[0];
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const T* frame = data + walk.Frame();
            const float fraction = walk.Fraction();
            const auto a = static_cast<float>(frame[0]);
            const auto b = static_cast<float>(frame[1]);
            target[i] = (a + (b - a) * fraction) * scale;
            walk.Advance();
        }
    }
    else
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const T* frame = data + walk.Frame() * static_cast<std::int64_t>(stride);
            const float fraction = walk.Fraction();
            for (std::uint32_t c = 0; c < stride; ++c)
            {
                const auto a = static_cast<float>(frame[c]);
                const auto b = static_cast<float>(frame[c + stride]);
                out[c][i] = (a + (b - a) * fraction) * scale;
            }
            walk.Advance();
        }
    }
}

/** The four-point cubic at fraction t of the taps xm1, x0, x1 and x2; Fused, each product fused with the sum
    it feeds, as the eight-lane loops compute it (which only a caller compiled for FMA may ask for). */
template <bool Fused>
__attribute__((always_inline)) inline float ReaderCubicOf(float xm1, float x0, float x1, float x2, float t) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    if constexpr (Fused)
    {
        float c2 = std::fma(2.0f, x1, xm1);
        c2 = std::fma(-2.5f, x0, c2);
        c2 = std::fma(-0.5f, x2, c2);
        const float c3 = std::fma(1.5f, x0 - x1, 0.5f * (x2 - xm1));
        return std::fma(std::fma(std::fma(c3, t, c2), t, c1), t, x0);
    }
    else
    {
        float c2 = 2.0f * x1 + xm1;
        c2 -= 2.5f * x0;
        c2 -= 0.5f * x2;
        const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        return ((c2 + c3 * t) * t + c1) * t + x0;
    }
}

/** Four-point cubic, Channels interleaved channels (0: `channels` at run time). */
template <bool Fused, std::uint32_t Channels, typename T>
__attribute__((always_inline)) inline void ReaderCubicFramesOf(const T* data, std::uint32_t channels,
                                                               std::uint32_t count, float* const* out,
                                                               ReaderWalk walk)
{
    const float scale = ScaleOf(data);
    const std::uint32_t stride = Channels != 0 ? Channels : channels;
    const auto s = static_cast<std::int64_t>(stride);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const T* frame = data + walk.Frame() * s;
        const float t = walk.Fraction();
        for (std::uint32_t c = 0; c < stride; ++c)
            out[c][i] = ReaderCubicOf<Fused>(static_cast<float>(frame[static_cast<std::int64_t>(c) - s]) * scale,
                                             static_cast<float>(frame[c]) * scale,
                                             static_cast<float>(frame[c + stride]) * scale,
                                             static_cast<float>(frame[c + 2 * stride]) * scale, t);
        walk.Advance();
    }
}

template <std::uint32_t Channels, typename T>
__attribute__((target("fma"))) void ReaderCubicFramesFused(const T* data, std::uint32_t channels,
                                                           std::uint32_t count, float* const* out,
                                                           const ReaderWalk& walk)
{
    ReaderCubicFramesOf<true, Channels>(data, channels, count, out, walk);
}

/** Fused where the processor runs FMA, so that a read gives the same values whichever loop takes it. */
template <std::uint32_t Channels, typename T>
void ReaderCubicFrames(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out,
                       const ReaderWalk& walk)
{
    if (kReadersWithFma)
        ReaderCubicFramesFused<Channels>(data, channels, count, out, walk);
    else
        ReaderCubicFramesOf<false, Channels>(data, channels, count, out, walk);
}

/** One interpolation over Channels interleaved channels, chosen once per call (inline: the walk stays in
    registers on the way to the loops). */
template <std::uint32_t Channels, typename T>
__attribute__((always_inline)) inline void ReaderInterpolateFrames(const T* data, std::uint32_t channels,
                                                                   std::uint32_t count, float* const* out,
                                                                   std::int32_t type, const ReaderWalk& walk)
{
    switch (type)
    {
    case kInterpolationNearest:
        if constexpr (Channels == 1 || Channels == 2)
        {
            if (count >= 8 && ReaderUsesEightLanes() &&
                ReaderNearestEight<Channels>(data, count, out, walk) != 0)
                break;
        }
        ReaderNearestFrames<Channels>(data, channels, count, out, walk);
        break;
    case kInterpolationLinear:
        if constexpr (Channels == 1 || Channels == 2)
        {
            if (count >= 8 && ReaderUsesEightLanes())
            {
                ReaderLinearEight<Channels>(data, count, out, walk);
                break;
            }
        }
        ReaderLinearFrames<Channels>(data, channels, count, out, walk);
        break;
    default:
        if constexpr (Channels == 1 || Channels == 2)
        {
            if (count >= 8 && ReaderCubicUsesEightLanes() &&
                ReaderCubicEight<Channels>(data, count, out, walk) != 0)
                break;
        }
        ReaderCubicFrames<Channels>(data, channels, count, out, walk);
        break;
    }
}

void CopyFrames(const std::int16_t* data, std::int64_t frame, std::uint32_t count, float* const* out,
                std::uint32_t channels)
{
    VecDeinterleaveInt16ToFloat(data + frame * channels, out, channels, count);
}
void CopyFrames(const float* data, std::int64_t frame, std::uint32_t count, float* const* out,
                std::uint32_t channels)
{
    VecDeinterleave(channels, count, data + frame * channels, out);
}
void CopyFrames(const std::int16_t* const* data, std::int64_t frame, std::uint32_t count, float* const* out,
                std::uint32_t channels)
{
    for (std::uint32_t c = 0; c < channels; ++c)
        VecConvertInt16ToFloat(data[c] + frame, out[c], count);
}
void CopyFrames(const float* const* data, std::int64_t frame, std::uint32_t count, float* const* out,
                std::uint32_t channels)
{
    for (std::uint32_t c = 0; c < channels; ++c)
        VecCopy(count, data[c] + frame, out[c]);
}

template <typename T>
__attribute__((noinline)) void ReadInterleavedGeneral(const T* data, double& position, std::uint32_t count,
                                                      float* const* out, std::uint32_t channels,
                                                      std::int32_t type, double step)
{
    if (count == 0 || channels == 0)
        return;
    if (IsWholeFrameCopy(position, step))
    {
        CopyFrames(data, static_cast<std::int64_t>(position), count, out, channels);
        position += count;
        return;
    }
    if (type < kInterpolationNearest || type > kInterpolationCubic)
        return;
    if (!ReaderWalk::Fits(step, count))
    {
        // No sound reads a frame this far apart from the last.
        for (std::uint32_t c = 0; c < channels; ++c)
            VecZero(count, out[c]);
        position += static_cast<double>(count) * step;
        return;
    }
    const ReaderWalk walk(position, step);
    if (channels == 1)
        ReaderInterpolateFrames<1>(data, 1, count, out, type, walk);
    else if (channels == 2)
        ReaderInterpolateFrames<2>(data, 2, count, out, type, walk);
    else
        ReaderInterpolateFrames<0>(data, channels, count, out, type, walk);
    position += static_cast<double>(count) * step;
}

/** Most reads of a voice, one or two channels read linear or two read cubic, and no whole-frame copy, go
    straight to the eight-lane loop; the rest take the general way, out of line, so that these set up no more
    than they use. */
template <typename T>
void ReadInterleaved(const T* data, double& position, std::uint32_t count, float* const* out,
                     std::uint32_t channels, std::int32_t type, double step)
{
    // The loop's test first: a call, before which nothing need be kept.
    const bool linear = (channels == 1 || channels == 2) && type == kInterpolationLinear;
    const bool stereoCubic = channels == 2 && type == kInterpolationCubic && kReadersWithFma;
    if ((linear || stereoCubic) && count >= 8 && ReaderUsesEightLanes() &&
        !IsWholeFrameCopy(position, step) && ReaderWalk::Fits(step, count))
    {
        if (!linear)
            ReaderCubicEight<2>(data, count, out, ReaderWalk(position, step));
        else if (channels == 1)
            ReaderLinearEight<1>(data, count, out, ReaderWalk(position, step));
        else
            ReaderLinearEight<2>(data, count, out, ReaderWalk(position, step));
        position += static_cast<double>(count) * step;
        return;
    }
    ReadInterleavedGeneral(data, position, count, out, channels, type, step);
}


/** ReadInterleaved's eight-lane way for a read FindSteadySampleRead allowed, all of it inline. */
template <typename T, std::uint32_t Channels, std::int32_t Type>
__attribute__((target("avx2"), flatten)) void SteadyRead(const void* data, double& position, std::uint32_t count,
                                                          float* const* out, double step) noexcept
{
    const auto* frames = static_cast<const T*>(data);
    if constexpr (Type == kInterpolationNearest)
        ReaderNearestEight<Channels>(frames, count, out, SteadyWalk(position, step));
    else
        ReaderLinearEight<Channels>(frames, count, out, SteadyWalk(position, step));
    position += static_cast<double>(count) * step;
}

template <typename T, std::uint32_t Channels>
__attribute__((target("avx2,fma"), flatten)) void SteadyCubicRead(const void* data, double& position,
                                                                   std::uint32_t count, float* const* out,
                                                                   double step) noexcept
{
    ReaderCubicEight<Channels>(static_cast<const T*>(data), count, out, SteadyWalk(position, step));
    position += static_cast<double>(count) * step;
}

template <typename T>
SteadySampleRead SteadyReadOf(std::uint32_t channels, std::int32_t type) noexcept
{
    const bool stereo = channels == 2;
    switch (type)
    {
    case kInterpolationNearest:
        return stereo ? &SteadyRead<T, 2, kInterpolationNearest> : &SteadyRead<T, 1, kInterpolationNearest>;
    case kInterpolationLinear:
        return stereo ? &SteadyRead<T, 2, kInterpolationLinear> : &SteadyRead<T, 1, kInterpolationLinear>;
    default:
        if (!ReaderCubicUsesEightLanes())
            return nullptr;
        return stereo ? &SteadyCubicRead<T, 2> : &SteadyCubicRead<T, 1>;
    }
}

template <typename T>
void ReadPlanar(const T* const* data, double& position, std::uint32_t count, float* const* out,
                std::uint32_t channels, std::int32_t type, double step)
{
    if (count == 0 || channels == 0)
        return;
    if (IsWholeFrameCopy(position, step))
    {
        CopyFrames(data, static_cast<std::int64_t>(position), count, out, channels);
        position += count;
        return;
    }
    if (type < kInterpolationNearest || type > kInterpolationCubic)
        return;
    if (!ReaderWalk::Fits(step, count))
    {
        for (std::uint32_t c = 0; c < channels; ++c)
            VecZero(count, out[c]);
        position += static_cast<double>(count) * step;
        return;
    }
    const ReaderWalk walk(position, step);
    for (std::uint32_t c = 0; c < channels; ++c)
        ReaderInterpolateFrames<1>(data[c], 1, count, out + c, type, walk);
    position += static_cast<double>(count) * step;
}

template <typename T>
void ReadLooped(const T* data, double& position, std::uint32_t count, float* const* out, std::uint32_t channels,
                const float* fadeIn, double step, const float* fadeOut, std::int32_t loopLength,
                std::uint32_t crossfadeStart, std::int32_t type, MemoryPool& pool, std::uint32_t tableSize)
{
    if (count == 0 || channels == 0)
        return;
    MemoryPool::ScopedPosition mark(pool);
    float* inGains = pool.AllocateArray<float>(count);
    float* outGains = pool.AllocateArray<float>(count);
    float** current = pool.AllocateArray<float*>(channels);
    float** earlier = pool.AllocateArray<float*>(channels);
    if (inGains == nullptr || outGains == nullptr || current == nullptr || earlier == nullptr)
    {
        ReadInterleaved(data, position, count, out, channels, type, step);
        return;
    }
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        current[c] = pool.AllocateArray<float>(count);
        earlier[c] = pool.AllocateArray<float>(count);
        if (current[c] == nullptr || earlier[c] == nullptr)
        {
            ReadInterleaved(data, position, count, out, channels, type, step);
            return;
        }
    }

    const std::int64_t last = tableSize == 0 ? 0 : static_cast<std::int64_t>(tableSize) - 1;
    double offset = position - static_cast<double>(crossfadeStart);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto n = std::clamp(static_cast<std::int64_t>(std::floor(offset)), std::int64_t{0}, last);
        inGains[i] = tableSize == 0 ? 0.0f : fadeIn[n];
        outGains[i] = tableSize == 0 ? 1.0f : fadeOut[n];
        offset += step;
    }

    double now = position;
    ReadInterleaved(data, now, count, current, channels, type, step);
    double before = position - static_cast<double>(loopLength);
    ReadInterleaved(data, before, count, earlier, channels, type, step);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        VecMul(count, earlier[c], inGains, out[c]);
        VecAddProduct(count, current[c], outGains, out[c]);
    }
    position = now;
}
} // namespace

SteadySampleRead FindSteadySampleRead(bool int16, std::uint32_t channels, std::int32_t type, std::uint32_t count,
                                      double step) noexcept
{
    // Every position at this step and count takes the eight-lane loop: no whole-frame copy (only a step of
    // exactly 1 makes one), a walk that fits, a loop for the channels, type and processor.
    if (step == 1.0 || count < 8 || (channels != 1 && channels != 2) || type < kInterpolationNearest ||
        type > kInterpolationCubic || !ReaderWalk::Fits(step, count) || !ReaderUsesEightLanes())
        return nullptr;
    return int16 ? SteadyReadOf<std::int16_t>(channels, type) : SteadyReadOf<float>(channels, type);
}

void ReadResampledInt16(const std::int16_t* data, double& position, std::uint32_t count, float* const* out,
                        std::uint32_t channels, std::int32_t type, double step)
{
    ReadInterleaved(data, position, count, out, channels, type, step);
}

void ReadResampledFloat(const float* data, double& position, std::uint32_t count, float* const* out,
                        std::uint32_t channels, std::int32_t type, double step)
{
    ReadInterleaved(data, position, count, out, channels, type, step);
}

void ReadResampledPlanarInt16(const std::int16_t* const* data, double& position, std::uint32_t count,
                              float* const* out, std::uint32_t channels, std::int32_t type, double step)
{
    ReadPlanar(data, position, count, out, channels, type, step);
}

void ReadResampledPlanarFloat(const float* const* data, double& position, std::uint32_t count, float* const* out,
                              std::uint32_t channels, std::int32_t type, double step)
{
    ReadPlanar(data, position, count, out, channels, type, step);
}

double ReadLinearMonoInt16(const std::int16_t* data, std::uint32_t count, float* out, double start, double step)
{
    ReadInterleaved(data, start, count, &out, 1, kInterpolationLinear, step);
    return start;
}

double ReadLinearMonoFloat(const float* data, std::uint32_t count, float* out, double start, double step)
{
    ReadInterleaved(data, start, count, &out, 1, kInterpolationLinear, step);
    return start;
}

void ReadLoopedInt16(const std::int16_t* data, double& position, std::uint32_t count, float* const* out,
                     std::uint32_t channels, const float* fadeIn, double step, const float* fadeOut,
                     std::int32_t loopLength, std::uint32_t crossfadeStart, std::int32_t type, MemoryPool& pool,
                     std::uint32_t tableSize)
{
    ReadLooped(data, position, count, out, channels, fadeIn, step, fadeOut, loopLength, crossfadeStart, type, pool,
               tableSize);
}

void ReadLoopedFloat(const float* data, double& position, std::uint32_t count, float* const* out,
                     std::uint32_t channels, const float* fadeIn, double step, const float* fadeOut,
                     std::int32_t loopLength, std::uint32_t crossfadeStart, std::int32_t type, MemoryPool& pool,
                     std::uint32_t tableSize)
{
    ReadLooped(data, position, count, out, channels, fadeIn, step, fadeOut, loopLength, crossfadeStart, type, pool,
               tableSize);
}
} // namespace vyr

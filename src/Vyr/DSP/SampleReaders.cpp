#include "Vyr/DSP/SampleReaders.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vyr
{
namespace
{
/** 2^-15: a 16-bit value v reads as v / 32768. */
constexpr float kInt16Scale = 0.000030517578125f;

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
    return step == 1.0 && position == std::floor(position);
}

/** A stretch of fractional positions walked in integer arithmetic: a base frame and an offset from it with 32
    fraction bits. Over one call it is more precise than the floating offsets it replaces, and each frame
   costs an add and a shift instead of a floor and a double-to-integer conversion. */
struct ReaderWalk
{
    static constexpr double kOne = 4294967296.0;
    static constexpr float kFraction = 1.0f / 4294967296.0f;

    ReaderWalk(double start, double step) noexcept
        : base(static_cast<std::int64_t>(std::floor(start))),
          offset(static_cast<std::int64_t>((start - std::floor(start)) * kOne)),
          increment(static_cast<std::int64_t>(std::llround(step * kOne)))
    {
    }

    /** Whether the whole call fits the offset's range (a step of up to 2^20 frames a frame does). */
    static bool Fits(double step, std::uint32_t count) noexcept
    {
        return std::abs(step) * (static_cast<double>(count) + 1.0) < 1073741824.0;
    }
    std::int64_t Frame() const noexcept { return base + (offset >> 32); }
    float Fraction() const noexcept
    {
        return static_cast<float>(static_cast<std::uint32_t>(offset)) * kFraction;
    }
    /** The frame nearest the position; a half rounds up. */
    std::int64_t Nearest() const noexcept { return base + ((offset + (std::int64_t{1} << 31)) >> 32); }
    void Advance() noexcept { offset += increment; }

    std::int64_t base;
    std::int64_t offset;
    std::int64_t increment;
};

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

/** Four-point cubic, Channels interleaved channels (0: `channels` at run time). */
template <std::uint32_t Channels, typename T>
void ReaderCubicFrames(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out,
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
        {
            const float xm1 = static_cast<float>(frame[static_cast<std::int64_t>(c) - s]) * scale;
            const float x0 = static_cast<float>(frame[c]) * scale;
            const float x1 = static_cast<float>(frame[c + stride]) * scale;
            const float x2 = static_cast<float>(frame[c + 2 * stride]) * scale;
            const float c1 = 0.5f * (x1 - xm1);
            float c2 = 2.0f * x1 + xm1;
            c2 -= 2.5f * x0;
            c2 -= 0.5f * x2;
            const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
            out[c][i] = ((c2 + c3 * t) * t + c1) * t + x0;
        }
        walk.Advance();
    }
}

/** One interpolation over Channels interleaved channels, chosen once per call. */
template <std::uint32_t Channels, typename T>
void ReaderInterpolateFrames(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out,
                             std::int32_t type, ReaderWalk walk)
{
    switch (type)
    {
    case kInterpolationNearest:
        ReaderNearestFrames<Channels>(data, channels, count, out, walk);
        break;
    case kInterpolationLinear:
        ReaderLinearFrames<Channels>(data, channels, count, out, walk);
        break;
    default:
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
void ReadInterleaved(const T* data, double& position, std::uint32_t count, float* const* out,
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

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

/** Frame f of one channel whose values lie `stride` apart. */
template <typename T> inline float At(const T* channel, std::ptrdiff_t stride, std::int64_t frame) noexcept
{
    return static_cast<float>(channel[static_cast<std::ptrdiff_t>(frame) * stride]);
}

inline bool IsWholeFrameCopy(double position, double step) noexcept
{
    return step == 1.0 && position == std::floor(position);
}

/** Returns the position after count additions of the step. */
template <typename T>
double NearestChannel(const T* channel, std::ptrdiff_t stride, double start, std::uint32_t count, float* out,
                      double step) noexcept
{
    const float scale = ScaleOf(channel);
    double p = start;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::int64_t>(std::floor(p + 0.5));
        out[i] = At(channel, stride, k) * scale;
        p += step;
    }
    return p;
}

/** Four frames per step on 32-bit offsets from a base frame that no frame of the call lies below, then the
    rest one by one in double. Returns start + count x step. */
template <typename T>
double LinearFourFrame(const T* channel, std::ptrdiff_t stride, std::uint32_t count, float* out, double start,
                       double step) noexcept
{
    const float scale = ScaleOf(channel);
    const double end = start + static_cast<double>(count) * step;
    const double base = step > 0.0 ? std::floor(start) : std::floor(std::max(end, 0.0));
    const auto baseFrame = static_cast<std::int64_t>(base);
    const T* from = channel + static_cast<std::ptrdiff_t>(baseFrame) * stride;

    const double first = start - base;
    float offsets[4] = {static_cast<float>(first), static_cast<float>(first + step),
                        static_cast<float>(first + 2.0 * step), static_cast<float>(first + 3.0 * step)};
    const auto increment = static_cast<float>(4.0 * step);
    const std::uint32_t groups = count / 4;
    for (std::uint32_t g = 0; g < groups; ++g)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float offset = offsets[lane];
            const auto k = static_cast<std::int64_t>(offset);
            const float fraction = offset - static_cast<float>(k);
            const float a = At(from, stride, k);
            const float b = At(from, stride, k + 1);
            out[g * 4 + static_cast<std::uint32_t>(lane)] = (a + (b - a) * fraction) * scale;
            offsets[lane] += increment;
        }
    }

    const std::uint32_t done = groups * 4;
    double p = start + static_cast<double>(done) * step;
    for (std::uint32_t i = done; i < count; ++i)
    {
        const double k = std::floor(p);
        const auto fraction = static_cast<float>(p - k);
        const auto frame = static_cast<std::int64_t>(k);
        const float a = At(channel, stride, frame);
        const float b = At(channel, stride, frame + 1);
        out[i] = (a + (b - a) * fraction) * scale;
        p += step;
    }
    return end;
}

template <typename T>
void CubicChannel(const T* channel, std::ptrdiff_t stride, double start, std::uint32_t count, float* out,
                  double step) noexcept
{
    const float scale = ScaleOf(channel);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const double p = start + static_cast<double>(i) * step;
        const double k = std::floor(p);
        const auto t = static_cast<float>(p - k);
        const auto frame = static_cast<std::int64_t>(k);
        const float xm1 = At(channel, stride, frame - 1) * scale;
        const float x0 = At(channel, stride, frame) * scale;
        const float x1 = At(channel, stride, frame + 1) * scale;
        const float x2 = At(channel, stride, frame + 2) * scale;
        const float c1 = 0.5f * (x1 - xm1);
        float c2 = 2.0f * x1 + xm1;
        c2 -= 2.5f * x0;
        c2 -= 0.5f * x2;
        const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        out[i] = ((c2 + c3 * t) * t + c1) * t + x0;
    }
}

/** Linear over three or more interleaved channels: one position per frame, accumulated in double. */
template <typename T>
double LinearPerFrame(const T* data, std::uint32_t channels, std::uint32_t count, float* const* out, double start,
                      double step) noexcept
{
    const float scale = ScaleOf(data);
    double p = start;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const double k = std::floor(p);
        const auto fraction = static_cast<float>(p - k);
        const T* frame = data + static_cast<std::ptrdiff_t>(k) * channels;
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            const auto a = static_cast<float>(frame[c]);
            const auto b = static_cast<float>(frame[c + channels]);
            out[c][i] = (a + (b - a) * fraction) * scale;
        }
        p += step;
    }
    return p;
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
    const auto stride = static_cast<std::ptrdiff_t>(channels);
    switch (type)
    {
    case kInterpolationNearest:
    {
        double end = position;
        for (std::uint32_t c = 0; c < channels; ++c)
            end = NearestChannel(data + c, stride, position, count, out[c], step);
        position = end;
        break;
    }
    case kInterpolationLinear:
        if (channels <= 2)
        {
            double end = position;
            for (std::uint32_t c = 0; c < channels; ++c)
                end = LinearFourFrame(data + c, stride, count, out[c], position, step);
            position = end;
        }
        else
            position = LinearPerFrame(data, channels, count, out, position, step);
        break;
    case kInterpolationCubic:
        for (std::uint32_t c = 0; c < channels; ++c)
            CubicChannel(data + c, stride, position, count, out[c], step);
        position += static_cast<double>(count) * step;
        break;
    default:
        break;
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
    double end = position + static_cast<double>(count) * step;
    switch (type)
    {
    case kInterpolationNearest:
        for (std::uint32_t c = 0; c < channels; ++c)
            end = NearestChannel(data[c], 1, position, count, out[c], step);
        break;
    case kInterpolationLinear:
        for (std::uint32_t c = 0; c < channels; ++c)
            end = LinearFourFrame(data[c], 1, count, out[c], position, step);
        break;
    case kInterpolationCubic:
        for (std::uint32_t c = 0; c < channels; ++c)
            CubicChannel(data[c], 1, position, count, out[c], step);
        break;
    default:
        return;
    }
    position = end;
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
    return LinearFourFrame(data, 1, count, out, start, step);
}

double ReadLinearMonoFloat(const float* data, std::uint32_t count, float* out, double start, double step)
{
    return LinearFourFrame(data, 1, count, out, start, step);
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

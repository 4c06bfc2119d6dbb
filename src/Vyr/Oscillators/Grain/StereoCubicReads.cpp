#include "Vyr/Oscillators/Grain/StereoCubicReads.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"


namespace vyr
{
namespace
{
const bool kStereoCubicWithFma = CpuSupportsAvx2() && (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);
} // namespace

bool StereoCubicReadsInLanes() noexcept
{
    return kStereoCubicWithFma && GetInt16ConversionPath() == Int16ConversionPath::Avx2;
}

bool StereoCubicReadsWide() noexcept
{
    static const bool wide = StereoCubicReadsInLanes() && CpuSupportsAvx512();
    return wide;
}

bool PlanStereoCubicRead(const StreamedSampleCursor& cursor, double position, double step, std::uint32_t frames,
                         StereoCubicWalk& walk) noexcept
{
    // The cursor's read inside its front block asks the same of the position and its reach (the front's
    // test here is the stricter one).
    if (!StereoCubicStepFits(position, step, frames))
        return false;
    const void* at = cursor.GetFrameInFront(position);
    if (at == nullptr || cursor.GetFrameInFront(position + static_cast<double>(frames) * step + 1.0) == nullptr)
        return false;
    walk = StereoCubicWalkFrom(at, position, step);
    return true;
}
} // namespace vyr

namespace vyr
{
[[gnu::target("avx2,fma")]] void ReadStereoCubic(const StereoCubicWalk& walk, std::uint32_t count, float* left,
                                                 float* right) noexcept
{
    const std::int16_t* const before = walk.before;
    const std::int64_t increment = walk.increment;
    std::int64_t offset = walk.offset;
    __m256i fractions = reader_lanes::FractionLanes(offset, increment);
    const __m256i eight = stereo_cubic::EightFractions(increment);
    __m256 lr[2];
    std::uint32_t at = 0;
    for (; at + 8 <= count; at += 8, offset += increment * 8, fractions = _mm256_add_epi32(fractions, eight))
    {
        stereo_cubic::ReadEight(before, offset, increment, fractions, lr);
        _mm256_storeu_ps(left + at, lr[0]);
        _mm256_storeu_ps(right + at, lr[1]);
    }
    if (at == count)
        return;
    // The last eight frames again, as the streamed reader ends: the same positions give the same values.
    at = count - 8;
    offset = walk.offset + static_cast<std::int64_t>(at) * increment;
    stereo_cubic::ReadEight(before, offset, increment, reader_lanes::FractionLanes(offset, increment), lr);
    _mm256_storeu_ps(left + at, lr[0]);
    _mm256_storeu_ps(right + at, lr[1]);
}
} // namespace vyr

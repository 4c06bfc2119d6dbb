#include "Vyr/DSP/Vector/Int16Conversion.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <atomic>

namespace vyr
{
namespace
{
struct Int16Path
{
    Int16ConversionPath path;
    void (*convert)(const std::int16_t* src, float* dst, std::size_t n);
    void (*deinterleaveStereo)(const std::int16_t* interleaved, float* left, float* right,
                               std::size_t numFrames);
};

constexpr Int16Path baselinePath{Int16ConversionPath::Baseline, &ConvertInt16ToFloatSse2,
                                 &DeinterleaveInt16StereoSse2};
constexpr Int16Path avx2Path{Int16ConversionPath::Avx2, &ConvertInt16ToFloatAvx, &DeinterleaveInt16StereoAvx};

// Constant-initialised, so it holds a valid path even before InitInt16Conversion has run (static
// initialisers of a static library are not guaranteed to run at all); the baseline is always safe.
constinit std::atomic<const Int16Path*> activePath{&baselinePath};

const Int16Path& ActivePath()
{
    return *activePath.load(std::memory_order_relaxed);
}
} // namespace

void InitInt16Conversion()
{
    // Thread-safe once-only initialisation; the store is relaxed because the paths are constants.
    static const bool chosen = []
    {
        activePath.store(CpuSupportsAvx2() ? &avx2Path : &baselinePath, std::memory_order_relaxed);
        return true;
    }();
    (void)chosen;
}

Int16ConversionPath GetInt16ConversionPath()
{
    return ActivePath().path;
}

bool SetInt16ConversionPath(Int16ConversionPath path)
{
    InitInt16Conversion(); // so that a later first initialisation cannot undo the forced choice
    if (path == Int16ConversionPath::Avx2 && !CpuSupportsAvx2())
        return false;
    activePath.store(path == Int16ConversionPath::Avx2 ? &avx2Path : &baselinePath,
                     std::memory_order_relaxed);
    return true;
}

void VecConvertInt16ToFloat(const std::int16_t* src, float* dst, std::size_t n)
{
    ActivePath().convert(src, dst, n);
}

void VecDeinterleaveInt16ToFloat(const std::int16_t* interleaved, float* const* channelPtrs,
                                 std::size_t numChannels, std::size_t numFrames)
{
    switch (numChannels)
    {
    case 0:
        return;
    case 1:
        ActivePath().convert(interleaved, channelPtrs[0], numFrames);
        return;
    case 2:
        ActivePath().deinterleaveStereo(interleaved, channelPtrs[0], channelPtrs[1], numFrames);
        return;
    default:
        for (std::size_t frame = 0; frame < numFrames; ++frame)
            for (std::size_t channel = 0; channel < numChannels; ++channel)
                channelPtrs[channel][frame] = static_cast<float>(*interleaved++) * kInt16ToFloatScale;
        return;
    }
}
} // namespace vyr

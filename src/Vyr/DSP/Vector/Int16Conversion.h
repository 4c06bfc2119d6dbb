#pragma once

// 16-bit audio to float, through the loops chosen once for the processor (see InitVectorLibrary).
// Any thread: the choice is read atomically and nothing else is shared.

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** The instruction-set path of the 16-bit conversions. Baseline runs on every x86-64 processor. */
enum class Int16ConversionPath
{
    Baseline,
    Avx2
};

/** dst[i] = src[i] * 2^-15 (-32768 gives -1, 32767 gives 0.999969482421875). */
void VecConvertInt16ToFloat(const std::int16_t* src, float* dst, std::size_t n);

/** Splits interleaved 16-bit frames into one float buffer per channel, each value times 2^-15.
    A channel count of 0 does nothing. */
void VecDeinterleaveInt16ToFloat(const std::int16_t* interleaved, float* const* channelPtrs,
                                 std::size_t numChannels, std::size_t numFrames);

/** Chooses the fastest path this processor runs, once per process; later calls return at once.
    Any thread (InitVectorLibrary calls it before audio runs). */
void InitInt16Conversion();

/** The path in use. Any thread. */
Int16ConversionPath GetInt16ConversionPath();

/** Forces a path, so that tests and benchmarks can run the baseline loops on an AVX2 machine.
    Returns false, changing nothing, when the processor cannot run the path. Any thread, but meant
    for tests: a change while audio runs is safe, not useful. */
bool SetInt16ConversionPath(Int16ConversionPath path);
} // namespace vyr

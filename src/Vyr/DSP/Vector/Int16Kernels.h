#pragma once

// The loops behind the 16-bit-to-float conversions, one set per instruction-set path. Any thread.
// Callers normally go through VecConvertInt16ToFloat and VecDeinterleaveInt16ToFloat, which use
// the path chosen at start-up; tests and benchmarks call these directly to compare the paths.

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** Full-scale 16-bit audio maps to [-1, 1): -32768 gives -1 and 32767 gives 1 - 2^-15, exactly. */
inline constexpr float kInt16ToFloatScale = 3.0517578125e-05f; // 2^-15

/** Whether the processor and operating system run AVX2 code. */
bool CpuSupportsAvx2();

/** Whether they run the 512-bit foundation and doubleword/quadword instructions (AVX-512 F and DQ). */
bool CpuSupportsAvx512();

/** dst[i] = src[i] * 2^-15 with SSE2, which every x86-64 processor has. */
void ConvertInt16ToFloatSse2(const std::int16_t* src, float* dst, std::size_t n);

/** Left and right of interleaved 16-bit stereo frames, each times 2^-15, with SSE2. */
void DeinterleaveInt16StereoSse2(const std::int16_t* interleaved, float* left, float* right,
                                 std::size_t numFrames);

/** dst[i] = src[i] * 2^-15 with AVX2. Only where CpuSupportsAvx2(). */
void ConvertInt16ToFloatAvx(const std::int16_t* src, float* dst, std::size_t n);

/** Left and right of interleaved 16-bit stereo frames, each times 2^-15, with AVX2. Only where
    CpuSupportsAvx2(). */
void DeinterleaveInt16StereoAvx(const std::int16_t* interleaved, float* left, float* right,
                                std::size_t numFrames);
} // namespace vyr

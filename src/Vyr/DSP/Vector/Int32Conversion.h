#pragma once

// 32-bit integer audio (what decoders such as libFLAC deliver) to 16-bit integers and to floats. The argument
// order is the source, the destination, the count (and the scale), as in the signal libraries these replace.
// Any thread.

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** dst[i] = src[i] held within -32768..32767. */
void VecConvertInt32ToInt16Saturated(const std::int32_t* src, std::int16_t* dst, std::size_t n);

/** dst[i] = src[i] * 2^-scaleFactor (a 24-bit value with 23 gives -1..1). */
void VecConvertInt32ToFloatScaled(const std::int32_t* src, float* dst, std::size_t n, int scaleFactor);
} // namespace vyr

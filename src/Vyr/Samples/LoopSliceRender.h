#pragma once

#include <cstdint>

namespace vyr
{
template <typename T> class MemorySampleImpl;
namespace Scoopex
{
class Loop;
}

/** Slice `sliceIndex` of an analysed loop as a 16-bit sample of its own, played by a slice player at the
   loop's natural tempo, as long as the slice's declick gate lasts (bounded by the source's length at the
   loop's render rate). Null when the loop has no such slice or it sounds for no frame. The loop itself is
   left unchanged: loop oscillators may play it meanwhile. Throws std::bad_alloc when the memory is refused.

    Threads: any but the audio thread. */
MemorySampleImpl<short>* RenderSliceSample(const Scoopex::Loop& loop, uint32_t sliceIndex);

/** One rendered value as 16 bits: 1 and above give 32767, -1 and below -32768, the rest x 32767 truncated. */
int16_t SliceValueToInt16(float value) noexcept;
} // namespace vyr

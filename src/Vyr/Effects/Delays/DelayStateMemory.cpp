/*
 * Hands out line memory from the voice pool if there is one, otherwise from a heap block that is
 * reused while large enough and is null when allocation fails.
 */
#include "Vyr/Effects/Delays/DelayStateMemory.h"

#include "Vyr/Utils/MemoryPool.h"

#include <new>

namespace vyr
{
float* DelayStateMemory::Take(std::size_t floats)
{
    if (voicePool != nullptr)
        return voicePool->AllocateArray<float>(floats);
    if (heapFloats < floats)
    {
        heap.reset(new (std::nothrow) float[floats]);
        heapFloats = heap != nullptr ? floats : 0;
    }
    return heap.get();
}
} // namespace vyr

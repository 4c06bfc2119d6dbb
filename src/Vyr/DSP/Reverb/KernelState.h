#pragma once

// What the reverb kernels share: their network's memory, from a voice's pool or a heap block of their own, and
// settings that mark only what a changed value needs recomputed.

#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <memory>
#include <new>

namespace vyr
{
/** Stores a changed value and marks what depends on it; a value set again unchanged (a modulation re-applied
    every sub-block) marks nothing, so it neither recomputes nor clears the tail. */
template <typename T, typename Bits> void StoreChanged(T& field, T value, Bits& dirty, Bits bits) noexcept
{
    if (field != value)
    {
        field = value;
        dirty = static_cast<Bits>(dirty | bits);
    }
}

/*  A kernel's memory: from the pool when one is given (a voice's arena: nothing from the heap), else a heap block
    of its own, grown when too small and kept. A copy starts without a block. Threads: where the kernel is
    prepared (the heap only off the audio thread). */
class KernelMemory
{
  public:
    KernelMemory() = default;
    KernelMemory(const KernelMemory&) noexcept {}
    KernelMemory& operator=(const KernelMemory&) = delete;

    /** `floats` floats (not cleared); null when refused. */
    float* Take(MemoryPool* pool, std::size_t floats)
    {
        if (pool != nullptr)
            return pool->AllocateArray<float>(floats);
        if (heapFloats < floats)
        {
            heap.reset(new (std::nothrow) float[floats]);
            heapFloats = heap != nullptr ? floats : 0;
        }
        return heap.get();
    }

  private:
    std::unique_ptr<float[]> heap;
    std::size_t heapFloats = 0;
};
} // namespace vyr

#pragma once

#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vyr
{
/** A standard allocator over a MemoryPool, for containers that live one block on the audio thread (the
    event lists handed through event processors). Nothing is given back piece by piece: the memory returns
    with the pool's next rewind. Without a pool it uses the heap, for lists made outside rendering.
    Threads: the pool's user. */
template <class T> class ArenaAllocator
{
  public:
    using value_type = T;

    ArenaAllocator() noexcept = default;
    explicit ArenaAllocator(MemoryPool* memoryPool) noexcept : pool(memoryPool) {}
    template <class U> ArenaAllocator(const ArenaAllocator<U>& other) noexcept : pool(other.GetPool()) {}

    T* allocate(std::size_t count)
    {
        if (pool == nullptr)
            return std::allocator<T>().allocate(count);
        if (T* memory = pool->AllocateArray<T>(count))
            return memory;
        throw std::bad_alloc();
    }

    void deallocate(T* memory, std::size_t count) noexcept
    {
        if (pool == nullptr)
            std::allocator<T>().deallocate(memory, count);
    }

    MemoryPool* GetPool() const noexcept { return pool; }

    template <class U> bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return pool == other.GetPool();
    }

  private:
    MemoryPool* pool = nullptr;
};

/** The events of one block as they go through an element's intake and its event processors: sorted by time
    stamp (samples from the block's start), memory from a render-context pool. */
using EventList = std::vector<Event, ArenaAllocator<Event>>;
} // namespace vyr

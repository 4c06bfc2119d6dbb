#pragma once

#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <new>

namespace vyr
{
/*  The allocator of vectors inside element states. With a pool (a per-voice clone's arena) memory comes from
    the pool and is never given back one by one: it goes when the pool is rewound. Without one (an element's
    own prototype and live states) it is ordinary heap memory. Sizing happens where the state is prepared;
    a vector reserved there grows within its capacity on the audio thread without allocating.
    Threads: the pool's user (the audio thread for voice arenas). */
template <class T> class PoolAllocator
{
  public:
    using value_type = T;

    PoolAllocator() noexcept = default;
    explicit PoolAllocator(MemoryPool* memoryPool) noexcept : pool(memoryPool) {}
    template <class U> PoolAllocator(const PoolAllocator<U>& other) noexcept : pool(other.GetPool()) {}

    T* allocate(std::size_t count)
    {
        if (pool == nullptr)
            return static_cast<T*>(::operator new(count * sizeof(T)));
        T* memory = pool->AllocateArray<T>(count);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }

    void deallocate(T* memory, std::size_t) noexcept
    {
        if (pool == nullptr)
            ::operator delete(memory);
    }

    MemoryPool* GetPool() const noexcept { return pool; }

    template <class U> bool operator==(const PoolAllocator<U>& other) const noexcept
    {
        return pool == other.GetPool();
    }

  private:
    MemoryPool* pool = nullptr;
};
} // namespace vyr

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  A lock-free stack of the indices 0 .. N-1 of a pool, each in it at most once: the index given back last
    is taken first, so the pool hands out the entries still warm in the cache instead of cycling through all
    of them (a ring does; its first touch of a cold entry costs more than the rest of a small job).

    The top is one 64-bit word, the index and a tag counted up by every change, so a pop that read an index
    which was taken and given back meanwhile fails its exchange instead of installing a stale successor. The
    successor links are atomics: a pop may read one that another thread is rewriting, and the tag discards
    the value. A push publishes with a release exchange and a pop takes with an acquire one, so whatever the
    giving thread wrote to the entry happens before the taking thread uses it.

    Threads: any number of pushing and popping threads; never blocks, never allocates. */
template <std::size_t N> class BoundedIndexStack
{
    static_assert(N < 0xFFFFFFFFu, "indices are 32-bit, one value marks the end");

  public:
    BoundedIndexStack() noexcept
    {
        for (auto& link : next)
            link.store(kNone, std::memory_order_relaxed);
    }

    /** Gives an index back; false only for an index outside the pool. */
    bool TryPush(std::uint32_t index) noexcept
    {
        if (index >= N)
            return false;
        std::uint64_t top = head.load(std::memory_order_relaxed);
        for (;;)
        {
            next[index].store(IndexOf(top), std::memory_order_relaxed);
            if (head.compare_exchange_weak(top, Pack(TagOf(top) + 1, index), std::memory_order_release,
                                           std::memory_order_relaxed))
                return true;
        }
    }

    /** Takes the index given back last; false when none is left. */
    bool TryPop(std::uint32_t& index) noexcept
    {
        std::uint64_t top = head.load(std::memory_order_acquire);
        for (;;)
        {
            const std::uint32_t first = IndexOf(top);
            if (first == kNone)
                return false;
            const std::uint32_t after = next[first].load(std::memory_order_relaxed);
            if (head.compare_exchange_weak(top, Pack(TagOf(top) + 1, after), std::memory_order_acquire,
                                           std::memory_order_acquire))
            {
                index = first;
                return true;
            }
        }
    }

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t IndexOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word); }
    static constexpr std::uint32_t TagOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }
    static constexpr std::uint64_t Pack(std::uint32_t tag, std::uint32_t index) noexcept
    {
        return (std::uint64_t{tag} << 32) | index;
    }

    std::atomic<std::uint64_t> head{kNone};
    std::array<std::atomic<std::uint32_t>, N> next;
};
} // namespace vyr

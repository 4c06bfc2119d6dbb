#pragma once

#include <atomic>
#include <cstring>

namespace vyr
{
/*  A lock-free stack of free blocks linked through their own first word, for blocks handed back where a lock or
    a full ring stood in the way (the element heap's deferred frees, the slab's spilled slots). It is only ever
    taken whole, so no take reads a link another thread may be rewriting (a pop of one would, and could
    take a block twice when another pop and push came between its read and its exchange).

    A block's first 8 bytes hold the link while it is on the stack. Threads: any; Push and the rest never wait
    (a push retries only when another push or take came between its read and its exchange). */
class TakeAllStack
{
  public:
    void Push(void* block) noexcept
    {
        void* first = head.load(std::memory_order_relaxed);
        do
            std::memcpy(block, &first, sizeof first);
        while (!head.compare_exchange_weak(first, block, std::memory_order_release, std::memory_order_relaxed));
    }

    /** Every block on the stack, which is left empty: null, or the first, to walk with Unlink. */
    void* TakeAll() noexcept { return head.exchange(nullptr, std::memory_order_acquire); }

    /** Puts back blocks taken whole (`first` and those linked after it) when the stack is still empty; false,
        with nothing done, when a block was pushed meanwhile. */
    bool PutBackIfEmpty(void* first) noexcept
    {
        void* none = nullptr;
        return head.compare_exchange_strong(none, first, std::memory_order_release, std::memory_order_relaxed);
    }

    /** The block after a taken `block`, or null; clears `block`'s link. */
    static void* Unlink(void* block) noexcept
    {
        void* next = nullptr;
        std::memcpy(&next, block, sizeof next);
        std::memset(block, 0, sizeof next);
        return next;
    }

  private:
    std::atomic<void*> head{nullptr};
};
} // namespace vyr

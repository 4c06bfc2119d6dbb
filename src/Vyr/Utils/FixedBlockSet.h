#pragma once

#include "Vyr/Utils/BoundedIndexStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
/** kCount blocks of kBytes, reserved as one region when made and handed out through a lock-free stack of
    free indices, so that the audio thread takes and gives back memory without a lock or the heap. With
    `touched`, the region is written as it is made: its pages are the process's before any block is taken.
    Threads: Take, GiveBack and IsRunningLow on any thread. */
template <std::size_t kBytes, std::size_t kCount, std::size_t kAlign = alignof(std::max_align_t)>
class FixedBlockSet
{
  public:
    explicit FixedBlockSet(bool touched = false)
        : region(touched ? std::make_unique<Block[]>(kCount) : std::unique_ptr<Block[]>(new Block[kCount]))
    {
        for (std::uint32_t i = kCount; i-- > 0;)
            free.TryPush(i);
    }

    /** A free block, or null when every block is taken. */
    void* Take() noexcept
    {
        std::uint32_t index = 0;
        if (!free.TryPop(index))
            return nullptr;
        taken.fetch_add(1, std::memory_order_relaxed);
        return region[index].bytes;
    }
    /** Gives a block back; false (nothing done) for memory outside the region. Memory inside it but not at
        a block's start is not the set's to take back: true, and nothing done. */
    bool GiveBack(void* memory) noexcept
    {
        const auto* first = reinterpret_cast<const std::byte*>(region.get());
        const auto* at = static_cast<const std::byte*>(memory);
        if (at < first || at >= first + sizeof(Block) * kCount)
            return false;
        const auto offset = static_cast<std::size_t>(at - first);
        if (offset % sizeof(Block) != 0)
            return true;
        taken.fetch_sub(1, std::memory_order_relaxed);
        // Never full: each index is in the free stack or handed out, never both.
        free.TryPush(static_cast<std::uint32_t>(offset / sizeof(Block)));
        return true;
    }
    /** True when seven eighths or more of the blocks are taken. */
    bool IsRunningLow() const noexcept { return taken.load(std::memory_order_relaxed) >= kCount - kCount / 8; }

  private:
    struct alignas(kAlign) Block
    {
        std::byte bytes[kBytes];
    };
    std::unique_ptr<Block[]> region;
    BoundedIndexStack<kCount> free;
    std::atomic<std::size_t> taken{0};
};
} // namespace vyr

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vyr
{
/*  A growing bump-pointer pool of blocks, rewound wholesale and never freed piece by piece. The render
   context owns a few (per-block scratch, live control buffers, voice control buffers) and each voice owns one
   for its states; state clones, bus buffers and DSP work memory are carved from them.

    Every allocation is rounded up to 16 bytes and 16-byte aligned. When the current block is exhausted the
    next existing block is used (a block too small for the request is passed over until the next rewind);
    past the last block a new one is taken from the system, of the growth unit (the first block's size) or of
    the request when larger. Growth calls the system allocator, so pools are sized up front and reach their
    working size during warm-up.

    Objects in pool memory are never destroyed by the pool. Two rules keep that safe:
    - a state clone made for one block owns nothing that needs destroying (no heap memory, no reference
      counts): its destructor never runs, the memory simply goes with the next Rewind;
    - per-voice states, which may own such things, are destroyed with Destroy when their voice is reset,
      before the voice's pool is rewound.

    A pool belongs to one thread at a time (the audio thread for render pools) and takes no lock.

    Under AddressSanitizer the memory not handed out since the last Rewind (or given back by SetPosition) is
    poisoned, so that a use of a state, a buffer or a voice's memory after its pool was rewound is reported
    as a use after free would be on the normal heap. */
class MemoryPool
{
  public:
    using AcquireFunction = void* (*)(std::size_t bytes);
    using ReleaseFunction = void (*)(void* memory);

    static constexpr std::size_t kAlignment = 16;
    /** Requests above this are refused (null) before rounding: blocks stay below 4 GiB and no size wraps. */
    static constexpr std::size_t kMaxAllocation = 0xFFFF'FFF0;

    /** Where the pool stands; written back with SetPosition to give back everything taken since. */
    struct Position
    {
        std::uint32_t block = 0;
        std::byte* pointer = nullptr;
    };

    /** A block source on the elements' huge-page heap (HugePageHeap::ForElements), for a pool whose blocks a
        render walks at every block (the render context's): there they share huge pages with the elements
        instead of adding 4 KiB pages to the TLB's load. The normal heap serves when the heap has no room or
        its lock is busy (the source never waits: a pool may grow on the audio thread). */
    static void* AcquireOnHugePages(std::size_t bytes);
    static void ReleaseOnHugePages(void* memory);

    /** Takes its first block (of `firstBlockSize` bytes, the growth unit) from malloc. Threads: any. */
    explicit MemoryPool(std::size_t firstBlockSize);
    /** The same over another block source; its blocks must be 16-byte aligned. */
    MemoryPool(std::size_t firstBlockSize, AcquireFunction acquire, ReleaseFunction release);
    /** Over a first block the caller lends (16-byte aligned, `size` bytes, outliving the pool), never
        released by the pool; further blocks come from malloc, `size` being the growth unit. */
    MemoryPool(std::byte* firstBlock, std::size_t size);
    /** The same with a growth unit of its own: a small first block that grows by larger ones. */
    MemoryPool(std::byte* firstBlock, std::size_t size, std::size_t growthUnitSize);
    /** Frees every block, first to last (not a lent one). Pool memory still in use becomes invalid. */
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    /** Appends a block of `size` bytes and makes it current. False when the size is 0 or above
        kMaxAllocation, or the system refuses the memory. */
    bool AddBlock(std::size_t size);
    /** Appends a block the caller lends (as the first block of the lending constructor), after the blocks
        there are and without making it current: the pool goes on to it when those before have no room, as to
        any further block, and takes nothing from the system for it. False when the size is 0 or above
        kMaxAllocation, or the list of blocks cannot grow. */
    bool LendBlock(std::byte* start, std::size_t size);

    /** `size` bytes of uninitialised, 16-byte aligned memory valid until the next Rewind (or a SetPosition
        before it). Allocate(0) gives the current pointer without moving it. Null only when the request is
        above kMaxAllocation or the system has no memory for a further block. Threads: the pool's user. */
    [[gnu::always_inline]] void* Allocate(std::size_t size) noexcept
    {
        // Inline while the current block has room: most allocations are a few per voice and block, and in a
        // long caller (a keygroup's voice render) the compiler left it a call that cost more than it. The one
        // test leaves the rest to AllocateInNextBlock: a request of 0 or one whose rounding wraps (a rounded
        // size of 0), one above kMaxAllocation (no block holds more) and any when there is no block (no
        // room).
        const std::size_t rounded = RoundUp(size);
        if (rounded - 1 < Room())
        {
            std::byte* result = cursor;
            cursor += rounded;
            Unpoison(result, rounded);
            return result;
        }
        return AllocateInNextBlock(size);
    }

    /** Allocate from the current block's room only: null, with nothing moved, when the request does not fit
        there (Allocate would then go on to a further block). */
    void* AllocateInCurrentBlock(std::size_t size) noexcept
    {
        // Allocate's test; a request of 0 fails it and is served where the block stands (null with none).
        const std::size_t rounded = RoundUp(size);
        if (rounded - 1 >= Room())
            return size == 0 ? cursor : nullptr;
        std::byte* result = cursor;
        cursor += rounded;
        Unpoison(result, rounded);
        return result;
    }

    /** Allocate with the start on a multiple of `alignment` (a power of two; 16 or less is Allocate): the
        bytes skipped to get there are taken too. A record read at every block sits on as few cache lines
        as it can. */
    void* AllocateAligned(std::size_t size, std::size_t alignment) noexcept
    {
        if (alignment <= kAlignment)
            return Allocate(size);
        const std::size_t slack = alignment - kAlignment;
        if (size > kMaxAllocation - slack)
            return nullptr;
        auto* memory = static_cast<std::byte*>(Allocate(size + slack));
        if (memory == nullptr)
            return nullptr;
        const auto skip = (alignment - reinterpret_cast<std::uintptr_t>(memory) % alignment) % alignment;
        return memory + skip;
    }

    /** Uninitialised room for `count` objects of T; null when the byte count would pass kMaxAllocation. */
    template <class T> [[gnu::always_inline]] T* AllocateArray(std::size_t count) noexcept
    {
        static_assert(alignof(T) <= kAlignment);
        if (count > kMaxAllocation / sizeof(T))
            return nullptr;
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }

    /** Constructs a T in pool memory, on its alignment (a T aligned past 16 bytes takes the bytes skipped
        too); null when the memory is refused. Its destructor runs only through Destroy (see the rules above). */
    template <class T, class... Args> T* New(Args&&... args)
    {
        void* memory = alignof(T) > kAlignment ? AllocateAligned(sizeof(T), alignof(T)) : Allocate(sizeof(T));
        return memory != nullptr ? ::new (memory) T(std::forward<Args>(args)...) : nullptr;
    }

    /** Runs an object's destructor (virtually, through a polymorphic base) and leaves its memory to the pool
        until the next Rewind. Null is ignored. Used for per-voice states when their voice is reset. */
    template <class T> static void Destroy(T* object) noexcept
    {
        if (object != nullptr)
            std::destroy_at(object);
    }

    /** Makes every block reusable from the first; all earlier allocations become invalid at once. Inline
        while the pool is in its first block, as a voice's arena is at every voice and block. */
    void Rewind() noexcept
    {
        // Block 0 is current, or there is no block (and nothing to move: the cursor and the start are null).
        if (currentBlock == 0)
        {
            Poison(currentStart, static_cast<std::size_t>(cursor - currentStart));
            cursor = currentStart;
            return;
        }
        RewindToFirstBlock();
    }

    Position GetPosition() const noexcept { return {currentBlock, cursor}; }
    /** Restores a position read with GetPosition since the last Rewind; anything else is ignored. */
    void SetPosition(Position position) noexcept
    {
        // Inline for the usual give-back within the current block: every scoped position ends in one.
        if (position.block == currentBlock && position.pointer <= cursor && position.pointer >= currentStart)
        {
            Poison(position.pointer, static_cast<std::size_t>(cursor - position.pointer));
            cursor = position.pointer;
            return;
        }
        SetPositionInOtherBlock(position);
    }

    /** SetPosition for a position the pool mostly still stands at (a voice's render that took nothing):
        one test of the cursor and the block then. */
    [[gnu::always_inline]] void ReturnTo(Position position) noexcept
    {
        if (position.pointer != cursor || position.block != currentBlock)
            SetPosition(position);
    }

    /** Gives back, when it goes out of scope, everything taken from the pool since it was made. */
    class ScopedPosition
    {
      public:
        explicit ScopedPosition(MemoryPool& pool) noexcept : owner(pool), saved(pool.GetPosition()) {}
        ~ScopedPosition() { owner.SetPosition(saved); }
        ScopedPosition(const ScopedPosition&) = delete;
        ScopedPosition& operator=(const ScopedPosition&) = delete;

      private:
        MemoryPool& owner;
        Position saved;
    };

    std::size_t GetNumBlocks() const noexcept { return blocks.size(); }
    std::size_t GetBlockSize(std::size_t index) const noexcept;
    std::uint32_t GetCurrentBlock() const noexcept { return currentBlock; }
    std::size_t GetGrowthUnit() const noexcept { return growthUnit; }
    /** Blocks that pools took from the system on the calling thread because an allocation found no room (not
        AddBlock's own). Render-path tests expect none once their pools are sized: the heap allocation counter
        does not see these, as blocks come from the block source, not from operator new. */
    static std::size_t GetGrowthsOnThisThread() noexcept;
    /** Bytes left in the current block. */
    std::size_t GetAvailableInCurrentBlock() const noexcept;

  private:
    struct Block
    {
        std::byte* start;
        std::size_t size;
        /** False for a lent block (not the pool's to release). */
        bool owned = true;
    };

    /** AddressSanitizer's marks on memory given back and taken (nothing in other builds). */
    static void Poison([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) noexcept
    {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
    }
    static void Unpoison([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) noexcept
    {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
    }
    /** Before the pool moves from where it stands to `to`: the bytes between poisoned when it moves back
        (given back), unpoisoned when it moves on (taken again). */
    void MarkMoveTo(Position to) noexcept;

    static std::size_t RoundUp(std::size_t size) noexcept
    {
        return (size + (kAlignment - 1)) & ~(kAlignment - 1);
    }
    /** Bytes left in the current block; 0 with no block (both pointers null). */
    std::size_t Room() const noexcept { return static_cast<std::size_t>(limit - cursor); }
    /** Allocate past the current block's room: the next block, or a new one. */
    void* AllocateInNextBlock(std::size_t size) noexcept;
    void SetCurrent(std::uint32_t block, std::byte* pointer) noexcept;
    void SetPositionInOtherBlock(Position position) noexcept;
    void RewindToFirstBlock() noexcept;

    std::vector<Block> blocks;
    std::uint32_t currentBlock = 0;
    std::byte* cursor = nullptr;
    /** The start of the current block (null with no block). */
    std::byte* currentStart = nullptr;
    /** The end of the current block (null with no block): cursor <= limit. */
    std::byte* limit = nullptr;
    std::size_t growthUnit;
    AcquireFunction acquire;
    ReleaseFunction release;
};
} // namespace vyr

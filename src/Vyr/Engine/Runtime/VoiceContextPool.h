#pragma once

#include "Vyr/Engine/Runtime/VoiceContext.h"

#include "Vyr/Utils/BoundedIndexStack.h"
#include "Vyr/Utils/BoundedMpmcQueue.h"
#include "Vyr/Utils/HugePageSlab.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace vyr
{
/** `bytes` rounded up to an odd number of cache lines: slots of that stride put the same field of each of
    many contexts (the line a voice's block reads first) in every set of the caches in turn, where a stride of
    a power of two would pile hundreds of them into a few sets. */
constexpr std::size_t OddCacheLines(std::size_t bytes) noexcept
{
    return (((bytes + 63) / 64) | 1) * 64;
}

/*  Recycles voice contexts, so that starting a note takes a ready context (with its arena) instead of
    allocating one. The free list is a lock-free ring of fixed capacity (BoundedMpmcQueue, whose hand-overs
    ThreadSanitizer follows): acquiring and releasing never lock and never allocate once the pool is warm.
    Acquire makes a new context only when the free list is empty; a context released while the free list is
    full is deleted, unless an exclusive group still lists it: that one is parked on a list of the pool's own
    (linked through the contexts, so parking never fails and never allocates) until a walk of the message
    thread (Trim, TopUp, destruction) finds it no longer listed and files or deletes it.

    In front of the ring, the contexts released last wait in a small stack (BoundedIndexStack over a few cells)
    and are taken first: a voice ending hands its context, arena and states still in the cache to the next
    voice starting, which writes its states there, instead of the ring's oldest context, cold after a lap
    through every idle one (at a few hundred voices a start then missed the last-level cache a hundred times
    more on those writes alone). The stack overflows into the ring, and the message thread's walks (Trim,
    arena growth, destruction) empty it into the ring first.

    Contexts and their arenas' first blocks are made in slots of slabs (HugePageSlab) that Reserve and TopUp
    map ahead. A pool reserved for a few voices makes them in roomy slots on normal pages: the context and a
    first arena block of kArenaSize, of which the system backs only the pages a voice touches. Reserved for
    many (kHugePagesFromContexts), it makes them in dense slots on huge pages: the voice loop reads every
    voice's context and states each block, and on 4 KiB pages hundreds of voices miss the TLB on each. A
    huge page is in memory whole, so a dense slot holds only what a voice's blocks touch, the context and
    small first blocks of its two arenas (kDenseArenaBytes, kDenseSideBytes: room for the states of a
    keygroup of a few elements); each context also gets a spare block for each arena in a slot of a third
    slab that stays on normal pages, untouched until a voice outgrows its first blocks. A context made while
    the slabs have no free slot (the audio thread never maps) comes from the heap, as does every one where
    the system refuses the mapping.

    Threads: any; every instance renders on its own audio thread and they share the process-wide pool. */
class VoiceContextPool
{
  public:
    /** Free-list slots. */
    static constexpr std::size_t kCapacity = 4096;

    /** `ringSlots` (at most kCapacity) limits the free list: a small one lets a test fill it. */
    explicit VoiceContextPool(std::size_t ringSlots = kCapacity);
    /** Deletes the free and the parked contexts. Contexts still referenced must not be released afterwards. */
    ~VoiceContextPool();

    VoiceContextPool(const VoiceContextPool&) = delete;
    VoiceContextPool& operator=(const VoiceContextPool&) = delete;

    /** The process-wide pool, made on first use. */
    static VoiceContextPool& Instance();

    /** An idle context, from the free list or new (the only allocating case). Null only when the system has
        no memory for a new one. */
    VoiceContextRef Acquire();
    /** Makes `count` contexts ahead, so that the audio thread finds them ready. Threads: not the audio
        thread. */
    void Reserve(std::size_t count);
    /** Moves the process-wide reserve target (the voice limits of everything prepared to play) by `delta`;
        only counts, never makes a context. Threads: any. */
    void AdjustReserveTarget(std::ptrdiff_t delta) noexcept;
    std::size_t GetReserveTarget() const noexcept;
    /** Makes contexts until the pool has made at least the reserve target (at most kCapacity), so that
        voices up to the limits start without allocating. Threads: not the audio thread. */
    void TopUp();
    /** Deletes idle contexts while the pool has made more than the reserve target, giving back the memory
        of voices no prepared layer can play any more; a context an exclusive group still lists
        (VoiceContext::IsListed) stays. Threads: not the audio thread. */
    void Trim();
    /** Takes a context back (called when its last reference goes): resets it, then files it for reuse, or
        deletes it when the free list is full. */
    void Release(VoiceContext* voice) noexcept;

    /** Per-voice memory an element needs beyond the states (a delay's lines), filed under `requester` (a
        later request of it replaces the earlier one) and `keygroup`, whose voices play it. The elements of
        one keygroup all carve their memory from one voice, so their requests add up: every idle context,
        and every context made from now on, gets an arena block of at least the largest keygroup's sum plus
        kArenaBlockStateRoom, so that a voice start finds the memory ready instead of growing the arena on
        the audio thread (VoiceArenaRequest files and withdraws an element's request for it). Threads: not
        the audio thread; while it runs, idle contexts are out of the free list one at a time, and an
        Acquire meanwhile may make a new context. */
    void ReserveArenaBlock(const void* keygroup, const void* requester, std::size_t bytes);
    /** Forgets the requester's request (it went, or left its keygroup); the memory already reserved stays.
        Threads: not the audio thread. */
    void WithdrawArenaBlock(const void* requester);
    std::size_t GetArenaBlockReserve() const noexcept { return arenaBlock.load(); }
    /** Room for the states made after a voice's first large request: that request leaves the arena's first
        block, and what the voice allocates after it comes from the reserved block too. As much as the first
        block holds. */
    static constexpr std::size_t kArenaBlockStateRoom = VoiceContext::kArenaSize;

    /** Where the pool makes its contexts now: the slab of dense slots once reserved for many, else that of
        roomy ones. */
    const HugePageSlab& GetSlab() const noexcept { return manyContexts.load() ? denseSlab : roomySlab; }
    /** Bytes of a dense slot's first blocks (the arena's, the side arena's). */
    static std::size_t GetDenseArenaBytes() noexcept { return kDenseArenaBytes; }
    static std::size_t GetDenseSideBytes() noexcept { return kDenseSideBytes; }

    /** Contexts made by this pool and not deleted. */
    std::size_t GetNumCreated() const noexcept { return created.load(); }
    /** Contexts parked with the ring full while an exclusive group listed them. Threads: any (a snapshot). */
    std::size_t GetNumParked() const noexcept { return parkedCount.load(); }

  private:
    struct ArenaRequest
    {
        const void* keygroup;
        const void* requester;
        std::size_t bytes;
    };

    VoiceContext* Create();
    /** A context in a dense slot with its spares, or null when either slab has no free slot. */
    VoiceContext* CreateInDenseSlot();
    /** Maps slots for `count` more contexts in the slab the pool makes them in, which goes to dense slots
        once the contexts made and those asked for reach kHugePagesFromContexts. */
    void ReserveSlots(std::size_t count);
    /** Deletes a context this pool made, giving back its slot. */
    void Destroy(VoiceContext* voice) noexcept;
    /** Files an idle context in the ring; when the ring is full, parks it while listed, else deletes it. */
    void FileInRing(VoiceContext* voice) noexcept;
    bool TryPushFree(VoiceContext* voice) noexcept;
    bool TryPopFree(VoiceContext*& voice) noexcept;
    /** Files again every parked context no list notes any more; the listed ones stay parked. Threads: not
        the audio thread (one taker at a time: the pool's walks). */
    void RefileParked() noexcept;
    bool TryPushRecent(VoiceContext* voice) noexcept;
    bool TryPopRecent(VoiceContext*& voice) noexcept;
    /** Moves every context of the stack of recent ones into the ring. */
    void EmptyRecentIntoRing() noexcept;
    /** Gives every idle context an arena block of `bytes`, one context out of the free list at a time. */
    void GrowIdleArenas(std::size_t bytes);

    static constexpr std::size_t kContextBytes = (sizeof(VoiceContext) + 63) & ~std::size_t{63};
    /** A roomy slot: the context, then its arena's first block. */
    static constexpr std::size_t kRoomySlotBytes = OddCacheLines(kContextBytes + VoiceContext::kArenaSize);
    /** A dense slot: the context, then its arena's first block, then its side arena's; just under 8 KiB, so
        that a huge page holds 258 of them. A voice of a sample keygroup (its player, envelope and their
        modulation) takes about 1.5 KiB of its arena and a third of a KiB aside. */
    static constexpr std::size_t kDenseSlotBytes = 127 * 64;
    static_assert(kDenseSlotBytes == OddCacheLines(kDenseSlotBytes));
    static constexpr std::size_t kDenseSideBytes = 1024;
    static constexpr std::size_t kDenseArenaBytes = kDenseSlotBytes - kContextBytes - kDenseSideBytes;
    static_assert(kDenseArenaBytes >= 2048 && kDenseArenaBytes % MemoryPool::kAlignment == 0);
    /** Contexts held at once from which the pool makes them in dense slots on huge pages. A voice's block
        touches its context and the start of its arena, on two or three 4 KiB pages: a few hundred voices then
        miss the TLB at every block (about a tenth of a 64-keygroup voice's time at blocks of 32). Below this
        count the TLB mostly holds them, and the roomy slots spare a voice that outgrows a dense slot's first
        blocks the spare's TLB entry. */
    static constexpr std::size_t kHugePagesFromContexts = 128;
    HugePageSlab roomySlab{kRoomySlotBytes, kCapacity, HugePageSlab::kNeverHuge};
    HugePageSlab denseSlab{kDenseSlotBytes, kCapacity, 0};
    /** The spare blocks of the contexts in dense slots, the arena's then the side arena's. */
    HugePageSlab spareSlab{2 * VoiceContext::kArenaSize, kCapacity, HugePageSlab::kNeverHuge};
    /** Whether Create makes contexts in dense slots (set by the walks that map, cleared by Trim). */
    std::atomic<bool> manyContexts{false};
    BoundedMpmcQueue<VoiceContext*, kCapacity> freeList;
    /** Contexts in the free list, bounded by ringSlots (counted only while that is below kCapacity). */
    std::atomic<std::size_t> ringFilled{0};
    const std::size_t ringSlots;
    /** The parked contexts, a stack linked through VoiceContext::nextParked: pushed by any thread, taken
        whole by the pool's walks. */
    std::atomic<VoiceContext*> parked{nullptr};
    std::atomic<std::size_t> parkedCount{0};
    /** Cells of the recent contexts: an index is in `recentFilled` while its cell holds one, else in
        `recentEmpty`; the stacks' hand-overs order the cell's write before its read. */
    static constexpr std::size_t kRecentCapacity = 256;
    std::array<VoiceContext*, kRecentCapacity> recentCells{};
    BoundedIndexStack<kRecentCapacity> recentFilled;
    BoundedIndexStack<kRecentCapacity> recentEmpty;
    std::atomic<std::size_t> created{0};
    std::atomic<std::size_t> arenaBlock{0};
    std::atomic<std::ptrdiff_t> reserveTarget{0};
    // Serialises the requests and the growth of idle contexts (never taken by the audio thread).
    std::mutex arenaRequestLock;
    std::vector<ArenaRequest> arenaRequests;
};
} // namespace vyr

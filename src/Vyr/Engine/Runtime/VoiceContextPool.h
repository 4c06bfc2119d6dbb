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

    Contexts and their arenas' first blocks are made in slots of a slab of huge pages (HugePageSlab) that
    Reserve and TopUp map ahead: the voice loop reads every voice's context and states each block, and on
    4 KiB pages hundreds of voices miss the TLB on each. A pool reserved for a few voices stays on normal
    pages (kHugePagesFromContexts). A context made while the slab has no free slot (the
    audio thread never maps) comes from the heap, as does every one where the system refuses the mapping.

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

    /** Where the pool makes its contexts. */
    const HugePageSlab& GetSlab() const noexcept { return slab; }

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

    /** A slot: the context, then its arena's first block. */
    static constexpr std::size_t kContextBytes = (sizeof(VoiceContext) + 63) & ~std::size_t{63};
    /** Contexts held at once from which the slab is on huge pages. A voice's block touches its context and
        the start of its arena, a few KiB of its slot's 36 on two or three 4 KiB pages: a few hundred voices
        then miss the TLB at every block (about a tenth of a 64-keygroup voice's time at blocks of 32), while
        on huge pages the whole slots are in memory (36 KiB a context instead of about 13). Below this count
        the TLB mostly holds them, and the memory is spared. */
    static constexpr std::size_t kHugePagesFromContexts = 128;
    HugePageSlab slab{kContextBytes + VoiceContext::kArenaSize, kCapacity, kHugePagesFromContexts};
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

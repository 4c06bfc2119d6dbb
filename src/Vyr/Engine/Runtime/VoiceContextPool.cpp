#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vyr
{
VoiceContextPool::VoiceContextPool(std::size_t ringSlotCount) : ringSlots(std::min(ringSlotCount, kCapacity))
{
    for (std::uint32_t cell = 0; cell < kRecentCapacity; ++cell)
        recentEmpty.TryPush(cell);
}

VoiceContextPool::~VoiceContextPool()
{
    EmptyRecentIntoRing();
    VoiceContext* voice = nullptr;
    while (TryPopFree(voice))
        Destroy(voice);
    // The lists that noted a parked context went with their layers before the pool goes.
    for (VoiceContext* next = parked.exchange(nullptr); next != nullptr;)
        Destroy(std::exchange(next, next->nextParked));
}

VoiceContextPool& VoiceContextPool::Instance()
{
    static VoiceContextPool pool;
    return pool;
}

namespace
{
/** Gives the arena a block of at least `bytes` unless it has one; the arena stays rewound. */
void EnsureArenaBlock(VoiceContext& voice, std::size_t bytes)
{
    MemoryPool& arena = voice.GetArena();
    for (std::size_t i = 0; i < arena.GetNumBlocks(); ++i)
        if (arena.GetBlockSize(i) >= bytes)
            return;
    if (arena.AddBlock(bytes))
        arena.Rewind();
}
} // namespace

VoiceContext* VoiceContextPool::CreateInDenseSlot()
{
    void* slot = denseSlab.TryTake();
    if (slot == nullptr)
        return nullptr;
    void* spare = spareSlab.TryTake();
    if (spare == nullptr)
    {
        denseSlab.Give(slot);
        return nullptr;
    }
    auto* const start = static_cast<std::byte*>(slot);
    auto* const spares = static_cast<std::byte*>(spare);
    VoiceContext::LentArenas lent;
    lent.arenaFirst = start + kContextBytes;
    lent.arenaFirstBytes = kDenseArenaBytes;
    lent.sideFirst = start + kContextBytes + kDenseArenaBytes;
    lent.sideFirstBytes = kDenseSideBytes;
    lent.arenaSpare = spares;
    lent.sideSpare = spares + VoiceContext::kArenaSize;
    VoiceContext* voice = nullptr;
    try
    {
        voice = ::new (slot) VoiceContext(lent);
    }
    catch (...)
    {
        spareSlab.Give(spare);
        denseSlab.Give(slot);
        throw;
    }
    voice->inSlab = true;
    voice->spareSlot = spares;
    return voice;
}

VoiceContext* VoiceContextPool::Create()
{
    // Slots are whole lines: a context asking for more alignment would not fit them.
    static_assert(alignof(VoiceContext) <= 64);
    VoiceContext* voice = manyContexts.load(std::memory_order_relaxed) ? CreateInDenseSlot() : nullptr;
    if (voice == nullptr)
    {
        if (void* slot = roomySlab.TryTake())
        {
            try
            {
                voice = ::new (slot) VoiceContext(static_cast<std::byte*>(slot) + kContextBytes);
            }
            catch (...)
            {
                roomySlab.Give(slot);
                throw;
            }
            voice->inSlab = true;
        }
        else
            voice = new (std::nothrow) VoiceContext();
    }
    if (voice == nullptr)
        return nullptr;
    if (const std::size_t bytes = arenaBlock.load(); bytes > 0)
        EnsureArenaBlock(*voice, bytes);
    voice->pool = this;
    created.fetch_add(1);
    return voice;
}

void VoiceContextPool::Destroy(VoiceContext* voice) noexcept
{
    if (!voice->inSlab)
    {
        delete voice;
        return;
    }
    std::byte* const spare = voice->spareSlot;
    voice->~VoiceContext();
    if (spare == nullptr)
    {
        roomySlab.Give(voice);
        return;
    }
    spareSlab.Give(spare);
    denseSlab.Give(voice);
}

void VoiceContextPool::ReserveSlots(std::size_t count)
{
    if (created.load() + count >= kHugePagesFromContexts)
        manyContexts.store(true);
    // Short of slots (the limit, or no memory for them), the rest come from the heap.
    if (!manyContexts.load())
    {
        roomySlab.Reserve(count);
        return;
    }
    denseSlab.Reserve(count);
    spareSlab.Reserve(count);
}

bool VoiceContextPool::TryPushRecent(VoiceContext* voice) noexcept
{
    std::uint32_t cell = 0;
    if (!recentEmpty.TryPop(cell))
        return false;
    recentCells[cell] = voice;
    recentFilled.TryPush(cell);
    return true;
}

bool VoiceContextPool::TryPopRecent(VoiceContext*& voice) noexcept
{
    std::uint32_t cell = 0;
    if (!recentFilled.TryPop(cell))
        return false;
    voice = recentCells[cell];
    recentEmpty.TryPush(cell);
    return true;
}

bool VoiceContextPool::TryPushFree(VoiceContext* voice) noexcept
{
    // Only a limited ring counts its contexts: the whole one costs the audio thread no count.
    if (ringSlots == kCapacity)
        return freeList.TryPush(voice);
    if (ringFilled.fetch_add(1) < ringSlots && freeList.TryPush(voice))
        return true;
    ringFilled.fetch_sub(1);
    return false;
}

bool VoiceContextPool::TryPopFree(VoiceContext*& voice) noexcept
{
    if (!freeList.TryPop(voice))
        return false;
    if (ringSlots != kCapacity)
        ringFilled.fetch_sub(1);
    return true;
}

void VoiceContextPool::FileInRing(VoiceContext* voice) noexcept
{
    if (TryPushFree(voice))
        return;
    if (voice->IsListed())
    {
        // An exclusive group's list may still read its life: parked, it stays made and reachable until a
        // walk finds it free of lists.
        parkedCount.fetch_add(1);
        voice->nextParked = parked.load(std::memory_order_relaxed);
        while (!parked.compare_exchange_weak(voice->nextParked, voice, std::memory_order_release,
                                             std::memory_order_relaxed))
        {
        }
        return;
    }
    created.fetch_sub(1);
    Destroy(voice);
}

void VoiceContextPool::RefileParked() noexcept
{
    // Taken whole, so no other taker meets the same context; a listed one is parked again.
    VoiceContext* next = parked.exchange(nullptr, std::memory_order_acquire);
    while (next != nullptr)
    {
        VoiceContext* voice = std::exchange(next, next->nextParked);
        parkedCount.fetch_sub(1);
        FileInRing(voice);
    }
}

void VoiceContextPool::EmptyRecentIntoRing() noexcept
{
    VoiceContext* voice = nullptr;
    while (TryPopRecent(voice))
        FileInRing(voice);
}

VoiceContextRef VoiceContextPool::Acquire()
{
    VoiceContext* voice = nullptr;
    if (!TryPopRecent(voice) && !TryPopFree(voice))
        voice = Create();
    return VoiceContextRef(voice);
}

void VoiceContextPool::Reserve(std::size_t count)
{
    ReserveSlots(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        VoiceContext* voice = Create();
        if (voice == nullptr)
            return;
        if (!TryPushFree(voice))
        {
            created.fetch_sub(1);
            Destroy(voice);
            return;
        }
    }
}

void VoiceContextPool::AdjustReserveTarget(std::ptrdiff_t delta) noexcept
{
    reserveTarget.fetch_add(delta);
}

std::size_t VoiceContextPool::GetReserveTarget() const noexcept
{
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(reserveTarget.load(), 0));
}

void VoiceContextPool::TopUp()
{
    RefileParked();
    // Contexts in use count as made: the target is what may play at once, not what must wait idle.
    const std::size_t target = std::min(GetReserveTarget(), kCapacity);
    if (const std::size_t made = created.load(); made < target)
        ReserveSlots(target - made);
    while (created.load() < target)
    {
        const std::size_t before = created.load();
        Reserve(1);
        if (created.load() <= before)
            return;
    }
}

void VoiceContextPool::Trim()
{
    EmptyRecentIntoRing();
    RefileParked();
    VoiceContext* voice = nullptr;
    // A context an exclusive group's list still notes goes back to the ring; each is looked at once.
    for (std::size_t visits = created.load();
         visits > 0 && created.load() > GetReserveTarget() && TryPopFree(voice); --visits)
    {
        if (voice->IsListed())
        {
            FileInRing(voice);
            continue;
        }
        created.fetch_sub(1);
        Destroy(voice);
    }
    roomySlab.ReleaseIdleRegions();
    denseSlab.ReleaseIdleRegions();
    spareSlab.ReleaseIdleRegions();
    // Back to roomy slots once the pool holds few contexts again.
    if (created.load() < kHugePagesFromContexts)
        manyContexts.store(false);
}

void VoiceContextPool::ReserveArenaBlock(const void* keygroup, const void* requester, std::size_t bytes)
{
    std::lock_guard<std::mutex> hold(arenaRequestLock);
    auto filed =
        std::find_if(arenaRequests.begin(), arenaRequests.end(),
                     [requester](const ArenaRequest& request) { return request.requester == requester; });
    if (filed == arenaRequests.end())
        arenaRequests.push_back({keygroup, requester, bytes});
    else
        *filed = {keygroup, requester, bytes};
    std::size_t voiceBytes = kArenaBlockStateRoom;
    for (const ArenaRequest& request : arenaRequests)
        if (request.keygroup == keygroup)
            voiceBytes += request.bytes;
    std::size_t held = arenaBlock.load();
    while (held < voiceBytes && !arenaBlock.compare_exchange_weak(held, voiceBytes))
    {
    }
    if (held < voiceBytes)
        GrowIdleArenas(voiceBytes);
}

void VoiceContextPool::WithdrawArenaBlock(const void* requester)
{
    std::lock_guard<std::mutex> hold(arenaRequestLock);
    arenaRequests.erase(std::remove_if(arenaRequests.begin(), arenaRequests.end(),
                                       [requester](const ArenaRequest& request)
                                       { return request.requester == requester; }),
                        arenaRequests.end());
}

void VoiceContextPool::GrowIdleArenas(std::size_t bytes)
{
    // The ring hands contexts back in the order filed: taking and refiling as many as were ever made visits
    // each idle one (some twice when voices come and go meanwhile, which costs only the check). The stack of
    // recent ones is taken first, before and during the walk: the next voice start would take those before any
    // grown one, and its arena would then grow on the audio thread.
    const std::size_t visits = created.load();
    for (std::size_t i = 0; i < visits; ++i)
    {
        VoiceContext* voice = nullptr;
        if (!TryPopRecent(voice) && !TryPopFree(voice))
            return;
        EnsureArenaBlock(*voice, bytes);
        FileInRing(voice);
    }
}

void VoiceContextPool::Release(VoiceContext* voice) noexcept
{
    // Always: a voice may hold states without ever having started.
    voice->Reset();
    if (!TryPushRecent(voice))
        FileInRing(voice);
}
} // namespace vyr

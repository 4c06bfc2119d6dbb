#include "Vyr/Utils/ReferencePark.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
/** Each slot is claimed by a compare-exchange, never a lock: a park that a release holds, or that another
    audio thread fills at the same moment, still takes the reference, where a try-lock that failed would
    have run the destructor on the audio thread. */
struct ReferenceParkSlots
{
    /** Room for a block whose script walks a large program (a few thousand zones and their keygroups),
        with the slots mostly empty so that a free one lies close to every object's place. */
    static constexpr std::size_t kSlots = 16384;
    static_assert((kSlots & (kSlots - 1)) == 0, "slot places wrap with a mask");
    /** Slots a park looks at, from the object's own place, for a reference to the same object. */
    static constexpr std::size_t kSameObjectProbes = 8;
    /** Slots a park looks at, from the object's own place, for a free one: a full park is learnt after so
        many, not after a scan of every slot on the audio thread. */
    static constexpr std::size_t kFreeSlotProbes = 64;
    static constexpr std::uint8_t kEmpty = 0;
    static constexpr std::uint8_t kFilling = 1;
    static constexpr std::uint8_t kParked = 2;
    /** An audio thread lets its own reference go while this slot's keeps the object alive. */
    static constexpr std::uint8_t kPinned = 3;
    std::array<std::shared_ptr<void>, kSlots> slots;
    std::array<std::atomic<std::uint8_t>, kSlots> marks{};
    /** The object each slot was filled with: a park pins only a slot that may hold its own object. */
    std::array<std::atomic<const void*>, kSlots> objects{};
    /** Slots a park has claimed whose references no release has finished dropping yet: raised by the park
        before it marks its slot parked, lowered by a release only after the destructors of what it took ran.
        Nought means nothing is parked, nor still being released: a release then has nothing to wait for. */
    alignas(64) std::atomic<std::size_t> occupied{0};
    /** Releases take turns; parks never wait on it. */
    std::mutex releaseMutex;
};

/** Never destroyed: whatever is still parked when the process ends goes with it, rather than being
    destroyed after the objects and services its destructors would use. */
ReferenceParkSlots& Park()
{
    static ReferenceParkSlots* const park = new ReferenceParkSlots();
    return *park;
}

/** Made as the program starts: the first park, on an audio thread, must not be the one that allocates it. */
[[maybe_unused]] ReferenceParkSlots& parkMadeEarly = Park();

/** The holds that exist, which a release empties too. Its own lock, not the release's: a destructor that
    runs during a release may destroy a hold. */
struct ReferenceHoldRegistry
{
    std::mutex mutex;
    std::vector<ReferenceHold*> holds;
    /** References kept by any hold and not yet dropped, counted as the park's `occupied` is (raised by Keep
        before it publishes, lowered after the drop). */
    alignas(64) std::atomic<std::size_t> kept{0};
};

ReferenceHoldRegistry& Holds()
{
    static ReferenceHoldRegistry* const registry = new ReferenceHoldRegistry();
    return *registry;
}

/** Where a reference goes that neither the park nor its script's hold took: a bounded queue of many
    producers (Vyukov's ring: a producer claims a cell by a compare-exchange on the tail and publishes it by
    the cell's sequence), emptied by every release. A full park and hold thus still never leave the audio
    thread with a reference of its own to drop, nor one kept for good. */
struct ReleaseQueue
{
    static constexpr std::size_t kRoom = 16384;
    static_assert((kRoom & (kRoom - 1)) == 0, "cell places wrap with a mask");
    struct Cell
    {
        /** The place a cell waits for: a producer fills it at `place`, publishes `place + 1`, and a release
            frees it for the next round with `place + kRoom`. */
        std::atomic<std::size_t> sequence{0};
        std::shared_ptr<void> reference;
    };
    ReleaseQueue()
    {
        for (std::size_t i = 0; i < kRoom; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    std::array<Cell, kRoom> cells;
    /** Places claimed by producers. */
    alignas(64) std::atomic<std::size_t> tail{0};
    /** Places a release has emptied and whose references it has destroyed: written (under the release's
        lock) only after those destructors ran, for the same reason as the park's `occupied`. */
    alignas(64) std::atomic<std::size_t> head{0};
    /** Places whose references are destroyed, raised cell by cell while a release runs (head moves only at
        its end): what the reserve's test counts, so that a long release does not look like a queue filling. */
    std::atomic<std::size_t> freed{0};
    /** Releases of the queue begun: the epoch a ReleaseQueueShare counts in. */
    std::atomic<std::size_t> releases{0};
};

/** Never destroyed, and made as the program starts, as the park. */
ReleaseQueue& Queue()
{
    static ReleaseQueue* const queue = new ReleaseQueue();
    return *queue;
}

[[maybe_unused]] ReleaseQueue& queueMadeEarly = Queue();

/** Where stranded references stay, reachable for as long as the process lives (a leak checker sees them
    held, not lost). Each is claimed by a fetch_add; past the room a reference is only counted and kept. */
struct StrandedReferences
{
    static constexpr std::size_t kRoom = 4096;
    std::array<std::shared_ptr<void>, kRoom> kept;
    std::atomic<std::size_t> claimed{0};
};

/** Never destroyed, and made as the program starts, as the park. */
StrandedReferences& Stranded()
{
    static StrandedReferences* const stranded = new StrandedReferences();
    return *stranded;
}

[[maybe_unused]] StrandedReferences& strandedMadeEarly = Stranded();

std::atomic<std::size_t> strandedCount{0};

/** Set while this thread releases the park: a destructor asking for a release then returns at once. */
thread_local bool releasingHere = false;

/** Marks this thread's release for its scope, however it ends. */
class ReleasingHere
{
  public:
    ReleasingHere() noexcept { releasingHere = true; }
    ~ReleasingHere() { releasingHere = false; }
    ReleasingHere(const ReleasingHere&) = delete;
    ReleasingHere& operator=(const ReleasingHere&) = delete;
};

std::size_t HomeSlot(const void* object) noexcept
{
    auto bits = reinterpret_cast<std::uintptr_t>(object);
    bits ^= bits >> 17;
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(bits >> 32) & (ReferenceParkSlots::kSlots - 1);
}

bool SameOwner(const std::shared_ptr<void>& a, const std::shared_ptr<void>& b) noexcept
{
    return !a.owner_before(b) && !b.owner_before(a);
}

/** Lets `strong` go beside a parked reference to the same object, if one sits near its home slot. */
bool DropBesideParkedTwin(ReferenceParkSlots& park, std::shared_ptr<void>& strong, std::size_t home) noexcept
{
    for (std::size_t i = 0; i < ReferenceParkSlots::kSameObjectProbes; ++i)
    {
        const std::size_t at = (home + i) & (ReferenceParkSlots::kSlots - 1);
        if (park.objects[at].load(std::memory_order_relaxed) != strong.get())
            continue;
        std::uint8_t expected = ReferenceParkSlots::kParked;
        if (!park.marks[at].compare_exchange_strong(expected, ReferenceParkSlots::kPinned,
                                                    std::memory_order_acquire, std::memory_order_relaxed))
            continue;
        // Pinned, the slot's reference cannot be released: ours is not the last one, whoever drops what.
        const bool twin = SameOwner(park.slots[at], strong);
        if (twin)
            strong.reset();
        park.marks[at].store(ReferenceParkSlots::kParked, std::memory_order_release);
        if (twin)
            return true;
    }
    return false;
}

/** Empties the queue up to the places claimed when it began, under the release's lock. A producer that has
    claimed a place but not yet published it is waited out (it is between two stores), so that whatever was
    queued before the release began is released by it. */
void ReleaseQueued(ReleaseQueue& queue)
{
    // Moved before the places are read: what a share counts from here on may be taken by this release, so a
    // share never undercounts what its owner still has queued (and a flood never hides inside a long release).
    queue.releases.fetch_add(1, std::memory_order_acq_rel);
    const std::size_t begin = queue.head.load(std::memory_order_relaxed);
    const std::size_t end = queue.tail.load(std::memory_order_acquire);
    for (std::size_t place = begin; place != end; ++place)
    {
        ReleaseQueue::Cell& cell = queue.cells[place & (ReleaseQueue::kRoom - 1)];
        while (cell.sequence.load(std::memory_order_acquire) != place + 1)
            std::this_thread::yield();
        std::shared_ptr<void> releasedReference = std::move(cell.reference);
        // The cell is free for the audio thread before the destructor runs.
        cell.sequence.store(place + ReleaseQueue::kRoom, std::memory_order_release);
        releasedReference.reset();
        queue.freed.store(place + 1, std::memory_order_release);
    }
    // Only now, every destructor done: see ReleaseParkedReferences.
    queue.head.store(end, std::memory_order_release);
}
} // namespace

/** Takes what a hold keeps, for a release or the hold's end. */
struct ReferenceHoldAccess
{
    /** Moves the held references into `into` (no destructor runs); answers how many. Under the registry's
        lock. */
    static std::size_t TakeAll(ReferenceHold& hold, std::vector<std::shared_ptr<void>>& into)
    {
        const std::size_t begin = hold.head.load(std::memory_order_relaxed);
        const std::size_t end = hold.tail.load(std::memory_order_acquire);
        for (std::size_t at = begin; at != end; ++at)
            into.push_back(std::move(hold.kept[at % ReferenceHold::kRoom]));
        // The slots are empty again before Keep may fill them.
        hold.head.store(end, std::memory_order_release);
        return end - begin;
    }
};

ReferenceHold::ReferenceHold()
{
    ReferenceHoldRegistry& registry = Holds();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.holds.push_back(this);
}

ReferenceHold::~ReferenceHold()
{
    std::vector<std::shared_ptr<void>> left;
    ReferenceHoldRegistry& registry = Holds();
    std::size_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::erase(registry.holds, this);
        taken = ReferenceHoldAccess::TakeAll(*this, left);
    }
    // Dropped outside the lock: their destructors may make or destroy holds.
    left.clear();
    registry.kept.fetch_sub(taken, std::memory_order_acq_rel);
}

bool ReferenceHold::Keep(std::shared_ptr<void>& strong) noexcept
{
    const std::size_t end = tail.load(std::memory_order_relaxed);
    if (end - head.load(std::memory_order_acquire) >= kRoom)
        return false;
    // The slot is empty (a release moved its reference out), so the assignment destroys nothing.
    kept[end % kRoom] = std::move(strong);
    // Counted before it is published: a release that reads no reference kept finds none to take.
    Holds().kept.fetch_add(1, std::memory_order_acq_rel);
    tail.store(end + 1, std::memory_order_release);
    return true;
}

std::size_t ReferenceHold::Count() const noexcept
{
    return tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire);
}

bool QueueReference(std::shared_ptr<void>& strong) noexcept
{
    if (strong == nullptr)
        return true;
    ReleaseQueue& queue = Queue();
    std::size_t place = queue.tail.load(std::memory_order_relaxed);
    ReleaseQueue::Cell* cell = nullptr;
    for (;;)
    {
        cell = &queue.cells[place & (ReleaseQueue::kRoom - 1)];
        const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
        const auto ahead = static_cast<std::ptrdiff_t>(sequence - place);
        if (ahead == 0)
        {
            if (queue.tail.compare_exchange_weak(place, place + 1, std::memory_order_relaxed))
                break;
        }
        else if (ahead < 0)
            return false; // the cell still holds the reference of the round before: the queue is full
        else
            place = queue.tail.load(std::memory_order_relaxed);
    }
    // The cell is this call's alone and empty, so the assignment destroys nothing.
    cell->reference = std::move(strong);
    cell->sequence.store(place + 1, std::memory_order_release);
    return true;
}

bool IsReleaseQueuePastReserve() noexcept
{
    return QueuedReferenceCount() >= ReleaseQueueRoom() - ReleaseQueueReserve();
}

std::size_t QueuedReferenceCount() noexcept
{
    const ReleaseQueue& queue = Queue();
    const std::size_t tail = queue.tail.load(std::memory_order_acquire);
    const std::size_t freed = queue.freed.load(std::memory_order_acquire);
    return tail - std::min(freed, tail);
}

std::size_t ReleaseQueueRoom() noexcept
{
    return ReleaseQueue::kRoom;
}

std::size_t ReleaseQueueReserve() noexcept
{
    return ReleaseQueue::kRoom / 2;
}

std::size_t ReleaseQueueFloodShare() noexcept
{
    // A sixteenth of the room, as many as a script's own hold: far beyond what an ordinary block lets go of
    // past the park and its hold, so a script that lets go of a few into a queue another flooded plays on. Yet
    // past the reserve a flooding script queues at most this many more (and the few hundred its stop takes to
    // come) before it stops, so the reserve, eight times as many, still takes several such stops at once. A
    // script that alone carries the queue past its reserve has queued eight times this share itself: it stops
    // at the same reference as it would with no share counted.
    return ReleaseQueue::kRoom / 16;
}

bool ReleaseQueueShare::Keep(std::shared_ptr<void>& strong) noexcept
{
    if (!QueueReference(strong))
        return false;
    // Read after the queueing: a release begun meanwhile may already take this reference, and counting it in
    // the new epoch errs towards the queuer's own share, never away from it.
    const std::size_t now = Queue().releases.load(std::memory_order_acquire);
    if (now != epoch)
    {
        epoch = now;
        queued = 0;
    }
    ++queued;
    return true;
}

std::size_t ReleaseQueueShare::Count() const noexcept
{
    return Queue().releases.load(std::memory_order_acquire) == epoch ? queued : 0;
}

bool ReleaseQueueShare::IsFlooding() const noexcept
{
    return IsReleaseQueuePastReserve() && Count() >= ReleaseQueueFloodShare();
}

void StrandReference(std::shared_ptr<void>& strong) noexcept
{
    if (strong == nullptr)
        return;
    StrandedReferences& stranded = Stranded();
    const std::size_t at = stranded.claimed.fetch_add(1, std::memory_order_relaxed);
    if (at < StrandedReferences::kRoom)
    {
        // The slot is this call's alone and empty, so the assignment destroys nothing.
        stranded.kept[at] = std::move(strong);
    }
    else
    {
        // Moved into storage given up without its destructor: the count it holds is never given back.
        alignas(std::shared_ptr<void>) std::byte sink[sizeof(std::shared_ptr<void>)];
        new (sink) std::shared_ptr<void>(std::move(strong));
    }
    strandedCount.fetch_add(1, std::memory_order_relaxed);
}

std::size_t StrandedReferenceCount() noexcept
{
    return strandedCount.load(std::memory_order_relaxed);
}

bool ParkReference(std::shared_ptr<void>& strong) noexcept
{
    ReferenceParkSlots& park = Park();
    const std::size_t home = HomeSlot(strong.get());
    if (DropBesideParkedTwin(park, strong, home))
        return true;
    for (std::size_t i = 0; i < ReferenceParkSlots::kFreeSlotProbes; ++i)
    {
        const std::size_t at = (home + i) & (ReferenceParkSlots::kSlots - 1);
        std::uint8_t expected = ReferenceParkSlots::kEmpty;
        if (park.marks[at].load(std::memory_order_relaxed) != expected ||
            !park.marks[at].compare_exchange_strong(expected, ReferenceParkSlots::kFilling,
                                                    std::memory_order_acquire, std::memory_order_relaxed))
            continue;
        // Counted before the slot is marked parked: see ReleaseParkedReferences.
        park.occupied.fetch_add(1, std::memory_order_acq_rel);
        park.objects[at].store(strong.get(), std::memory_order_relaxed);
        park.slots[at] = std::move(strong);
        park.marks[at].store(ReferenceParkSlots::kParked, std::memory_order_release);
        return true;
    }
    return false;
}

void ReleaseParkedReferences()
{
    if (releasingHere)
        return;
    ReferenceParkSlots& park = Park();
    ReferenceHoldRegistry& registry = Holds();
    // Nothing parked or held, nor still being released: two loads instead of a scan of every slot (each
    // script's timer asks for a release every round). Why nought means there is nothing to wait for: a park
    // raises `occupied` before it marks its slot parked, and a release lowers it by what it took only after
    // those destructors ran. A reference parked before this call began (the caller learnt of the park
    // through a lock, a join or an acquire) had its increment happen before this load, which therefore reads
    // it or a later value; each later decrement stands for a reference already released and destroyed. So
    // nought means every reference parked before the call is gone, and a release still running destructors
    // keeps the count up (this call then waits for it on the mutex). A park that has not raised the count
    // yet did not happen before the call: the next release takes it, as a scan would skip its slot still
    // being filled. Holds count the same way, and the queue's head moves only after its destructors ran.
    ReleaseQueue& queue = Queue();
    if (park.occupied.load(std::memory_order_acquire) == 0 && registry.kept.load(std::memory_order_acquire) == 0 &&
        queue.tail.load(std::memory_order_acquire) == queue.head.load(std::memory_order_acquire))
        return;
    // Held while the destructors run: a release asked for on another thread (before it tears a tree down)
    // returns only once these are done.
    std::lock_guard<std::mutex> lock(park.releaseMutex);
    const ReleasingHere releasing;
    // What the holds kept while the park was full goes first (taken under the registry's lock, dropped
    // outside it), while every program stands: a parked last reference of a program tears down its
    // scripts' holds, which would otherwise drop what they kept in the middle of that teardown.
    std::vector<std::shared_ptr<void>> held;
    std::size_t heldTaken = 0;
    {
        std::lock_guard<std::mutex> holdsLock(registry.mutex);
        std::size_t count = 0;
        for (const ReferenceHold* hold : registry.holds)
            count += hold->Count();
        // With room for a few Keeps meanwhile: the moves below seldom allocate (and none when nothing is held).
        if (count > 0)
            held.reserve(count + registry.holds.size() * 8);
        for (ReferenceHold* hold : registry.holds)
            heldTaken += ReferenceHoldAccess::TakeAll(*hold, held);
    }
    held.clear();
    registry.kept.fetch_sub(heldTaken, std::memory_order_acq_rel);
    // What the queue kept goes next, for the same reason: the park's last references come last.
    ReleaseQueued(queue);
    std::size_t released = 0;
    for (std::size_t at = 0; at < ReferenceParkSlots::kSlots; ++at)
    {
        // A pin lasts one count's decrement: waited out, so that what was parked before the release began
        // is released by it.
        for (;;)
        {
            std::uint8_t mark = park.marks[at].load(std::memory_order_acquire);
            if (mark == ReferenceParkSlots::kPinned)
            {
                std::this_thread::yield();
                continue;
            }
            if (mark != ReferenceParkSlots::kParked)
                break;
            if (!park.marks[at].compare_exchange_strong(mark, ReferenceParkSlots::kFilling,
                                                        std::memory_order_acquire, std::memory_order_relaxed))
                continue;
            std::shared_ptr<void> releasedReference = std::move(park.slots[at]);
            // The slot is free for the audio thread before the destructor runs.
            park.marks[at].store(ReferenceParkSlots::kEmpty, std::memory_order_release);
            releasedReference.reset();
            ++released;
            break;
        }
    }
    // Only now, every destructor done: a release that reads nought meanwhile waits for this one instead.
    park.occupied.fetch_sub(released, std::memory_order_acq_rel);
}

std::size_t ReferenceParkRoom() noexcept
{
    return ReferenceParkSlots::kSlots;
}

std::size_t ParkedReferenceCount() noexcept
{
    std::size_t count = 0;
    for (const auto& mark : Park().marks)
    {
        const std::uint8_t value = mark.load(std::memory_order_acquire);
        count += value == ReferenceParkSlots::kParked || value == ReferenceParkSlots::kPinned ? 1 : 0;
    }
    return count;
}
} // namespace vyr

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace vyr
{
/** Where the audio thread leaves the shared references it lets go, for another thread to release.

    A reference the audio thread drops could be the last one whatever its count said a moment before:
    another thread may drop the other holder in between, and the destructor (heap frees, locks) would then
    run on the audio thread. The audio thread therefore never drops one itself: ParkReference keeps it, and
    ReleaseParkedReferences drops the kept ones off the audio thread. A reference to an object the park
    already holds goes at once: the park's own reference keeps the object alive meanwhile, so the count never
    reaches nought there. Parking takes no lock and no memory.

    A parked reference keeps its object alive until the next release, so whoever tears down a tree the
    audio thread has just left (a program, an engine) releases the park first: the parked references then
    go while everything they point into is whole. A release never runs inside another one: a destructor that
    asks for one while the park is being released on its thread returns at once. Threads: ParkReference on
    any thread (the audio thread's scripts), the others on any thread but the audio thread. */

/** Keeps the reference (and empties `strong`); false when the park has no free slot near the object's place
    (`strong` is then unchanged): it then holds thousands of references, released too seldom. */
bool ParkReference(std::shared_ptr<void>& strong) noexcept;
/** Drops the parked, held and queued references, destroying the objects that nobody else holds. */
void ReleaseParkedReferences();
/** How many references are parked now (those in holds and the queue not counted). */
std::size_t ParkedReferenceCount() noexcept;
/** How many references the park can hold at most. */
std::size_t ReferenceParkRoom() noexcept;

/** A script's own room for the references the park refused: the audio thread that runs the script keeps
    them here, and ReleaseParkedReferences drops them with the parked ones, so a full park never makes the
    audio thread drop a reference itself. Reserved with its owner; taking a reference takes no lock and no
    memory.

    Threads: Keep on the one thread that runs the owner at a time (the audio thread's script); made and
    destroyed on any thread but the audio thread (destroying drops what it still holds). */
class ReferenceHold
{
  public:
    /** References a hold takes between two releases. */
    static constexpr std::size_t kRoom = 1024;

    ReferenceHold();
    ~ReferenceHold();
    ReferenceHold(const ReferenceHold&) = delete;
    ReferenceHold& operator=(const ReferenceHold&) = delete;

    /** Keeps the reference (and empties `strong`); false when the hold is full (`strong` is then unchanged). */
    bool Keep(std::shared_ptr<void>& strong) noexcept;
    /** How many references the hold keeps now. */
    std::size_t Count() const noexcept;

  private:
    friend struct ReferenceHoldAccess;

    std::array<std::shared_ptr<void>, kRoom> kept;
    /** Written by Keep (the keeping thread) and by a release respectively; kept[head..tail) is held. */
    std::atomic<std::size_t> head{0};
    std::atomic<std::size_t> tail{0};
};

/** Keeps a reference that neither the park nor a hold took until the next release, in a queue that any
    thread fills without a lock and every release empties (and `strong` is emptied); false when the queue is
    full (`strong` is then unchanged). */
bool QueueReference(std::shared_ptr<void>& strong) noexcept;
/** True once the queue holds more than its room less its reserve: the audio thread is letting go of
    references faster than the releases take them, and the script doing so (ReleaseQueueShare) is stopped
    while the reserve still takes what its block lets go of meanwhile. */
bool IsReleaseQueuePastReserve() noexcept;
/** How many references the queue keeps now. */
std::size_t QueuedReferenceCount() noexcept;
/** How many references the queue can keep at most, and how many of those are kept in reserve. */
std::size_t ReleaseQueueRoom() noexcept;
std::size_t ReleaseQueueReserve() noexcept;
/** The share of the queue past which one queuer counts as flooding it (ReleaseQueueShare). */
std::size_t ReleaseQueueFloodShare() noexcept;

/** What one queuer (a script on the audio thread) has queued since the queue's last release: the queue and
    its reserve are the whole process's, and past the reserve only a queuer whose own share is large is the
    one to stop, not another that let go of a few references into a queue someone else flooded. The count is
    its owner's alone; a release moves an epoch that the count is compared with, so no thread writes another's
    count. Taking a reference takes no lock and no memory.

    Threads: the one thread that runs the owner at a time, as ReferenceHold::Keep. */
class ReleaseQueueShare
{
  public:
    /** QueueReference, counting the reference as this queuer's when the queue takes it. */
    bool Keep(std::shared_ptr<void>& strong) noexcept;
    /** How many references this queuer queued since the last release began (give or take the one it was
        queuing as that release began). */
    std::size_t Count() const noexcept;
    /** True once the queue is past its reserve while this queuer's share is at least ReleaseQueueFloodShare:
        its owner is then one of those flooding the queue. */
    bool IsFlooding() const noexcept;

  private:
    std::size_t epoch = 0;
    std::size_t queued = 0;
};

/** Keeps a reference that neither the park, a hold nor the queue took for as long as the process lives:
    the object is then never destroyed, which is still better than destroying it on the audio thread. Only
    a block that goes on letting go past the queue's reserve, before its script's stop takes effect (a full
    collection, say), comes here. Counted. */
void StrandReference(std::shared_ptr<void>& strong) noexcept;
/** References stranded since the process started. */
std::size_t StrandedReferenceCount() noexcept;
} // namespace vyr

#pragma once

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
/** Drops the parked references, destroying the objects that nobody else holds. */
void ReleaseParkedReferences();
/** How many references are parked now. */
std::size_t ParkedReferenceCount() noexcept;
} // namespace vyr

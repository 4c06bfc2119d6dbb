#pragma once

// Counts heap allocations made on the calling thread, to prove that render paths never allocate.
// Linking the allocation counter library (the test support library links it) replaces the global operator new and delete (every form) with
// ones that forward to malloc and free, counting while the calling thread is armed; blocks from the
// elements' huge-page heap count too. Allocations made by calling malloc directly are not counted.
//
//     renderer.Render(block);                      // warm-up: pools grow, tables fill
//     {
//         vyr::test::ScopedAllocationCheck check;  // fails the test if anything below allocates
//         renderer.Render(block);
//     }

#include <cstddef>
#include <source_location>

namespace vyr::test
{
/** Thread-local allocation counting. Arming is per thread: allocations on other threads are never
    counted. Not nestable: Arm restarts the count. */
class AllocationCounter
{
  public:
    /** Starts counting on the calling thread from zero. */
    static void Arm();
    /** Stops counting on the calling thread; Count keeps its value. */
    static void Disarm();
    static bool IsArmed();
    /** Allocations counted on the calling thread since its last Arm. */
    static std::size_t Count();
    /** The largest of them in bytes: a test bounds what a refused input may make a reader allocate. */
    static std::size_t LargestSize();
    /** Puts the calling thread's arming and count back as they were. */
    static void Restore(bool armed, std::size_t count);
};

/** Makes operator new on the calling thread fail for its lifetime (std::bad_alloc, or null from the nothrow
    forms), as when the system has no memory left: a test sees what a path does when memory runs out. A
    refused allocation is not counted. Blocks taken by calling malloc directly are still served. Not
    nestable. */
class ScopedAllocationRefusal
{
  public:
    ScopedAllocationRefusal();
    ~ScopedAllocationRefusal();

    ScopedAllocationRefusal(const ScopedAllocationRefusal&) = delete;
    ScopedAllocationRefusal& operator=(const ScopedAllocationRefusal&) = delete;
};

/** Arms the counter for its lifetime and, when it ends, adds a test failure (at the place the check
    was declared) if the calling thread allocated meanwhile. Restores the previous armed state. */
class ScopedAllocationCheck
{
  public:
    explicit ScopedAllocationCheck(std::source_location where = std::source_location::current());
    ~ScopedAllocationCheck();

    ScopedAllocationCheck(const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator=(const ScopedAllocationCheck&) = delete;

    /** Allocations so far in this scope. */
    std::size_t Count() const;

  private:
    std::source_location where;
    bool wasArmed;
    std::size_t countBefore;
};
} // namespace vyr::test

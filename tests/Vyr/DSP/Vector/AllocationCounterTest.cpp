// The test helper that proves render paths do not allocate: it must see every form of operator
// new on the armed thread, and nothing from other threads.

#include "support/AllocationCounter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
using vyr::test::AllocationCounter;

// Each case arms the counter, allocates in a known way and compares the count with a number worked
// out by hand. Arming belongs to one thread, so anything the test needs for itself, such as a
// second thread, is set up beforehand. The last two cases drive the same counter through a scope
// object, alone and nested inside an armed stretch.
struct alignas(64) CacheLine
{
    float values[16];
};

/** Hides p from the optimiser, which may otherwise drop a new paired with a delete. */
template <class T> T* Escape(T* p)
{
    // The empty assembly takes p as input and clobbers memory, so the compiler must assume the
    // allocation is used.
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

TEST(AllocationCounter, CountsPushBackOnTheArmedThreadOnly)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    // Started before arming: creating a thread allocates on the creating thread.
    std::thread other(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            std::vector<int> elsewhere;
            elsewhere.push_back(1);
            done.store(true);
        });

    AllocationCounter::Arm();
    go.store(true);
    // Waiting for done puts the other thread's push_back wholly inside the armed stretch;
    // otherwise a count of 0 would prove nothing.
    while (!done.load())
        std::this_thread::yield();
    const std::size_t whileOtherThreadAllocated = AllocationCounter::Count();
    std::vector<int> here;
    here.push_back(1);
    // Kept in a local so that the expectations run after Disarm, where their own allocations
    // cannot count.
    const std::size_t afterPushBack = AllocationCounter::Count();
    AllocationCounter::Disarm();
    other.join();

    EXPECT_EQ(whileOtherThreadAllocated, 0u);
    EXPECT_EQ(afterPushBack, 1u);
}

TEST(AllocationCounter, CountsEveryFormOfNewAndNoDelete)
{
    struct Form
    {
        const char* name;
        std::function<void()> allocateAndFree;
    };
    // CacheLine's alignment of 64 exceeds the default for new, which selects the aligned
    // overloads. make_shared also counts 1, as object and control block share one allocation.
    const Form forms[] = {
        {"new", [] { delete Escape(new int(1)); }},
        {"new[]", [] { delete[] Escape(new int[4]); }},
        {"nothrow new", [] { delete Escape(new (std::nothrow) int(1)); }},
        {"nothrow new[]", [] { delete[] Escape(new (std::nothrow) int[4]); }},
        {"aligned new", [] { delete Escape(new CacheLine); }},
        {"aligned new[]", [] { delete[] Escape(new CacheLine[2]); }},
        {"aligned nothrow new", [] { delete Escape(new (std::nothrow) CacheLine); }},
        {"aligned nothrow new[]", [] { delete[] Escape(new (std::nothrow) CacheLine[2]); }},
        {"make_shared", [] { Escape(std::make_shared<int>(1).get()); }},
    };
    for (const Form& form : forms)
    {
        // Each round expects exactly 1, so arming has to restart the count from zero.
        AllocationCounter::Arm();
        form.allocateAndFree();
        const std::size_t counted = AllocationCounter::Count();
        AllocationCounter::Disarm();
        EXPECT_EQ(counted, 1u) << form.name;
    }
}

TEST(AllocationCounter, AlignedNewHonoursTheAlignment)
{
    std::unique_ptr<CacheLine> line(new CacheLine);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(line.get()) % alignof(CacheLine), 0u);
}

TEST(AllocationCounter, NothingIsCountedWhileDisarmed)
{
    AllocationCounter::Arm();
    AllocationCounter::Disarm();
    std::vector<int> v(10);
    EXPECT_EQ(AllocationCounter::Count(), 0u);
    EXPECT_FALSE(AllocationCounter::IsArmed());
}

TEST(ScopedAllocationCheck, FailsTheTestWhenTheScopeAllocates)
{
    // The inner braces end the check's lifetime inside the macro, which catches the failure
    // reported there and matches its text.
    EXPECT_NONFATAL_FAILURE(
        {
            vyr::test::ScopedAllocationCheck check;
            std::vector<int> v(10);
            Escape(v.data());
        },
        "1 heap allocation(s)");
}

TEST(ScopedAllocationCheck, PassesWithoutAllocationAndResumesAnEnclosingCount)
{
    AllocationCounter::Arm();
    auto first = std::make_unique<int>(1);
    {
        vyr::test::ScopedAllocationCheck check;
        *first = 2;
        EXPECT_EQ(check.Count(), 0u);
    }
    EXPECT_TRUE(AllocationCounter::IsArmed());
    // Still 1, from make_unique: the inner scope read 0 for itself yet left the outer count
    // intact.
    EXPECT_EQ(AllocationCounter::Count(), 1u);
    AllocationCounter::Disarm();
}
} // namespace

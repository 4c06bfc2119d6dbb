#include "Vyr/Utils/HugePageHeap.h"
#include "Vyr/Utils/HugePageHeapObject.h"
#include "Vyr/Utils/HugePageRegion.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// A named namespace: the unity build puts this file beside the slab's test.
namespace huge_page_heap_test
{
using vyr::HugePageHeap;
using vyr::HugePageRegion;
using vyr::test::AllocationCounter;
constexpr std::size_t kHuge = HugePageRegion::kHugePageSize;

struct Advice
{
    std::uintptr_t start;
    std::size_t bytes;
    int advice;
};
std::vector<Advice> advised;

int RecordAdvice(void* start, std::size_t bytes, int advice)
{
    advised.push_back({reinterpret_cast<std::uintptr_t>(start), bytes, advice});
    return ::madvise(start, bytes, advice);
}

/** Takes blocks of `bytes` until the heap refuses one; at most `limit`. */
std::vector<void*> TakeAll(HugePageHeap& heap, std::size_t bytes, std::size_t limit)
{
    std::vector<void*> taken;
    while (taken.size() < limit)
    {
        void* block = heap.TryAllocate(bytes);
        if (block == nullptr)
            break;
        taken.push_back(block);
    }
    return taken;
}

TEST(HugePageHeapTest, BlocksComeFromTheHugeRegionAlignedAndApartAndAreTakenBackForReuse)
{
    advised.clear();
    HugePageRegion::SetAdviseFunctionForTesting(&RecordAdvice);
    {
        HugePageHeap heap(8 * kHuge);
        ASSERT_EQ(heap.GetCapacity(), 8 * kHuge);
        // The region is advised huge, and its last huge page normal: the pool's end mark alone is there.
        ASSERT_GE(advised.size(), 2u);
        EXPECT_EQ(advised.front().advice, MADV_HUGEPAGE);
        EXPECT_EQ(advised.back().advice, MADV_NOHUGEPAGE);
        EXPECT_EQ(advised.back().bytes, kHuge);

        std::vector<void*> blocks;
        for (std::size_t bytes : {1u, 16u, 24u, 200u, 1000u, 4096u, 70000u})
        {
            SCOPED_TRACE(bytes);
            void* block = heap.TryAllocate(bytes);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(heap.Owns(block));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
            std::memset(block, 0xA5, bytes);
            blocks.push_back(block);
        }
        EXPECT_EQ(heap.GetNumBlocksOut(), blocks.size());
        // Written whole, none overlaps another: each still holds its own pattern once the rest are written.
        for (void* block : blocks)
            EXPECT_EQ(*static_cast<unsigned char*>(block), 0xA5);

        int foreign = 0;
        EXPECT_FALSE(heap.Owns(&foreign));
        EXPECT_FALSE(heap.Free(&foreign));
        EXPECT_FALSE(heap.Free(nullptr));

        // Blocks on wider boundaries (an element with a cache-line-aligned field) come from the pool too.
        // Up to 16 a plain block, which its aligned free gives back as such.
        const std::size_t outBefore = heap.GetNumBlocksOut();
        for (std::size_t alignment : {8u, 16u, 64u, 128u, 4096u})
        {
            SCOPED_TRACE(alignment);
            void* block = heap.TryAllocateAligned(300, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(heap.Owns(block));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            std::memset(block, 0x5A, 300);
            EXPECT_TRUE(heap.FreeAligned(block, alignment));
            EXPECT_EQ(heap.GetNumBlocksOut(), outBefore);
        }
        EXPECT_FALSE(heap.FreeAligned(&foreign, 64));
        EXPECT_FALSE(heap.FreeAligned(&foreign, 16));

        for (void* block : blocks)
            EXPECT_TRUE(heap.Free(block));
        EXPECT_EQ(heap.GetNumBlocksOut(), 0u);
        // What came back is handed out again: the heap does not move on through its region.
        void* again = heap.TryAllocate(24);
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
        heap.Free(again);
    }
    HugePageRegion::SetAdviseFunctionForTesting(nullptr);
}

TEST(HugePageHeapTest, AFullOrRefusedHeapGivesNullAndAFullOneTakesItsWholeRoomBackAfterFrees)
{
    // No region (the system refused it, here a size of 0): nothing from it, and nothing is its own.
    HugePageHeap refused(0);
    EXPECT_EQ(refused.TryAllocate(64), nullptr);
    int foreign = 0;
    EXPECT_FALSE(refused.Free(&foreign));

    // A region of two huge pages fills up and refuses the next block instead of growing.
    HugePageHeap heap(2 * kHuge);
    std::vector<void*> first = TakeAll(heap, 1000, 1u << 20);
    ASSERT_GT(first.size(), 3000u);
    EXPECT_LE(first.size() * 1000, 2 * kHuge);
    EXPECT_EQ(heap.TryAllocate(1000), nullptr);
    EXPECT_EQ(heap.TryAllocate(2 * kHuge), nullptr);
    for (void* block : first)
        ASSERT_TRUE(heap.Free(block));
    // Freed, the room is whole again: as many blocks of another size fit as the region then holds.
    std::vector<void*> second = TakeAll(heap, 500, 1u << 20);
    EXPECT_GT(second.size(), first.size());
    for (void* block : second)
        heap.Free(block);
    EXPECT_EQ(heap.GetNumBlocksOut(), 0u);
}

TEST(HugePageHeapTest, FreesFromOtherThreadsWhileOneAllocatesAllComeBack)
{
    // One thread allocates (as a loader makes elements) while three free what it made (as the audio and
    // other threads drop the last reference); a free that finds the lock taken leaves its block for later.
    HugePageHeap heap(4 * kHuge);
    constexpr int kBlocks = 20000;
    std::vector<std::atomic<void*>> handed(kBlocks);
    std::atomic<int> made{0};
    std::thread maker(
        [&]
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                void* block = nullptr;
                while ((block = heap.TryAllocate(32 + (i % 7) * 48)) == nullptr)
                    std::this_thread::yield();
                std::memset(block, i & 0xFF, 32);
                handed[static_cast<std::size_t>(i)].store(block, std::memory_order_release);
                made.store(i + 1, std::memory_order_release);
            }
        });
    std::vector<std::thread> freers;
    for (int t = 0; t < 3; ++t)
        freers.emplace_back(
            [&, t]
            {
                for (int i = t; i < kBlocks; i += 3)
                {
                    while (made.load(std::memory_order_acquire) <= i)
                        std::this_thread::yield();
                    void* block = handed[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
                    EXPECT_EQ(*static_cast<unsigned char*>(block), i & 0xFF);
                    EXPECT_TRUE(heap.Free(block));
                }
            });
    maker.join();
    for (std::thread& freer : freers)
        freer.join();
    EXPECT_EQ(heap.GetNumBlocksOut(), 0u);
    // Every block is back in the pool, the deferred ones too: the whole room is there to take again.
    std::vector<void*> all = TakeAll(heap, 1000, 1u << 20);
    EXPECT_GT(all.size() * 1000, 3 * kHuge);
    for (void* block : all)
        heap.Free(block);
}

// Objects of a class made on the heap, plain and with cache-line fields.
struct PlainObject : vyr::OnElementHeap
{
    std::uint64_t value = 7;
};
template <std::size_t Alignment> struct WideObject : vyr::OnElementHeap
{
    char before = 1;
    alignas(Alignment) float lanes[8] = {};
};

template <class Object> void ExpectMadeOnTheElementsHeapOnItsBoundary()
{
    SCOPED_TRACE(alignof(Object));
    HugePageHeap& heap = HugePageHeap::ForElements();
    const std::size_t before = heap.GetNumBlocksOut();
    std::vector<std::unique_ptr<Object>> made;
    made.reserve(5);
    // Made on a thread the allocation counter watches, each counts as an allocation (a render that makes
    // one fails its check) whichever heap it comes from.
    AllocationCounter::Arm();
    for (int i = 0; i < 5; ++i)
        made.push_back(std::make_unique<Object>());
    AllocationCounter::Disarm();
    EXPECT_EQ(AllocationCounter::Count(), made.size());
    for (const std::unique_ptr<Object>& object : made)
    {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(object.get()) % alignof(Object), 0u);
        if (heap.GetCapacity() != 0)
            EXPECT_TRUE(heap.Owns(object.get()));
    }
    if (heap.GetCapacity() != 0)
        EXPECT_EQ(heap.GetNumBlocksOut(), before + made.size());
    made.clear();
    EXPECT_EQ(heap.GetNumBlocksOut(), before);
}

TEST(HugePageHeapTest, ObjectsOfAHeapClassLieOnTheElementsHeapOnTheirOwnAlignmentAndGoBackToIt)
{
    ExpectMadeOnTheElementsHeapOnItsBoundary<PlainObject>();
    ExpectMadeOnTheElementsHeapOnItsBoundary<WideObject<32>>();
    ExpectMadeOnTheElementsHeapOnItsBoundary<WideObject<64>>();
    ExpectMadeOnTheElementsHeapOnItsBoundary<WideObject<256>>();
}

#if defined(__SANITIZE_ADDRESS__)
template <class Object> [[gnu::noinline]] void ReadAfterDelete()
{
    auto* object = new Object;
    delete object;
    volatile std::byte read = *reinterpret_cast<volatile std::byte*>(object);
    (void)read;
}

/** Drops the only pointer to a new object, in a frame the leak check no longer scans. */
template <class Object> [[gnu::noinline]] void Leak()
{
    Object* volatile object = new Object;
    object = nullptr;
}

/** Leaks on a thread of its own, joined before the check: the check scans the registers and stacks of live
    threads only, so no slot or register the allocation left behind (which ones differs with the build's code)
    can still hold the pointer and hide the leak. */
template <class Object> void LeakThenCheck()
{
    std::thread(&Leak<Object>).join();
    __lsan_do_leak_check();
}

// Under AddressSanitizer an object of a heap class is checked as any other: its use after delete and its
// leak are reported (in one region of the elements' heap, neither was).
TEST(HugePageHeapDeathTest, UsesAfterDeleteAndLeaksOfHeapClassObjectsAreReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* what;
        void (*run)();
        const char* report;
    };
    for (const Case& c : {Case{"plain, used after delete", &ReadAfterDelete<PlainObject>, "heap-use-after-free"},
                          Case{"aligned, used after delete", &ReadAfterDelete<WideObject<64>>, "heap-use-after-free"},
                          Case{"plain, leaked", &LeakThenCheck<PlainObject>, "detected memory leaks"},
                          Case{"aligned, leaked", &LeakThenCheck<WideObject<64>>, "detected memory leaks"}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(c.run(), c.report);
    }
}
#endif
} // namespace huge_page_heap_test

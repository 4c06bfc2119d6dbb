/*
 * Runs regions and slabs on real mappings while a hook records each madvise call they make. The
 * fixture installs the hook, which logs to `advised` and then either passes the call on or fails
 * it when `refuseAdvice` is set. Tests read that log to see which kind of page was asked for, and
 * in which order, and use mincore to see whether memory is still mapped. Both globals are plain
 * data without a lock, so regions may be mapped from only one thread at a time. A test that checks
 * several slabs or steps clears the log between them.
 */
#include "Vyr/Utils/HugePageSlab.h"
#include "Vyr/Utils/HugePageRegion.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
using vyr::HugePageRegion;
using vyr::HugePageSlab;
constexpr std::size_t kHuge = HugePageRegion::kHugePageSize;

// One recorded call. The address is kept as a number, so it can be compared without touching the
// memory.
struct Advice
{
    std::uintptr_t start;
    std::size_t bytes;
    int advice;
};
std::vector<Advice> advised;
bool refuseAdvice = false;

// Logs the call before deciding its fate, so a refused request shows up in `advised` just like a
// granted one.
int RecordAdvice(void* start, std::size_t bytes, int advice)
{
    advised.push_back({reinterpret_cast<std::uintptr_t>(start), bytes, advice});
    if (refuseAdvice)
    {
        // Fails the way madvise itself does, with -1 and errno set, so the caller takes its
        // ordinary error path.
        errno = EINVAL;
        return -1;
    }
    return ::madvise(start, bytes, advice);
}

class HugePageSlabTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The globals outlive a test, so what an earlier one logged or set must go before the hook
        // is installed.
        advised.clear();
        refuseAdvice = false;
        HugePageRegion::SetAdviseFunctionForTesting(&RecordAdvice);
    }
    // The hook is a process-wide setting; left in place, it would go on logging for tests outside
    // this fixture.
    void TearDown() override { HugePageRegion::SetAdviseFunctionForTesting(nullptr); }
};

/** Whether the calling process still maps the page at `address` (mincore refuses unmapped memory). */
bool IsMapped(const void* address)
{
    unsigned char resident = 0;
    // mincore accepts only a page-aligned start, so the address is rounded down to 4096 bytes:
    // 0x12345 becomes 0x12000.
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{4095};
    // Only success or failure counts. `resident` is ignored, because a page can be mapped without
    // being in memory.
    return ::mincore(reinterpret_cast<void*>(page), 4096, &resident) == 0;
}

TEST_F(HugePageSlabTest, RegionsAreWholeHugePagesOnTheirBoundaryZeroFilledAndUnmappedWhenTheyGo)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t size;
    };
    // The sizes lie around the rounding edges: 1 byte takes a whole huge page, an exact page stays
    // one, one byte more takes two, and 7 bytes short of five takes five.
    for (const Case c :
         {Case{1, kHuge}, Case{kHuge, kHuge}, Case{kHuge + 1, 2 * kHuge}, Case{5 * kHuge - 7, 5 * kHuge}})
    {
        SCOPED_TRACE(c.bytes);
        // Declared outside the inner block, so the address is still known once the region is gone.
        std::byte* data = nullptr;
        {
            HugePageRegion region(c.bytes, HugePageRegion::Pages::Huge);
            ASSERT_FALSE(region.IsEmpty());
            data = region.GetData();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % kHuge, 0u);
            EXPECT_EQ(region.GetSize(), c.size);
            EXPECT_TRUE(std::all_of(data, data + c.size, [](std::byte b) { return b == std::byte{0}; }));
            // Writes through to the last byte, which shows that the rounded-up part is usable and
            // not just counted.
            std::memset(data, 0x5a, c.size);
            EXPECT_TRUE(region.Contains(data + c.size - 1));
            // The range is half open: the address just past the end does not belong to the region.
            EXPECT_FALSE(region.Contains(data + c.size));
            ASSERT_EQ(advised.size(), 1u);
            EXPECT_EQ(advised.back().start, reinterpret_cast<std::uintptr_t>(data));
            EXPECT_EQ(advised.back().bytes, c.size);
            EXPECT_EQ(advised.back().advice, MADV_HUGEPAGE);

            // Ownership moves with the address. From here only `moved` may unmap the memory, and
            // the emptied source must do nothing when it is destroyed.
            HugePageRegion moved(std::move(region));
            EXPECT_TRUE(region.IsEmpty());
            EXPECT_EQ(moved.GetData(), data);
            EXPECT_TRUE(IsMapped(data + c.size - 1));
        }
        EXPECT_FALSE(IsMapped(data)) << "unmapped whole";
        // Both ends are probed, since unmapping by the requested size instead of the rounded one
        // could leave the tail mapped.
        EXPECT_FALSE(IsMapped(data + c.size - 1));
        // The next case expects exactly one entry in the log.
        advised.clear();
    }
    EXPECT_TRUE(HugePageRegion(0, HugePageRegion::Pages::Huge).IsEmpty());
}

TEST_F(HugePageSlabTest, RefusedAdviceLeavesRegionsAndSlotsOnNormalPagesThatWorkTheSame)
{
    refuseAdvice = true;
    // The refusal happens while the region is being made, and must cost it nothing but the huge
    // pages.
    HugePageRegion region(3 * kHuge, HugePageRegion::Pages::Huge);
    ASSERT_FALSE(region.IsEmpty());
    std::memset(region.GetData(), 1, region.GetSize());
    EXPECT_FALSE(region.Advise(0, region.GetSize(), HugePageRegion::Pages::Huge));
    EXPECT_FALSE(region.Advise(kHuge / 2, kHuge, HugePageRegion::Pages::Huge)) << "no whole huge page inside";

    HugePageSlab slab(1000, 64);
    ASSERT_TRUE(slab.Reserve(64));
    std::vector<void*> slots;
    // Ends when the slab answers null. The slot limit is 64 as well, so the loop cannot run past
    // the expected count.
    while (void* slot = slab.TryTake())
        slots.push_back(slot);
    ASSERT_EQ(slots.size(), 64u);
    // All slots are written in full before any is given back, so every one of them has to be
    // backed by usable memory.
    for (void* slot : slots)
        std::memset(slot, 7, slab.GetSlotSize());
    for (void* slot : slots)
        slab.Give(slot);
    EXPECT_EQ(slab.GetNumFreeSlots(), 64u);
}

TEST_F(HugePageSlabTest, SlotsAreLineAlignedAndHandedOutInOrderOnNormalPagesUntilASecondRegionIsNeeded)
{
    HugePageSlab slab(36 * 1024 + 8, 4096);
    // 36 * 1024 + 8 is 36872 bytes; the next multiple of 64 is 36928, which is 36 * 1024 + 64.
    EXPECT_EQ(slab.GetSlotSize(), 36 * 1024 + 64u) << "rounded up to whole cache lines";
    ASSERT_TRUE(slab.Reserve(10));
    const std::size_t perRegion = slab.GetSlotsPerRegion();
    ASSERT_GE(perRegion, 10u);
    // Ten slots were asked for, but a region is mapped whole, so every slot in it counts as
    // mapped.
    EXPECT_EQ(slab.GetNumMappedSlots(), perRegion);
    ASSERT_EQ(advised.size(), 1u);
    EXPECT_EQ(advised[0].advice, MADV_NOHUGEPAGE) << "one region stays on normal pages";

    std::vector<std::uintptr_t> slots;
    for (std::size_t i = 0; i < perRegion; ++i)
        slots.push_back(reinterpret_cast<std::uintptr_t>(slab.TryTake()));
    EXPECT_EQ(slab.TryTake(), nullptr) << "the audio thread never maps: an empty slab answers null";
    EXPECT_EQ(slots.front(), advised[0].start);
    // Neighbours lie exactly one slot size apart, so the slots follow each other without gaps or
    // overlap.
    for (std::size_t i = 1; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], slots[i - 1] + slab.GetSlotSize());
    EXPECT_LE(slots.back() + slab.GetSlotSize(), advised[0].start + advised[0].bytes);

    // All slots of the first region are out, so even one more free slot needs a second region.
    ASSERT_TRUE(slab.Reserve(1));
    // One call from the first Reserve and two from this one: the new region is advised first, then
    // the older one is switched over.
    ASSERT_EQ(advised.size(), 3u);
    EXPECT_EQ(advised[1].advice, MADV_HUGEPAGE) << "the second region";
    EXPECT_NE(advised[1].start, advised[0].start);
    EXPECT_EQ(advised[2].advice, MADV_HUGEPAGE) << "and the first with it";
    EXPECT_EQ(advised[2].start, advised[0].start);
    EXPECT_EQ(advised[2].bytes, advised[0].bytes);
    for (std::uintptr_t slot : slots)
        slab.Give(reinterpret_cast<void*>(slot));
}

TEST_F(HugePageSlabTest, ASlabHoldingItsCountForHugePagesAdvisesItsRegionsForThemAndStartsOverOnceEmptied)
{
    // Each step takes `take` slots out, then reserves `reserve` free ones; the slab goes to huge pages when
    // those out and those asked for reach 8, advising the region it already has without mapping another.
    constexpr std::size_t kHugeFrom = 8;
    // `releaseFirst` empties the slab before the step and `refuse` makes madvise fail during it.
    // `huge` and `advice` are what must hold after the Reserve, an empty list meaning no call at
    // all.
    struct Step
    {
        const char* what;
        std::size_t take;
        std::size_t reserve;
        bool releaseFirst;
        bool refuse;
        bool huge;
        std::vector<int> advice;
    };
    // Slots out plus slots asked for, step by step: 0 + 4 = 4, 3 + 4 = 7, then 4 + 4 = 8, which
    // reaches the count. The fourth step has 8 + 4 = 12 but is already huge, so nothing is advised
    // again.
    const std::vector<Step> steps{
        {"few held: normal pages", 0, 4, false, false, false, {MADV_NOHUGEPAGE}},
        {"still below the count", 3, 4, false, false, false, {}},
        {"out and asked reach it", 1, 4, false, false, true, {MADV_HUGEPAGE}},
        {"advised once", 4, 4, false, false, true, {}},
        {"emptied, few again", 0, 2, true, false, false, {MADV_NOHUGEPAGE}},
        {"emptied, many at once", 0, kHugeFrom, true, false, true, {MADV_HUGEPAGE}},
        {"refused advice still serves", 0, kHugeFrom, true, true, true, {MADV_HUGEPAGE}},
    };
    HugePageSlab slab(64 * 1024, 4096, kHugeFrom);
    // The most any step needs is 8 out and 4 reserved, 12 slots, so 16 in a region keep the count
    // at one.
    ASSERT_GE(slab.GetSlotsPerRegion(), 2 * kHugeFrom) << "every step fits one region";
    std::vector<void*> out;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.releaseFirst)
        {
            // A region with a slot out is not released, so everything taken in earlier steps has
            // to go back first.
            for (void* slot : out)
                slab.Give(slot);
            out.clear();
            slab.ReleaseIdleRegions();
            ASSERT_EQ(slab.GetNumRegions(), 0u);
        }
        for (std::size_t i = 0; i < step.take; ++i)
            out.push_back(slab.TryTake());
        ASSERT_EQ(std::count(out.begin(), out.end(), nullptr), 0);
        refuseAdvice = step.refuse;
        // Cleared right before the Reserve, so the list compared below holds the calls of this
        // step alone.
        advised.clear();
        ASSERT_TRUE(slab.Reserve(step.reserve));
        EXPECT_EQ(slab.GetNumRegions(), 1u);
        // In the refused step this is still true: it tells which pages the slab asked for, not
        // what the system granted.
        EXPECT_EQ(slab.IsOnHugePages(), step.huge);
        std::vector<int> advice;
        for (const Advice& a : advised)
            advice.push_back(a.advice);
        EXPECT_EQ(advice, step.advice);
        for (const Advice& a : advised)
            EXPECT_GE(a.bytes, step.reserve * slab.GetSlotSize()) << "the whole region";
        for (std::size_t i = 0; i < step.reserve; ++i)
        {
            void* slot = slab.TryTake();
            ASSERT_NE(slot, nullptr);
            std::memset(slot, 5, slab.GetSlotSize());
            // Given straight back and not added to `out`, so the number out at the next step is
            // still the sum of the `take` values.
            slab.Give(slot);
        }
    }
    for (void* slot : out)
        slab.Give(slot);
}

TEST_F(HugePageSlabTest, ASlabToldNeverToGoHugeStaysOnNormalPagesAndOneToldFromNoSlotsIsHugeFromItsFirst)
{
    struct Case
    {
        const char* what;
        std::size_t hugeFrom;
        bool secondRegion;
        std::vector<int> advice;
        bool huge;
    };
    const std::vector<Case> cases{
        {"never, past one region", HugePageSlab::kNeverHuge, true, {MADV_NOHUGEPAGE, MADV_NOHUGEPAGE}, false},
        {"never, reserved for many", HugePageSlab::kNeverHuge, false, {MADV_NOHUGEPAGE}, false},
        {"from no slots", 0, false, {MADV_HUGEPAGE}, true},
        {"past one region (the default)", HugePageSlab::kOnlyPastOneRegion, true,
         {MADV_NOHUGEPAGE, MADV_HUGEPAGE, MADV_HUGEPAGE}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        advised.clear();
        HugePageSlab slab(64 * 1024, 4096, c.hugeFrom);
        // One slot more than a region holds forces a second region; exactly one region's worth
        // fills the first without needing another.
        const std::size_t slots = c.secondRegion ? slab.GetSlotsPerRegion() + 1 : slab.GetSlotsPerRegion();
        ASSERT_TRUE(slab.Reserve(slots));
        EXPECT_EQ(slab.GetNumRegions(), c.secondRegion ? 2u : 1u);
        std::vector<int> advice;
        for (const Advice& a : advised)
            advice.push_back(a.advice);
        // Order matters as well as content: in the default case the first region starts on normal
        // pages and is switched only after the second is mapped.
        EXPECT_EQ(advice, c.advice);
        EXPECT_EQ(slab.IsOnHugePages(), c.huge);
    }
}

TEST_F(HugePageSlabTest, IdleRegionsGoBackWhileARegionWithASlotOutStays)
{
    HugePageSlab slab(64 * 1024, 4096);
    const std::size_t perRegion = slab.GetSlotsPerRegion();
    // Two full regions and one slot more, so a third region is mapped.
    ASSERT_TRUE(slab.Reserve(2 * perRegion + 1));
    EXPECT_EQ(slab.GetNumRegions(), 3u);
    std::vector<void*> taken;
    for (std::size_t i = 0; i < perRegion + 1; ++i)
        taken.push_back(slab.TryTake());
    // The first region is wholly out, the second has one slot out, the third none.
    slab.ReleaseIdleRegions();
    EXPECT_EQ(slab.GetNumRegions(), 2u);
    EXPECT_EQ(slab.GetNumMappedSlots(), 2 * perRegion);
    // Two regions of perRegion slots stay mapped and perRegion + 1 slots are out, which leaves
    // perRegion - 1 free.
    EXPECT_EQ(slab.GetNumFreeSlots(), perRegion - 1);
    // This slot is the one out of the second region; writing it shows that the release left that
    // region mapped.
    std::memset(taken.back(), 3, slab.GetSlotSize());

    for (void* slot : taken)
        slab.Give(slot);
    slab.ReleaseIdleRegions();
    EXPECT_EQ(slab.GetNumRegions(), 0u);
    EXPECT_EQ(slab.GetNumMappedSlots(), 0u);
    EXPECT_EQ(slab.GetNumFreeSlots(), 0u);
    // The pointer serves only as an address here; the memory behind it is gone and must not be
    // read.
    EXPECT_FALSE(IsMapped(taken.front()));
    EXPECT_EQ(slab.TryTake(), nullptr);
}

TEST_F(HugePageSlabTest, ReserveStopsAtTheSlotLimit)
{
    HugePageSlab slab(64 * 1024, 5);
    // A failed Reserve is not undone: it maps as many slots as the limit allows, 5 of the 6, and
    // reports false.
    EXPECT_FALSE(slab.Reserve(6));
    EXPECT_EQ(slab.GetNumMappedSlots(), 5u);
    // The five free slots from the failed call already cover this one, so no further region is
    // mapped.
    EXPECT_TRUE(slab.Reserve(5));
    EXPECT_EQ(slab.GetNumRegions(), 1u);
}

TEST_F(HugePageSlabTest, SlotsChangeHandsAcrossThreadsWhileAnotherReservesAndReleases)
{
    // Takers and givers on two threads, the regions mapped and unmapped on a third: a slot is never held
    // twice (run under ThreadSanitizer too).
    HugePageSlab slab(4096, 1024);
    ASSERT_TRUE(slab.Reserve(64));
    std::atomic<bool> running{true};
    std::atomic<int> heldTwice{0};
    // The first byte of a slot says whether it is held: 0 while free, the player's mark while
    // taken. New regions are zero-filled, so a fresh slot starts out as free.
    auto player = [&](unsigned char mark)
    {
        std::vector<unsigned char*> held;
        for (int round = 0; round < 4000; ++round)
        {
            // Null is an expected answer while the third thread catches up, so the player goes on
            // with fewer slots instead of waiting.
            for (int i = 0; i < 8; ++i)
                if (auto* slot = static_cast<unsigned char*>(slab.TryTake()))
                {
                    // A plain, non-atomic read: the slab's own hand-over has to make the previous
                    // holder's clearing visible here.
                    if (slot[0] != 0)
                        heldTwice.fetch_add(1);
                    slot[0] = mark;
                    held.push_back(slot);
                }
            for (unsigned char* slot : held)
            {
                // Cleared before Give, because afterwards another thread may already hold the slot
                // and have put its mark there.
                slot[0] = 0;
                slab.Give(slot);
            }
            held.clear();
        }
    };
    std::thread first(player, 1);
    std::thread second(player, 2);
    std::thread regions(
        [&]
        {
            while (running)
            {
                // The result is not needed, since the players cope with an empty slab.
                slab.Reserve(32);
                slab.ReleaseIdleRegions();
            }
        });
    first.join();
    second.join();
    // Set only once both players are done, so regions come and go during the whole of their run;
    // without it the join below would never return.
    running = false;
    regions.join();
    EXPECT_EQ(heldTwice.load(), 0);
    slab.ReleaseIdleRegions();
    EXPECT_EQ(slab.GetNumRegions(), 0u) << "every slot came back";
    EXPECT_EQ(slab.GetNumMappedSlots(), 0u);
    EXPECT_EQ(slab.GetNumFreeSlots(), 0u);
}
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a free slot is poisoned: a context used after its slot went back is reported, and a
// slot taken again is whole to use.
TEST_F(HugePageSlabTest, ASlotUsedWhileFreeIsReportedAndIsWholeOnceTakenAgain)
{
    // Runs each death test in a freshly started copy of the test program instead of a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HugePageSlab slab(1000, 64);
    ASSERT_TRUE(slab.Reserve(2));
    auto* given = static_cast<std::byte*>(slab.TryTake());
    ASSERT_NE(given, nullptr);
    std::memset(given, 1, slab.GetSlotSize());
    slab.Give(given);
    // Another slot stays taken, the region with it; the next take gives the one after it, never taken yet.
    void* held = slab.TryTake();
    ASSERT_NE(held, nullptr);
    // Found by address rather than by taking it, which relies on slots lying back to back in a
    // region.
    auto* neverTaken = static_cast<std::byte*>(held) + slab.GetSlotSize();
    ASSERT_NE(neverTaken, given);

    struct Case
    {
        const char* what;
        std::byte* at;
    };
    // Probing the first and the last byte shows that the poison covers the slot from end to end.
    const std::size_t last = slab.GetSlotSize() - 1;
    for (const Case& c : {Case{"given back, first byte", given}, Case{"given back, last byte", given + last},
                          Case{"never taken, first byte", neverTaken},
                          Case{"never taken, last byte", neverTaken + last}})
    {
        SCOPED_TRACE(c.what);
        // The write runs in the child process, so this process keeps its slots unchanged for the
        // next case. volatile keeps the compiler from dropping a store nobody reads.
        EXPECT_DEATH(*reinterpret_cast<volatile std::byte*>(c.at) = std::byte{2}, "use-after-poison");
    }

    std::vector<std::byte*> again;
    // Empties the slab, so the slot given back earlier has to turn up among those taken.
    while (void* slot = slab.TryTake())
        again.push_back(static_cast<std::byte*>(slot));
    ASSERT_NE(std::find(again.begin(), again.end(), given), again.end());
    for (std::byte* slot : again)
        std::memset(slot, 3, slab.GetSlotSize());
    for (std::byte* slot : again)
        slab.Give(slot);
    // `held` was out all along and so is not in `again`; it needs a Give of its own.
    slab.Give(held);
}
#endif
} // namespace

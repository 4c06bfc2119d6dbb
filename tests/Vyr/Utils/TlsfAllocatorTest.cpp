#include "Vyr/Utils/TlsfAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Region source that counts what it hands out and can be told to refuse.
struct CountingSource
{
    static inline int acquired = 0;
    static inline int released = 0;
    static inline int refuseAfter = -1; // refuse every request once this many succeeded; -1 never

    static void* Acquire(std::size_t bytes)
    {
        if (refuseAfter >= 0 && acquired >= refuseAfter)
            return nullptr;
        ++acquired;
        return std::malloc(bytes);
    }
    static void Release(void* memory)
    {
        ++released;
        std::free(memory);
    }
    static void ResetCounts()
    {
        acquired = released = 0;
        refuseAfter = -1;
    }
};

class TlsfPoolTest : public testing::Test
{
  protected:
    void SetUp() override { CountingSource::ResetCounts(); }
    void TearDown() override
    {
        vyr::TlsfDestroyPool(pool);
        EXPECT_EQ(CountingSource::acquired, CountingSource::released) << "a region or the record leaked";
    }

    void Create(std::size_t regionSize) { Create(regionSize, regionSize); }
    void Create(std::size_t initialSize, std::size_t growthSize)
    {
        pool = vyr::TlsfCreatePool(&CountingSource::Acquire, &CountingSource::Release, initialSize,
                                   10 * initialSize, growthSize);
        ASSERT_NE(pool, nullptr);
    }
    vyr::TlsfPoolStats Stats() const { return vyr::TlsfGetStats(pool); }

    vyr::TlsfPool* pool = nullptr;
};

std::size_t UnsignedDistance(const void* from, const void* to)
{
    return static_cast<std::size_t>(static_cast<const std::byte*>(to) - static_cast<const std::byte*>(from));
}

TEST_F(TlsfPoolTest, RequestsAreRoundedToTheirClassAndAligned)
{
    struct Case
    {
        std::size_t request;
        std::size_t payload;
    };
    const Case cases[] = {
        {0, 16},        {1, 16},    {16, 16},     {17, 32},     {100, 112},
        {128, 128},     {129, 144}, {1000, 1008}, {5000, 5120}, // 5008 rounds up to its class start
        {65537, 67584},
    };
    Create(1 << 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        // From a fresh region the remainder follows the taken block directly, so the next block's address
        // tells the payload size.
        void* first = vyr::TlsfMalloc(c.request, pool);
        void* second = vyr::TlsfMalloc(16, pool);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
        EXPECT_EQ(UnsignedDistance(first, second), c.payload + 16);
        vyr::TlsfFree(second, pool);
        vyr::TlsfFree(first, pool);
    }
}

TEST_F(TlsfPoolTest, LargestRequestOfARegionIsItsPayload)
{
    // Above the last class bound that fits (1,015,808) a request is served from a block of its own class
    // list that holds it: up to the region's whole payload, the growth size less 32 bytes.
    Create(1'024'000);
    EXPECT_EQ(Stats().largestFreeBlock, 1'023'968u);

    void* bound = vyr::TlsfMalloc(1'015'808, pool);
    EXPECT_NE(bound, nullptr);
    vyr::TlsfFree(bound, pool);
    void* fits = vyr::TlsfMalloc(1'023'968, pool);
    EXPECT_NE(fits, nullptr);
    void* second = vyr::TlsfMalloc(1'015'809, pool);
    EXPECT_NE(second, nullptr) << "a new region serves it";
    vyr::TlsfFree(second, pool);
    vyr::TlsfFree(fits, pool);

    testing::internal::CaptureStdout();
    EXPECT_EQ(vyr::TlsfMalloc(1'023'969, pool), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf: Impossible allocation request: size=1023984\n");
}

TEST_F(TlsfPoolTest, SplitsOnlyRemaindersThatHoldABlock)
{
    Create(256, 4096); // one free block of 224 bytes, in a region that is never handed back

    void* taken = vyr::TlsfMalloc(192, pool); // remainder 32: a 16-byte free block is split off
    EXPECT_EQ(Stats().freeBlockCount, 1u);
    EXPECT_EQ(Stats().freeBytes, 16u);
    vyr::TlsfFree(taken, pool);
    EXPECT_EQ(Stats().freeBytes, 224u) << "the split-off block merges back";

    void* whole = vyr::TlsfMalloc(208, pool); // remainder 16 stays inside the taken block
    EXPECT_EQ(Stats().freeBlockCount, 0u);
    void* other = vyr::TlsfMalloc(16, pool); // so this one needs a region of its own
    EXPECT_EQ(Stats().regionCount, 2u);
    vyr::TlsfFree(other, pool);
    vyr::TlsfFree(whole, pool);
}

TEST_F(TlsfPoolTest, ReleasedNeighboursMergeInAnyOrder)
{
    // Four 256-byte blocks at the start of a 4,064-byte region, the rest of it free after them.
    struct Case
    {
        std::vector<int> releaseOrder;
        std::size_t mergedBlock; // the merged block of the released ones, besides the free tail
    };
    const Case cases[] = {
        {{0, 1}, 528}, {{1, 0}, 528}, {{0, 2, 1}, 800}, {{2, 0, 1}, 800}, {{1, 2, 0}, 800},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.releaseOrder));
        Create(4096);
        void* blocks[4];
        for (void*& block : blocks)
            block = vyr::TlsfMalloc(256, pool);
        for (int index : c.releaseOrder)
            vyr::TlsfFree(blocks[index], pool);

        const vyr::TlsfPoolStats stats = Stats();
        EXPECT_EQ(stats.freeBlockCount, 2u);
        EXPECT_EQ(stats.freeBytes, c.mergedBlock + (4064 - 4 * 272));

        // Releasing the remaining blocks makes the region wholly free: it goes back to the system.
        const int releasedBefore = CountingSource::released;
        for (int index = 0; index < 4; ++index)
            if (std::find(c.releaseOrder.begin(), c.releaseOrder.end(), index) == c.releaseOrder.end())
                vyr::TlsfFree(blocks[index], pool);
        EXPECT_EQ(CountingSource::released, releasedBefore + 1);
        EXPECT_EQ(Stats().regionCount, 0u);
        vyr::TlsfDestroyPool(pool);
        pool = nullptr;
    }
}

TEST_F(TlsfPoolTest, GrowsByRegionsAndHandsEmptyOnesBack)
{
    Create(4096);
    void* first = vyr::TlsfMalloc(3000, pool);
    void* second = vyr::TlsfMalloc(3000, pool);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Stats().regionCount, 2u);
    EXPECT_EQ(CountingSource::acquired, 3); // record and two regions

    vyr::TlsfFree(second, pool);
    EXPECT_EQ(Stats().regionCount, 1u);
    EXPECT_EQ(CountingSource::released, 1);

    void* third = vyr::TlsfMalloc(3000, pool);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(CountingSource::acquired, 4) << "the next allocation that needs room takes a fresh region";
    vyr::TlsfFree(nullptr, pool);
    EXPECT_EQ(Stats().regionCount, 2u);
    vyr::TlsfFree(third, pool);
    vyr::TlsfFree(first, pool);
}

TEST_F(TlsfPoolTest, AFirstRegionLargerThanTheGrowthSizeStays)
{
    Create(8208, 4096); // one free block of 8,176 bytes; a growth region's block would hold 4,064
    void* head = vyr::TlsfMalloc(4096, pool);
    // Released, this block merges into a block of exactly a growth region's payload, followed by the end
    // marker, but in the middle of the first region: it must not be handed back as a region.
    void* small = vyr::TlsfMalloc(16, pool);
    vyr::TlsfFree(small, pool);
    EXPECT_EQ(Stats().largestFreeBlock, 4064u);
    EXPECT_EQ(CountingSource::released, 0);

    vyr::TlsfFree(head, pool);
    EXPECT_EQ(Stats().regionCount, 1u);
    EXPECT_EQ(CountingSource::released, 0);
    EXPECT_EQ(Stats().largestFreeBlock, 8176u);
}

TEST_F(TlsfPoolTest, OversizedRequestsAreRefusedBeforeRounding)
{
    Create(1 << 20);
    const std::size_t requests[] = {
        SIZE_MAX,                                  // rounding to 16 would wrap to 0
        SIZE_MAX - 8, (std::size_t{1} << 32) + 16, // would truncate to 16 bytes in a 32-bit size word
        vyr::kTlsfMaxRequest + 1,                  // its class lies beyond the last row
    };
    const vyr::TlsfPoolStats before = Stats();
    for (std::size_t request : requests)
    {
        SCOPED_TRACE(request);
        testing::internal::CaptureStdout();
        EXPECT_EQ(vyr::TlsfMalloc(request, pool), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "tlsf: Impossible allocation request: size=" + std::to_string(request) + "\n");
    }
    EXPECT_EQ(Stats().freeBytes, before.freeBytes);
    EXPECT_EQ(Stats().regionCount, before.regionCount);
    EXPECT_EQ(CountingSource::acquired, 2);
}

TEST_F(TlsfPoolTest, LargeRequestsAreServedFromALargeRegion)
{
    // Only requests beyond the last size class are refused up front; the growth size limits only growth.
    constexpr std::size_t kRequest = (std::size_t{1} << 25) + 12345;
    Create(std::size_t{1} << 26, 1 << 16);
    auto* big = static_cast<unsigned char*>(vyr::TlsfMalloc(kRequest, pool));
    ASSERT_NE(big, nullptr);
    big[0] = 1;
    big[kRequest - 1] = 2;
    vyr::TlsfFree(big, pool);
    EXPECT_EQ(Stats().largestFreeBlock, (std::size_t{1} << 26) - 32);
}

TEST_F(TlsfPoolTest, RefusedSystemMemoryIsReported)
{
    struct Case
    {
        int refuseAfter;
        const char* message;
    };
    const Case cases[] = {
        {0, "Error allocating pool structure.\n"},
        {1, "Error allocating first region: size=4096\n"},
    };
    for (const Case& c : cases)
    {
        CountingSource::ResetCounts();
        CountingSource::refuseAfter = c.refuseAfter;
        testing::internal::CaptureStdout();
        EXPECT_EQ(vyr::TlsfCreatePool(&CountingSource::Acquire, &CountingSource::Release, 4096, 40960, 4096),
                  nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(CountingSource::acquired, CountingSource::released);
    }

    CountingSource::ResetCounts();
    Create(4096);
    void* first = vyr::TlsfMalloc(3000, pool);
    CountingSource::refuseAfter = CountingSource::acquired;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vyr::TlsfMalloc(3000, pool), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf: Error allocating new region\n");
    CountingSource::refuseAfter = -1;
    void* second = vyr::TlsfMalloc(3000, pool);
    EXPECT_NE(second, nullptr) << "the pool stays usable";
    vyr::TlsfFree(second, pool);
    vyr::TlsfFree(first, pool);
}

TEST_F(TlsfPoolTest, AQuietPoolRefusesWithoutAMessage)
{
    Create(4096);
    vyr::TlsfSetQuiet(pool, true);
    void* first = vyr::TlsfMalloc(3000, pool);
    ASSERT_NE(first, nullptr);
    CountingSource::refuseAfter = CountingSource::acquired;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vyr::TlsfMalloc(3000, pool), nullptr) << "no region to be had";
    EXPECT_EQ(vyr::TlsfMalloc(8192, pool), nullptr) << "larger than a region";
    EXPECT_EQ(vyr::TlsfMalloc(vyr::kTlsfMaxRequest + 1, pool), nullptr) << "beyond every class";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    CountingSource::refuseAfter = -1;
    vyr::TlsfFree(first, pool);
    vyr::TlsfSetQuiet(nullptr, true);
}

TEST_F(TlsfPoolTest, RegionSizesOutsideTheSupportedRangeAreRefused)
{
    const std::size_t sizes[][2] = {
        {32, 4096}, {4096, 32}, {std::size_t{1} << 30, 4096}, {4096, std::size_t{1} << 31}, {SIZE_MAX, 4096}};
    for (const auto& size : sizes)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(
            vyr::TlsfCreatePool(&CountingSource::Acquire, &CountingSource::Release, size[0], 0, size[1]),
            nullptr);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(CountingSource::acquired, 0);
}

TEST_F(TlsfPoolTest, DestroyingAnUnusedPoolReleasesItsRegions)
{
    Create(8192, 4096); // a first region that is never handed back by a release
    void* block = vyr::TlsfMalloc(5000, pool);
    vyr::TlsfFree(block, pool);
    // TearDown checks that the record and every region went back.
}

TEST_F(TlsfPoolTest, RandomTraceKeepsBlocksIntactAndDisjoint)
{
    Create(1 << 16);
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::size_t> smallSize(0, 300);
    std::uniform_int_distribution<std::size_t> largeSize(300, 20000);
    struct Live
    {
        unsigned char* data;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        const bool allocate = live.empty() || (random() % 100) < (live.size() < 400 ? 60u : 40u);
        if (allocate)
        {
            const std::size_t size = (random() % 8 == 0) ? largeSize(random) : smallSize(random);
            auto* data = static_cast<unsigned char*>(vyr::TlsfMalloc(size, pool));
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
            const auto fill = static_cast<unsigned char>(step);
            std::memset(data, fill, size);
            live.push_back({data, size, fill});
        }
        else
        {
            const std::size_t index = random() % live.size();
            const Live victim = live[index];
            for (std::size_t i = 0; i < victim.size; ++i)
                ASSERT_EQ(victim.data[i], victim.fill) << "block overwritten at step " << step;
            vyr::TlsfFree(victim.data, pool);
            live[index] = live.back();
            live.pop_back();
        }
    }
    for (const Live& block : live)
    {
        for (std::size_t i = 0; i < block.size; ++i)
            ASSERT_EQ(block.data[i], block.fill);
        vyr::TlsfFree(block.data, pool);
    }
    // Everything free again: every region went back.
    EXPECT_EQ(Stats().regionCount, 0u);
    EXPECT_EQ(CountingSource::acquired, CountingSource::released + 1); // only the record remains
}

TEST(TlsfAllocator, FollowsTheLuaReallocationContract)
{
    vyr::TlsfAllocator allocator(65536);
    ASSERT_TRUE(allocator.IsValid());
    vyr::TlsfPool* pool = allocator.GetPool();

    EXPECT_EQ(allocator.Reallocate(nullptr, 0, 0), nullptr);

    auto* block = static_cast<char*>(allocator.Reallocate(nullptr, 0, 40));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789012345678901234567890123456789", 40);
    EXPECT_EQ(allocator.Reallocate(block, 40, 40), block) << "equal sizes keep the block";

    auto* grown = static_cast<char*>(allocator.Reallocate(block, 40, 1000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789012345678901234567890123456789", 40), 0);

    auto* shrunk = static_cast<char*>(allocator.Reallocate(grown, 1000, 10));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "0123456789", 10), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(allocator.Reallocate(shrunk, 10, 70000), nullptr) << "larger than a region";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::memcmp(shrunk, "0123456789", 10), 0) << "a failed reallocation keeps the old block";

    // With every block released the region is wholly free and goes back to the system.
    EXPECT_EQ(allocator.Reallocate(shrunk, 10, 0), nullptr);
    EXPECT_EQ(vyr::TlsfGetStats(pool).regionCount, 0u) << "new size 0 releases";

    // A release that does not know the old size must not leak either.
    void* unsized = allocator.Reallocate(nullptr, 0, 64);
    EXPECT_EQ(vyr::TlsfGetStats(pool).regionCount, 1u);
    EXPECT_EQ(allocator.Reallocate(unsized, 0, 0), nullptr);
    EXPECT_EQ(vyr::TlsfGetStats(pool).regionCount, 0u);
}

TEST(TlsfAllocator, AFailedPoolGivesNullEverywhere)
{
    testing::internal::CaptureStdout();
    vyr::TlsfAllocator allocator(16); // too small to hold a region
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(allocator.IsValid());
    EXPECT_EQ(allocator.Reallocate(nullptr, 0, 16), nullptr);
    EXPECT_EQ(allocator.Reallocate(nullptr, 0, 0), nullptr);
}
} // namespace

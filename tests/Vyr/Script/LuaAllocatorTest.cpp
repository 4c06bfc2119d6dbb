// A script's pool: Lua's reallocation contract, the largest single request, the ceiling, and regions taken
// on the audio thread only from the spares prepared beforehand.
#include "Vyr/Script/LuaAllocator.h"
#include "Vyr/Script/LuaManager.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vyr
{
namespace
{
constexpr std::size_t kRegion = LuaManager::kPoolRegionSize;

// Lua hands over one function for everything: a null block asks for new memory, a new size of 0
// frees and answers null, and other sizes resize while keeping the bytes that fit.
TEST(LuaAllocatorTest, FollowsLuasReallocationContract)
{
    LuaAllocator pool(kRegion, 64 * kRegion, nullptr);
    EXPECT_EQ(pool.Reallocate(nullptr, 0, 0), nullptr);
    void* block = pool.Reallocate(nullptr, 0, 100);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 100);
    EXPECT_EQ(pool.Reallocate(block, 100, 100), block);
    // A shrink answers a new block, so the old pointer must not be used again. Byte 49, the last
    // of the 50 that remain, still holds the 7 written before the move.
    void* smaller = pool.Reallocate(block, 100, 50);
    ASSERT_NE(smaller, nullptr);
    EXPECT_NE(smaller, block) << "shrinking moves";
    EXPECT_EQ(static_cast<unsigned char*>(smaller)[49], 7);
    EXPECT_EQ(pool.Reallocate(smaller, 50, 0), nullptr);
}

TEST(LuaAllocatorTest, TheLargestRequestFitsOneRegion)
{
    test::script::LogFolder logs;
    LuaAllocator pool(kRegion, 64 * kRegion, nullptr);
    // The ceiling leaves room for 64 regions, so the refusal one byte further on comes from the
    // size of the single request and not from the total.
    void* largest = pool.Reallocate(nullptr, 0, 1'048'544);
    EXPECT_NE(largest, nullptr);
    EXPECT_EQ(pool.Reallocate(nullptr, 0, 1'048'545), nullptr);
    pool.Reallocate(largest, 1'048'544, 0);
}

TEST(LuaAllocatorTest, TheCeilingRefusesFurtherRegions)
{
    LuaAllocator pool(kRegion, 3 * kRegion, nullptr);
    std::vector<void*> blocks;
    // Two such blocks do not fit in one region, so each takes a region of its own and the fourth
    // request meets the ceiling of three.
    while (void* block = pool.Reallocate(nullptr, 0, 600'000))
        blocks.push_back(block);
    EXPECT_EQ(blocks.size(), 3u) << "one block of this size per region";
    EXPECT_EQ(pool.GetRegionBytes(), 3 * kRegion);
    for (void* block : blocks)
        pool.Reallocate(block, 600'000, 0);
    EXPECT_LE(pool.GetRegionBytes(), kRegion) << "emptied regions go back";
}

TEST(LuaAllocatorTest, OnTheAudioThreadRegionsComeFromTheSparesOnly)
{
    LuaAllocator pool(kRegion, 64 * kRegion, nullptr);
    // With 64 regions allowed, the ceiling cannot be what ends the loop below; only the lack of
    // spares can.
    pool.SetRealtime(true);
    std::vector<void*> blocks;
    testing::internal::CaptureStdout();
    while (void* block = pool.Reallocate(nullptr, 0, 600'000))
        blocks.push_back(block);
    EXPECT_EQ(pool.Reallocate(nullptr, 0, 2 * kRegion), nullptr) << "larger than a region";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the audio thread writes nothing";
    EXPECT_EQ(blocks.size(), 3u) << "the first region and two spares; " << pool.GetRegionBytes();
    for (void* block : blocks)
        pool.Reallocate(block, 600'000, 0);
    // Spares are refilled with the realtime mode off, after the blocks have gone back.
    pool.SetRealtime(false);
    pool.Replenish();
    pool.SetRealtime(true);
    std::size_t again = 0;
    while (void* block = pool.Reallocate(nullptr, 0, 600'000))
    {
        // The index wraps so that a pool granting too much cannot write past the vector; the break
        // ends such a run at nine blocks.
        blocks[again++ % blocks.size()] = block;
        if (again > 8)
            break;
    }
    // Every region had gone back (the first one too): the two spares, refilled off the audio thread.
    EXPECT_EQ(again, 2u);
    for (std::size_t i = 0; i < again; ++i)
        pool.Reallocate(blocks[i], 600'000, 0);
    pool.SetRealtime(false);
}

TEST(LuaAllocatorTest, AClosedStateGivesEveryRegionBack)
{
    LuaManager manager(nullptr);
    // The state stays open here: the full collection alone has to empty the regions that the
    // 20,000 small tables took.
    manager.RunChunk(String("t = {} for i = 1, 20000 do t[i] = {i} end t = nil collectgarbage()"));
    EXPECT_LE(manager.GetAllocator().GetRegionBytes(), 2 * kRegion);
}
} // namespace
} // namespace vyr

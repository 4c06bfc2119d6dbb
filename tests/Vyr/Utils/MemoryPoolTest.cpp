/*
 * Exercises a memory pool that serves requests by advancing a position through a list of blocks
 * and takes a further block when the remaining ones have no room. The tests watch it from outside,
 * through returned addresses, block counts and the position, and often use a request of 0 to read
 * where the pool stands. Two block sources replace the system heap where a test needs to see,
 * refuse or place blocks. Their state is static and shared, so a test resets it before it builds a
 * pool, and compares what was acquired with what was released only after the pool's scope has
 * closed.
 */
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/HugePageHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
/** A move of the pool's position, from one to another, and where it must stand after. */
struct PositionMoveCase
{
    const char* name;
    vyr::MemoryPool::Position from;
    vyr::MemoryPool::Position to;
    // Equal to `from` where the move must be ignored.
    vyr::MemoryPool::Position expected;
};

// Block source that records what it hands out and gives back, and can be told to refuse.
struct RecordingSource
{
    // The pool takes its source as two plain functions, so the record has to be static. It
    // outlives each pool, which lets a test read it after the pool's destructor has run.
    static inline std::vector<void*> acquired;
    static inline std::vector<void*> released;
    static inline bool refuse = false;

    static void* Acquire(std::size_t bytes)
    {
        // A refused request leaves no entry, so `acquired` and `released` can be compared directly
        // even in tests that switch refusal on.
        if (refuse)
            return nullptr;
        void* memory = std::malloc(bytes);
        acquired.push_back(memory);
        return memory;
    }
    static void Release(void* memory)
    {
        released.push_back(memory);
        std::free(memory);
    }
    // Forgets the record without freeing anything, so it belongs where no pool still holds blocks
    // from this source.
    static void Reset()
    {
        acquired.clear();
        released.clear();
        refuse = false;
    }
};

// Signed count of bytes, negative when `to` lies lower. Both pointers must belong to the same
// block or buffer, since subtraction is defined only there.
std::ptrdiff_t Distance(const void* from, const void* to)
{
    return static_cast<const std::byte*>(to) - static_cast<const std::byte*>(from);
}

TEST(MemoryPool, RoundsEveryRequestToSixteenBytes)
{
    struct Case
    {
        std::size_t request;
        // How far the position must move, which is the request rounded up to a multiple of 16.
        std::ptrdiff_t taken;
    };
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {100, 112}, {4096, 4096}};
    // The cases take 4,288 bytes together, so the pool stays in its first block and each distance
    // is measured inside one piece of memory.
    vyr::MemoryPool pool(65536);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        void* first = pool.Allocate(c.request);
        // A request of 0 returns the current position without moving it, so this is the address
        // just past `first` after rounding. For a request of 17 it lies 32 bytes on.
        void* next = pool.Allocate(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
        EXPECT_EQ(Distance(first, next), c.taken);
    }
    EXPECT_EQ(pool.Allocate(0), pool.Allocate(0)) << "a request of 0 does not advance";
}

TEST(MemoryPool, GrowsByTheLargerOfItsUnitAndTheRequest)
{
    vyr::MemoryPool pool(512'000);
    ASSERT_NE(pool.Allocate(100), nullptr);
    // The first block has 511,888 bytes left after 100 is rounded to 112. The request does not fit
    // and exceeds the unit, so the new block takes the request's size.
    ASSERT_NE(pool.Allocate(600'000), nullptr);
    ASSERT_EQ(pool.GetNumBlocks(), 2u);
    EXPECT_EQ(pool.GetBlockSize(1), 600'000u);

    // The 600,000-byte block was filled exactly, so even a small request needs a third block. That
    // one has the unit's size again: one large request does not raise later growth.
    ASSERT_NE(pool.Allocate(100), nullptr);
    ASSERT_EQ(pool.GetNumBlocks(), 3u);
    EXPECT_EQ(pool.GetBlockSize(2), 512'000u);
    EXPECT_EQ(pool.GetCurrentBlock(), 2u);
}

TEST(MemoryPool, RewindReusesBlocksInOrderAndPassesOverSmallOnes)
{
    vyr::MemoryPool pool(1024);
    // Fills block 0 to its last byte, so the next request has to move on.
    void* first = pool.Allocate(1024);
    void* large = pool.Allocate(4096); // block 1, 4,096 bytes
    void* small = pool.Allocate(16);   // block 2, 1,024 bytes
    ASSERT_EQ(pool.GetNumBlocks(), 3u);

    pool.Rewind();
    EXPECT_EQ(pool.Allocate(1024), first);
    // Block 0 is full again, so the pool steps to block 1 and serves from its start, although the
    // request is smaller than the one that block was made for.
    EXPECT_EQ(pool.Allocate(2048), large);
    // 2,048 bytes left in block 1 and a 1,024-byte block 2: both are passed over for a new block.
    void* fresh = pool.Allocate(4000);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(pool.GetNumBlocks(), 4u);
    EXPECT_EQ(pool.GetCurrentBlock(), 3u);
    EXPECT_EQ(pool.GetBlockSize(3), 4000u);

    pool.Rewind();
    // The same sizes as in the first pass fill blocks 0 and 1 again, so the last request must land
    // at the start of block 2. The block added in between was appended and does not disturb that
    // order.
    pool.Allocate(1024);
    pool.Allocate(4096);
    EXPECT_EQ(pool.Allocate(16), small) << "the blocks come back in the order they were taken";
}

TEST(MemoryPool, PositionsGiveBackEverythingTakenSince)
{
    vyr::MemoryPool pool(256);
    pool.Allocate(64);
    const vyr::MemoryPool::Position mark = pool.GetPosition();
    void* scratch = nullptr;
    {
        // Remembers the position now and restores it when the inner scope ends, so everything
        // allocated inside is given back together.
        vyr::MemoryPool::ScopedPosition scope(pool);
        scratch = pool.Allocate(100);
        // 64 and 112 bytes are taken from the 256, which leaves 80, too few for this request.
        pool.Allocate(1000); // spills into a second block
        EXPECT_EQ(pool.GetCurrentBlock(), 1u);
    }
    EXPECT_EQ(pool.GetPosition().block, mark.block);
    EXPECT_EQ(pool.GetPosition().pointer, mark.pointer);
    // The same address as inside the scope shows that the memory was given back, not just that the
    // position reads the same.
    EXPECT_EQ(pool.Allocate(100), scratch);

    pool.SetPosition({7, nullptr}); // no such block: ignored
    EXPECT_EQ(pool.GetCurrentBlock(), 0u);
}

TEST(MemoryPool, OversizedRequestsAreRefusedBeforeRounding)
{
    vyr::MemoryPool pool(1024);
    const std::size_t requests[] = {
        SIZE_MAX, // rounding would wrap to 0
        SIZE_MAX - 7,
        (std::size_t{1} << 32) + 16, // would truncate to 16 in a 32-bit block size
        vyr::MemoryPool::kMaxAllocation + 1,
    };
    // Moves off the block's start, so a refusal that wrongly reset the position would show.
    pool.Allocate(16);
    const vyr::MemoryPool::Position before = pool.GetPosition();
    for (std::size_t request : requests)
    {
        SCOPED_TRACE(request);
        // The limit has to be tested on the raw size. SIZE_MAX - 7 plus 15 wraps to 7, which
        // rounds down to 0 and would look like a valid request of nothing.
        EXPECT_EQ(pool.Allocate(request), nullptr);
    }
    EXPECT_EQ(pool.GetNumBlocks(), 1u);
    EXPECT_EQ(pool.GetPosition().pointer, before.pointer);

    EXPECT_EQ(pool.AllocateArray<double>(SIZE_MAX / 4), nullptr) << "the byte count would wrap";
    EXPECT_FALSE(pool.AddBlock(0));
    // 2^33 has no bits set in its low 32, so cut to a 32-bit block size it would read as 0.
    EXPECT_FALSE(pool.AddBlock(std::size_t{1} << 33));
    EXPECT_EQ(pool.GetNumBlocks(), 1u);
}

TEST(MemoryPool, RefusedSystemMemoryGivesNullAndThePoolRecovers)
{
    RecordingSource::Reset();
    {
        // Set before construction, because the constructor already asks the source for the first
        // block.
        RecordingSource::refuse = true;
        vyr::MemoryPool pool(1024, &RecordingSource::Acquire, &RecordingSource::Release);
        EXPECT_EQ(pool.GetNumBlocks(), 0u);
        EXPECT_EQ(pool.Allocate(16), nullptr);

        RecordingSource::refuse = false;
        void* first = pool.Allocate(16);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(pool.GetBlockSize(0), 1024u) << "the growth unit survives a refused first block";

        RecordingSource::refuse = true;
        // 1,008 bytes are left, so this needs a new block and the source refuses it. The current
        // block must stay in use, which the next request relies on.
        EXPECT_EQ(pool.Allocate(2000), nullptr);
        EXPECT_NE(pool.Allocate(16), nullptr) << "memory left in the block is still served";
    }
    // Read after the inner scope, once the pool's destructor has released its blocks.
    EXPECT_EQ(RecordingSource::released, RecordingSource::acquired);
}

TEST(MemoryPool, DestructionFreesEveryBlockFirstToLast)
{
    RecordingSource::Reset();
    {
        vyr::MemoryPool pool(64, &RecordingSource::Acquire, &RecordingSource::Release);
        // Each 64-byte request fills a block of the unit's size exactly, and 500 exceeds the unit,
        // so the three requests take three blocks.
        pool.Allocate(64);
        pool.Allocate(64);
        pool.Allocate(500);
        ASSERT_EQ(RecordingSource::acquired.size(), 3u);
        EXPECT_TRUE(RecordingSource::released.empty());
    }
    // Vector equality compares order as well as content, so this also proves that the blocks are
    // released first to last.
    EXPECT_EQ(RecordingSource::released, RecordingSource::acquired);
}

TEST(MemoryPool, ALentBlockIsTakenOnceTheBlocksBeforeItAreFullAndNeverComesFromOrGoesToTheSystem)
{
    // Lent memory is served from its very start, so it must itself be aligned to the 16 bytes the
    // pool promises.
    alignas(16) std::byte first[256];
    alignas(16) std::byte spare[512];
    constexpr std::size_t kUnit = 4096;
    enum Where
    {
        kFirst,
        kSpare,
        kGrown,
    };
    struct Case
    {
        std::size_t bytes;
        Where where;
    };
    // A small first block that grows by a larger unit, the spare lent after it: the spare serves what the
    // first has no room for, and only past the spare does the pool grow.
    const std::size_t growthsBefore = vyr::MemoryPool::GetGrowthsOnThisThread();
    {
        vyr::MemoryPool pool(first, sizeof first, kUnit);
        ASSERT_TRUE(pool.LendBlock(spare, sizeof spare));
        EXPECT_EQ(pool.GetNumBlocks(), 2u);
        EXPECT_EQ(pool.GetCurrentBlock(), 0u) << "lending leaves the current block";
        EXPECT_EQ(pool.GetGrowthUnit(), kUnit);
        // The second round must find the grown block in place and repeat the first round's
        // placements without growing again.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            // 200 rounds to 208 and leaves 48 in the first block. 100 does not fit there and moves
            // the pool to the spare. The 48 would fit the first block's rest, but the pool does
            // not look back. The spare then has 352 left, so 400 grows the pool, and 16 stays in
            // the grown block for the same reason.
            for (const Case c : {Case{200, kFirst}, Case{100, kSpare}, Case{48, kSpare}, Case{400, kGrown},
                                 Case{16, kGrown}})
            {
                SCOPED_TRACE(c.bytes);
                const auto* at = static_cast<const std::byte*>(pool.Allocate(c.bytes));
                ASSERT_NE(at, nullptr);
                // The whole range is tested, not just its start, so an allocation that ran over a
                // block's end would count as outside.
                const bool inFirst = at >= first && at + c.bytes <= first + sizeof first;
                const bool inSpare = at >= spare && at + c.bytes <= spare + sizeof spare;
                EXPECT_EQ(inFirst, c.where == kFirst);
                EXPECT_EQ(inSpare, c.where == kSpare);
            }
            EXPECT_EQ(pool.GetNumBlocks(), 3u) << "the grown block is kept for the next round";
            EXPECT_EQ(pool.GetBlockSize(2), kUnit);
            pool.Rewind();
            EXPECT_EQ(pool.Allocate(0), first);
        }
        // The count runs on across pools on this thread, so only the difference from the value
        // read before the pool was built means anything.
        EXPECT_EQ(vyr::MemoryPool::GetGrowthsOnThisThread(), growthsBefore + 1) << "only past the spare";
        EXPECT_FALSE(pool.LendBlock(spare, 0));
        // The size alone must decide the refusal, as `spare` is far smaller than the size given
        // here.
        EXPECT_FALSE(pool.LendBlock(spare, vyr::MemoryPool::kMaxAllocation + 16));
        EXPECT_EQ(pool.GetNumBlocks(), 3u);
    }

    // A pool whose source refused its first block takes a lent one as its first, and never releases it.
    RecordingSource::Reset();
    RecordingSource::refuse = true;
    {
        vyr::MemoryPool pool(64, &RecordingSource::Acquire, &RecordingSource::Release);
        ASSERT_EQ(pool.GetNumBlocks(), 0u);
        ASSERT_TRUE(pool.LendBlock(spare, sizeof spare));
        EXPECT_EQ(pool.Allocate(32), spare);
        RecordingSource::refuse = false;
        // 480 bytes of the spare are left after the 32, so a request of 512 goes to the source,
        // which now answers. It is the only block the source hands out here.
        EXPECT_NE(pool.Allocate(sizeof spare), nullptr);
        EXPECT_EQ(RecordingSource::acquired.size(), 1u);
    }
    EXPECT_EQ(RecordingSource::released, RecordingSource::acquired) << "the lent block was not released";
    RecordingSource::Reset();
}

TEST(MemoryPool, DestroyRunsTheDestructorAndLeavesTheMemory)
{
    struct Counted
    {
        // Points to a counter outside the pool, so the count can be read after the object is gone.
        int* destroyed;
        explicit Counted(int* counter) : destroyed(counter) {}
        ~Counted() { ++*destroyed; }
    };
    int destroyed = 0;
    vyr::MemoryPool pool(256);
    Counted* object = pool.New<Counted>(&destroyed);
    ASSERT_NE(object, nullptr);
    const auto afterNew = pool.GetPosition().pointer;

    vyr::MemoryPool::Destroy(object);
    // Destroying null does nothing, so the count stays at 1.
    vyr::MemoryPool::Destroy<Counted>(nullptr);
    EXPECT_EQ(destroyed, 1);
    // Destroy ends the object's life only. Its bytes return to the pool when the position is moved
    // back, as the rewind below does.
    EXPECT_EQ(pool.GetPosition().pointer, afterNew);

    pool.Rewind();
    EXPECT_EQ(pool.Allocate(16), static_cast<void*>(object));
}
} // namespace

TEST(MemoryPool, SetPositionTakesAnyPointOfAnyBlockAndIgnoresForeignOnes)
{
    vyr::MemoryPool pool(256);
    // The block's start, from which the cases build positions inside, at and beyond its end.
    auto* start = static_cast<std::byte*>(pool.Allocate(0));
    pool.Allocate(64);
    const vyr::MemoryPool::Position early = pool.GetPosition();
    pool.Allocate(64);
    const vyr::MemoryPool::Position late = pool.GetPosition();
    // Only 128 bytes are left in the first block, so `second` stands in block 1.
    pool.Allocate(1000); // a second block
    const vyr::MemoryPool::Position second = pool.GetPosition();
    std::byte outside[16];
    // A block of 256 bytes may be entered at any point from its start to its end inclusive: `start
    // + 256` is accepted as a full block, while `start + 272` and `start - 16` are ignored. An
    // ignored move leaves the position as it was.
    const PositionMoveCase cases[] = {
        {"BackWithinTheBlock", late, early, early},
        {"WhereItStands", late, late, late},
        {"AheadWithinTheBlock", early, late, late},
        {"BlockEnd", early, {0, start + 256}, {0, start + 256}},
        {"BackToAnEarlierBlock", second, early, early},
        {"OnToALaterBlock", early, second, second},
        {"PastTheBlockEnd", late, {0, start + 272}, late},
        {"BeforeTheBlockStart", late, {0, start - 16}, late},
        {"NotThePoolsMemory", late, {0, outside}, late},
        {"NoSuchBlock", late, {9, start}, late},
    };
    for (const PositionMoveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        pool.SetPosition(c.from);
        // The starting point is reached through the method under test, so the case stops here if
        // that first move fails.
        ASSERT_EQ(pool.GetPosition().pointer, c.from.pointer);
        pool.SetPosition(c.to);
        EXPECT_EQ(pool.GetPosition().block, c.expected.block);
        EXPECT_EQ(pool.GetPosition().pointer, c.expected.pointer);
        // The block's end goes with it: what is left there is served, no more.
        const std::size_t left = pool.GetAvailableInCurrentBlock();
        // From `early` 192 bytes are left, and taking them must return the position itself. A
        // block end kept from another block would give a wrong amount, and a request too large for
        // the block would land elsewhere.
        EXPECT_EQ(Distance(c.expected.pointer, pool.Allocate(left)), 0);
    }
}

TEST(MemoryPool, AllocateInCurrentBlockServesOnlyWhatTheBlockHolds)
{
    RecordingSource::Reset();
    {
        vyr::MemoryPool pool(256, &RecordingSource::Acquire, &RecordingSource::Release);
        auto* first = static_cast<std::byte*>(pool.AllocateInCurrentBlock(20));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Distance(first, pool.Allocate(0)), 32) << "rounded as Allocate rounds";
        const vyr::MemoryPool::Position before = pool.GetPosition();
        // 32 of the 256 bytes are taken, so 224 are left. 225 is the smallest request that must
        // fail, as it rounds to 240. The others exceed the block and the pool's limit.
        for (const std::size_t request :
             {std::size_t{225}, std::size_t{4096}, vyr::MemoryPool::kMaxAllocation + 1})
        {
            SCOPED_TRACE(request);
            EXPECT_EQ(pool.AllocateInCurrentBlock(request), nullptr);
            EXPECT_EQ(pool.GetPosition().pointer, before.pointer);
        }
        EXPECT_EQ(pool.GetNumBlocks(), 1u) << "no block is taken for it";
        // Exactly what is left must still be served: the bound is inclusive.
        EXPECT_EQ(pool.AllocateInCurrentBlock(224), before.pointer) << "the block's last bytes";
    }
    EXPECT_EQ(RecordingSource::released, RecordingSource::acquired);
}

TEST(MemoryPool, AllocateAlignedStartsOnTheBoundaryAndStaysInsideWhatItTook)
{
    struct Case
    {
        std::size_t size;
        std::size_t alignment;
    };
    // The sizes are under, equal to and over their alignment. Alignments of 16 and 8 ask for no
    // more than the pool gives anyway.
    const Case cases[] = {{72, 64}, {1, 64}, {64, 64}, {200, 128}, {40, 16}, {40, 8}};
    vyr::MemoryPool pool(65536);
    // Every start the pool can stand at, so that each request meets each misalignment.
    for (const std::size_t lead : {0, 16, 32, 48, 64, 80, 96, 112})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "lead " << lead << ", size " << c.size << ", alignment " << c.alignment);
            // Every case starts from the same address, so `lead` alone sets the misalignment.
            // Eight steps of 16 cover each offset within 128 bytes, the largest alignment used.
            pool.Rewind();
            ASSERT_NE(pool.Allocate(lead), nullptr);
            auto* taken = static_cast<std::byte*>(pool.Allocate(0));
            auto* memory = static_cast<std::byte*>(pool.AllocateAligned(c.size, c.alignment));
            ASSERT_NE(memory, nullptr);
            // An alignment under 16 does not lower the pool's own guarantee, hence the maximum.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % std::max<std::size_t>(c.alignment, 16), 0u);
            EXPECT_GE(memory, taken);
            // Skipped bytes must be counted as taken. From an offset of 16, alignment 64 moves the
            // start to 64, and 72 bytes then end at 136, so the pool must stand at 136 or later.
            EXPECT_LE(memory + c.size, static_cast<std::byte*>(pool.Allocate(0)))
                << "the next allocation never overlaps it";
        }
    EXPECT_EQ(pool.AllocateAligned(vyr::MemoryPool::kMaxAllocation, 64), nullptr)
        << "a request the slack would take past the limit is refused";
}

TEST(MemoryPool, RequestsOfNothingAndWrappingRequestsTakeTheirOwnWays)
{
    RecordingSource::Reset();
    {
        vyr::MemoryPool pool(1024, &RecordingSource::Acquire, &RecordingSource::Release);
        // Leaves 1,008 of the 1,024 bytes, the size of the last case, which must fit exactly.
        ASSERT_NE(pool.Allocate(16), nullptr);
        auto* at = static_cast<std::byte*>(pool.Allocate(0));
        ASSERT_NE(at, nullptr);
        struct Case
        {
            std::size_t request;
            bool served;
        };
        const Case cases[] = {{0, true},
                              {SIZE_MAX, false},
                              {SIZE_MAX - 7, false},
                              {vyr::MemoryPool::kMaxAllocation + 1, false},
                              {1008, true}};
        for (const bool currentBlockOnly : {true, false})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(testing::Message() << c.request << (currentBlockOnly ? " in the block" : ""));
                // Puts the pool back for each case, since a served request moves it.
                pool.SetPosition({0, at});
                void* memory =
                    currentBlockOnly ? pool.AllocateInCurrentBlock(c.request) : pool.Allocate(c.request);
                EXPECT_EQ(memory, c.served ? at : nullptr);
                // The served sizes are multiples of 16, so the distance equals the request. After
                // 1,008 the block is full, yet the probe of 0 is answered at its end and takes no
                // new block, as the count below confirms.
                EXPECT_EQ(Distance(at, pool.Allocate(0)),
                          c.served ? static_cast<std::ptrdiff_t>(c.request) : 0);
            }
        EXPECT_EQ(pool.GetNumBlocks(), 1u);
    }
    {
        // Without a block there is no room: a request of nothing is served from a new block, except where
        // only the current block may serve.
        RecordingSource::refuse = true;
        vyr::MemoryPool pool(1024, &RecordingSource::Acquire, &RecordingSource::Release);
        ASSERT_EQ(pool.GetNumBlocks(), 0u);
        EXPECT_EQ(pool.AllocateInCurrentBlock(0), nullptr);
        EXPECT_EQ(pool.AllocateInCurrentBlock(16), nullptr);
        // With no block there is no position to return, so even a request of 0 has to ask the
        // source first.
        EXPECT_EQ(pool.Allocate(0), nullptr) << "refused by the system";
        RecordingSource::refuse = false;
        EXPECT_NE(pool.Allocate(0), nullptr);
        EXPECT_EQ(pool.GetNumBlocks(), 1u);
    }
    EXPECT_EQ(RecordingSource::released, RecordingSource::acquired);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer what a pool has not handed out since its last rewind is poisoned: a state or buffer
// used after its pool was rewound, or after a scoped position gave it back, is reported; memory taken again is
// whole to use, and a lent first block is whole again for its lender once the pool goes.
TEST(MemoryPool, MemoryUsedAfterItWentBackIsReportedAndIsWholeOnceTakenAgain)
{
    // Runs each death test in a newly started process instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // As large as the first block of the pool that owns its memory, so each case takes the same
    // path through the blocks either way.
    alignas(16) static std::byte lent[512];
    struct Case
    {
        const char* what;
        /** Takes memory from the pool and gives it back: the byte to touch, no longer the caller's. */
        std::byte* (*giveBack)(vyr::MemoryPool& pool);
    };
    const Case cases[] = {
        {"rewound, first block",
         [](vyr::MemoryPool& pool)
         {
             auto* taken = static_cast<std::byte*>(pool.Allocate(48));
             pool.Rewind();
             // The last byte of the 48, so the poison has to reach the end of what was taken.
             return taken + 47;
         }},
        {"rewound, a later block",
         [](vyr::MemoryPool& pool)
         {
             pool.Allocate(400);
             // 112 bytes are left in the first block, so this lands in the second, which the
             // rewind must poison too.
             auto* taken = static_cast<std::byte*>(pool.Allocate(400));
             pool.Rewind();
             return taken;
         }},
        {"given back by a scoped position",
         [](vyr::MemoryPool& pool)
         {
             pool.Allocate(16);
             // The returned pointer is computed while the scope is still alive. The scope ends on
             // the way out of the lambda, so the caller receives memory already given back.
             const vyr::MemoryPool::ScopedPosition scope(pool);
             return static_cast<std::byte*>(pool.Allocate(32)) + 16;
         }},
        {"given back across blocks",
         [](vyr::MemoryPool& pool)
         {
             const vyr::MemoryPool::ScopedPosition scope(pool);
             // 500 rounds to 512 and fills the first block, so the next request lies in a second
             // one, and the scope's end has to give back memory in both.
             pool.Allocate(500);
             return static_cast<std::byte*>(pool.Allocate(300));
         }},
        {"never handed out",
         [](vyr::MemoryPool& pool) { return static_cast<std::byte*>(pool.Allocate(16)) + 16; }},
    };
    for (const Case& c : cases)
        for (const bool lentFirst : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.what << (lentFirst ? ", over a lent block" : ""));
            auto pool = lentFirst ? std::make_unique<vyr::MemoryPool>(lent, sizeof(lent))
                                  : std::make_unique<vyr::MemoryPool>(512);
            std::byte* touched = c.giveBack(*pool);
            // The write happens in the child process, so this process carries on with its memory
            // unchanged. The volatile access keeps the compiler from dropping a store whose result
            // is not read.
            EXPECT_DEATH(*reinterpret_cast<volatile std::byte*>(touched) = std::byte{2}, "use-after-poison");
            // Taken again, from the same place on: every byte of it can be written.
            pool->Rewind();
            auto* again = static_cast<std::byte*>(pool->Allocate(512));
            std::memset(again, 3, 512);
            // Moves past the full first block, so taking memory beyond it after the rewind is
            // exercised as well.
            pool->Allocate(1024);
            // Ends the pool before the next case builds another over the same lent buffer.
            pool.reset();
        }
    // The pool gone, its lent block is the lender's again, whole.
    std::memset(lent, 4, sizeof(lent));

    // A position moved on again takes back what it passes over, as it was before the give-back.
    vyr::MemoryPool pool(512);
    pool.Allocate(16);
    const vyr::MemoryPool::Position early = pool.GetPosition();
    // 608 bytes do not fit in the 496 left, so `kept` lies in a second block and the moves below
    // cross from one block to another.
    auto* kept = static_cast<std::byte*>(pool.Allocate(600));
    const vyr::MemoryPool::Position late = pool.GetPosition();
    pool.SetPosition(early);
    pool.SetPosition(late);
    // Writing the whole range would be reported if the move forward had left any of it poisoned.
    std::memset(kept, 5, 600);
}
#endif

namespace
{
// Hands out blocks one after another from a single buffer: a block's end is the next one's start.
struct AdjacentBlockSource
{
    // Blocks are cut off one after another, so they stay aligned to 16 only while the requested
    // sizes are multiples of 16, as the 256 used here is.
    alignas(16) static inline std::byte buffer[4096];
    static inline std::size_t used = 0;

    static void* Acquire(std::size_t bytes)
    {
        if (used + bytes > sizeof(buffer))
            return nullptr;
        void* memory = buffer + used;
        used += bytes;
        return memory;
    }
    // Nothing goes back to the buffer. It becomes available again when a test sets `used` to 0.
    static void Release(void*) {}
};
} // namespace

TEST(MemoryPool, ReturnToGoesWhereSetPositionGoesAndTellsAdjacentBlocksApart)
{
    AdjacentBlockSource::used = 0;
    vyr::MemoryPool pool(256, &AdjacentBlockSource::Acquire, &AdjacentBlockSource::Release);
    auto* start = static_cast<std::byte*>(pool.Allocate(0));
    pool.Allocate(64);
    const vyr::MemoryPool::Position early = pool.GetPosition();
    // 64 and 192 fill the 256 bytes, so `firstEnd` stands at the block's very end.
    pool.Allocate(192);
    const vyr::MemoryPool::Position firstEnd = pool.GetPosition();
    pool.Allocate(16); // the second block, which starts where the first ends
    const vyr::MemoryPool::Position second = pool.GetPosition();
    ASSERT_EQ(pool.GetCurrentBlock(), 1u);
    ASSERT_EQ(Distance(firstEnd.pointer, second.pointer), 16) << "the blocks lie end to start";
    // Has the same address as `firstEnd` and differs only in the block index, so an address
    // comparison alone cannot tell the two apart.
    const vyr::MemoryPool::Position secondStart{1, firstEnd.pointer};
    const PositionMoveCase cases[] = {
        {"WhereItStands", early, early, early},
        {"BackWithinTheBlock", firstEnd, early, early},
        {"BackToAnEarlierBlock", second, early, early},
        {"OnToALaterBlock", early, second, second},
        // The same address in the other block: the first block's end, not the second's start.
        {"TheSameAddressInTheBlockBefore", secondStart, firstEnd, firstEnd},
        {"TheSameAddressInTheBlockAfter", firstEnd, secondStart, secondStart},
        {"NoSuchBlock", early, {9, early.pointer}, early},
        {"BeforeTheBlockStart", early, {0, start - 16}, early},
    };
    for (const PositionMoveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        pool.SetPosition(c.from);
        ASSERT_EQ(pool.GetPosition().block, c.from.block);
        ASSERT_EQ(pool.GetPosition().pointer, c.from.pointer);
        // The start is set through SetPosition, so only this move is under test.
        pool.ReturnTo(c.to);
        // The block must be compared too: for the shared address the pointer matches even when the
        // pool stands in the wrong block.
        EXPECT_EQ(pool.GetPosition().block, c.expected.block);
        EXPECT_EQ(pool.GetPosition().pointer, c.expected.pointer);
    }
}

TEST(MemoryPool, BlocksOnHugePagesLieOnTheElementsHeapGrowthIncludedAndGoBackThere)
{
    vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
    // Empty under AddressSanitizer: the blocks then come from the normal heap, and work the same.
    const bool heapServes = heap.GetCapacity() > 0;
    // The heap is shared with other users in the process, so the counts below are taken relative
    // to this one.
    const std::size_t before = heap.GetNumBlocksOut();
    {
        vyr::MemoryPool pool(4096, &vyr::MemoryPool::AcquireOnHugePages, &vyr::MemoryPool::ReleaseOnHugePages);
        struct HugePoolRequest
        {
            std::size_t bytes;
            std::size_t blocks;
        };
        // The first block, a growth of the unit, a growth of the request's size.
        for (const HugePoolRequest r : {HugePoolRequest{4000, 1}, HugePoolRequest{4000, 2},
                                        HugePoolRequest{100'000, 3}})
        {
            // The first 4,000 bytes leave 96 in the block, so the second request grows by the unit
            // of 4,096. 100,000 exceeds the unit and gets a block of its own size.
            auto* memory = static_cast<std::byte*>(pool.Allocate(r.bytes));
            ASSERT_NE(memory, nullptr);
            std::memset(memory, 9, r.bytes);
            EXPECT_EQ(pool.GetNumBlocks(), r.blocks);
            EXPECT_EQ(heap.Owns(memory), heapServes);
            // The last byte is checked as well as the first, so the allocation must end inside the
            // heap too.
            EXPECT_EQ(heap.Owns(memory + r.bytes - 1), heapServes);
            EXPECT_EQ(heap.GetNumBlocksOut(), before + (heapServes ? r.blocks : 0));
        }
    }
    EXPECT_EQ(heap.GetNumBlocksOut(), before) << "every block went back to the heap";
}

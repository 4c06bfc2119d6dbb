// The scratch arena: bump allocation, the block list's growth, rewinding by scopes, and the
// thread-local installation.

#include "Vyr/DSP/Vector/ScratchArena.h"
#include "Vyr/DSP/Vector/ScratchScope.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

namespace
{
using vyr::ScratchArena;
using vyr::ScratchScope;

// As an integer the address can be tested with a remainder, which a pointer does not allow.
std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

/** Installs an arena on the calling thread for the test's length. */
class InstalledArena
{
  public:
    // GetThreadArena returns the address of the calling thread's pointer. Its old value is saved
    // before the body overwrites it, so nested installations undo each other in reverse order.
    explicit InstalledArena(ScratchArena& arena) : previous(*ScratchArena::GetThreadArena())
    {
        *ScratchArena::GetThreadArena() = &arena;
    }
    // Looks the pointer up again, so the object has to be destroyed on the thread that created it.
    ~InstalledArena() { *ScratchArena::GetThreadArena() = previous; }

  private:
    // What the thread's pointer held before, possibly null. It is put back, not owned.
    ScratchArena* previous;
};

TEST(ScratchArena, RequestsAreRoundedUpToTheirAlignment)
{
    ScratchArena arena(256);
    auto* first = static_cast<std::byte*>(ScratchArena::Allocate(arena, 10, 4));
    // Ten bytes round up to 12 at alignment 4, so the second result lies 12 bytes after the first
    // and the cursor ends 24 bytes after it.
    auto* second = static_cast<std::byte*>(ScratchArena::Allocate(arena, 10, 4));
    EXPECT_EQ(second - first, 12);
    EXPECT_EQ(arena.GetCursor() - second, 12);
}

TEST(ScratchArena, ResultsHaveTheRequestedAlignmentAfterSmallerRequests)
{
    ScratchArena arena(1024);
    // Moves the cursor three bytes on, so the next request cannot rely on the alignment the block
    // started with.
    ScratchArena::Allocate(arena, 3, 1);
    EXPECT_EQ(Address(ScratchArena::Allocate(arena, 8, 8)) % 8, 0u);
    ScratchArena::Allocate(arena, 12, 4);
    EXPECT_EQ(Address(ScratchArena::Allocate(arena, 64, 16)) % 16, 0u);
    // The address itself is checked, not its offset in the block, because a block need not start
    // on a 128-byte boundary.
    EXPECT_EQ(Address(ScratchArena::Allocate(arena, 4, 128)) % 128, 0u);
}

TEST(ScratchArena, NewBlocksAreZeroFilled)
{
    ScratchArena arena(64);
    // The 64-byte request fits the first block exactly. The 1000-byte one forces a new block, so
    // both kinds of block are checked.
    for (const std::size_t size : {std::size_t{64}, std::size_t{1000}})
    {
        auto* p = static_cast<unsigned char*>(ScratchArena::Allocate(arena, size, 1));
        EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char b) { return b == 0; })) << size;
    }
}

TEST(ScratchArena, OversizedRequestAppendsABlockOfExactlyTheRoundedSize)
{
    ScratchArena arena(100);
    // 250 rounds up to 256 at alignment 8. That exceeds the 100-byte block, and the new block gets
    // 256 bytes, not a multiple of 100.
    ScratchArena::Allocate(arena, 250, 8);
    ASSERT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(arena.GetBlockSize(0), 100u);
    EXPECT_EQ(arena.GetBlockSize(1), 256u);
    EXPECT_EQ(arena.GetCurrentBlock(), 1u);
}

TEST(ScratchArena, OnlyTheNextBlockIsTriedBeforeAppending)
{
    ScratchArena arena(64);
    const auto start = arena.GetMark();
    ScratchArena::Allocate(arena, 64, 4);  // fills block 0
    ScratchArena::Allocate(arena, 16, 4);  // block 1 (64 bytes)
    ScratchArena::Allocate(arena, 200, 4); // neither block 1 nor a next one: block 2 (200 bytes)
    ASSERT_EQ(arena.GetBlockCount(), 3u);

    // Rewinding moves the position back to block 0 but keeps all three blocks, which the steps
    // below depend on.
    arena.Rewind(start);
    ScratchArena::Allocate(arena, 40, 4);  // block 0
    ScratchArena::Allocate(arena, 100, 4); // block 1 is too small; block 2 would fit but is not tried
    // Block 0 has 24 bytes left after the 40, too few for 100. The new block goes to the end of
    // the list, so the current index jumps from 0 to 3.
    EXPECT_EQ(arena.GetBlockCount(), 4u);
    EXPECT_EQ(arena.GetCurrentBlock(), 3u);
    EXPECT_EQ(arena.GetBlockSize(3), 100u);
}

TEST(ScratchArena, EmptyArenaGrowsOnDemandAndRewindsToItsStart)
{
    ScratchArena arena;
    // A request for zero bytes gives null and creates no block.
    EXPECT_EQ(ScratchArena::Allocate(arena, 0, 4), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    const auto start = arena.GetMark();
    void* first = ScratchArena::Allocate(arena, 40, 4);
    ASSERT_NE(first, nullptr);
    arena.Rewind(start);
    // A mark taken before any block existed must not leave a null cursor beside a real block.
    EXPECT_EQ(ScratchArena::Allocate(arena, 40, 4), first);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
}

TEST(ScratchArena, ImpossibleSizesThrowInsteadOfWrapping)
{
    ScratchArena arena(64);
    // Rounded up to a multiple of 16, this size would wrap to 0 and seem to fit. It has to throw
    // before the block list changes.
    EXPECT_THROW(ScratchArena::Allocate(arena, std::numeric_limits<std::size_t>::max() - 2, 16),
                 std::bad_alloc);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    // 80 times this argument does not fit in size_t, so the multiplication must be refused. For
    // 512 the result is 40960.
    EXPECT_THROW(ScratchArena::DefaultBlockSizeFor(std::numeric_limits<std::size_t>::max() / 2),
                 std::length_error);
    EXPECT_EQ(ScratchArena::DefaultBlockSizeFor(512), 512u * 80u);
}

TEST(ScratchArena, ThreadPointerIsPerThreadAndNullByDefault)
{
    ScratchArena arena(64);
    InstalledArena installed(arena);
    EXPECT_EQ(*ScratchArena::GetThreadArena(), &arena);
    ScratchArena** otherThreadsPointer = nullptr;
    // Starts non-null, so the null expected below proves that the thread really read its own
    // pointer.
    ScratchArena* otherThreadsArena = &arena;
    std::thread(
        [&]
        {
            otherThreadsPointer = ScratchArena::GetThreadArena();
            // Read inside the thread, while that thread's pointer still exists. After the join
            // just the address is compared.
            otherThreadsArena = *otherThreadsPointer;
        })
        .join();
    EXPECT_NE(otherThreadsPointer, ScratchArena::GetThreadArena());
    EXPECT_EQ(otherThreadsArena, nullptr);
}

TEST(ScratchScope, RewindsSoTheNextScopeGetsTheSameAddresses)
{
    ScratchArena arena(1024);
    InstalledArena installed(arena);
    float* firstTime = nullptr;
    {
        ScratchScope scope;
        firstTime = scope.Allocate<float>(32, 16);
        scope.Allocate<float>(32);
    }
    ScratchScope scope;
    // The same size and alignment from the rewound cursor must give the same address, although the
    // first scope also made a second request.
    EXPECT_EQ(scope.Allocate<float>(32, 16), firstTime);
}

TEST(ScratchScope, InnerScopeRewindsOnlyToItsOwnMark)
{
    ScratchArena arena(1024);
    InstalledArena installed(arena);
    ScratchScope outer;
    float* outerBuffer = outer.Allocate<float>(8);
    // The inner scope has to return to this point and not to the arena's start, or outerBuffer's
    // memory would be handed out a second time.
    const auto afterOuter = arena.GetMark();
    {
        ScratchScope inner;
        EXPECT_NE(inner.Allocate<float>(8), outerBuffer);
    }
    EXPECT_EQ(arena.GetMark().cursor, afterOuter.cursor);
    EXPECT_EQ(arena.GetMark().current, afterOuter.current);
}

TEST(ScratchScope, RewindsWhenAnExceptionLeavesIt)
{
    ScratchArena arena(64);
    InstalledArena installed(arena);
    const auto before = arena.GetMark();
    // 100 floats take 400 bytes and do not fit the 64-byte block, so the current block changes
    // too. Unwinding therefore has to restore both the block index and the cursor.
    EXPECT_THROW(
        {
            ScratchScope scope;
            scope.Allocate<float>(100); // grows the arena
            throw std::runtime_error("render failed");
        },
        std::runtime_error);
    EXPECT_EQ(arena.GetMark().cursor, before.cursor);
    EXPECT_EQ(arena.GetMark().current, before.current);
}

TEST(ScratchScope, WithoutAnArenaCallersUseTheStack)
{
    // Depends on earlier tests on this thread having restored the pointer, as InstalledArena does.
    ASSERT_EQ(*ScratchArena::GetThreadArena(), nullptr);
    ScratchScope scope;
    EXPECT_EQ(scope.GetArena(), nullptr);
    EXPECT_EQ(scope.Allocate<float>(16), nullptr);
    // Five floats are 20 bytes and round up to 32, while eight floats are 32 bytes already and
    // stay so.
    EXPECT_EQ(ScratchScope::StackBytes<float>(5), 32u);
    EXPECT_EQ(ScratchScope::StackBytes<float>(8), 32u);
}

TEST(ScratchScope, BlocksOnceGrownServeLaterRendersWithoutTheHeap)
{
    ScratchArena arena(ScratchArena::DefaultBlockSizeFor(64));
    InstalledArena installed(arena);
    const auto render = []
    {
        ScratchScope scope;
        // Twenty buffers of 256 bytes take 5120 bytes together, and the request after the loop
        // needs 16384.
        for (int buffer = 0; buffer < 20; ++buffer)
            scope.Allocate<float>(64, 16);
        scope.Allocate<float>(4096); // more than the first block: grows the arena once
    };
    render(); // warm-up
    // Starts after the warm-up, the call that may append a block. Each render rewinds on return,
    // so the later ones find the large block next in the list and reuse it.
    vyr::test::ScopedAllocationCheck noHeap;
    render();
    render();
}
} // namespace

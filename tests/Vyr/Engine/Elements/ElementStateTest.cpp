#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Utils/HugePageHeap.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// States only carry their owner's address; no element is needed behind it.
vyr::Element* FakeOwner(std::uintptr_t address)
{
    return reinterpret_cast<vyr::Element*>(address);
}

// A state with a record of its own and a count of its live instances, like a per-voice DSP state.
class CountingState : public vyr::ElementState
{
  public:
    static inline int live = 0;

    explicit CountingState(vyr::Element* owner) : ElementState(owner) { ++live; }
    CountingState(const CountingState& other)
        : ElementState(other), phase(other.phase), gains{other.gains[0], other.gains[1]}
    {
        ++live;
    }
    ~CountingState() override { --live; }

    ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void Reset() override { phase = 0.0; }

    double phase = 0.25;
    float gains[2] = {0.5f, 0.75f};
};

TEST(ElementState, StartsAtRevisionZeroWithOnlyTheAllConstantFlag)
{
    const vyr::ElementState state(FakeOwner(0x1000));
    EXPECT_EQ(state.GetOwner(), FakeOwner(0x1000));
    EXPECT_EQ(state.GetRevision(), 0);
    EXPECT_TRUE(state.HasFlag(vyr::ElementState::kAllConstant));
    EXPECT_FALSE(state.HasFlag(vyr::ElementState::kRefreshAll));
}

TEST(ElementState, CloneCarriesOwnerRevisionAndBothFlagBits)
{
    const std::uint8_t flagCases[] = {0x00, 0x01, 0x02, 0x03};
    vyr::MemoryPool pool(1024);
    for (std::uint8_t flags : flagCases)
    {
        SCOPED_TRACE(static_cast<int>(flags));
        vyr::ElementState prototype(FakeOwner(0x2000));
        prototype.SetRevision(0xBEEF);
        prototype.SetFlags(flags);

        void* expectedAddress = pool.Allocate(0);
        vyr::ElementState* clone = vyr::CloneInto(prototype, pool);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(static_cast<void*>(clone), expectedAddress) << "clones live in the pool";
        EXPECT_EQ(clone->GetOwner(), prototype.GetOwner());
        EXPECT_EQ(clone->GetRevision(), 0xBEEF);
        EXPECT_EQ(clone->GetFlags(), flags);
    }
}

TEST(ElementState, SubclassClonesCopyTheirWholeRecordThroughTheBase)
{
    vyr::MemoryPool pool(1024);
    auto prototype = std::make_unique<CountingState>(FakeOwner(0x3000)); // heap state, class operator new
    prototype->phase = 0.5;
    prototype->gains[1] = 2.0f;
    prototype->SetRevision(7);

    const vyr::ElementState& base = *prototype;
    auto* clone = dynamic_cast<CountingState*>(base.Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->phase, 0.5);
    EXPECT_EQ(clone->gains[0], 0.5f);
    EXPECT_EQ(clone->gains[1], 2.0f);
    EXPECT_EQ(clone->GetRevision(), 7);
    EXPECT_EQ(clone->GetOwner(), FakeOwner(0x3000));

    clone->Reset();
    EXPECT_EQ(clone->phase, 0.0);
    EXPECT_EQ(prototype->phase, 0.5) << "the clone is a copy, not a view";
    vyr::MemoryPool::Destroy(static_cast<vyr::ElementState*>(clone));
}

TEST(ElementState, PerVoiceClonesAreDestroyedWithoutFreeingBeforeTheRewind)
{
    CountingState::live = 0;
    vyr::MemoryPool voicePool(4096);
    const CountingState prototype(FakeOwner(0x4000));

    vyr::ElementState* voiceStates[3];
    for (vyr::ElementState*& state : voiceStates)
        state = prototype.Clone(voicePool);
    EXPECT_EQ(CountingState::live, 4);

    // Voice reset: destroy through the base (virtually), then rewind the pool.
    for (vyr::ElementState* state : voiceStates)
        vyr::MemoryPool::Destroy(state);
    EXPECT_EQ(CountingState::live, 1);
    voicePool.Rewind();
    EXPECT_EQ(static_cast<void*>(prototype.Clone(voicePool)), static_cast<void*>(voiceStates[0]));
}

TEST(ElementState, ARefusedCloneConstructsNothing)
{
    CountingState::live = 0;
    // A pool whose system source refuses everything: no block to carve the clone from.
    vyr::MemoryPool pool(
        64, [](std::size_t) -> void* { return nullptr; }, [](void* memory) { std::free(memory); });
    const CountingState prototype(FakeOwner(0x5000));
    EXPECT_EQ(prototype.Clone(pool), nullptr);
    EXPECT_EQ(CountingState::live, 1);
}

// A state whose per-block fields start a cache line of their own (or two), as a DSP state reading them in
// aligned vectors does.
template <std::size_t Alignment> class WideState : public vyr::ElementState
{
  public:
    explicit WideState(vyr::Element* owner) : ElementState(owner) {}
    ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }

    std::uint8_t before = 1;
    alignas(Alignment) float lanes[8] = {};
};

template <class State> void ExpectWideStateAligned(vyr::MemoryPool& pool)
{
    SCOPED_TRACE(alignof(State));
    vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
    const std::size_t before = heap.GetNumBlocksOut();
    {
        // Prototype and live states are heap states: on the elements' heap, on their boundary.
        std::unique_ptr<vyr::ElementState> prototype(new State(FakeOwner(0x6000)));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(prototype.get()) % alignof(State), 0u);
        if (heap.GetCapacity() != 0)
        {
            EXPECT_TRUE(heap.Owns(prototype.get()));
            EXPECT_EQ(heap.GetNumBlocksOut(), before + 1);
        }
        // Clones in the pool too, after a field that leaves the pool off the boundary.
        pool.Allocate(8);
        vyr::ElementState* clone = prototype->Clone(pool);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(clone) % alignof(State), 0u);
        vyr::MemoryPool::Destroy(clone);
    }
    // Deleted through the base, the block goes back to the heap by its aligned form.
    EXPECT_EQ(heap.GetNumBlocksOut(), before);
}

TEST(ElementState, StatesWithWiderAlignedFieldsAreMadeOnTheirBoundaryOnTheHeapAndInThePool)
{
    vyr::MemoryPool pool(4096);
    ExpectWideStateAligned<WideState<32>>(pool);
    ExpectWideStateAligned<WideState<64>>(pool);
    ExpectWideStateAligned<WideState<128>>(pool);
}
} // namespace

/*
 * Checks the life of a voice context and of the pool that recycles contexts. The voice tests take
 * a context through Init, Start, Release, Stop and Reset and look at its counters, its per-element
 * states, its arenas and its queued events. The pool tests follow contexts as their references go,
 * as they are reserved, trimmed, parked while a list notes them, or given larger arenas, in two
 * cases with a second thread acquiring meanwhile. States made by the fixture raise a shared count
 * when destroyed, which is how the tests tell a destroyed state from one merely forgotten.
 */
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
using vyr::VoiceContext;
using vyr::test::NoteOn;
using State = VoiceContext::State;

/** Counts its destructions, to see per-voice states destroyed with their voice. */
struct DestructionCountingState : vyr::ElementState
{
    DestructionCountingState(vyr::Element* owner, int* counter) : ElementState(owner), destroyed(counter) {}
    ~DestructionCountingState() override { ++*destroyed; }
    // Not owned. It points at the fixture's count, which outlives the voices that the tests make
    // as locals.
    int* destroyed;
};

class VoiceContextTest : public ::testing::Test
{
  protected:
    void SetUp() override { vyr::test::RegisterEngineTestParameters(); }

    // Making a state and filing it are two steps. The memory belongs to the voice's arena, but the
    // voice destroys a state only if AddElementState took it; a refused one never reaches the
    // count.
    DestructionCountingState* MakeState(VoiceContext& voice, vyr::Element& element)
    {
        return voice.GetArena().New<DestructionCountingState>(&element, &destroyed);
    }

    vyr::RenderContext context;
    int destroyed = 0;
};
} // namespace

TEST_F(VoiceContextTest, GoesFromPendingThroughPlayingAndReleasedToIdle)
{
    VoiceContext voice;
    EXPECT_EQ(voice.GetState(), State::Idle);
    const vyr::Event event = NoteOn(16, 64);
    EXPECT_FALSE(voice.Release(context, vyr::test::NoteOff(0, 64))) << "idle voices are not released";

    // This gives the clock something to show: 1,000 finished samples, 32 into the block and 16
    // into the sub-block make a start stamp of 1,048.
    context.EndBlock(1000);
    context.AdvanceSubBlock(32);
    voice.Init(context, event, nullptr);
    EXPECT_EQ(voice.GetState(), State::Pending);
    EXPECT_EQ(voice.GetStartStamp(), 1000u + 32u + 16u);
    EXPECT_EQ(voice.GetKey(), 64);
    EXPECT_GT(voice.GetNoteId(), 0) << "a note without an id gets a running one";
    EXPECT_FALSE(voice.Retarget(context, NoteOn(0, 65))) << "pending voices are not re-targeted";

    voice.Start(context);
    EXPECT_EQ(voice.GetState(), State::Playing);
    // Re-targeting replaces the current event and leaves the start event alone, so the voice still
    // knows the key 64 it began with.
    EXPECT_TRUE(voice.Retarget(context, NoteOn(0, 67)));
    EXPECT_EQ(voice.GetCurrentEvent().data1, 67);
    EXPECT_EQ(voice.GetStartEvent().data1, 64);

    EXPECT_TRUE(voice.Release(context, vyr::test::NoteOff(0, 64)));
    EXPECT_EQ(voice.GetState(), State::Released);
    voice.Stop();
    EXPECT_EQ(voice.GetState(), State::Stopping);
    voice.Reset();
    EXPECT_EQ(voice.GetState(), State::Idle);

    // The same context serves a second note after its reset. This event brings its own id, which
    // is kept instead of a running one.
    vyr::Event withId = NoteOn(0, 60);
    withId.note.noteId.Set(4242);
    voice.Init(context, withId, nullptr);
    EXPECT_EQ(voice.GetNoteId(), 4242);
}

TEST_F(VoiceContextTest, VoiceCountersDropOnlyWhenAPlayingVoiceStops)
{
    struct Case
    {
        bool release;
        int expected;
    };
    // Stopped while playing, the voice takes the counter from 2 to 1. Released first, it leaves 2,
    // so neither the release nor the later stop counts down.
    for (const Case c : {Case{false, 1}, Case{true, 2}})
    {
        VoiceContext voice;
        int counter = 2;
        int zero = 0;
        voice.Init(context, NoteOn(0, 60), nullptr);
        voice.Start(context);
        // The voice keeps the addresses and writes through them when it stops.
        ASSERT_TRUE(voice.AddVoiceCounter(&counter));
        ASSERT_TRUE(voice.AddVoiceCounter(&zero));
        if (c.release)
            voice.Release(context, vyr::test::NoteOff(0, 60));
        voice.Stop();
        EXPECT_EQ(counter, c.expected) << "released first: " << c.release;
        EXPECT_EQ(zero, 0) << "never below 0";
    }
}

TEST_F(VoiceContextTest, KeepsOneStatePerElementAndDestroysThemOnReset)
{
    // The first and the last element share a home slot (serials are handed out one after another).
    std::vector<std::unique_ptr<vyr::test::RecordingElement>> elements;
    // The loop makes one element more than there are slots, so the first and last serials differ
    // by exactly the number of slots and leave the same remainder.
    for (std::size_t i = 0; i <= VoiceContext::kNumStateSlots; ++i)
        elements.push_back(std::make_unique<vyr::test::RecordingElement>());
    vyr::Element& first = *elements.front();
    vyr::Element& last = *elements.back();
    // This is a condition of the test: had other elements taken serials in between, there would be
    // no shared slot and the checks below would show nothing about collisions.
    ASSERT_EQ(first.GetSerial() % VoiceContext::kNumStateSlots, last.GetSerial() % VoiceContext::kNumStateSlots);

    VoiceContext voice;
    DestructionCountingState* firstState = MakeState(voice, first);
    DestructionCountingState* lastState = MakeState(voice, last);
    ASSERT_TRUE(voice.AddElementState(first, firstState));
    ASSERT_TRUE(voice.AddElementState(last, lastState));
    // The refused state is left out of the destruction counts below, which stay at 1 and then 2.
    EXPECT_FALSE(voice.AddElementState(first, MakeState(voice, first))) << "the first state stays";
    EXPECT_EQ(voice.FindElementState(first), firstState);
    EXPECT_EQ(voice.FindElementState(last), lastState);
    EXPECT_EQ(voice.FindElementState(*elements[1]), nullptr);

    // The last element's state had to go past the first one's slot. Emptying that slot must not
    // end the search for the last one early.
    voice.RemoveElementState(first);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(voice.FindElementState(first), nullptr);
    EXPECT_EQ(voice.FindElementState(last), lastState);

    voice.Reset();
    EXPECT_EQ(destroyed, 2) << "the removed state is not destroyed twice";
    EXPECT_EQ(voice.FindElementState(last), nullptr);
}

TEST_F(VoiceContextTest, ResetRewindsBothArenasSoVoicesReuseTheirMemory)
{
    vyr::test::RecordingElement element;
    VoiceContext voice;
    // An allocation of no bytes takes no room and tells where the next one would begin, so it
    // reads an arena's position without moving it.
    const void* const arenaStart = voice.GetArena().Allocate(0);
    const void* const sideStart = voice.GetSideArena().Allocate(0);
    // Several rounds are run because a few bytes left behind by one life would shift the start of
    // the next.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(voice.AddElementState(element, MakeState(voice, element)));
        ASSERT_NE(voice.GetSideArena().Allocate(0), sideStart) << "the filing of a state lives aside";
        voice.Reset();
        EXPECT_EQ(voice.GetArena().Allocate(0), arenaStart) << "round " << round;
        EXPECT_EQ(voice.GetSideArena().Allocate(0), sideStart) << "round " << round;
    }
}

TEST_F(VoiceContextTest, MoreStatesThanTheTableHoldsStayFoundThroughRemovals)
{
    // Twice the table's slots: the later states go to the overflow list; every third one is removed, which
    // leaves marks that later probes must pass.
    std::vector<std::unique_ptr<vyr::test::RecordingElement>> elements;
    for (std::size_t i = 0; i < 2 * VoiceContext::kNumStateSlots; ++i)
        elements.push_back(std::make_unique<vyr::test::RecordingElement>());
    VoiceContext voice;
    std::vector<vyr::ElementState*> states;
    for (auto& element : elements)
    {
        states.push_back(MakeState(voice, *element));
        ASSERT_TRUE(voice.AddElementState(*element, states.back()));
    }
    for (std::size_t i = 0; i < elements.size(); i += 3)
        voice.RemoveElementState(*elements[i]);
    const int removed = destroyed;
    // Element 3, for example, must be gone while element 4 is still found, whether it sits in the
    // table or in the overflow list.
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(voice.FindElementState(*elements[i]), i % 3 == 0 ? nullptr : states[i]) << "element " << i;

    // A removed element files a new state again.
    vyr::ElementState* again = MakeState(voice, *elements[3]);
    ASSERT_TRUE(voice.AddElementState(*elements[3], again));
    EXPECT_EQ(voice.FindElementState(*elements[3]), again);
    EXPECT_EQ(voice.FindElementState(*elements[4]), states[4]);

    voice.Reset();
    // States taken away earlier were destroyed then, and the reset destroys the rest. The extra
    // one is the second state of element 3.
    EXPECT_EQ(destroyed, static_cast<int>(elements.size()) + 1) << "each state destroyed once";
    EXPECT_GT(removed, 0);
    for (auto& element : elements)
        EXPECT_EQ(voice.FindElementState(*element), nullptr);
}

TEST_F(VoiceContextTest, ResetOutlivesElementsWhoseStatesWereRemoved)
{
    VoiceContext voice;
    {
        // The element dies at the end of this scope, before the voice is reset, so the removal has
        // to leave nothing in the voice that leads back to it.
        vyr::test::RecordingElement element;
        ASSERT_TRUE(voice.AddElementState(element, MakeState(voice, element)));
        voice.RemoveElementState(element);
    }
    voice.Reset(); // must not touch the dead element
    EXPECT_EQ(destroyed, 1);
}

TEST_F(VoiceContextTest, StealFadeRampsTheGainToZero)
{
    VoiceContext voice;
    EXPECT_EQ(voice.GetStealFadeGain(), 1.0f);
    voice.StartStealFade(100);
    EXPECT_TRUE(voice.IsStolen());
    // Half of the 100 samples leaves a gain of 0.5. The next 64 run 14 past the end, where the
    // gain is held at 0 and does not turn negative.
    EXPECT_FALSE(voice.AdvanceStealFade(50));
    EXPECT_NEAR(voice.GetStealFadeGain(), 0.5f, 1e-6f);
    EXPECT_TRUE(voice.AdvanceStealFade(64));
    EXPECT_EQ(voice.GetStealFadeGain(), 0.0f);

    VoiceContext instant;
    // A fade of no length is over at the first advance, even one of 0 frames.
    instant.StartStealFade(0);
    EXPECT_TRUE(instant.AdvanceStealFade(0));
}

TEST_F(VoiceContextTest, PendingEventsAreBoundedAndClearedByInit)
{
    VoiceContext voice;
    for (std::size_t i = 0; i < VoiceContext::kPendingEventCapacity; ++i)
        ASSERT_TRUE(voice.QueuePendingEvent(NoteOn(static_cast<std::int64_t>(i), 60)));
    // A full queue refuses the event and keeps what it holds; nothing older is pushed out.
    EXPECT_FALSE(voice.QueuePendingEvent(NoteOn(0, 61)));
    EXPECT_EQ(voice.GetNumPendingEvents(), VoiceContext::kPendingEventCapacity);
    voice.Init(context, NoteOn(0, 60), nullptr);
    EXPECT_EQ(voice.GetNumPendingEvents(), 0u);
}

TEST_F(VoiceContextTest, PoolRecyclesContextsWhenTheLastReferenceGoes)
{
    vyr::VoiceContextPool pool;
    VoiceContext* raw = nullptr;
    {
        vyr::VoiceContextRef voice = pool.Acquire();
        ASSERT_NE(voice, nullptr);
        // The plain pointer outlives the references. It can still be read below because the pool
        // keeps an idle context and does not delete it.
        raw = voice.get();
        voice->Init(context, NoteOn(0, 60), nullptr);
        vyr::VoiceContextRef second = voice;
        voice.reset();
        EXPECT_EQ(second->GetState(), State::Pending) << "still referenced";
    }
    EXPECT_EQ(raw->GetState(), State::Idle) << "reset on its way back";
    // The reference is a temporary, so the context is back in the pool by the end of the
    // statement.
    EXPECT_EQ(pool.Acquire().get(), raw);
    EXPECT_EQ(pool.GetNumCreated(), 1u);
}

TEST_F(VoiceContextTest, PoolHandsOutTheContextsReleasedLastFirstAndGrowsTheirArenasToo)
{
    vyr::VoiceContextPool pool;
    pool.Reserve(6);
    std::vector<VoiceContext*> released;
    {
        std::vector<vyr::VoiceContextRef> held;
        for (int i = 0; i < 3; ++i)
            held.push_back(pool.Acquire());
        // The contexts go back in the order 0, 1, 2, and the next three acquisitions must return
        // them as 2, 1, 0.
        for (vyr::VoiceContextRef& voice : held)
        {
            released.push_back(voice.get());
            voice.reset();
        }
    }
    {
        const vyr::VoiceContextRef first = pool.Acquire();
        const vyr::VoiceContextRef second = pool.Acquire();
        const vyr::VoiceContextRef third = pool.Acquire();
        EXPECT_EQ(first.get(), released[2]) << "the context released last, still warm, goes first";
        EXPECT_EQ(second.get(), released[1]);
        EXPECT_EQ(third.get(), released[0]);
    }

    // Those three wait for reuse again; growing the idle arenas reaches them as well as the ring's.
    const std::size_t bytes = 3 * VoiceContext::kArenaSize;
    // The request is known by this variable's address, which the withdrawal at the end passes
    // again.
    int requester = 0;
    pool.ReserveArenaBlock(&pool, &requester, bytes);
    std::vector<vyr::VoiceContextRef> all;
    // The references are held while the loop runs, so no context can come up twice. Had one been
    // missing, Acquire would have made another and the count below would exceed 6.
    for (std::size_t i = 0; i < pool.GetNumCreated(); ++i)
        all.push_back(pool.Acquire());
    for (const vyr::VoiceContextRef& voice : all)
    {
        const vyr::MemoryPool& arena = voice->GetArena();
        bool grown = false;
        for (std::size_t b = 0; b < arena.GetNumBlocks(); ++b)
            grown = grown || arena.GetBlockSize(b) >= bytes;
        EXPECT_TRUE(grown);
    }
    EXPECT_EQ(pool.GetNumCreated(), 6u);
    pool.WithdrawArenaBlock(&requester);
}

TEST_F(VoiceContextTest, PoolMakesReservedContextsWithTheirArenasInItsSlabAndUnmapsItsIdleRegionsOnTrim)
{
    vyr::VoiceContextPool pool;
    pool.Reserve(4);
    const vyr::HugePageSlab& slab = pool.GetSlab();
    ASSERT_EQ(slab.GetNumRegions(), 1u);
    EXPECT_EQ(slab.GetNumFreeSlots(), slab.GetNumMappedSlots() - 4);
    {
        vyr::VoiceContextRef voice = pool.Acquire();
        // A slot starts at its context's address, so the range from there to the slot size tells
        // whether memory lies in the same slot.
        const auto* slot = reinterpret_cast<const std::byte*>(voice.get());
        const auto* state = static_cast<const std::byte*>(voice->GetArena().Allocate(64));
        EXPECT_GT(state, slot);
        EXPECT_LT(state, slot + slab.GetSlotSize()) << "the arena's first block is the slot's";
        // Three of the four contexts are idle and go. The held one stays, and a region can be
        // unmapped only when none of its contexts is left.
        pool.Trim();
        EXPECT_EQ(pool.GetNumCreated(), 1u);
        EXPECT_EQ(slab.GetNumRegions(), 1u) << "a context still playing keeps its region";
    }
    // The last reference went with the scope above, so this trim finds the context idle and the
    // region empty.
    pool.Trim();
    EXPECT_EQ(pool.GetNumCreated(), 0u);
    EXPECT_EQ(slab.GetNumRegions(), 0u);

    vyr::VoiceContextRef fromHeap = pool.Acquire();
    ASSERT_NE(fromHeap, nullptr) << "with no slot mapped, a context comes from the heap";
    EXPECT_NE(fromHeap->GetArena().Allocate(64), nullptr);
    EXPECT_EQ(slab.GetNumMappedSlots(), 0u);
}

TEST_F(VoiceContextTest, PoolGoesToHugePagesOnlyOnceReservedForManyVoices)
{
    vyr::VoiceContextPool pool;
    struct PoolStep
    {
        std::ptrdiff_t targetDelta;
        bool huge;
    };
    // The reserve target of a part at a small polyphony, then of more parts at a large one.
    for (const PoolStep step : {PoolStep{16, false}, PoolStep{48, false}, PoolStep{192, true}})
    {
        // The deltas add up to targets of 16, 64 and 256, and only the last of these brings huge
        // pages.
        pool.AdjustReserveTarget(step.targetDelta);
        pool.TopUp();
        SCOPED_TRACE(pool.GetReserveTarget());
        EXPECT_EQ(pool.GetNumCreated(), pool.GetReserveTarget());
        EXPECT_EQ(pool.GetSlab().IsOnHugePages(), step.huge);
        // This reference goes at the end of the pass, so the next step again starts with the whole
        // reserve idle.
        const vyr::VoiceContextRef voice = pool.Acquire();
        const auto* slot = reinterpret_cast<const std::byte*>(voice.get());
        const auto* state = static_cast<const std::byte*>(voice->GetArena().Allocate(64));
        EXPECT_LT(state, slot + pool.GetSlab().GetSlotSize()) << "the arena's first block is still the slot's";
        EXPECT_EQ(pool.GetNumCreated(), pool.GetReserveTarget()) << "taken from the reserve, none made";
    }
    // Takes back the 256 in one go, so the target is 0 again when the pool ends.
    pool.AdjustReserveTarget(-static_cast<std::ptrdiff_t>(pool.GetReserveTarget()));
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a context's slot is poisoned once the pool destroys it: a voice read after the pool
// trimmed it is reported, as on the normal heap.
TEST_F(VoiceContextTest, AContextReadAfterThePoolTrimmedItIsReported)
{
    // In this style the death test starts the test program anew for its child process and does not
    // go on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vyr::VoiceContextPool pool;
    pool.Reserve(2);
    // Without this second context the trim would unmap the region, and the read below would end in
    // a plain memory fault, not in the expected report.
    const vyr::VoiceContextRef held = pool.Acquire();
    VoiceContext* trimmed = nullptr;
    {
        const vyr::VoiceContextRef voice = pool.Acquire();
        voice->Init(context, NoteOn(0, 60), nullptr);
        trimmed = voice.get();
    }
    pool.Trim();
    ASSERT_EQ(pool.GetNumCreated(), 1u);
    ASSERT_EQ(pool.GetSlab().GetNumRegions(), 1u) << "the held context keeps the region mapped";
    EXPECT_DEATH((void)trimmed->GetState(), "use-after-poison");
}
#endif

TEST_F(VoiceContextTest, WarmPoolStartsAndEndsVoicesWithoutHeapAllocation)
{
    vyr::VoiceContextPool pool;
    pool.Reserve(8);
    vyr::test::RecordingElement oscillator;
    vyr::test::RecordingElement envelope;
    oscillator.Prepare(512, 44100.0f);
    envelope.Prepare(512, 44100.0f);

    std::vector<vyr::VoiceContextRef> voices;
    // The vector gets its room up front, so that pushing references inside the counted rounds
    // allocates nothing itself.
    voices.reserve(8);
    const auto round = [&] {
        for (int key = 0; key < 8; ++key)
        {
            vyr::VoiceContextRef voice = pool.Acquire();
            voice->Init(context, NoteOn(0, 60 + key), nullptr);
            voice->Start(context);
            context.SetCurrentVoice(voice.get());
            oscillator.StartVoice(context, voice->GetStartEvent());
            // Asking for the envelope's state makes it in this voice; a result other than the live
            // state shows that it did. A failed assertion here leaves the lambda only, not the
            // test.
            ASSERT_NE(context.GetElementState(envelope), envelope.GetLiveState());
            // The context must not go on pointing at a voice that is about to return to the pool.
            context.SetCurrentVoice(nullptr);
            voices.push_back(std::move(voice));
        }
        for (vyr::VoiceContextRef& voice : voices)
        {
            voice->Release(context, vyr::test::NoteOff(0, voice->GetKey()));
            voice->Stop();
        }
        voices.clear(); // every context goes back to the pool
    };
    // What a first use still allocates happens here, before the counting starts.
    round(); // warm-up
    {
        // The check covers its scope. Two rounds run in it, so the second meets contexts that were
        // already recycled under the count.
        vyr::test::ScopedAllocationCheck check;
        round();
        round();
    }
    EXPECT_EQ(pool.GetNumCreated(), 8u);
}

TEST_F(VoiceContextTest, PoolHandsEachContextToOneHolderWhileAnotherThreadReservesAndGrowsArenas)
{
    // The message thread reserves contexts and grows the idle ones' arenas while the audio thread starts and
    // ends voices: a context is never held twice, and every one made is back in the pool at the end (run
    // under ThreadSanitizer too: the hand-overs go through the pool's ring).
    vyr::VoiceContextPool pool;
    pool.Reserve(8);
    constexpr int kRounds = 20000;
    // Twelve are held against eight reserved at the start, so a round can ask for more contexts
    // than lie idle.
    constexpr std::size_t kHeld = 12;
    std::atomic<bool> playing{true};
    // A plain bool is enough: the audio thread alone writes it while running, and it is read after
    // the join, which puts the two in order.
    bool heldTwice = false;
    std::thread audio(
        [&]
        {
            vyr::RenderContext voiceContext;
            std::vector<vyr::VoiceContextRef> voices;
            voices.reserve(kHeld);
            for (int round = 0; round < kRounds; ++round)
            {
                for (std::size_t i = 0; i < kHeld; ++i)
                {
                    vyr::VoiceContextRef voice = pool.Acquire();
                    // The new reference is compared with those taken earlier in the round and
                    // still held; a match means the pool gave one context out twice.
                    for (const vyr::VoiceContextRef& held : voices)
                        heldTwice = heldTwice || held == voice;
                    voice->Init(voiceContext, NoteOn(0, 60), nullptr);
                    voices.push_back(std::move(voice));
                }
                voices.clear();
            }
            // Set after the last round has given its contexts back, so the other thread keeps
            // interfering until the very end.
            playing = false;
        });
    std::size_t bytes = 1024;
    while (playing)
    {
        pool.Reserve(1);
        pool.ReserveArenaBlock(&pool, &bytes, bytes);
        // The size grows by 16 bytes a pass, so each request asks for more than the one before.
        bytes += 16;
        pool.Trim();
    }
    audio.join();
    EXPECT_FALSE(heldTwice);
    const std::size_t made = pool.GetNumCreated();
    std::set<vyr::VoiceContext*> distinct;
    std::vector<vyr::VoiceContextRef> all;
    // As many are acquired as were made. A lost context would force Acquire to make another and
    // raise the count; one filed twice would leave the set smaller than the count.
    for (std::size_t i = 0; i < made; ++i)
    {
        all.push_back(pool.Acquire());
        distinct.insert(all.back().get());
    }
    EXPECT_EQ(pool.GetNumCreated(), made) << "every context made was back in the pool";
    EXPECT_EQ(distinct.size(), made);
}

namespace
{
/** Whether the page holding `address` is in memory (mincore). */
bool IsVoicePoolPageResident(const void* address)
{
    unsigned char resident = 0;
    // The call wants an address on a page boundary, so the low twelve bits are cleared: 0x12345
    // becomes 0x12000.
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{4095};
    // The lowest bit of the result says whether the page is in memory. A call that fails counts as
    // not resident.
    return ::mincore(reinterpret_cast<void*>(page), 4096, &resident) == 0 && (resident & 1) != 0;
}
} // namespace

TEST_F(VoiceContextTest, APoolReservedForManyVoicesPacksThemInDenseSlotsWhoseSparesStayUntouchedUntilUsed)
{
    struct DenseCase
    {
        const char* what;
        std::size_t reserve;
        bool dense;
    };
    for (const DenseCase c : {DenseCase{"few voices: roomy slots", 16, false},
                              DenseCase{"many voices: dense slots", 200, true}})
    {
        SCOPED_TRACE(c.what);
        vyr::VoiceContextPool pool;
        pool.Reserve(c.reserve);
        ASSERT_EQ(pool.GetNumCreated(), c.reserve);
        const vyr::HugePageSlab& slab = pool.GetSlab();
        EXPECT_EQ(slab.IsOnHugePages(), c.dense);
        // With a power of two of cache sets, steps of an odd number of lines pass through all the
        // sets before one repeats. An even step would crowd the same field of many contexts into
        // fewer sets.
        EXPECT_EQ(slab.GetSlotSize() / 64 % 2, 1u) << "slots an odd number of lines apart";
        if (c.dense)
            EXPECT_GE(vyr::HugePageRegion::kHugePageSize / slab.GetSlotSize(), 256u) << "256 a huge page";

        std::vector<vyr::VoiceContextRef> voices;
        std::vector<std::uintptr_t> addresses;
        for (std::size_t i = 0; i < c.reserve; ++i)
        {
            voices.push_back(pool.Acquire());
            addresses.push_back(reinterpret_cast<std::uintptr_t>(voices.back().get()));
        }
        EXPECT_EQ(pool.GetNumCreated(), c.reserve) << "all from the reserve";
        // Contexts need not come out in address order, so they are sorted first. 16 slots without
        // a gap put the first and last addresses 15 slot sizes apart.
        std::sort(addresses.begin(), addresses.end());
        EXPECT_EQ(addresses.back() - addresses.front(), (c.reserve - 1) * slab.GetSlotSize()) << "packed";

        VoiceContext& voice = *voices.front();
        const auto* slot = reinterpret_cast<const std::byte*>(&voice);
        const auto inSlot = [&](const void* memory)
        {
            const auto* at = static_cast<const std::byte*>(memory);
            // The lower bound is strict because the slot's first byte belongs to the context
            // itself.
            return at > slot && at < slot + slab.GetSlotSize();
        };
        EXPECT_TRUE(inSlot(voice.GetArena().Allocate(64))) << "the states beside the context";
        EXPECT_EQ(inSlot(voice.GetSideArena().Allocate(64)), c.dense) << "and in a dense slot the side arena";

        // Past the first block, a dense slot's context goes on to its spare, whose pages nothing touched yet,
        // without growing; a roomy one's first block already is that large.
        vyr::MemoryPool& arena = voice.GetArena();
        // The count is kept per thread, so growth elsewhere cannot disturb the comparison further
        // down.
        const std::size_t growths = vyr::MemoryPool::GetGrowthsOnThisThread();
        const std::size_t firstRoom = arena.GetAvailableInCurrentBlock();
        // The 64 bytes taken above are added back to get the room of a fresh block: a whole arena
        // in a roomy slot, less in a dense one.
        EXPECT_EQ(firstRoom + 64 >= VoiceContext::kArenaSize, !c.dense);
        // Takes exactly what is left of the first block, so the following 4,096 bytes have to come
        // from somewhere else.
        ASSERT_NE(arena.Allocate(firstRoom), nullptr);
        auto* beyond = static_cast<std::byte*>(arena.Allocate(4096));
        ASSERT_NE(beyond, nullptr);
        EXPECT_FALSE(inSlot(beyond));
        if (c.dense)
        {
            // Residency is asked before the first write, since the write itself brings the page
            // in, as the check after it shows.
            EXPECT_FALSE(IsVoicePoolPageResident(beyond)) << "the spare was reserved untouched";
            std::memset(beyond, 1, 4096);
            EXPECT_TRUE(IsVoicePoolPageResident(beyond));
            EXPECT_EQ(vyr::MemoryPool::GetGrowthsOnThisThread(), growths) << "the spare is no growth";
        }
        // Trim drops idle contexts, so the references have to go first for the count to reach 0.
        voices.clear();
        pool.Trim();
        EXPECT_EQ(pool.GetNumCreated(), 0u);
        EXPECT_FALSE(pool.GetSlab().IsOnHugePages()) << "few again: roomy slots";
        EXPECT_EQ(pool.GetSlab().GetNumRegions(), 0u);
    }
}

TEST_F(VoiceContextTest, ContextsChangeHandsWhileThePoolMovesBetweenRoomyAndDenseSlots)
{
    // The message thread raises the reserve to many voices and back while the audio thread starts voices that
    // outgrow their first blocks (making contexts itself when the pool has none idle): no context is held
    // twice, and every one made is back at the end (run under ThreadSanitizer too).
    vyr::VoiceContextPool pool;
    constexpr int kVoiceRounds = 4000;
    constexpr std::ptrdiff_t kManyVoices = 160;
    std::atomic<bool> churning{true};
    bool sharedContext = false;
    bool arenaRefused = false;
    std::thread audio(
        [&]
        {
            vyr::RenderContext render;
            std::array<vyr::VoiceContextRef, 12> sounding;
            std::set<const VoiceContext*> inUse;
            for (int round = 0; round < kVoiceRounds; ++round)
            {
                inUse.clear();
                for (vyr::VoiceContextRef& voice : sounding)
                {
                    voice = pool.Acquire();
                    // An insert that adds nothing means the pointer is already in this round's
                    // set, so the context has two holders.
                    sharedContext = sharedContext || !inUse.insert(voice.get()).second;
                    voice->Init(render, NoteOn(0, 64), nullptr);
                    // Three states of 2,000 bytes: past a dense slot's first block, into its spare.
                    for (int state = 0; state < 3; ++state)
                    {
                        void* memory = voice->GetArena().Allocate(2000);
                        arenaRefused = arenaRefused || memory == nullptr;
                        // Writing the whole block makes shared memory visible: if two voices had
                        // the same bytes, ThreadSanitizer would see both threads' use of them.
                        if (memory != nullptr)
                            std::memset(memory, state, 2000);
                    }
                }
                for (vyr::VoiceContextRef& voice : sounding)
                    voice.reset();
            }
            churning = false;
        });
    while (churning)
    {
        // The target rises by 160 and falls by as much within a pass, so it is 0 whenever the loop
        // ends. TopUp has to come before the fall to fill the reserve, and Trim after it to empty
        // it.
        pool.AdjustReserveTarget(kManyVoices);
        pool.TopUp();
        pool.AdjustReserveTarget(-kManyVoices);
        pool.Trim();
    }
    audio.join();
    EXPECT_FALSE(sharedContext);
    EXPECT_FALSE(arenaRefused);
    // The vector is sized by the count before anything is acquired, so a context missing from the
    // pool shows as a higher count afterwards.
    std::vector<vyr::VoiceContextRef> everyContext(pool.GetNumCreated());
    std::set<const VoiceContext*> contexts;
    for (vyr::VoiceContextRef& voice : everyContext)
        contexts.insert((voice = pool.Acquire()).get());
    EXPECT_EQ(contexts.size(), everyContext.size());
    EXPECT_EQ(pool.GetNumCreated(), everyContext.size()) << "every context made was back in the pool";
}

namespace
{
/** An element whose voice state owns nothing: the voice files it without a node and never destroys it. */
struct PlainStateElement : vyr::test::RecordingElement
{
    // The fixture still gives such an element a counting state, so a destruction the voice should
    // not have made would be seen.
    bool VoiceStateOwnsNothing() const noexcept override { return true; }
};
} // namespace

TEST_F(VoiceContextTest, StatesThatOwnNothingStayFoundThroughRemovalsAndAreNotDestroyed)
{
    // Twice the table's slots, every other element's state owning nothing: both kinds go to the table and to
    // the overflow list, and every third is removed.
    std::vector<std::unique_ptr<vyr::test::RecordingElement>> elements;
    // Even indices own nothing and odd ones do, which mixes both kinds in the table as well as in
    // the overflow list.
    for (std::size_t i = 0; i < 2 * VoiceContext::kNumStateSlots; ++i)
        elements.push_back(i % 2 == 0 ? std::make_unique<PlainStateElement>()
                                       : std::make_unique<vyr::test::RecordingElement>());
    VoiceContext voice;
    std::vector<vyr::ElementState*> states;
    for (auto& element : elements)
    {
        states.push_back(MakeState(voice, *element));
        ASSERT_TRUE(voice.AddElementState(*element, states.back()));
    }
    for (std::size_t i = 0; i < elements.size(); i += 3)
        voice.RemoveElementState(*elements[i]);
    int owningRemoved = 0;
    // Of the removed indices 0, 3, 6, 9 and so on, the odd ones own something and are destroyed at
    // once; 0 and 6 add nothing to the count.
    for (std::size_t i = 0; i < elements.size(); i += 3)
        owningRemoved += i % 2 == 1 ? 1 : 0;
    EXPECT_EQ(destroyed, owningRemoved) << "a removed state that owns nothing is left to the rewind";
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(voice.FindElementState(*elements[i]), i % 3 == 0 ? nullptr : states[i]) << "element " << i;

    // Index 6 is even and a multiple of 3, so this files a state that owns nothing for an element
    // whose earlier one was removed.
    vyr::ElementState* again = MakeState(voice, *elements[6]);
    ASSERT_TRUE(voice.AddElementState(*elements[6], again));
    EXPECT_EQ(voice.FindElementState(*elements[6]), again);

    voice.Reset();
    // Half of the elements own their states, and each of those is destroyed at its removal or
    // here. The second state of element 6 owns nothing and adds nothing.
    EXPECT_EQ(destroyed, static_cast<int>(elements.size() / 2)) << "each owning state destroyed once";
    for (auto& element : elements)
        EXPECT_EQ(voice.FindElementState(*element), nullptr);
}

TEST_F(VoiceContextTest, AListedContextFoundWithTheRingFullIsKeptReachableAndGoesOnceUnlisted)
{
    // A ring of one: of two idle contexts, the listed one (released first, so the walks file it last) meets
    // it full, in each walk that files idle contexts.
    struct Case
    {
        const char* name;
        std::function<void(vyr::VoiceContextPool&)> walk;
    };
    const int requester = 0;
    const Case cases[] = {
        {"Trim", [](vyr::VoiceContextPool& pool) { pool.Trim(); }},
        {"ArenaGrowth",
         [&requester](vyr::VoiceContextPool& pool) { pool.ReserveArenaBlock(&requester, &requester, 1 << 16); }},
    };
    for (const Case& each : cases)
    {
        vyr::VoiceContextPool pool(1);
        VoiceContext* listed = nullptr;
        {
            vyr::VoiceContextRef first = pool.Acquire();
            // It is reset inside the scope while the first reference lasts until the end of it.
            // The first context is therefore released last, filed first, and takes the ring's one
            // place.
            vyr::VoiceContextRef second = pool.Acquire();
            ASSERT_NE(second, nullptr);
            listed = second.get();
            listed->AddListing();
            second.reset();
        }
        ASSERT_EQ(pool.GetNumCreated(), 2u) << each.name;
        // Read before the walk: the same value afterwards shows that the context was neither
        // deleted nor put to another use.
        const std::uint32_t life = listed->GetLife();
        each.walk(pool);
        EXPECT_EQ(pool.GetNumParked(), 1u) << each.name << ": kept while a list notes it";
        // Under AddressSanitizer a deleted context would be reported here.
        EXPECT_EQ(listed->GetLife(), life) << each.name;
        // Removing the listing does not delete the context by itself; the next trim finds it
        // unlisted and lets it go.
        listed->RemoveListing();
        pool.Trim();
        EXPECT_EQ(pool.GetNumParked(), 0u) << each.name;
        EXPECT_EQ(pool.GetNumCreated(), 0u) << each.name << ": nothing stays made outside the pool";
        pool.WithdrawArenaBlock(&requester);
    }
}

TEST_F(VoiceContextTest, APoolGoingDeletesTheContextsItParkedAndTopUpFilesTheUnlistedOnes)
{
    {
        // A ring without room leaves parking as the only place for a listed context. The listing
        // is never taken back, so the pool's end has to delete the context all the same.
        vyr::VoiceContextPool pool(0);
        vyr::VoiceContextRef voice = pool.Acquire();
        voice->AddListing();
        voice.reset();
        pool.Trim();
        EXPECT_EQ(pool.GetNumParked(), 1u);
        // Leak checking sees it deleted with the pool.
    }
    vyr::VoiceContextPool pool(1);
    pool.AdjustReserveTarget(1);
    vyr::VoiceContextRef voice = pool.Acquire();
    VoiceContext* raw = voice.get();
    vyr::VoiceContextRef other = pool.Acquire();
    voice->AddListing();
    // Released first, filed last: the ring is full by then.
    voice.reset();
    other.reset();
    pool.Trim();
    ASSERT_EQ(pool.GetNumParked(), 1u);
    // The plain pointer still leads to a context, since a parked one stays made.
    raw->RemoveListing();
    // The target is 1 and one context is left, so TopUp meets it by moving the parked context into
    // the ring and makes none.
    pool.TopUp();
    EXPECT_EQ(pool.GetNumParked(), 0u);
    EXPECT_EQ(pool.GetNumCreated(), 1u);
    EXPECT_EQ(pool.Acquire().get(), raw) << "filed in the ring again";
    pool.AdjustReserveTarget(-1);
}

/*
 * Checks what the render context keeps from block to block: its sample and beat clock, the host's
 * transport, its memory pools and the choice between an element's live state and a voice's own.
 * The clock tests follow the order of rendering, in which BeginBlock rewinds and EndBlock adds the
 * frames rendered. News of the host goes in before BeginBlock, and a position jump is read between
 * BeginBlock and EndBlock.
 */
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Utils/HugePageHeap.h"

#include <gtest/gtest.h>

namespace
{
using vyr::RenderContext;
using Transport = RenderContext::HostTransport;

// The position is in beats. At the default tempo a beat lasts half a second, which is 22,050
// samples at 44.1 kHz.
Transport Playing(double position, double tempo = 120.0)
{
    Transport transport;
    transport.playing = true;
    transport.position = position;
    transport.tempo = tempo;
    return transport;
}
} // namespace

TEST(RenderContextTest, StartsWithDefaultsAndThreeSizedPools)
{
    RenderContext context;
    EXPECT_EQ(context.tempo, 120.0f);
    EXPECT_EQ(context.GetReferencePitch(), 440.0f);
    // The state is -1 until the host has reported; a playing transport makes it 1.
    EXPECT_EQ(context.transportState, -1);
    EXPECT_EQ(context.numerator, 4);
    EXPECT_EQ(context.denominator, 4);
    EXPECT_EQ(context.GetCurrentVoice(), nullptr);
    EXPECT_EQ(context.GetScratchPool().GetGrowthUnit(), 512'000u);
    EXPECT_EQ(context.GetSourcePool().GetGrowthUnit(), 512'000u);
    EXPECT_EQ(context.GetArena().GetGrowthUnit(), 51'200u);
}

TEST(RenderContextTest, BlockClockCountsOnlyFinishedBlocks)
{
    RenderContext context;
    context.SetSampleRate(48'000.0f);
    // The two blocks add up to 256 + 100 = 356 samples. The sub-block steps of 32 move an offset
    // inside the block and must not enter this sum.
    for (std::uint32_t frames : {256u, 100u})
    {
        context.BeginBlock();
        context.AdvanceSubBlock(32);
        context.EndBlock(frames);
    }
    EXPECT_EQ(context.GetRunningSampleCount(), 356u);
    EXPECT_EQ(context.GetBlockCounter(), 2u);

    context.BeginBlock();
    EXPECT_EQ(context.GetSubBlockOffset(), 0u);
    EXPECT_EQ(context.GetRunningSampleCount(), 356u) << "the current block is not counted yet";
    // 24,000 samples at 120 beats per minute and 48 kHz are one beat.
    context.EndBlock(24'000 - 356);
    EXPECT_DOUBLE_EQ(context.beatPosition, 1.0);
}

TEST(RenderContextTest, BeginBlockRewindsTheFirstTwoPoolsOnly)
{
    RenderContext context;
    // After a rewind, a request of the same size gets the same address again, so comparing
    // addresses tells which pools were rewound.
    void* scratch = context.GetScratchPool().Allocate(64);
    void* source = context.GetSourcePool().Allocate(64);
    void* voice = context.GetArena().Allocate(64);
    context.BeginBlock();
    EXPECT_EQ(context.GetScratchPool().Allocate(64), scratch);
    EXPECT_EQ(context.GetSourcePool().Allocate(64), source);
    // The arena goes on behind its first 64 bytes, so what was allocated there outlives the start
    // of a block.
    EXPECT_NE(context.GetArena().Allocate(64), voice);
}

TEST(RenderContextTest, PositionJumpsWhenPlayStateChangesOrPositionMovesMoreThanABeat)
{
    struct Step
    {
        Transport transport;
        std::uint32_t frames; // rendered after the transport was set
        bool jump;
    };
    // 22,050 samples at 120 beats per minute and 44.1 kHz are one beat.
    const Step steps[] = {
        {Playing(0.0), 22'050, true},   // first news of the host
        {Playing(1.0), 22'050, false},  // where the previous block ended
        {Playing(2.9), 22'050, false},  // within a beat of 2.0
        {Playing(8.0), 22'050, true},   // the host moved
        {Transport{}, 22'050, true},    // stopped
        {Transport{}, 22'050, false},   // still stopped at 0
    };
    // One context goes through all steps, because a step is judged against the end of the block
    // before. The second step ends at 2.0, so 2.9 is 0.9 beats off and no jump; that block ends at
    // 3.9, from which 8.0 is 4.1 beats away.
    RenderContext context;
    int index = 0;
    for (const Step& step : steps)
    {
        context.SetHostTransport(step.transport);
        context.BeginBlock();
        EXPECT_EQ(context.positionJump, step.jump) << "step " << index;
        context.EndBlock(step.frames);
        ++index;
    }
    // A block without transport news is no jump.
    context.BeginBlock();
    EXPECT_FALSE(context.positionJump);
}

TEST(RenderContextTest, TransportGivesSamplesToTheNextBeatAndBar)
{
    // No sample rate is set, so the expected 22,050 samples a beat rest on the context starting at
    // 44.1 kHz.
    RenderContext context;
    Transport transport = Playing(5.5);
    transport.numerator = 3;
    transport.denominator = 4;
    context.SetHostTransport(transport);
    EXPECT_EQ(context.transportState, 1);
    EXPECT_DOUBLE_EQ(context.songPosition, 5.5);
    EXPECT_DOUBLE_EQ(context.samplesToNextBeat, 0.5 * 22'050.0);
    EXPECT_DOUBLE_EQ(context.samplesToNextBar, 0.5 * 22'050.0) << "bars of three beats: the next starts at 6";

    transport.position = 6.25;
    context.SetHostTransport(transport);
    // From 6.25 the next bar of three beats starts at 9, which is 2.75 beats or 60,637.5 samples
    // away; the fraction is kept.
    EXPECT_DOUBLE_EQ(context.samplesToNextBar, 2.75 * 22'050.0);
}

TEST(RenderContextTest, ElementStateIsTheVoicesOwnInsideAVoiceForPerVoiceElements)
{
    vyr::test::RegisterEngineTestParameters();
    RenderContext context;
    vyr::test::RecordingElement perVoice;
    vyr::test::RecordingElement shared;
    // An inactive element is not per voice, so voices share its live state.
    shared.SetActive(false);
    // The value is left pending, so that making the voice's state has to bring it in.
    perVoice.SetParameterDeferred(vyr::test::RegisterEngineTestParameters(), 0.75f, true);

    // With no voice set, even a per-voice element answers with its live state.
    EXPECT_EQ(context.GetElementState(perVoice), perVoice.GetLiveState());

    vyr::VoiceContext voice;
    context.SetCurrentVoice(&voice);
    vyr::ElementState* state = context.GetElementState(perVoice);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state, perVoice.GetLiveState());
    EXPECT_EQ(context.GetElementState(perVoice), state) << "made once per voice";
    EXPECT_EQ(voice.FindElementState(perVoice), state);
    EXPECT_EQ(static_cast<vyr::test::RecorderState*>(state)->level, 0.75f) << "pending value applied first";
    EXPECT_EQ(state->GetRevision(), perVoice.GetStateRevision());
    EXPECT_EQ(&context.GetVoiceArena(), &voice.GetArena());

    EXPECT_EQ(context.GetElementState(shared), shared.GetLiveState());
    context.SetCurrentVoice(nullptr);
    EXPECT_FALSE(context.AddVoiceItem(shared, shared.GetLiveState()));
}

TEST(RenderContextTest, PoolsLieOnTheElementsHugePageHeap)
{
    const vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
    // Empty under AddressSanitizer, when the pools take the normal heap.
    const bool heapServes = heap.GetCapacity() > 0;
    RenderContext context;
    // The comparison works both ways: a heap with capacity must own the memory of all three pools,
    // and one without must own none of it.
    for (vyr::MemoryPool* pool : {&context.GetScratchPool(), &context.GetSourcePool(), &context.GetArena()})
        EXPECT_EQ(heap.Owns(pool->Allocate(64)), heapServes);
}

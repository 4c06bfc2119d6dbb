// A voice hands out its per-voice state of an element on demand, whichever voice the render context is on,
// and remembers when it was taken from the pool.
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

namespace vyr::test
{
TEST(VoiceContextElementState, MadeOnDemandInThatVoiceWithoutTouchingTheCurrentOne)
{
    RegisterEngineTestParameters();
    RecordingElement element;
    element.Prepare(64, 44100.0f);
    RenderContext context;
    VoiceContext current;
    VoiceContext other;
    context.SetCurrentVoice(&current);

    ElementState* state = other.GetElementState(context, element);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state, element.GetLiveState());
    EXPECT_EQ(other.FindElementState(element), state);
    EXPECT_EQ(other.GetElementState(context, element), state) << "made once per voice";
    EXPECT_EQ(current.FindElementState(element), nullptr);
    EXPECT_EQ(context.GetCurrentVoice(), &current);

    element.SetActive(false);
    EXPECT_EQ(other.GetElementState(context, element), element.GetLiveState()) << "shared elements share";
    other.Reset();
}

TEST(VoiceContextElementState, AllocationTimeIsTheClockWhenTheVoiceWasTaken)
{
    RenderContext context;
    context.EndBlock(4096);
    context.AdvanceSubBlock(32);
    VoiceContext voice;
    voice.Init(context, NoteOn(7, 60), nullptr);
    EXPECT_EQ(voice.GetAllocationTime(), 4096u);
    EXPECT_EQ(voice.GetStartStamp(), 4096u + 32u + 7u);
}
} // namespace vyr::test

// A voice hands out its per-voice state of an element on demand, whichever voice the render context is on,
// and remembers when it was taken from the pool.
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"

#include <memory>
#include <vector>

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
    // The context is on one voice while another is asked. A state filed by way of the context's
    // voice would turn up in the wrong one, which the lookup in the current voice below would
    // show.
    context.SetCurrentVoice(&current);

    ElementState* state = other.GetElementState(context, element);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state, element.GetLiveState());
    EXPECT_EQ(other.FindElementState(element), state);
    EXPECT_EQ(other.GetElementState(context, element), state) << "made once per voice";
    EXPECT_EQ(current.FindElementState(element), nullptr);
    EXPECT_EQ(context.GetCurrentVoice(), &current);

    // The voice still has a state filed from before, yet once the element is inactive the live
    // state is the answer.
    element.SetActive(false);
    EXPECT_EQ(other.GetElementState(context, element), element.GetLiveState()) << "shared elements share";
    other.Reset();
}

TEST(VoiceContextElementState, TheInlineLookupAnswersAsTheContextDoes)
{
    // More elements than home slots and than the table keeps: shared homes, probes and the overflow chain.
    RegisterEngineTestParameters();
    std::vector<std::unique_ptr<RecordingElement>> elements;
    for (int i = 0; i < 200; ++i)
    {
        elements.push_back(std::make_unique<RecordingElement>());
        elements.back()->Prepare(64, 44100.0f);
    }
    // A single shared element among the 200 takes the lookup through its other branch.
    elements[5]->SetActive(false);
    RenderContext context;
    EXPECT_EQ(StateOf(context, *elements[0]), elements[0]->GetLiveState()) << "outside a voice";

    VoiceContext voice;
    context.SetCurrentVoice(&voice);
    for (std::size_t pass = 0; pass < 2; ++pass) // first made by the lookup, then found
        for (std::size_t i = 0; i < elements.size(); ++i)
        {
            // 7 and 200 have no common factor, so each pass meets every element once, in a
            // scattered order: 0, 7, 14 up to 196, then 3, 10 and so on. The second pass starts
            // one further.
            RecordingElement& element = *elements[(i * 7 + pass) % elements.size()];
            ElementState* state = StateOf(context, element);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state, context.GetElementState(element));
            if (element.IsPerVoice())
                EXPECT_EQ(state, voice.FindElementState(element));
            else
                EXPECT_EQ(state, element.GetLiveState());
        }
    // A lookup that remembered the removed state would fail here: what it returns has to be the
    // state filed now.
    voice.RemoveElementState(*elements[3]);
    ElementState* remade = StateOf(context, *elements[3]);
    EXPECT_EQ(remade, voice.FindElementState(*elements[3]));
    EXPECT_NE(remade, nullptr);
    // The context lets go of the voice before the voice is reset.
    context.SetCurrentVoice(nullptr);
    voice.Reset();
}

TEST(VoiceContextElementState, AllocationTimeIsTheClockWhenTheVoiceWasTaken)
{
    RenderContext context;
    context.EndBlock(4096);
    // The sub-block offset of 32 and the event's own offset of 7 count for the start stamp, 4,135,
    // but not for the allocation time, which stays at 4,096.
    context.AdvanceSubBlock(32);
    VoiceContext voice;
    voice.Init(context, NoteOn(7, 60), nullptr);
    EXPECT_EQ(voice.GetAllocationTime(), 4096u);
    EXPECT_EQ(voice.GetStartStamp(), 4096u + 32u + 7u);
}
} // namespace vyr::test

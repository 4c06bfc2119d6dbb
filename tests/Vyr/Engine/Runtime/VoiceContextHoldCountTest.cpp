// A voice's hold count rises with every step of its life and everything that reaches it from outside its
// blocks: values its modulation holds at rest are checked in full after each of them.
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vyr::RenderContext;
using vyr::VoiceContext;
using vyr::test::NoteOff;
using vyr::test::NoteOn;

TEST(VoiceContextHoldCount, EveryStepAndEventOfAVoiceMovesIt)
{
    vyr::test::RegisterEngineTestParameters();
    vyr::test::RecordingElement element;
    // The state lies in the arena of the voice that files it, so its memory comes back when that
    // voice is reset.
    const auto MakeState = [&element](VoiceContext& v) { return v.GetArena().New<vyr::ElementState>(&element); };
    struct Case
    {
        const char* name;
        std::function<void(VoiceContext&, RenderContext&)> step;
    };
    const Case cases[] = {
        {"taken for a note", [](VoiceContext& v, RenderContext& c) { v.Init(c, NoteOn(0, 62), nullptr); }},
        {"started", [](VoiceContext& v, RenderContext& c) { v.Start(c); }},
        {"re-targeted", [](VoiceContext& v, RenderContext& c) { v.Retarget(c, NoteOn(0, 67)); }},
        {"released", [](VoiceContext& v, RenderContext& c) { v.Release(c, NoteOff(0, 60)); }},
        {"given a current event", [](VoiceContext& v, RenderContext&) { v.SetCurrentEvent(NoteOn(0, 64)); }},
        {"put in a unison", [](VoiceContext& v, RenderContext&) { v.SetUnison(1, 2); }},
        {"handed an event to hold", [](VoiceContext& v, RenderContext&) { v.QueuePendingEvent(NoteOff(0, 60)); }},
        {"given a state", [&](VoiceContext& v, RenderContext&) { v.AddElementState(element, MakeState(v)); }},
        {"a state taken away", [&](VoiceContext& v, RenderContext&)
         {
             v.AddElementState(element, MakeState(v));
             // Filing the state already raises the count, so the check after the loop's step would
             // pass without the removal doing anything. Reading the count in between ties the rise
             // to the removal.
             const std::uint32_t added = v.GetHoldCount();
             v.RemoveElementState(element);
             EXPECT_GT(v.GetHoldCount(), added);
         }},
                {"faded out", [](VoiceContext& v, RenderContext&) { v.StartStealFade(64); }},
        {"stopped", [](VoiceContext& v, RenderContext&) { v.Stop(); }},
        {"reset", [](VoiceContext& v, RenderContext&) { v.Reset(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh voice per case is brought to playing first, since a pending one refuses to be
        // re-targeted and an idle one to be released.
        RenderContext context;
        VoiceContext voice;
        voice.Init(context, NoteOn(0, 60), nullptr);
        voice.Start(context);
        // Init and Start raise the count themselves, so it is read after them and only the step
        // under test can move it further.
        const std::uint32_t before = voice.GetHoldCount();
        c.step(voice, context);
        EXPECT_GT(voice.GetHoldCount(), before);
        const std::uint32_t after = voice.GetHoldCount();
        // Reset goes on counting and does not return to zero. In the last case this is the second
        // reset in a row, and it has to raise the count even on an idle voice.
        voice.Reset();
        EXPECT_GT(voice.GetHoldCount(), after) << "a reset voice never meets a stamp of its last note";
    }
}
} // namespace

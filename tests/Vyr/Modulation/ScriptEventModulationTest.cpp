// The script event source: only events of its id move it, clamped to its polarity, ramping over their time
// from their own frame, for every voice or only the voice of their note id.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/Modulation/ScriptEventModulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::ScriptEventModulation;
using vyr::VoiceContext;
using vyr::test::SourceRig;

constexpr float kScriptEventRate = 48000.0f;

// Builds an event for the given id. Leaving the voice at -1 makes it a broadcast with hasVoice
// untouched, while any id from 0 up addresses a single note. Ramp times are in milliseconds and
// event times in frames from the start of the block.
Event Modulation(std::int32_t id, float value, float rampMs = 0.0f, std::int64_t time = 0, int voice = -1)
{
    Event event = Event::Make(EventType::ScriptModulation, time);
    event.data1 = id;
    event.scriptModulation.targetValue = value;
    event.scriptModulation.rampTime = rampMs;
    if (voice >= 0)
    {
        event.data2 = voice;
        event.scriptModulation.hasVoice = true;
    }
    return event;
}

/** A source with that id in a rig of its own. */
struct Rig
{
    explicit Rig(std::int32_t id = 3, bool bipolar = true)
        : rig(std::make_unique<ScriptEventModulation>(vyr::String("Script Mod")), kScriptEventRate)
    {
        rig.source->SetParameter(ScriptEventModulation::GetParameterIds().eventId, id);
        rig.source->SetParameter(ScriptEventModulation::GetParameterIds().bipolar, bipolar);
    }

    /** One block: the events handed in as the container does, then the state's values at every 32 frames
        and after the last. */
    std::vector<float> Block(VoiceContext* voice, std::initializer_list<Event> events,
                             std::uint32_t frames = 512, bool subBlocks = false)
    {
        rig.context.BeginBlock();
        vyr::EventList list{vyr::ArenaAllocator<Event>(&rig.context.GetSourcePool())};
        list.assign(events.begin(), events.end());
        // The intake has to come before EnsureOutput, which works from the events taken in for
        // this block. It runs with no current voice, since one intake serves them all.
        rig.source->HandleEvents(rig.context, list);
        // The current voice decides which state GetElementState returns, so it is set before the
        // lookup. A null voice selects the state used outside voices.
        rig.context.SetCurrentVoice(voice);
        auto* state = static_cast<vyr::ControlSignalSourceState*>(rig.context.GetElementState(*rig.source));
        // Clearing the flag makes EnsureOutput render in sub-blocks instead of the whole range at
        // once, so a test can compare both paths.
        if (subBlocks)
            state->SetFlag(vyr::ElementState::kAllConstant, false);
        rig.source->EnsureOutput(rig.context, frames, state);
        rig.context.SetCurrentVoice(nullptr);
        rig.context.EndBlock(frames);
        // One value for each started step of 32 frames and one for the end: 512 frames give 16 + 1
        // = 17 values.
        std::vector<float> values((frames + 31) / 32 + 1);
        // A constant output is read from its first slot alone, which is copied to each entry so
        // that callers can index both kinds alike.
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] =
                state->IsOutputConstant() ? state->GetControlValues()[0] : state->GetControlValues()[k];
        return values;
    }

    SourceRig rig;
};
} // namespace

TEST(ScriptEventModulationTest, OnlyEventsOfItsIdMoveIt)
{
    Rig three(3);
    Rig four(4);
    for (Rig* rig : {&three, &four})
        rig->Block(nullptr, {Modulation(3, 0.75f)});
    // The value is read in a later block without events, so this also shows that the source holds
    // what it was given.
    EXPECT_FLOAT_EQ(three.Block(nullptr, {})[0], 0.75f);
    EXPECT_FLOAT_EQ(four.Block(nullptr, {})[0], 0.0f);
}

TEST(ScriptEventModulationTest, ValuesAreLimitedToThePolarity)
{
    struct Case
    {
        bool bipolar;
        float value;
        float expected;
    };
    // NaN compares false with both limits, so it needs its own cases: it has to end on the lower
    // limit, -1 or 0 by polarity, instead of reaching the connections.
    const Case cases[] = {{true, 2.0f, 1.0f},  {true, -3.0f, -1.0f}, {true, NAN, -1.0f}, {false, -0.5f, 0.0f},
                          {false, 0.4f, 0.4f}, {false, NAN, 0.0f},   {false, 7.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Rig rig(1, c.bipolar);
        EXPECT_FLOAT_EQ(rig.Block(nullptr, {Modulation(1, c.value)}).back(), c.expected)
            << c.value << (c.bipolar ? " bipolar" : " unipolar");
        EXPECT_EQ(rig.rig.source->IsBipolar(), c.bipolar) << "the connections read the polarity";
    }
}

TEST(ScriptEventModulationTest, ARampRunsItsTimeFromTheEventsFrame)
{
    // 100 ms at 48 kHz: 4,800 frames from frame 64 of the first block.
    Rig rig;
    std::vector<float> values = rig.Block(nullptr, {Modulation(3, 1.0f, 100.0f, 64)});
    EXPECT_FLOAT_EQ(values[2], 0.0f) << "the ramp starts at the event";
    EXPECT_NEAR(values[3], 32.0f / 4800.0f, 1e-6f);
    EXPECT_NEAR(values[16], (512.0f - 64.0f) / 4800.0f, 1e-6f);
    for (int block = 1; block < 9; ++block)
        values = rig.Block(nullptr, {});
    // Block 9 starts at 4,608: the ramp ends at 4,864, slot 8 of this block.
    values = rig.Block(nullptr, {});
    EXPECT_NEAR(values[7], (4608.0f + 224.0f - 64.0f) / 4800.0f, 1e-6f);
    EXPECT_FLOAT_EQ(values[8], 1.0f);
    EXPECT_FLOAT_EQ(rig.Block(nullptr, {})[0], 1.0f);

    // Ramp time 0 jumps within the event's slot.
    Rig jump;
    // Frame 40 lies between slot 1 at frame 32 and slot 2 at frame 64, so slot 2 is the first that
    // can show the jump.
    values = jump.Block(nullptr, {Modulation(3, -0.5f, 0.0f, 40)});
    EXPECT_FLOAT_EQ(values[1], 0.0f);
    EXPECT_FLOAT_EQ(values[2], -0.5f);
}

TEST(ScriptEventModulationTest, AnEventOnASubBlocksFirstFrameBelongsToThatSubBlock)
{
    for (bool subBlocks : {false, true})
    {
        Rig rig;
        // Frame 32 is both the end of the first sub-block and the start of the second. The jump
        // must show in slot 1 on both paths, or the result would depend on how the block was
        // divided.
        const std::vector<float> values = rig.Block(nullptr, {Modulation(3, 1.0f, 0.0f, 32)}, 128, subBlocks);
        EXPECT_FLOAT_EQ(values[0], 0.0f) << (subBlocks ? "sub-blocks" : "whole range");
        EXPECT_FLOAT_EQ(values[1], 1.0f) << (subBlocks ? "sub-blocks" : "whole range");
    }
}

TEST(ScriptEventModulationTest, AnEventForANoteMovesOnlyThatNotesVoice)
{
    Rig rig;
    VoiceContext* first = rig.rig.Start(60);
    VoiceContext* second = rig.rig.Start(62);
    // The test means nothing if both voices share a note id, so it stops here in that case.
    ASSERT_NE(first->GetNoteId(), second->GetNoteId());
    const Event forFirst = Modulation(3, 0.5f, 0.0f, 0, first->GetNoteId());
    EXPECT_FLOAT_EQ(rig.Block(first, {forFirst}).back(), 0.5f);
    EXPECT_FLOAT_EQ(rig.Block(second, {forFirst}).back(), 0.0f);
    EXPECT_FLOAT_EQ(rig.Block(nullptr, {forFirst}).back(), 0.0f) << "outside a voice only broadcasts count";

    const Event everyone = Modulation(3, -0.25f);
    // The cast gives the three entries one type, without which the list in the loop can't be
    // deduced. The first voice also shows that a broadcast replaces a value set for its note.
    for (VoiceContext* voice : {first, second, static_cast<VoiceContext*>(nullptr)})
        EXPECT_FLOAT_EQ(rig.Block(voice, {everyone}).back(), -0.25f);
}

TEST(ScriptEventModulationTest, ABlockWithoutItsIntakeReadsNoEventsOfAnEarlierBlock)
{
    Rig rig;
    Event restart = Modulation(3, 1.0f, 1000.0f);
    // The explicit start value makes a replay visible. Without it a repeated event would ramp on
    // from the current value, and the first slot would look the same as in a ramp that was left
    // alone.
    restart.scriptModulation.startValue = 0.0f;
    restart.scriptModulation.hasStartValue = true;
    rig.Block(nullptr, {restart});
    // The container skipped this block's intake: the ramp goes on instead of starting again.
    EXPECT_NEAR(rig.rig.Render(nullptr, 512)[0], 512.0f / 48000.0f, 1e-6f);
}

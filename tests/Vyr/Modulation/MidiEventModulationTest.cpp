// MIDI controller sources: the names that make them, the value of each message kind, the 9 ms glide and its
// settling into a constant block, polyphonic aftertouch per voice, a message on a sub-block edge, and a
// block whose container handed no events.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/Modulation/MidiEventModulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Event;
using vyr::MidiEventModulation;
using vyr::test::SourceRig;

std::unique_ptr<MidiEventModulation> Make(const char* name)
{
    vyr::RegisterModulationElementTypes();
    return std::unique_ptr<MidiEventModulation>(MidiEventModulation::CreateFromName(vyr::String(name)));
}

Event Controller(std::int64_t time, int number, int value)
{
    return Event(time, 176, 0, 0, number, value);
}

/** One block as a container renders it: the events handed over (unless `deliver` is false), then the
    source's values for the voice (null: the live state), whole or sub-block by sub-block. */
std::vector<float> RenderBlock(SourceRig& rig, vyr::VoiceContext* voice, std::uint32_t frames,
                               const std::vector<Event>& events, bool deliver = true, bool subBlocks = false)
{
    vyr::RenderContext& context = rig.context;
    context.BeginBlock();
    if (deliver)
    {
        vyr::EventList list{vyr::ArenaAllocator<Event>(&context.GetSourcePool())};
        list.assign(events.begin(), events.end());
        rig.source->HandleEvents(context, list);
    }
    std::vector<float> values;
    const auto renderVoice = [&](vyr::VoiceContext* which)
    {
        context.SetCurrentVoice(which);
        auto* state = static_cast<vyr::ControlSignalSourceState*>(context.GetElementState(*rig.source));
        if (subBlocks)
            state->SetFlag(vyr::ElementState::kAllConstant, false);
        rig.source->EnsureOutput(context, frames, state);
        const std::uint32_t count = (frames + 31) / 32 + 1;
        values.resize(count);
        for (std::uint32_t k = 0; k < count; ++k)
            values[k] = state->IsOutputConstant() ? state->GetControlValues()[0] : state->GetControlValues()[k];
        context.SetCurrentVoice(nullptr);
    };
    renderVoice(voice);
    context.EndBlock(frames);
    return values;
}

/** Seconds from the start until the values (one per 32 frames) first reach `level`, interpolated. */
double TimeToReach(const std::vector<float>& values, float level, double rate)
{
    for (std::size_t k = 1; k < values.size(); ++k)
        if (values[k] >= level)
        {
            const double fraction = (level - values[k - 1]) / (values[k] - values[k - 1]);
            return (static_cast<double>(k - 1) + fraction) * 32.0 / rate;
        }
    return -1.0;
}
} // namespace

TEST(MidiEventModulationTest, TheNamesMakeTheirKinds)
{
    struct Case
    {
        const char* name;
        bool made;
        int type;
        int subType;
        const char* elementName;
        const char* displayName;
        bool bipolar;
        bool perVoice;
    };
    const Case cases[] = {
        {"@MIDI CC 7", true, 176, 7, "@MIDI CC 7", "MIDI CC 7", false, false},
        {"@Midi CC 7", true, 176, 7, "@MIDI CC 7", "MIDI CC 7", false, false},
        {"@MIDI CC 263", true, 176, 7, "@MIDI CC 7", "MIDI CC 7", false, false},
        {"@MIDI CC +1 ", true, 176, 1, "@MIDI CC 1", "MIDI CC 1", false, false},
        {"@MIDI CC abc", true, 176, 0, "@MIDI CC 0", "MIDI CC 0", false, false},
        {"@PitchBend", true, 224, 0, "@PitchBend", "Pitch Bend", true, false},
        {"@PolyAfterTouch", true, 160, 0, "@PolyAfterTouch", "Poly Aftertouch", false, true},
        {"@ChanAfterTouch", true, 208, 0, "@ChanAfterTouch", "Channel Aftertouch", false, false},
        {"@midi cc 7", false, 0, 0, "", "", false, false},
        {"@MIDI CC7", false, 0, 0, "", "", false, false},
        {"@Pitchbend", false, 0, 0, "", "", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MidiEventModulation> source = Make(c.name);
        ASSERT_EQ(source != nullptr, c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(source->GetType(), c.type);
        EXPECT_EQ(source->GetSubType(), c.subType);
        EXPECT_EQ(source->GetName().Get(), c.elementName);
        EXPECT_EQ(source->GetDisplayName(), c.displayName);
        EXPECT_EQ(source->IsBipolar(), c.bipolar);
        EXPECT_EQ(source->IsPerVoice(), c.perVoice);
        EXPECT_EQ(source->GetParameter<std::int32_t>(MidiEventModulation::GetParameterIds().type), c.type);
    }
    EXPECT_TRUE(MidiEventModulation::MakeName(192, 3).IsNull());
    EXPECT_EQ(MidiEventModulation::FormatType(176), "MIDI CC");
    EXPECT_TRUE(MidiEventModulation::FormatType(192).IsNull());
}

TEST(MidiEventModulationTest, EachMessageKindMapsToItsValue)
{
    struct Case
    {
        const char* source;
        Event event;
        float value;
    };
    const Case cases[] = {
        {"@PitchBend", Event(0, 224, 0, 0, 0, 64), 0.0f},
        {"@PitchBend", Event(0, 224, 0, 0, 127, 127), 1.0f},
        {"@PitchBend", Event(0, 224, 0, 0, 0, 0), -1.0f},
        {"@MIDI CC 1", Controller(0, 1, 127), 1.0f},
        {"@MIDI CC 1", Controller(0, 1, 0), 0.0f},
        {"@ChanAfterTouch", Event(0, 208, 0, 0, 127, 0), 1.0f},
        {"@PolyAfterTouch", Event(0, 160, 0, 0, 60, 127), 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Make(c.source)->MapEvent(c.event), c.value);
    }
}

TEST(MidiEventModulationTest, SourcesRestAtTheControllersDefaultsBeforeAnyMessage)
{
    SourceRig expression(Make("@MIDI CC 11"));
    EXPECT_EQ(RenderBlock(expression, nullptr, 64, {})[0], 1.0f) << "expression starts open";
    SourceRig volume(Make("@MIDI CC 7"));
    EXPECT_EQ(RenderBlock(volume, nullptr, 64, {})[0], 1.0f) << "volume starts open: parts follow it";
    SourceRig wheel(Make("@MIDI CC 1"));
    EXPECT_EQ(RenderBlock(wheel, nullptr, 64, {})[0], 0.0f);
    SourceRig bend(Make("@PitchBend"));
    EXPECT_EQ(RenderBlock(bend, nullptr, 64, {})[0], 0.0f) << "pitch bend rests at its centre";
}

TEST(MidiEventModulationTest, AStepGlidesToOneMinusOneOverEInAbout9MsThenSettlesIntoAConstantBlock)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        SourceRig rig(Make("@MIDI CC 1"), rate);
        std::vector<float> values = RenderBlock(rig, nullptr, 512, {Controller(0, 1, 127)});
        EXPECT_FALSE(rig.source->GetLiveState() == nullptr);
        for (int b = 0; b < 3; ++b)
        {
            values.pop_back();
            const std::vector<float> more = RenderBlock(rig, nullptr, 512, {});
            values.insert(values.end(), more.begin(), more.end());
        }
        EXPECT_EQ(values[0], 0.0f) << "a shared source glides from where it was";
        EXPECT_NEAR(TimeToReach(values, 1.0f - std::exp(-1.0f), rate), 0.00902, 0.0003);
        for (std::size_t k = 1; k < values.size(); ++k)
            ASSERT_GE(values[k], values[k - 1]) << "no overshoot, no step back at " << k;

        // Still: the glide ends exactly at the target and the block becomes one value.
        int blocks = 0;
        while (!static_cast<vyr::ControlSignalSourceState*>(rig.source->GetLiveState())->IsOutputConstant() &&
               blocks < 200)
        {
            RenderBlock(rig, nullptr, 512, {});
            ++blocks;
        }
        EXPECT_LT(blocks, 200);
        EXPECT_EQ(RenderBlock(rig, nullptr, 512, {})[0], 1.0f);

        // A new message moves it again in the block it arrives in.
        RenderBlock(rig, nullptr, 512, {Controller(100, 1, 0)});
        EXPECT_FALSE(static_cast<vyr::ControlSignalSourceState*>(rig.source->GetLiveState())->IsOutputConstant());
    }
}

TEST(MidiEventModulationTest, AMessageOnASubBlockEdgeIsTakenOnceInEffect)
{
    // Rendered whole, the message at frame 32 is inside the range; rendered in sub-blocks it sits at the end of
    // the first and the start of the second, and is taken by both.
    SourceRig whole(Make("@MIDI CC 1"));
    SourceRig pieces(Make("@MIDI CC 1"));
    const std::vector<Event> events = {Controller(32, 1, 127), Controller(96, 1, 64)};
    const std::vector<float> a = RenderBlock(whole, nullptr, 160, events, true, false);
    const std::vector<float> b = RenderBlock(pieces, nullptr, 160, events, true, true);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_FLOAT_EQ(a[k], b[k]) << k;
    EXPECT_EQ(a[1], 0.0f) << "the value at frame 32 is still the old one";
    EXPECT_GT(a[2], 0.0f);
}

TEST(MidiEventModulationTest, PolyphonicAftertouchMovesOnlyTheVoicesOfItsNote)
{
    SourceRig rig(Make("@PolyAfterTouch"));
    vyr::VoiceContext* c4 = rig.Start(60);
    vyr::VoiceContext* d4 = rig.Start(62);
    const std::vector<Event> events = {Event(0, 160, 0, 0, 60, 127), Event(0, 160, 0, 0, 61, 127)};
    EXPECT_EQ(RenderBlock(rig, c4, 64, events)[0], 1.0f) << "at a voice's first frame: no glide";
    EXPECT_EQ(RenderBlock(rig, d4, 64, events)[0], 0.0f);

    // Later pressure glides.
    std::vector<float> later = RenderBlock(rig, c4, 64, {Event(0, 160, 0, 0, 60, 0)});
    EXPECT_GT(later[1], 0.0f);
    EXPECT_LT(later[1], 1.0f);
}

TEST(MidiEventModulationTest, ABlockWithoutEventsReadsNoneOfTheLastBlocksScratch)
{
    SourceRig rig(Make("@MIDI CC 1"));
    RenderBlock(rig, nullptr, 64, {Controller(0, 1, 127)});
    for (int b = 0; b < 50; ++b)
        RenderBlock(rig, nullptr, 64, {});

    // The container skips the intake (its lock was busy); the pool memory the last copy used now holds
    // something else. The copy is long, so that the render's own buffers do not cover all of it, and of an
    // even count, so that the events written over it line up with it.
    vyr::RenderContext& context = rig.context;
    std::vector<Event> many(41, Controller(5, 2, 127));
    many.push_back(Controller(10, 1, 127));
    RenderBlock(rig, nullptr, 64, many);
    context.BeginBlock();
    Event* reused = context.GetSourcePool().AllocateArray<Event>(200);
    std::fill(reused, reused + 200, Controller(10, 1, 0));
    context.EndBlock(0);
    const std::vector<float> values = RenderBlock(rig, nullptr, 64, {}, false);
    EXPECT_GT(values.back(), 0.99f) << "an event of another block was taken";
    EXPECT_GE(values.back(), values.front());
}

TEST(MidiEventModulationTest, TheTypeDecidesPolarityVoicesAndWhatIsFollowed)
{
    std::unique_ptr<MidiEventModulation> source = Make("@MIDI CC 1");
    source->SetType(MidiEventModulation::kPolyAfterTouch);
    EXPECT_TRUE(source->IsPerVoice());
    source->SetType(MidiEventModulation::kPitchBend);
    EXPECT_TRUE(source->IsBipolar());
    EXPECT_FALSE(source->IsPerVoice());
    EXPECT_EQ(source->GetName().Get(), "@MIDI CC 1") << "the name stays";

    source->SetType(192);
    SourceRig rig(std::move(source));
    EXPECT_EQ(RenderBlock(rig, nullptr, 64, {Event(0, 192, 0, 0, 5, 0)})[1], 0.0f)
        << "program changes are followed by nothing";
}

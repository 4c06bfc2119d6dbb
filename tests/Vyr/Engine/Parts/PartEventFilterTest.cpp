// What a part lets through to its program: its MIDI input and channel, its key and velocity ranges, its
// activation (inactive: only controllers 64, 120 and 123 and the note-offs of held keys), then its
// transposition; and what reaches the program and the part's MIDI state.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vyr::test::parts
{
namespace
{
struct FilterCase
{
    const char* what;
    std::function<void(Part&)> setUp;
    Event event;
    bool passes;
};

class PartEventFilterTest : public ::testing::Test
{
  protected:
    bool Filter(Event event) { return part->FilterEvent(context, event); }

    std::shared_ptr<Part> part = Make<Part>(0, 0, false);
    RenderContext context;
};

void Ranges(Part& part)
{
    part.SetParameter(Part::GetLowKeyId(), std::int32_t{60});
    part.SetParameter(Part::GetHighKeyId(), std::int32_t{72});
    part.SetParameter(Part::GetLowVelocityId(), std::int32_t{10});
    part.SetParameter(Part::GetHighVelocityId(), std::int32_t{100});
}

void RestrictedRanges(Part& part)
{
    Ranges(part);
    part.SetParameter(Part::GetRestrictKeyRangeId(), true);
    part.SetParameter(Part::GetRestrictVelocityRangeId(), true);
}

void Inactive(Part& part)
{
    part.SetActivated(false);
}
} // namespace

TEST_F(PartEventFilterTest, FiltersByInputChannelRangesAndActivation)
{
    const auto none = [](Part&) {};
    const auto anyInput = [](Part& p) { p.SetParameter(Part::GetMidiInputId(), std::int32_t{-1}); };
    const auto anyChannel = [](Part& p) { p.SetParameter(Part::GetMidiChannelId(), std::int32_t{-1}); };
    Event parameterEvent = FloatParameterEvent(BasicSynthElement::GetGainId(), 0.5f, nullptr);
    const FilterCase cases[] = {
        {"its own port and channel", none, Note(true, 60, 100, 0, 0), true},
        {"another port", none, Note(true, 60, 100, 1, 0), false},
        {"an event for any port", none, Note(true, 60, 100, -1, 0), true},
        {"a part on any input", anyInput, Note(true, 60, 100, 5, 0), true},
        {"another channel", none, Note(true, 60, 100, 0, 3), false},
        {"an event for any channel", none, Note(true, 60, 100, 0, -1), true},
        {"a part on every channel", anyChannel, Note(true, 60, 100, 0, 9), true},
        {"a controller on another channel", none, Controller(7, 100, 0, 2), false},
        {"ranges set but not restricting", Ranges, Note(true, 30, 5), true},
        {"below the key range", RestrictedRanges, Note(true, 59), false},
        {"the lowest key", RestrictedRanges, Note(true, 60), true},
        {"the highest key", RestrictedRanges, Note(true, 72), true},
        {"above the key range", RestrictedRanges, Note(true, 73), false},
        {"below the velocity range", RestrictedRanges, Note(true, 64, 9), false},
        {"the lowest velocity", RestrictedRanges, Note(true, 64, 10), true},
        {"the highest velocity", RestrictedRanges, Note(true, 64, 100), true},
        {"above the velocity range", RestrictedRanges, Note(true, 64, 101), false},
        {"a note-off outside the key range, never held", RestrictedRanges, Note(false, 40), false},
        {"a note-off inside the key range, never held", RestrictedRanges, Note(false, 61), true},
        {"a controller whatever the ranges", RestrictedRanges, Controller(1, 64), true},
        {"inactive: a note-on", Inactive, Note(true, 60), false},
        {"inactive: a note-off of a key never held", Inactive, Note(false, 60), false},
        {"inactive: the sustain pedal", Inactive, Controller(64, 127), true},
        {"inactive: all sounds off", Inactive, Controller(120, 0), true},
        {"inactive: all notes off", Inactive, Controller(123, 0), true},
        {"inactive: the modulation wheel", Inactive, Controller(1, 127), false},
        {"inactive: pitch bend", Inactive, Event(0, 224, 0, 0, 0, 64), false},
        {"inactive: a parameter event", Inactive, parameterEvent, true},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        part = Make<Part>(0, 0, false);
        c.setUp(*part);
        EXPECT_EQ(Filter(c.event), c.passes);
    }
}

TEST_F(PartEventFilterTest, ActivationEventsSwitchOnlyThePartTheyAimAt)
{
    auto other = Make<Part>(0, 0, false);
    EXPECT_TRUE(part->IsActivated());
    EXPECT_FALSE(Filter(Event::MakeLayerActivation(0, part.get(), false))) << "consumed by its part";
    EXPECT_FALSE(part->IsActivated());
    EXPECT_TRUE(Filter(Event::MakeLayerActivation(0, other.get(), true))) << "on its way to another element";
    EXPECT_FALSE(part->IsActivated());
    EXPECT_FALSE(Filter(Event::MakeLayerActivation(0, part.get(), true)));
    EXPECT_TRUE(part->IsActivated());
}

TEST_F(PartEventFilterTest, HeldNotesEndWhateverChangedSinceTheirNoteOn)
{
    RestrictedRanges(*part);
    ASSERT_TRUE(Filter(Note(true, 64)));
    ASSERT_TRUE(Filter(Note(true, 65)));

    // The range moves away from the held key: its note-off still passes, once.
    part->SetParameter(Part::GetLowKeyId(), std::int32_t{70});
    EXPECT_TRUE(Filter(Note(false, 64)));
    EXPECT_FALSE(Filter(Note(false, 64))) << "a second note-off of that key ends nothing";

    // Deactivated while holding: only the held key's note-off goes on.
    part->SetActivated(false);
    EXPECT_FALSE(Filter(Note(false, 66)));
    EXPECT_TRUE(Filter(Note(false, 65)));
    EXPECT_FALSE(Filter(Note(false, 65)));
}

TEST_F(PartEventFilterTest, AllNotesOffForgetsTheHeldKeysOfItsChannel)
{
    part->SetParameter(Part::GetMidiChannelId(), std::int32_t{-1});
    ASSERT_TRUE(Filter(Note(true, 60, 100, 0, 0)));
    ASSERT_TRUE(Filter(Note(true, 61, 100, 0, 1)));
    ASSERT_TRUE(Filter(Controller(123, 0, 0, 0)));
    part->SetActivated(false);
    EXPECT_FALSE(Filter(Note(false, 60, 0, 0, 0))) << "ended by all notes off";
    EXPECT_TRUE(Filter(Note(false, 61, 0, 0, 1))) << "another channel's note is still held";
}

TEST_F(PartEventFilterTest, TransposesAfterFilteringAndEndsNotesOnTheirKey)
{
    RestrictedRanges(*part);
    part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{5});
    Event on = Note(true, 70);
    ASSERT_TRUE(part->FilterEvent(context, on));
    EXPECT_EQ(on.data1, 75) << "the range is checked on the incoming key, then the key moves";
    Event outside = Note(true, 74);
    EXPECT_FALSE(part->FilterEvent(context, outside));

    part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{0});
    Event off = Note(false, 70);
    ASSERT_TRUE(part->FilterEvent(context, off));
    EXPECT_EQ(off.data1, 75) << "the note-off goes where its note-on went";
}

TEST_F(PartEventFilterTest, WhatPassesReachesTheProgramAndTheMidiState)
{
    auto synth = Make<Synth>();
    auto* layerPart = new Part(0, 0, false);
    TestLayer* layer = nullptr;
    layerPart->SetProgram(MakeProgramWithLayer(&layer).get());
    synth->AddPart(layerPart);
    RestrictedRanges(*layerPart);
    PartsRig rig(synth);

    rig.Block({Note(true, 64, 50), Note(true, 80), Note(true, 66, 1, 1), Controller(11, 90)});
    EXPECT_EQ(layer->NoteKeys(), (std::vector<int>{64}));
    const MidiState& state = layerPart->GetMidiState();
    EXPECT_EQ(state.notes[64].count, 1);
    EXPECT_EQ(state.notes[80].count, 0);
    EXPECT_EQ(state.controllers[11], 90);
    EXPECT_GT(rig.Out(), 0.0f) << "the layer sounds while its note is held";

    rig.Block({Note(false, 64)});
    EXPECT_EQ(state.notes[64].count, 0);
    EXPECT_EQ(layer->NoteKeys(), (std::vector<int>{64, -1 - 64}));
}
} // namespace vyr::test::parts

// Events a layer keeps for later: notes held back for a beat or bar that a note-off of their key drops, and
// per-voice parameter events that wait in the voices of their note id.
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::Layer;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOn;

// Reduces the fake's log to its keys in call order, so one vector comparison checks which notes
// arrived, how often and in what order.
std::vector<int> HandledKeys(const FakeKeygroup& keygroup)
{
    std::vector<int> keys;
    for (const FakeKeygroup::Call& call : keygroup.handled)
        keys.push_back(call.key);
    return keys;
}

TEST(LayerHeldEventsTest, HeldBackNotesBeyondTheReservedListAreDroppedWithoutAllocating)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    {
        // Only the deferrals run under this check; it ends with the scope, so the render that
        // follows is not measured.
        vyr::test::ScopedAllocationCheck check;
        for (int i = 0; i < 200; ++i)
            rig.layer->DeferEvent(rig.context, NoteOn(0, i % 128), Layer::kNextBeat, keygroup);
    }
    rig.context.samplesToNextBeat = 10.0;
    rig.Render();
    // The bounds leave the list's exact capacity open: some of the 200 notes must be kept and some
    // must be lost.
    EXPECT_GT(keygroup.handled.size(), 0u);
    EXPECT_LT(keygroup.handled.size(), 200u);
}

TEST(LayerHeldEventsTest, DroppingAKeyEmptiesOnlyThatKeyFromTheListOfTheSyncMode)
{
    struct Case
    {
        int dropSync;
        std::vector<int> atBeat;
        std::vector<int> atBar;
    };
    // Each case starts with 60, 62, 60, 64 waiting for the beat and a single 60 waiting for the
    // bar. Dropping 60 for the beat takes both of its entries there and leaves the bar's; the
    // values 0 and 3 match neither list, so nothing goes.
    const Case cases[] = {
        {Layer::kNextBeat, {62, 64}, {60}},
        {Layer::kNextBar, {60, 62, 60, 64}, {}},
        {0, {60, 62, 60, 64}, {60}},
        {3, {60, 62, 60, 64}, {60}},
    };
    for (const Case& c : cases)
    {
        LayerRig rig;
        FakeKeygroup& keygroup = rig.Add();
        for (int key : {60, 62, 60, 64})
            rig.layer->DeferEvent(rig.context, NoteOn(0, key), Layer::kNextBeat, keygroup);
        rig.layer->DeferEvent(rig.context, NoteOn(0, 60), Layer::kNextBar, keygroup);
        rig.layer->DropDeferredEvents(60, c.dropSync);

        // The beat falls inside this block and the bar far behind it, so this render empties just
        // the beat's list. The second render swaps the distances.
        rig.context.samplesToNextBeat = 10.0;
        rig.context.samplesToNextBar = 20000.0;
        rig.Render();
        EXPECT_EQ(HandledKeys(keygroup), c.atBeat) << "sync " << c.dropSync;

        // Cleared so that the second comparison sees nothing but what the bar lets go.
        keygroup.handled.clear();
        rig.context.samplesToNextBeat = 20000.0;
        rig.context.samplesToNextBar = 10.0;
        rig.Render();
        EXPECT_EQ(HandledKeys(keygroup), c.atBar) << "sync " << c.dropSync;
    }
}

TEST(LayerHeldEventsTest, PerVoiceParameterEventsWaitOnlyInTheVoicesOfTheirNoteId)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.layer->SetNumVoicesPerNote(2);
    Event note = NoteOn(0, 60);
    note.note.noteId.Set(5);
    Event other = NoteOn(0, 62);
    other.note.noteId.Set(6);
    rig.Render({note, other});
    ASSERT_EQ(rig.layer->GetVoiceCount(), 4u);

    std::vector<Event> events;
    for (EventType type :
         {EventType::SetFloatParameter, EventType::SetIntParameter, EventType::SetBoolParameter})
    {
        // The id 5 is that of the note on key 60, so the voices of note 6 must stay out of it. The
        // offset of 40 has to come through unchanged.
        Event event = Event::Make(type, 40);
        event.data2 = Event::kParameterOfVoice;
        event.parameter.voiceId = 5;
        events.push_back(event);
    }
    rig.Render(events);

    // Both unison voices of note 5 take the float value; the int and bool values have no place in a voice.
    ASSERT_EQ(keygroup.applied.size(), 2u);
    for (const FakeKeygroup::Call& call : keygroup.applied)
    {
        EXPECT_EQ(call.event.type, EventType::SetFloatParameter);
        EXPECT_EQ(call.offset, 40u);
    }
}
} // namespace

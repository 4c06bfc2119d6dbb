// The synth element base: tuning, transposition of notes (with held notes across a change), the hand-down of
// events, mute and solo in the hierarchy, and the "Volume" name of the gain.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vyr::test::synth
{
namespace
{
/** Records the events handed down to it. */
class EventSink : public TestSynthElement
{
  public:
    // Room for 64 events is set aside up front, so recording does not reallocate in the middle of
    // a block's event handling.
    explicit EventSink(const String& elementName) : TestSynthElement(elementName) { seen.reserve(64); }

    void HandleEvent(RenderContext& context, const Event& event) override
    {
        // The base class runs first, so the sink still acts as an ordinary element. What is
        // recorded is the event as the parent handed it down, after any transposition above.
        TestSynthElement::HandleEvent(context, event);
        seen.push_back(event);
    }

    std::vector<Event> seen;
};

// A chain of three elements. The tests set parameters on the middle one and read at the bottom
// what it let through, so the result shows the work of exactly one level.
struct EventTree
{
    EventTree()
    {
        top->AddChild(part);
        part->AddChild(program);
    }

    /** One block's intake at the top with the given events. */
    void Send(std::vector<Event> events)
    {
        // The context and the elements live on between calls, so successive calls act as
        // successive blocks and notes held in one are still held in the next. Only the record is
        // emptied, which lets each test index it from 0.
        context.BeginBlock();
        program->seen.clear();
        top->ReceiveEvents(context, events.data(), events.size(), 64);
        context.EndBlock(64);
    }

    RenderContext context;
    std::shared_ptr<TestSynthElement> top = Make<TestSynthElement>("Synth");
    std::shared_ptr<TestSynthElement> part = Make<TestSynthElement>("Part");
    std::shared_ptr<EventSink> program = Make<EventSink>("Program");
};
} // namespace

TEST(SynthElementBase, TuningAndTranspositionAddUp)
{
    auto element = Make<TestSynthElement>("Part");
    // Coarse steps are semitones and fine steps are cents: 2 - 50 / 100 = 1.5.
    element->SetParameter(BasicSynthElement::GetCoarseTuneId(), std::int32_t{2});
    element->SetParameter(BasicSynthElement::GetFineTuneId(), std::int32_t{-50});
    EXPECT_FLOAT_EQ(element->GetOwnTuning(), 1.5f);
    // The own tuning follows its parameters at once, while the total still reads 0 here, where no
    // block has been rendered.
    EXPECT_FLOAT_EQ(element->GetTotalTuning(), 0.0f);

    // One octave up is 12 semitones, and 12 - 12 leaves 0.
    element->SetParameter(BasicSynthElement::GetTransposeOctavesId(), std::int32_t{1});
    element->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{-12});
    EXPECT_EQ(element->GetTransposition(), 0);
    // Out of range values are clamped by the parameters.
    element->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{33});
    EXPECT_LE(element->GetExclusiveGroup(), 32);
}

TEST(SynthElementBase, TransposedNotesAndDroppedKeys)
{
    struct Case
    {
        // The key is compared only for events that pass; rows that expect a drop carry 0 there as
        // filler.
        std::int32_t semitones;
        Event event;
        bool passes;
        std::int32_t key;
    };
    // A key that leaves the range 0 to 127 is dropped, not clamped: 125 + 5 = 130, 124 + 5 = 129
    // and 10 - 24 = -14 all vanish, while 60 + 5 = 65 passes. The release of 124 has no held note
    // behind it, so the current transposition decides.
    const std::vector<Case> cases{
        {5, NoteOn(0, 60), true, 65},   {5, NoteOn(0, 125), false, 0}, {5, NoteOff(0, 124), false, 0},
        {-24, NoteOn(0, 10), false, 0}, {0, NoteOn(0, 60), true, 60},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new tree, so no note held by an earlier case can decide where a release
        // goes.
        EventTree tree;
        tree.part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), c.semitones);
        tree.Send({c.event});
        // This has to be an assertion that ends the test, because the first entry is read just
        // below.
        ASSERT_EQ(tree.program->seen.size(), c.passes ? 1u : 0u) << c.semitones << " " << c.event.data1;
        if (c.passes)
        {
            EXPECT_EQ(tree.program->seen[0].data1, c.key);
        }
    }

    EventTree tree;
    tree.part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{5});
    // 176 is the MIDI status of a control change, so its first data byte is a controller number
    // and not a key. It must arrive as 7, not as 7 + 5 = 12.
    Event controller(0, 176, 0, 0, 7, 100);
    tree.Send({controller});
    ASSERT_EQ(tree.program->seen.size(), 1u);
    EXPECT_EQ(tree.program->seen[0].data1, 7);
}

// A release has to reach the key that was really started, or that note would hang. Each step
// changes the transposition between the two events, so working the key out anew at the release
// would give a different answer.
TEST(SynthElementBase, NoteOffGoesWhereItsNoteOnWentAfterTranspositionChanges)
{
    EventTree tree;
    const ParameterId semitones = BasicSynthElement::GetTransposeSemiTonesId();

    // Played untransposed, released after a transposition was set: the release finds key 60.
    tree.Send({NoteOn(0, 60)});
    tree.part->SetParameter(semitones, std::int32_t{5});
    tree.Send({NoteOff(0, 60)});
    ASSERT_EQ(tree.program->seen.size(), 1u);
    EXPECT_EQ(tree.program->seen[0].data1, 60);

    // Played at +5, released after the transposition went back to 0: the release finds key 67.
    tree.Send({NoteOn(0, 62)});
    tree.part->SetParameter(semitones, std::int32_t{0});
    tree.Send({NoteOff(0, 62)});
    ASSERT_EQ(tree.program->seen.size(), 1u);
    EXPECT_EQ(tree.program->seen[0].data1, 67);

    // A note dropped at its start is dropped at its end too, whatever the transposition is by then.
    tree.part->SetParameter(semitones, std::int32_t{5});
    // 125 + 5 = 130 is dropped at the start. At the release the transposition is 0 and 125 would
    // be a valid key, so only the memory of the dropped start keeps the release back.
    tree.Send({NoteOn(0, 125)});
    tree.part->SetParameter(semitones, std::int32_t{0});
    tree.Send({NoteOff(0, 125)});
    EXPECT_TRUE(tree.program->seen.empty());

    // Channels are told apart.
    Event onChannel2 = NoteOn(0, 40);
    onChannel2.channel = 2;
    tree.part->SetParameter(semitones, std::int32_t{1});
    tree.Send({onChannel2});
    tree.part->SetParameter(semitones, std::int32_t{2});
    // Nothing is held on channel 1, so this release takes the current +2 and arrives as 42. The
    // one on channel 2 finds the note started at +1 and arrives as 41. Held notes looked up by key
    // alone would mix the two.
    Event offChannel1 = NoteOff(0, 40);
    offChannel1.channel = 1;
    Event offChannel2 = NoteOff(0, 40);
    offChannel2.channel = 2;
    tree.Send({offChannel1, offChannel2});
    ASSERT_EQ(tree.program->seen.size(), 2u);
    EXPECT_EQ(tree.program->seen[0].data1, 42);
    EXPECT_EQ(tree.program->seen[1].data1, 41);
}

TEST(SynthElementBase, MidiMuteStopsTheHandDownButNotTheElementsOwnEvents)
{
    EventTree tree;
    tree.part->SetParameter(BasicSynthElement::GetMidiMuteId(), true);
    // The event names the part as its target, so the part has to take it even though it hands
    // nothing down.
    Event gainEvent = FloatParameterEvent(BasicSynthElement::GetGainId(), 0.25f, tree.part.get());
    tree.Send({NoteOn(0, 60), gainEvent});
    EXPECT_TRUE(tree.program->seen.empty());
    // The event leaves a pending value. It is applied by hand because no block is rendered here.
    tree.part->ApplyPendingParameters();
    EXPECT_FLOAT_EQ(tree.part->GetParameter<float>(BasicSynthElement::GetGainId()), 0.25f);
}

TEST(SynthElementBase, MuteActsOnDescendantsAndSoloAmongSiblings)
{
    auto part = Make<TestSynthElement>("Part");
    auto program = Make<TestSynthElement>("Program");
    auto first = Make<TestSynthElement>("Layer 1");
    auto second = Make<TestSynthElement>("Layer 2");
    auto keygroup = Make<TestSynthElement>("Keygroup");
    part->AddChild(program);
    program->AddChild(first);
    program->AddChild(second);
    first->AddChild(keygroup);

    // One mute at the top of the branch has to show at all levels below it, down to the keygroup
    // three levels under the part.
    part->SetParameter(BasicSynthElement::GetMuteId(), true);
    for (const BasicSynthElement* element : {part.get(), program.get(), first.get(), keygroup.get()})
        EXPECT_TRUE(element->IsMutedInHierarchy()) << element->GetName().CStr();
    part->SetParameter(BasicSynthElement::GetMuteId(), false);
    // Mute works downwards only: a muted child leaves its parent unmuted.
    keygroup->SetParameter(BasicSynthElement::GetMuteId(), true);
    EXPECT_FALSE(first->IsMutedInHierarchy());

    first->SetParameter(BasicSynthElement::GetSoloId(), true);
    EXPECT_TRUE(first->IsAudibleUnderSolo());
    EXPECT_FALSE(second->IsAudibleUnderSolo());
    // The keygroup is not soloed itself; it stays audible because the layer it belongs to is.
    EXPECT_TRUE(keygroup->IsAudibleUnderSolo());
    // Clearing the parameter updates the siblings at once, unlike removing the soloed child
    // further down, which needs an explicit update.
    first->SetParameter(BasicSynthElement::GetSoloId(), false);
    EXPECT_TRUE(second->IsAudibleUnderSolo());

    // Removing the soloed layer leaves the flag until the caller updates it.
    first->SetParameter(BasicSynthElement::GetSoloId(), true);
    program->RemoveChild(first.get());
    EXPECT_TRUE(program->HasSynthFlag(SynthElementFlag::hasSoloedChild));
    program->UpdateSoloState();
    EXPECT_FALSE(program->HasSynthFlag(SynthElementFlag::hasSoloedChild));
    EXPECT_TRUE(second->IsAudibleUnderSolo());
}

TEST(SynthElementBase, TopBelowAnotherKindOfElementStopsTheWalks)
{
    // The parameters are registered before the engine is built.
    RegisterEngineTestParameters();
    Engine engine;
    auto synth = Make<TestSynthElement>("vyr");
    engine.AddProcessingChild(synth.get());
    EXPECT_FALSE(synth->HasSynthFlag(SynthElementFlag::parentIsSynthElement));
    // The parent is no synth element, so the walk up the hierarchy ends here and solo at the top
    // silences nothing.
    synth->SetParameter(BasicSynthElement::GetSoloId(), true);
    EXPECT_TRUE(synth->IsAudibleUnderSolo());
    EXPECT_FALSE(synth->IsMutedInHierarchy());
}

TEST(SynthElementBase, VolumeNamesTheGain)
{
    auto element = Make<TestSynthElement>("Part");
    // Both names lead to the same id, so the alias comes on top of the real name and does not
    // replace it.
    EXPECT_EQ(element->GetParameterId("Volume"), BasicSynthElement::GetGainId());
    EXPECT_EQ(element->GetParameterId("Gain"), BasicSynthElement::GetGainId());
    EXPECT_EQ(element->GetParameterId("Pan"), BasicSynthElement::GetPanId());
    EXPECT_EQ(String(GetPanLawName(0)), String("Linear (-6dB)"));
    EXPECT_EQ(String(GetPanLawName(1)), String("Equal Power (-3dB)"));
    // A new element starts with law 1, equal power.
    EXPECT_EQ(element->GetParameter<std::int32_t>(BasicSynthElement::GetPanLawId()), 1);
    EXPECT_EQ(element->GetDisplayName(), String("Part"));
}
} // namespace vyr::test::synth

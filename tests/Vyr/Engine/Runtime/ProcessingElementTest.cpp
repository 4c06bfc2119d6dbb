/*
 * Drives processing elements directly, without an engine: events enter through ReceiveEvents,
 * rendering runs through Process, and recording doubles keep what reached them for the checks.
 * Both paths share the fixture's render context, whose block counter and scratch pool some tests
 * read. Recorders accumulate across calls, so a test clears the event list before it looks at a
 * second intake. Processors and sources made with new are handed to the element and not deleted by
 * the tests, while buses live on the stack and must be let go of before they end.
 */
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/Bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::Event;
using vyr::ProcessingElement;
using vyr::RenderContext;
using vyr::test::NoteOn;
using vyr::test::RecordingElement;
using vyr::test::TransposingProcessor;

// Keys come out in the order the element handled the notes; other events, such as parameter
// events, are skipped.
std::vector<int> KeysSeenBy(const RecordingElement& element)
{
    std::vector<int> keys;
    for (const Event& event : element.events)
        if (event.IsNote())
            keys.push_back(event.data1);
    return keys;
}

/** Drops notes of key 61 when filtering is on; counts the blocks it renders as a modulation source. */
class FilteringSource : public RecordingElement
{
  public:
    explicit FilteringSource(const vyr::String& elementName) : RecordingElement(elementName)
    {
        SetFiltersEvents(true);
        SetActive(false);
    }

    // Returning false drops the event. The decision looks at data1 alone, whatever the type of the
    // event.
    bool FilterEvent(RenderContext&, Event& event) override { return event.data1 != 61; }

    // Stores the block counter at each call, so the list shows both how often and in which block
    // output was asked for. The state flag reflects the latest call.
    void EnsureOutput(RenderContext& context, std::uint32_t, vyr::ElementState* state) override
    {
        outputs.push_back(context.GetBlockCounter());
        sawLiveState = state == GetLiveState();
    }

    std::vector<std::uint64_t> outputs;
    bool sawLiveState = false;
};

/** Takes scratch memory in every sub-block without giving it back itself. */
class ScratchUser : public RecordingElement
{
  public:
    void ProcessSubBlock(RenderContext& context, vyr::ProcessingElementState& state, std::uint32_t frames) override
    {
        RecordingElement::ProcessSubBlock(context, state, frames);
        // The result is ignored on purpose: the caller of ProcessSubBlock has to rewind the pool,
        // and that is what the test measures.
        context.GetScratchPool().Allocate(4096);
    }
};

class ProcessingElementTest : public ::testing::Test
{
  protected:
    // Covers the fixture's element only; an element built inside a test is prepared there before
    // it is processed.
    void SetUp() override { element.Prepare(512, 44100.0f); }

    // Runs the intake without rendering. Events are handled before the call returns, so the
    // recorder can be checked straight after it.
    void Receive(const std::vector<Event>& events, std::uint32_t frames = 64)
    {
        element.ReceiveEvents(context, events.data(), events.size(), frames);
    }

    // Registered before the element below is built.
    vyr::ParameterId levelId = vyr::test::RegisterEngineTestParameters();
    RenderContext context;
    RecordingElement element;
};
} // namespace

TEST_F(ProcessingElementTest, BypassedElementsRenderOnlyWhenTheyAskTo)
{
    // The second argument makes ProcessesWhenBypassed return true, the one difference from the
    // fixture's element that matters here.
    RecordingElement stubborn("Stubborn", true);
    stubborn.Prepare(512, 44100.0f);
    for (RecordingElement* target : {&element, &stubborn})
        target->SetParameter(vyr::Element::GetBypassId(), true);

    element.Process(context, 64);
    stubborn.Process(context, 64);
    EXPECT_TRUE(element.subBlocks.empty());
    // Sub-blocks hold at most 32 frames, so 64 frames make two.
    EXPECT_EQ(stubborn.subBlocks.size(), 2u);

    element.SetParameter(vyr::Element::GetBypassId(), false);
    element.Process(context, 40);
    // 40 frames split into 32 at offset 0 and a remainder of 8 at offset 32. The list holds
    // nothing else, which also shows that the bypassed call above left no trace.
    EXPECT_EQ(element.subBlocks, (std::vector<RecordingElement::SubBlock>{{0, 32}, {32, 8}}));
}

TEST_F(ProcessingElementTest, ScratchMemoryTakenWhileProcessingIsGivenBack)
{
    ScratchUser user;
    user.Prepare(512, 44100.0f);
    const auto before = context.GetScratchPool().GetPosition();
    // 96 frames make three sub-blocks, so three allocations have to be undone by the time Process
    // returns.
    user.Process(context, 96);
    const auto after = context.GetScratchPool().GetPosition();
    // A position is a block and a pointer into it; both must match for the pool to be back where
    // it was.
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.pointer, before.pointer);
}

TEST_F(ProcessingElementTest, EventProcessorsRunInOrderAndMayEditTheList)
{
    // An empty name lets the element assign one from the processor's position, counting from 0.
    auto* octave = new TransposingProcessor("", 12);
    auto* semitone = new TransposingProcessor("", 1);
    element.AddEventProcessor(octave);
    element.AddEventProcessor(semitone);
    EXPECT_EQ(octave->GetName().Get(), "EventProcessor0");
    EXPECT_EQ(semitone->GetName().Get(), "EventProcessor1");
    ASSERT_EQ(element.GetEventProcessors().size(), 2u);

    // Pushed out of order on purpose. Sorted by time the keys are 48, 60; the first processor
    // turns them into 60, 72 and the second into 61, 73, which is what the element handles.
    Receive({NoteOn(3, 60), NoteOn(1, 48)});
    EXPECT_EQ(octave->seen, (std::vector<int>{48, 60})) << "processors see the list sorted";
    EXPECT_EQ(semitone->seen, (std::vector<int>{60, 72}));
    EXPECT_EQ(KeysSeenBy(element), (std::vector<int>{61, 73}));

    // A bypassed processor is skipped.
    semitone->SetParameter(vyr::Element::GetBypassId(), true);
    element.events.clear();
    Receive({NoteOn(0, 50)});
    // Only the octave shift is left: 50 + 12 = 62.
    EXPECT_EQ(KeysSeenBy(element), (std::vector<int>{62}));

    std::vector<vyr::EventProcessor*> removed;
    struct Receiver : vyr::Trackable
    {
        std::vector<vyr::EventProcessor*>* into = nullptr;
        void Take(ProcessingElement*, vyr::EventProcessor* processor) { into->push_back(processor); }
    } receiver;
    receiver.into = &removed;
    element.EventProcessorRemoved.Connect(&receiver, &Receiver::Take);
    element.RemoveEventProcessor(octave);
    // Compares pointer values only; the removed processor is not accessed after its removal.
    EXPECT_EQ(removed, (std::vector<vyr::EventProcessor*>{octave}));
    EXPECT_EQ(element.GetEventProcessors(), (std::vector<vyr::EventProcessor*>{semitone}));
}

TEST_F(ProcessingElementTest, ParameterEventsApplyOnlyToTheElementItself)
{
    RecordingElement other("Other");
    struct Case
    {
        const char* what;
        vyr::Element* target;
        bool forVoice;
        bool applies;
    };
    const Case cases[] = {
        {"no target", nullptr, false, true},
        {"aimed at it", &element, false, true},
        {"aimed at another", &other, false, false},
        {"for a voice", nullptr, true, false},
    };
    // Changes every round, so an applied event differs from the level before it. The level starts
    // at 0.5, goes to 0.1 and then 0.2, and stays at 0.2 while 0.3 and 0.4 are turned away.
    float value = 0.1f;
    for (const Case& c : cases)
    {
        const float before = element.GetPrototypeLevel();
        Receive({vyr::test::FloatParameterEvent(levelId, value, c.target, c.forVoice)});
        EXPECT_EQ(element.GetPrototypeLevel(), c.applies ? value : before) << c.what;
        value += 0.1f;
    }
    // An id the element has no float parameter of is ignored.
    Receive({vyr::test::FloatParameterEvent(levelId + 1000, 0.9f, nullptr)});
    EXPECT_NE(element.GetPrototypeLevel(), 0.9f);
}

TEST_F(ProcessingElementTest, QueuedEventsComeFirstAtTheNextIntake)
{
    EXPECT_FALSE(element.QueueEvent(NoteOn(0, 1))) << "no ring yet";
    // Sets the ring's capacity. Until then QueueEvent returns false, and with two places the third
    // event is refused too.
    element.ReservePendingEvents(2);
    EXPECT_TRUE(element.QueueEvent(NoteOn(30, 40)));
    EXPECT_TRUE(element.QueueEvent(NoteOn(5, 41)));
    EXPECT_FALSE(element.QueueEvent(NoteOn(0, 42))) << "ring full";

    Receive({NoteOn(0, 50)});
    // An assertion rather than an expectation, because the next lines index into the events.
    ASSERT_EQ(KeysSeenBy(element), (std::vector<int>{40, 41, 50}));
    // Queued events lose their own times and land at the start of the block. With 30 and 5 kept,
    // sorting would have put key 50 first and key 41 before key 40.
    EXPECT_EQ(element.events[0].time, 0);
    EXPECT_EQ(element.events[1].time, 0);

    // The intake above emptied the ring, so this refusal comes from the bypass and not from a lack
    // of room.
    element.SetParameter(vyr::Element::GetBypassId(), true);
    EXPECT_FALSE(element.QueueEvent(NoteOn(0, 43))) << "bypassed elements take no queued events";
}

TEST_F(ProcessingElementTest, SourcesAreNamedUniquelyRenderedFirstAndMayReceiveEvents)
{
    auto* first = new FilteringSource("");
    auto* second = new FilteringSource("");
    element.AddControlSignalSource(first);
    element.AddControlSignalSource(second);
    // Unnamed sources take the owner's name, here "Recorder", and a number counting from 1.
    EXPECT_EQ(first->GetName().Get(), "Recorder 1");
    EXPECT_EQ(second->GetName().Get(), "Recorder 2");
    EXPECT_EQ(element.GetControlSignalSources().size(), 2u);

    context.EndBlock(64);
    element.Process(context, 64);
    // One entry for the whole Process call, although 64 frames make two sub-blocks: a source is
    // asked for output once per call.
    EXPECT_EQ(first->outputs, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(first->sawLiveState);

    // Sources get the owner's events only after opting in; the first one has not, and its list
    // stays empty.
    second->SetReceivesEvents(true);
    Receive({NoteOn(0, 60)});
    EXPECT_TRUE(first->events.empty());
    EXPECT_EQ(KeysSeenBy(*second), (std::vector<int>{60}));

    // Filtering is the element's own business: the source's filter drops key 61 from its intake only.
    second->events.clear();
    // Calls the source's own intake, since that is where its filter applies. The temporary vector
    // lives until the end of the statement, long enough for the call.
    second->ReceiveEvents(context, std::vector<Event>{NoteOn(0, 61), NoteOn(1, 62)}.data(), 2, 64);
    EXPECT_EQ(KeysSeenBy(*second), (std::vector<int>{62}));
}

TEST_F(ProcessingElementTest, OutputBusesAreCountedAndPassedOnToSources)
{
    auto* source = new RecordingElement("");
    element.AddControlSignalSource(source);
    vyr::Bus stereo(vyr::ChannelLayout::Stereo, 64, nullptr);
    vyr::Bus quad(vyr::ChannelLayout::LrcCs, 64, nullptr);
    stereo.SetName("Stereo");

    // Setting index 2 first makes the count 3 and leaves 0 and 1 as empty places, which count but
    // report no output.
    element.SetOutputBus(2, &quad);
    EXPECT_EQ(element.GetNumOutputBuses(), 3u);
    EXPECT_FALSE(element.HasOutput(0));
    EXPECT_EQ(element.GetOutputNumChannels(2), 4);
    // An index past the end gives a default layout instead of failing.
    EXPECT_EQ(element.GetOutputLayout(7), vyr::ChannelLayout{});

    element.SetOutputBus(0, &stereo);
    EXPECT_EQ(stereo.GetNumUsers(), 2) << "the element and its source";
    EXPECT_EQ(source->GetOutputBus(0), &stereo) << "bus 0 goes on to the sources";
    EXPECT_EQ(element.FindOutputBusByName("Stereo"), &stereo);

    element.SetOutputBus(0, &quad);
    EXPECT_EQ(stereo.GetNumUsers(), 0) << "the bus replaced is released, by the source too";
    // Three holds: the element's places 2 and 0, and the source's place 0. Place 2 was not passed
    // on to the source.
    EXPECT_EQ(quad.GetNumUsers(), 3);
    // Called more often than the element has places for the bus; surplus calls must not lower the
    // user count further.
    element.RemoveOutputBus(&quad);
    element.RemoveOutputBus(&quad);
    element.RemoveOutputBus(&quad);
    EXPECT_EQ(quad.GetNumUsers(), 1) << "only the source still holds it";
    // The count stays at 1 even with no bus left.
    EXPECT_EQ(element.GetNumOutputBuses(), 1u);
    EXPECT_EQ(element.GetInputCount(), 1u);
    EXPECT_EQ(element.GetInputConfig(3), (std::pair<std::int32_t, std::int32_t>{1, 1}));
    // The buses end with this body, before the fixture's element and its source: the source lets go of its
    // bus now, or its destructor would count a user off a bus that is gone.
    source->RemoveOutputBus(&quad);
}

TEST_F(ProcessingElementTest, DestroyedIsEmittedOnceAndDisplayTypeReadsTheTypeName)
{
    // The counter and the receiver are declared outside the inner scope, so both still exist when
    // the element is destroyed and emits.
    int destroyed = 0;
    struct Receiver : vyr::Trackable
    {
        int* count = nullptr;
        void Take(vyr::Element*) { ++*count; }
    } receiver;
    receiver.count = &destroyed;
    {
        RecordingElement doomed("Doomed");
        // Without an explicit display type the type name "Recorder" is reported, not the element's
        // name "Doomed".
        EXPECT_EQ(doomed.GetParameter<vyr::String>(vyr::Element::GetDisplayTypeId()), "Recorder");
        doomed.SetDisplayType("Macro");
        EXPECT_EQ(doomed.GetParameter<vyr::String>(vyr::Element::GetDisplayTypeId()), "Macro");
        doomed.GetSignals().Destroyed.Connect(&receiver, &Receiver::Take);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ProcessingElementTest, EventProcessorBypassIsAnnouncedAndMayBeIgnored)
{
    struct Stubborn : TransposingProcessor
    {
        Stubborn() : TransposingProcessor("Stubborn", 2) {}
        bool ProcessesWhenBypassed() const override { return true; }
        void OnBypassChanged(vyr::EventProcessorState&) override { ++changes; }
        int changes = 0;
    };
    auto* stubborn = new Stubborn();
    element.AddEventProcessor(stubborn);
    // The description is the type name that TransposingProcessor hands to its base; "Stubborn" is
    // just the element's name.
    EXPECT_EQ(stubborn->GetDescription(), "Transposer");

    stubborn->SetParameter(vyr::Element::GetBypassId(), true);
    // One parameter change calls OnBypassChanged once for each of the two states.
    EXPECT_EQ(stubborn->changes, 2) << "prototype and live state";
    stubborn->SetParameter(vyr::Element::GetBypassId(), true);
    EXPECT_EQ(stubborn->changes, 2) << "no change, no call";

    Receive({NoteOn(0, 60)});
    // Still shifted, 60 + 2 = 62, because the processor asks to run while bypassed.
    EXPECT_EQ(KeysSeenBy(element), (std::vector<int>{62}));
}

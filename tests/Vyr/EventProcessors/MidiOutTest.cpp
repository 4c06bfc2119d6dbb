// The MIDI output in a program: copies of the MIDI events to the host's list, on their own channel or one
// forced channel (held in range whatever modulation brings), in time order with what others sent, nothing
// while bypassed, and the events themselves going on unchanged.
#include "Vyr/EventProcessors/EventProcessorRig.h"

#include "Vyr/EventProcessors/MidiOut.h"
#include "Vyr/Engine/Runtime/EventProcessorState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vyr::test::arp
{
namespace
{
// Holds the output so that it is made before the rig that takes it.
struct MadeOut
{
    MadeOut()
    {
        RegisterArpeggiatorUnits();
        out = new MidiOut(String("Out"));
    }
    MidiOut* out = nullptr;
};

// MadeOut must stay the first base, because ProcessorRig's constructor is passed the pointer it
// sets.
struct OutRig : MadeOut, ProcessorRig
{
    OutRig() : ProcessorRig(out) {}
};

TEST(MidiOut, CopiesGoOutOnTheirChannelOrTheForcedOneAndTheEventsGoOn)
{
    struct Case
    {
        // 1 to 16 force channels 0 to 15, 0 and below leave the channel alone, and anything above
        // 16 is held at 16: 200 gives 15.
        std::int32_t setting;
        std::int32_t expected; // -2: the event's own
    };
    for (const Case& entry : {Case{0, -2}, Case{16, 15}, Case{1, 0}, Case{200, 15}, Case{-5, -2}})
    {
        OutRig rig;
        rig.out->SetMidiChannel(entry.setting);
        // The controller carries channel -1 rather than a real channel, so the table also shows
        // that such an event keeps its -1 when nothing is forced.
        const std::vector<Event> events{Event(10, 0x90, 0, 0, 60, 100), Event(20, 0xB0, 0, -1, 7, 90),
                                        Event::Make(EventType::TransportStart, 30), Event(40, 0x80, 0, 0, 60, 0)};
        rig.Run(512, events);
        ASSERT_EQ(rig.hostSeen.size(), 3u) << "setting " << entry.setting << ": the transport event stays home";
        for (std::size_t i = 0; i < 3; ++i)
        {
            const Event& sent = rig.hostSeen[i];
            const std::int32_t own = i == 1 ? -1 : 0;
            EXPECT_EQ(sent.channel, entry.expected == -2 ? own : entry.expected) << "setting " << entry.setting;
        }
        EXPECT_EQ(rig.Seen(EventType::NoteOn).size(), 1u) << "the events go on";
        EXPECT_EQ(rig.Seen(EventType::Controller).size(), 1u);
        // Forcing a channel changes the copy sent to the host, not the event that travels on.
        EXPECT_EQ(rig.Seen(EventType::NoteOn)[0].channel, 0) << "unchanged";
    }
    EXPECT_EQ(MidiOut::FormatMidiChannel(nullptr, 0), "As is");
    EXPECT_EQ(MidiOut::FormatMidiChannel(nullptr, 16), "16");
}

TEST(MidiOut, OnAForcedChannelEventsWithoutAMidiChannelOfTheirOwnGoOutOnItToo)
{
    OutRig rig;
    rig.out->SetMidiChannel(16);
    // None of these five names a channel, and each one still has to reach the host on 15.
    rig.Run(512, {Event::Make(EventType::VoiceFade, 10), Event::Make(EventType::SetFloatParameter, 20),
                  Event::Make(EventType::SetIntParameter, 30), Event::Make(EventType::SetBoolParameter, 40),
                  Event(50, 0xB0, 0, -1, 7, 90)});
    ASSERT_EQ(rig.hostSeen.size(), 5u);
    for (const Event& sent : rig.hostSeen)
        EXPECT_EQ(sent.channel, 15) << static_cast<int>(sent.type);
}

TEST(MidiOut, TheHostListIsInTimeOrderAndABypassedOutputSendsNothing)
{
    OutRig rig;
    rig.context.BeginBlock();
    // Stands for what another sender put there earlier. The output then has to fit one note in
    // before it at 10 and one behind it at the equal time 20.
    rig.context.SendToHost(Event(20, 0xB0, 0, 0, 1, 1));
    EventList list{ArenaAllocator<Event>(&rig.context.GetSourcePool())};
    list.push_back(Event(10, 0x90, 0, 0, 60, 100));
    list.push_back(Event(20, 0x90, 0, 0, 61, 100));
    rig.out->ProcessEvents(rig.context, list, 64);
    ASSERT_EQ(rig.context.GetHostEvents().size(), 3u);
    EXPECT_EQ(rig.context.GetHostEvents()[0].data1, 60);
    EXPECT_EQ(rig.context.GetHostEvents()[1].type, EventType::Controller) << "equal times keep their order";
    EXPECT_EQ(rig.context.GetHostEvents()[2].data1, 61);
    // Closes the block opened by hand, since Run opens its own.
    rig.context.EndBlock(64);

    auto* state = static_cast<EventProcessorState*>(rig.out->GetLiveState());
    rig.out->SetBypassed(*state, true);
    rig.Run(512, {Event(10, 0x90, 0, 0, 60, 100)});
    // Stays empty although three events were sent above, because only the rig's Block copies host
    // events into hostSeen.
    EXPECT_TRUE(rig.hostSeen.empty());
    EXPECT_EQ(rig.Seen(EventType::NoteOn).size(), 1u);
}

TEST(MidiOut, ABlockFullerThanTheHostListDropsTheRestWithoutAllocating)
{
    OutRig rig;
    std::vector<Event> many;
    for (int i = 0; i < 1500; ++i)
        many.push_back(Event(i % 512, 0xB0, 0, 0, 1, i & 0x7F));
    // The times run through 0 to 511 about three times, so they are sorted before Block passes
    // them on as they are. The stable sort keeps events of one time in the order they were made.
    std::stable_sort(many.begin(), many.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    // Room for both blocks of 1500, so that the rig's own bookkeeping does not allocate inside the
    // check.
    rig.hostSeen.reserve(4096);
    rig.Block(many);
    {
        ScopedAllocationCheck check;
        rig.Block(many);
    }
    // Each of the two blocks fills the host list to its capacity and loses what is left.
    EXPECT_EQ(rig.hostSeen.size(), 2 * RenderContext::kHostEventCapacity);
    EXPECT_GT(rig.context.GetNumDroppedHostEvents(), 0u);
}
} // namespace
} // namespace vyr::test::arp

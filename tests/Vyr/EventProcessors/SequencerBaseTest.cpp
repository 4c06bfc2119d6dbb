// The sequencer base through a program in an engine: a probe subclass records what the base asks of it
// (spans, starts, stops, relocations) and sounds notes, so the transport, the queues, the spans and the
// note bookkeeping are seen as a real sequencer sees them.
#include "Vyr/EventProcessors/SequencerTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::SequencerBase;
using vyr::test::seq::SequencerRig;

// Runs a SequencerBase subclass inside a rendered program and checks what the base asks of it and
// does with its notes. A test sets the rig's transport fields or queues events, and Block()
// renders one block, during which the base calls the overrides below. These append block number,
// span and position to the probe's vectors, which the test reads afterwards through the raw
// pointer in ProbeRig. Expected numbers rest on blocks of 512 samples and beats of 24000. The
// block counter, read between blocks, already holds the number the next block will record.
class ProbeSequencer : public SequencerBase
{
  public:
    struct Span
    {
        std::uint64_t block;
        std::uint32_t start;
        std::uint32_t length;
    };

    ProbeSequencer() : SequencerBase(vyr::String("ProbeSequencer"), vyr::String("Probe"))
    {
        // Reserved up front so that the push_backs made during rendering don't allocate; the queue
        // test renders under an allocation check and would count them.
        spans.reserve(4096);
        recorded.reserve(4096);
        relocations.reserve(4096);
    }

    void BackupCurrent() override { ++backups; }
    void RestoreBackup() override {}
    void CopyCurrent() override {}
    void PasteCurrent() override {}
    void ClearCurrent() override {}
    bool ExportMidiFile(const vyr::String&, int, int, double) override { return false; }
    // The queue test asks for scenes i % 4, so its requests stay within 0 to 3.
    std::uint32_t GetNumSequenceables() const override { return 4; }
    vyr::String GetSequenceableName(std::uint32_t) const override { return {}; }
    void SetSequenceableName(std::uint32_t, const vyr::String&) override {}
    double GetSequenceableLength(std::uint32_t) const override { return 4.0; }
    bool IsSequenceableEmpty(std::uint32_t) const override { return true; }
    std::int32_t GetCurrent() const override { return current; }
    void SaveSequenceable(std::uint32_t, tinyxml2::XMLNode&) const override {}
    bool LoadSequenceable(std::uint32_t, const tinyxml2::XMLElement&) override { return true; }
    void ClearSequenceable(std::uint32_t) override {}
    void SetCurrent(std::int32_t index) override { current = index; }

    // The time is a sample within the block, so it places a start only together with the block
    // number.
    void OnStart(vyr::RenderContext& context, const Event& event) override
    {
        ++starts;
        startBlock = context.GetBlockCounter();
        startTime = event.time;
    }
    void OnStop(vyr::RenderContext&, const Event&) override { ++stops; }
    void Relocate(vyr::EventList&, std::int64_t time) override
    {
        // The position is read inside the call, so each pair shows where the base already stands
        // at the moment it relocates, not where it stood before.
        relocations.push_back({time, GetPosition()});
    }
    void Render(vyr::RenderContext& context, vyr::EventList& output, std::uint32_t length,
                std::uint32_t start) override
    {
        spans.push_back({context.GetBlockCounter(), start, length});
        // The keys sound at the start of the first span rendered after a test sets them, then the
        // list is emptied so that later spans don't repeat them. The probe writes no note-offs, so
        // those a test sees come from elsewhere.
        for (int key : pendingKeys)
            output.push_back(Event(start, 0x90, 0, 0, key, 100));
        pendingKeys.clear();
    }
    void ProcessIncomingEvents(vyr::RenderContext& context, const vyr::EventList&, std::uint32_t length,
                               std::uint32_t start) override
    {
        recorded.push_back({context.GetBlockCounter(), start, length});
    }

    std::vector<Span> spans;
    std::vector<Span> recorded;
    std::vector<std::pair<std::int64_t, double>> relocations;
    std::vector<int> pendingKeys;
    int backups = 0;
    int starts = 0;
    int stops = 0;
    std::uint64_t startBlock = 0;
    std::int64_t startTime = -1;
    std::int32_t current = -1;
};

struct ProbeRig
{
    // Initialisation follows the order of declaration, so probe must stay declared above rig; the
    // other way round, the rig would be handed an unset pointer.
    ProbeRig() : probe(MakeProbe()), rig(probe) {}
    static ProbeSequencer* MakeProbe()
    {
        // The rig's constructor registers the units too, but it runs only after the probe has been
        // built.
        vyr::test::arp::RegisterArpeggiatorUnits();
        return new ProbeSequencer();
    }
    ProbeSequencer* probe;
    SequencerRig rig;
};

// The time is a sample within the block that takes the event, and the offset is in beats.
Event ManagerStart(std::int64_t time, vyr::SequencerTiming timing, std::int32_t argument = 0, double offset = 0.0)
{
    Event event = vyr::MakeSequencerEvent(EventType::SequenceStart, time, argument, timing);
    vyr::SetStartOffset(event, offset);
    return event;
}

// Holds only for the rig's default tempo and rate; a test that changes rig.tempo can't use it. One
// block of 512 samples is 0.0213 beats.
constexpr double kSamplesPerBeat = 24000.0; // 120 bpm at 48 kHz

TEST(SequencerBaseTest, ParametersStartAsNewAndLoadWithTheirDefaults)
{
    ProbeRig setup;
    ProbeSequencer& probe = *setup.probe;
    EXPECT_EQ(probe.GetGroovePositionDepth(), 1.0f);
    EXPECT_EQ(probe.GetGrooveVelocityDepth(), 1.0f);
    EXPECT_FALSE(probe.GetRecord());
    EXPECT_TRUE(probe.GetOverdub());
    EXPECT_TRUE(probe.GetQuantize());
    EXPECT_EQ(probe.GetMidiInput(), -1);
    EXPECT_EQ(probe.GetStepsPerWholeNote(), 16.0);
    probe.SetParameter(SequencerBase::GetParameterIds().resolution, std::int32_t{7});
    EXPECT_EQ(probe.GetStepsPerWholeNote(), 16.0) << "out of the table reads as 16";
    probe.SetParameter(SequencerBase::GetParameterIds().resolution, std::int32_t{1});
    EXPECT_EQ(probe.GetStepsPerWholeNote(), 12.0);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<ProbeSequencer Name="Probe" MidiChannel="3"/>)"), tinyxml2::XML_SUCCESS);
    // A second probe, outside any rig, so that values set on the first can't hide what loading
    // fills in.
    ProbeSequencer loaded;
    ASSERT_TRUE(loaded.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                          vyr::DocumentFormat::current));
    // The element has no depth attributes, so these are the defaults for loading, 0.5 and 0, and
    // not the 1 and 1 of a newly built sequencer.
    EXPECT_EQ(loaded.GetGroovePositionDepth(), 0.5f);
    EXPECT_EQ(loaded.GetGrooveVelocityDepth(), 0.0f);
    EXPECT_EQ(loaded.GetMidiChannel(), 3);

    // Saved: the two channels, paths and depths; never Record, Overdub, Resolution or Quantize.
    probe.SetParameter(SequencerBase::GetParameterIds().record, true);
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext io;
    probe.SaveState(&saved, io);
    const tinyxml2::XMLElement* node = saved.FirstChildElement();
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->Attribute("GroovePositionDepth"), nullptr);
    EXPECT_NE(node->Attribute("MidiInput"), nullptr);
    // Record and Resolution were both changed above, so they aren't absent merely because they
    // still hold their defaults.
    EXPECT_EQ(node->Attribute("Record"), nullptr);
    EXPECT_EQ(node->Attribute("Resolution"), nullptr);
}

TEST(SequencerBaseTest, ANextBeatStartWaitsForABeatInALaterBlock)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    // With the host stopped, no host start is counted, and Block() leaves rig.position alone, so
    // the beat falls on the same sample in every block.
    rig.playing = false;
    rig.position = 1.0 - 300.5 / kSamplesPerBeat; // a beat at sample 300.5 of every block
    rig.Block();
    setup.probe->QueueEvent(ManagerStart(100, vyr::SequencerTiming::NextBeat));
    const std::uint64_t first = rig.context.GetBlockCounter();
    rig.Block();
    EXPECT_EQ(setup.probe->starts, 0) << "the beat queue is read at the block's start only";
    rig.Block();
    ASSERT_EQ(setup.probe->starts, 1);
    EXPECT_EQ(setup.probe->startBlock, first + 1);
    // The beat lies at 300.5 and the start is expected at 300, not at the 100 the event asked for.
    // The first span then covers the remaining 512 - 300 = 212 samples.
    EXPECT_EQ(setup.probe->startTime, 300);
    ASSERT_FALSE(setup.probe->spans.empty());
    EXPECT_EQ(setup.probe->spans.front().start, 300u);
    EXPECT_EQ(setup.probe->spans.front().length, 212u);
}

TEST(SequencerBaseTest, EventsCutTheBlockIntoSpansAndRecordingSeesEach)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    rig.Block(); // the host's start
    setup.probe->SetParameter(SequencerBase::GetParameterIds().record, true);
    setup.probe->spans.clear();
    const std::uint64_t block = rig.context.GetBlockCounter();
    // Two events cut 512 samples into 0 to 100, 100 to 300 and 300 to 512; the lengths 100, 200
    // and 212 add up to the whole block, with no gap or overlap.
    rig.Block({vyr::test::arp::ArpNote(true, 60, 100, 100), vyr::test::arp::ArpNote(false, 60, 0, 300)});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const auto& span : setup.probe->spans)
        if (span.block == block)
            spans.emplace_back(span.start, span.length);
    using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(spans, (Spans{{0, 100}, {100, 200}, {300, 212}}));
    std::size_t recordedSpans = 0;
    // This list wasn't cleared after the first block, so the entries are picked by block number.
    for (const auto& span : setup.probe->recorded)
        recordedSpans += span.block == block ? 1 : 0;
    EXPECT_EQ(recordedSpans, 3u);

    // A block without samples renders nothing and still reports the position.
    const std::size_t before = setup.probe->spans.size();
    rig.Block({}, 0);
    EXPECT_EQ(setup.probe->spans.size(), before);
}

TEST(SequencerBaseTest, AStopEndsEveryNoteItSoundedAndRecordingWithIt)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    // The probe sounds its notes with zeros in the port and channel places, so the 3 and 5
    // expected on the note-offs can only come from these two parameters.
    setup.probe->SetParameter(SequencerBase::GetParameterIds().midiInput, std::int32_t{3});
    setup.probe->SetParameter(SequencerBase::GetParameterIds().midiChannel, std::int32_t{5});
    rig.Block();
    setup.probe->pendingKeys = {36, 38, 42};
    rig.Block();
    setup.probe->SetParameter(SequencerBase::GetParameterIds().record, true);
    rig.playing = false;
    // NoteOffs() returns everything since the rig began, so the count before the stop marks where
    // the new ones begin.
    const std::size_t offsBefore = rig.NoteOffs().size();
    rig.Block();
    const auto offs = rig.NoteOffs();
    ASSERT_EQ(offs.size() - offsBefore, 3u);
    std::vector<int> keys;
    for (std::size_t i = offsBefore; i < offs.size(); ++i)
    {
        keys.push_back(offs[i].data1);
        EXPECT_EQ(offs[i].port, 3);
        EXPECT_EQ(offs[i].channel, 5);
        // The recorder's times run on across blocks; the remainder gives the sample within the
        // block, 0 because the transport is already stopped when the block begins.
        EXPECT_EQ(offs[i].time % SequencerRig::kBlock, 0) << "at the stop's time stamp";
    }
    EXPECT_EQ(keys, (std::vector<int>{36, 38, 42}));
    EXPECT_EQ(setup.probe->stops, 1);
    EXPECT_FALSE(setup.probe->GetRecord());
    EXPECT_FALSE(setup.probe->IsPlaying());
}

TEST(SequencerBaseTest, TheHostLoopWrapsThePositionBackIntoTheLoop)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    rig.looping = true;
    rig.loopStart = 4.0;
    rig.loopEnd = 8.0;
    // Puts the loop end 200.25 samples into the block. Block() folds rig.position only after
    // rendering, so the wrap seen here doesn't come from the rig.
    rig.position = 8.0 - 200.25 / kSamplesPerBeat;
    rig.Block();
    const auto wraps = rig.Seen(EventType::LoopWrap);
    ASSERT_EQ(wraps.size(), 1u);
    EXPECT_EQ(wraps[0].time % SequencerRig::kBlock, 200) << "floor(200.25 + 0.5)";
    ASSERT_FALSE(setup.probe->relocations.empty());
    const auto& last = setup.probe->relocations.back();
    EXPECT_EQ(last.first, 200);
    EXPECT_NEAR(last.second, 4.0, 2.0 / kSamplesPerBeat);
    // After the wrap at sample 200, 512 - 200 = 312 samples are left to run from beat 4. The two
    // samples of tolerance cover the fraction lost in rounding the wrap.
    EXPECT_NEAR(setup.probe->GetPosition(), 4.0 + 312.0 / kSamplesPerBeat, 2.0 / kSamplesPerBeat);
}

TEST(SequencerBaseTest, LoopsOfAnyLengthFoldWithinTheBlock)
{
    // In samples the loops last 0.000000024, 0.024 and 24. The shortest would pass some 21 billion
    // times in one block, so folding it one pass at a time would practically never finish.
    for (const double length : {1.0e-12, 1.0e-6, 0.001})
    {
        SCOPED_TRACE(length);
        ProbeRig setup;
        SequencerRig& rig = setup.rig;
        rig.looping = true;
        rig.loopStart = 4.0;
        rig.loopEnd = 4.0 + length;
        rig.position = 4.0;
        rig.Run(4 * SequencerRig::kBlock);
        const double position = setup.probe->GetPosition();
        EXPECT_TRUE(std::isfinite(position));
        // The rig takes off a single loop length per block, so its own position runs about 0.021
        // beats further past the loop each time, some 0.085 after four blocks. Hence the wide
        // bound of one beat.
        EXPECT_GE(position, 4.0 - 1.0);
        EXPECT_LE(position, 4.0 + 1.0);
    }
}

TEST(SequencerBaseTest, AManagerStartWithAnOffsetCountsFromIt)
{
    struct Case
    {
        std::uint32_t blocksBefore; // the context's beat position moves on by 512 samples a block
        double expected;            // position at the start event's time
    };
    const double blockBeats = SequencerRig::kBlock / kSamplesPerBeat;
    // After 200 blocks and 100 samples 4.27 beats have run, more than the offset, so the position
    // is the offset of 2. After 10 blocks and 100 samples only 5220 samples, 0.2175 beats, have
    // run, and the position is that instead.
    const Case cases[] = {{200, 2.0}, {10, 10 * blockBeats + 100 / kSamplesPerBeat}};
    for (const Case& c : cases)
    {
        ProbeRig setup;
        SequencerRig& rig = setup.rig;
        rig.playing = false;
        rig.Run(c.blocksBefore * SequencerRig::kBlock);
        setup.probe->QueueEvent(ManagerStart(100, vyr::SequencerTiming::Now, 1, 2.0));
        rig.Block();
        ASSERT_FALSE(setup.probe->relocations.empty());
        EXPECT_EQ(setup.probe->relocations.back().first, 100);
        EXPECT_NEAR(setup.probe->relocations.back().second, c.expected, 1e-9);
        // The start falls at sample 100, so 412 samples of the block still move the position on.
        EXPECT_NEAR(setup.probe->GetPosition(), c.expected + 412 / kSamplesPerBeat, 1e-9);
    }
}

TEST(SequencerBaseTest, QueuesKeepTheirRoomAndCountWhatTheyRefuse)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    rig.Block();
    rig.Block();
    // Filled before the check begins, since this assignment allocates. The two blocks above also
    // keep whatever the first blocks set up out of the count.
    setup.probe->pendingKeys = {36, 38, 42, 46};
    {
        // The inner scope ends the check before the expectations and the rig's teardown, which may
        // allocate.
        vyr::test::ScopedAllocationCheck check;
        for (int i = 0; i < 100; ++i)
            setup.probe->QueueEvent(vyr::MakeSequencerEvent(EventType::SceneChange, 10, i % 4));
        rig.Block();
        rig.Block();
    }
    // 64 of the 100 events fit before a block empties the queue, so 36 are refused and counted.
    EXPECT_EQ(setup.probe->GetNumDroppedEvents(), 36u);
    EXPECT_EQ(setup.probe->current, 3) << "the last of the 64 taken asks for 63 % 4";
}

TEST(SequencerBaseTest, RecordOnBacksUpAndTheGrooveIsFoundAndForgotten)
{
    ProbeRig setup;
    SequencerRig& rig = setup.rig;
    rig.Block();
    setup.probe->QueueEvent(vyr::MakeSequencerEvent(EventType::RecordOn, 0));
    rig.Block();
    EXPECT_TRUE(setup.probe->GetRecord());
    EXPECT_EQ(setup.probe->backups, 1);

    vyr::Groove& groove = rig.AddGroove();
    EXPECT_EQ(setup.probe->GetGroove(), &groove);
    // The program held the groove; AddGroove keeps only a raw pointer, so neither the reference
    // nor rig.groove may be read through after this line.
    rig.program->RemoveOwnedChild(&groove);
    EXPECT_EQ(setup.probe->GetGroove(), nullptr);
    // The path names the rig's layer, so it leads to an element that exists and fails by its kind
    // alone. PostLoad follows the change of path, as in AddGroove.
    setup.probe->SetParameter(SequencerBase::GetParameterIds().groovePath, vyr::String("../Layer 1"));
    setup.probe->PostLoad();
    EXPECT_EQ(setup.probe->GetGroove(), nullptr) << "an element of another kind is no groove";
}
} // namespace

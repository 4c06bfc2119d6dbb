// The step sequencer element in a program: its factory bank, the step clock, pattern selection and
// operations, its saved form with the sizes a document may not exceed, and drum hits heard through a
// keygroup.
#include "Vyr/EventProcessors/SequencerTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/StepSequencerEnvelope.h"
#include "Vyr/Oscillators/FmOscillator.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryHome.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/MidiFileReader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::stepseq::Step;
using vyr::stepseq::StepSequencer;
using vyr::test::seq::SequencerRig;

// The units are registered before the sequencer is constructed, and tests that build one directly
// keep the same order. The default sizes match those of a sequencer built without arguments.
StepSequencer* MakeSequencer(std::uint32_t steps = 128, std::uint32_t tracks = 16, std::uint32_t patterns = 16)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    return new StepSequencer(steps, tracks, patterns);
}

// Holds the sequencer together with the rig that plays it. The default argument makes a full-size
// one; the plain pointer refers to the same object that is given to the rig, so a test can reach
// it between blocks.
struct SequencerSetup
{
    explicit SequencerSetup(StepSequencer* made = MakeSequencer()) : sequencer(made), rig(made, 36, 36) {}
    StepSequencer* sequencer;
    SequencerRig rig;
};

// With the default spacing steps 0, 4, 8 and 12 are on, and a spacing of 1 turns on all sixteen.
// The spacing must not be 0, since the loop would then never advance. Steps that are already on
// elsewhere in the track are left alone.
void FourOnTheFloor(StepSequencer& sequencer, std::uint32_t every = 4)
{
    vyr::stepseq::Track& track = *sequencer.GetPattern(0)->GetTrack(0);
    track.SetCurrentNumSteps(16);
    for (std::uint32_t i = 0; i < 16; i += every)
        *track.GetStep(i) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
}

TEST(StepSequencerTest, TheFactoryBankHasSixteenNamedPatterns)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    StepSequencer sequencer;
    ASSERT_EQ(sequencer.GetNumSequenceables(), 16u);
    EXPECT_EQ(sequencer.GetNumTracks(), 16u);
    EXPECT_EQ(sequencer.GetMaxNumSteps(), 128u);
    EXPECT_EQ(sequencer.GetCurrent(), 0);
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(sequencer.GetSequenceableName(i), vyr::String("Pattern %1").Arg(i + 1));
        // The length is in beats: 128 steps at four to the beat make 32.
        EXPECT_EQ(sequencer.GetSequenceableLength(i), 32.0);
        EXPECT_TRUE(sequencer.IsSequenceableEmpty(i));
    }
    sequencer.SetSequenceableName(2, vyr::String("Fill"));
    EXPECT_EQ(sequencer.GetSequenceableName(2), vyr::String("Fill"));
    // Players start on consecutive keys from 36, so player 3 has 36 + 3 = 39.
    EXPECT_EQ(sequencer.GetPlayer(3)->GetNote(), 39);
    EXPECT_EQ(sequencer.GetPlayer(3)->GetName().Get(), vyr::String("TrackPlayer 3"));
    EXPECT_NE(sequencer.GetStep(15, 127), nullptr);
    EXPECT_EQ(sequencer.GetStep(15, 128), nullptr) << "never wraps";
    EXPECT_EQ(sequencer.GetStep(16, 0), nullptr);
    sequencer.SetCurrent(-1);
    EXPECT_EQ(sequencer.GetStep(0, 0), nullptr);
    // With no current pattern a step is null, but the number of steps still has a usable value, so
    // callers need a null check only for the step.
    EXPECT_EQ(sequencer.GetTrackNumSteps(0), 16u);
}

TEST(StepSequencerTest, TheStepClockFollowsResolutionAndTempo)
{
    SequencerSetup setup;
    setup.rig.Block();
    EXPECT_EQ(setup.sequencer->GetSamplesPerStep(), 6000.0) << "48 kHz x 240 / (16 x 120)";
    // The new resolution is read back after another block has run, because the step length is
    // worked out as blocks are processed. 48000 * 240 / (12 * 120) gives the 8000 samples
    // expected.
    setup.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().resolution, std::int32_t{1});
    setup.rig.Block();
    EXPECT_EQ(setup.sequencer->GetSamplesPerStep(), 8000.0) << "8T";
    EXPECT_EQ(setup.sequencer->GetPattern(0)->GetResolution(), 1) << "the current pattern takes it";

    // A tempo a host may send, far beyond music: blocks still end.
    setup.rig.forcedTempo = 1.0e6f;
    FourOnTheFloor(*setup.sequencer, 1);
    setup.rig.Run(8 * SequencerRig::kBlock);
    // Besides returning from each block, the player must not have let its position run to infinity
    // or become not a number.
    EXPECT_TRUE(std::isfinite(setup.sequencer->GetPlayer(0)->GetStepPosition()));
}

TEST(StepSequencerTest, SelectingAPatternWrapsThePlayersAndRelocates)
{
    SequencerSetup setup;
    StepSequencer& sequencer = *setup.sequencer;
    // Four steps are far fewer than the 20 already played when the pattern is selected, so the
    // player's old position would lie outside the new track.
    sequencer.GetPattern(3)->GetTrack(0)->SetCurrentNumSteps(4);
    sequencer.GetPattern(3)->SetResolution(4);
    std::vector<unsigned> changes;
    // The listener keeps a pointer to the vector declared before it, so the vector has to outlive
    // the connection.
    struct Listener : vyr::Trackable
    {
        std::vector<unsigned>* seen = nullptr;
        void OnChanged(unsigned index) { seen->push_back(index); }
    } listener;
    listener.seen = &changes;
    sequencer.CurrentChanged.Connect(&listener, &Listener::OnChanged);
    setup.rig.Run(20 * 6000); // 20 steps in
    // The pattern is chosen by an event in the block, the way a host or another element would do
    // it, and not by a direct call.
    setup.rig.Block({vyr::MakeSequencerEvent(EventType::SceneChange, 0, 3)});
    EXPECT_EQ(sequencer.GetCurrent(), 3);
    EXPECT_EQ(changes, (std::vector<unsigned>{3}));
    EXPECT_EQ(sequencer.GetResolution(), 4) << "the pattern's own step length";
    // The position must be brought back into the four steps of the new track at once, not left
    // near 20 until the next wrap.
    EXPECT_LT(sequencer.GetPlayer(0)->GetStepPosition(), 4.0);
    // Resolution 4 halves the step: 48000 * 240 / (32 * 120) = 3000 samples.
    EXPECT_EQ(sequencer.GetSamplesPerStep(), 3000.0);
}

TEST(StepSequencerTest, PatternOperationsCopyPasteClearAndUndo)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    // The arguments are steps, tracks and patterns, so step 5 of track 1 used here lies within the
    // bank.
    StepSequencer sequencer(16, 2, 4);
    *sequencer.GetPattern(0)->GetTrack(1)->GetStep(5) = Step(true, 0, 3, 0.5, 0.0, 0.0, 0.0);
    sequencer.CopyCurrent();
    sequencer.SetCurrent(2);
    sequencer.PasteCurrent();
    EXPECT_TRUE(sequencer.GetStep(1, 5)->GetState());
    {
        // The braces limit the check to the backup call. Taking a backup must work in memory that
        // already exists, while the operations around it are free to allocate.
        vyr::test::ScopedAllocationCheck check;
        sequencer.BackupCurrent();
    }
    sequencer.ClearCurrent();
    EXPECT_TRUE(sequencer.IsSequenceableEmpty(2));
    sequencer.RestoreBackup();
    // The restored step still has its three fills, so the backup carries a step's content and not
    // just its on state.
    EXPECT_EQ(sequencer.GetStep(1, 5)->GetNumFillEvents(), 3u);
    sequencer.ClearSequenceable(0);
    EXPECT_TRUE(sequencer.IsSequenceableEmpty(0));
    // Pattern 2 was pasted from pattern 0 and survives the clearing of pattern 0, so a paste makes
    // an independent copy.
    EXPECT_FALSE(sequencer.IsSequenceableEmpty(2));
}

TEST(StepSequencerTest, SavedStatesLoadBackAndOversizedOnesAreRefused)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    // The step set next is the last one of the last track of the last pattern: 31, 2 and 4. A load
    // that is off by one in any of the three sizes loses it.
    StepSequencer original(32, 3, 5);
    *original.GetPattern(4)->GetTrack(2)->GetStep(31) = Step(true, 2, 2, 0.75, 0.5, 0.0, 0.25);
    original.GetPattern(4)->SetName("Break");
    original.GetPlayer(1)->SetNote(50);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    original.SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("StepSequencer");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Attribute("maxNumSteps"), "32");

    // The target has fewer steps but more tracks and patterns than the saved bank. The load must
    // therefore grow one size and shrink the other two.
    StepSequencer loaded(16, 16, 16);
    ASSERT_TRUE(loaded.LoadStateAndFinish(node, vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    EXPECT_EQ(loaded.GetNumSequenceables(), 5u);
    EXPECT_EQ(loaded.GetNumTracks(), 3u);
    EXPECT_EQ(loaded.GetSequenceableName(4), vyr::String("Break"));
    loaded.SetCurrent(4);
    ASSERT_NE(loaded.GetStep(2, 31), nullptr);
    // The comparison covers the step as a whole, including the pitch, pan and time shift that were
    // given values other than their defaults.
    EXPECT_TRUE(*loaded.GetStep(2, 31) == *original.GetPattern(4)->GetTrack(2)->GetStep(31));
    EXPECT_EQ(loaded.GetPlayer(1)->GetNote(), 50);
    EXPECT_EQ(loaded.GetKeptErrorCount(), 0u);

    struct Case
    {
        const char* attributes;
        std::uint32_t patterns;
        std::uint32_t tracks;
    };
    // In the fourth case each number is accepted alone, but 1024 * 128 * 128 is over 16 million
    // steps, so the product has to be checked as well as the single values. One missing or
    // unreadable size is enough to refuse all three, and the target keeps its own 4 patterns and 2
    // tracks.
    const Case cases[] = {
        {R"(maxNumSteps="16" numTracks="2")", 4, 2},                              // no numPatterns
        {R"(maxNumSteps="100000" numTracks="100000" numPatterns="100000")", 4, 2}, // beyond the limits
        {R"(maxNumSteps="-1" numTracks="2" numPatterns="4")", 4, 2},
        {R"(maxNumSteps="1024" numTracks="128" numPatterns="128")", 4, 2}, // each within, the bank beyond
        {R"(maxNumSteps="16" numTracks="2" numPatterns="x")", 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const std::string xml = std::string("<StepSequencer Name=\"S\" ") + c.attributes +
                                "><Pattern><Track><Step State=\"1\" id=\"3\"/></Track></Pattern></StepSequencer>";
        tinyxml2::XMLDocument bad;
        ASSERT_EQ(bad.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        StepSequencer target(16, 2, 4);
        // Counting starts after the document and the target exist, so only allocations made during
        // the load are measured.
        vyr::test::AllocationCounter::Arm();
        EXPECT_FALSE(target.LoadStateAndFinish(bad.FirstChildElement(), vyr::ElementLoadContext(),
                                               vyr::DocumentFormat::current));
        vyr::test::AllocationCounter::Disarm();
        // The largest single request stays below 1 MiB. This shows that the sizes are checked
        // before memory is asked for, which a look at the final sizes alone could not tell.
        EXPECT_LT(vyr::test::AllocationCounter::LargestSize(), std::size_t{1} << 20);
        EXPECT_EQ(target.GetNumSequenceables(), c.patterns);
        EXPECT_EQ(target.GetPattern(0)->GetNumTracks(), c.tracks);
        EXPECT_TRUE(target.GetStep(0, 3)->GetState()) << "the patterns it holds are still read";
        // The load returns false and also keeps an error, so a caller that ignores the result can
        // still find out.
        EXPECT_GT(target.GetKeptErrorCount(), 0u);
    }
}

TEST(StepSequencerTest, ExportsWriteEveryTrackAndNeverLoseAnOldFile)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    // Twenty tracks are more than the sixteen of a default bank and more than MIDI has channels,
    // so an export that handles one track per channel would lose the last four.
    StepSequencer sequencer(16, 20, 2);
    for (std::uint32_t track = 0; track < 20; ++track)
    {
        *sequencer.GetPattern(0)->GetTrack(track)->GetStep(track % 16) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
        // Each track gets a key of its own, 60 to 79, so a missing or repeated track can be seen
        // from the notes alone.
        sequencer.GetPlayer(track)->SetNote(static_cast<int>(60 + track));
    }
    const std::filesystem::path file = vyr::test::TemporaryHome() / "pattern.mid";
    ASSERT_TRUE(sequencer.ExportMidiFile(vyr::String(file.string().c_str()), 4, 4, 120.0));

    juce::FileInputStream in(juce::File(file.string()));
    ASSERT_TRUE(in.openedOk());
    vyr::DefaultInputStream stream(&in, false);
    vyr::MidiEventList events;
    vyr::MidiFileInfo info;
    vyr::MidiFileReader(stream).ReadAll(events, info);
    std::vector<int> notes;
    for (const vyr::MidiEvent& event : events)
        if (event.IsNoteOn())
            notes.push_back(event.byte1);
    // Steps are assigned modulo 16, so tracks 0 and 16 both sound on step 0 and the file's order
    // is not the track order. Sorting makes the comparison independent of it.
    std::sort(notes.begin(), notes.end());
    ASSERT_EQ(notes.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(notes[static_cast<std::size_t>(i)], 60 + i) << "every player's note";

    // A write that fails (no tempo can be written) leaves the old file as it was.
    const auto size = std::filesystem::file_size(file);
    // The target is the file written above, so the export must find out that it cannot succeed
    // before it replaces anything.
    EXPECT_FALSE(sequencer.ExportMidiFile(vyr::String(file.string().c_str()), 4, 4, 0.0));
    EXPECT_EQ(std::filesystem::file_size(file), size);
    sequencer.SetCurrent(-1);
    EXPECT_FALSE(sequencer.ExportMidiFile(vyr::String(file.string().c_str()), 4, 4, 120.0));
}

TEST(StepSequencerTest, FourStepsOnSoundEveryHalfSecond)
{
    SequencerSetup setup;
    FourOnTheFloor(*setup.sequencer);
    // Four steps of 6000 samples make 24000, half a second. The run goes 1000 samples past the
    // fourth gap, which may bring in a fifth onset at 96000, so the checks ask for at least four.
    setup.rig.Run(4 * 24000 + 1000);
    const auto onsets = setup.rig.Onsets();
    ASSERT_GE(onsets.size(), 4u);
    // Onsets are measured in the audio and may trail the note-on slightly; 48 samples allow one
    // millisecond.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i]), 24000.0 * i, 48.0) << "onset " << i;
    const auto ons = setup.rig.NoteOns();
    ASSERT_GE(ons.size(), 4u);
    EXPECT_EQ(ons[0].data1, 36);
    // A step velocity of 1.0 is sent as the top MIDI value, 127.
    EXPECT_EQ(ons[0].data2, 127);
}

/** A 16-step groove with a time shift of 0.5 on odd steps, at full depths, for the setup's sequencer. */
void AddSwingGroove(SequencerSetup& setup)
{
    std::string steps;
    for (int i = 0; i < 16; ++i)
        steps += std::string("<Step timeShift=\"") + (i % 2 == 1 ? "0.5" : "0") + "\" velocityShift=\"0\"/>";
    tinyxml2::XMLDocument document;
    const std::string xml = "<Groove Name=\"Groove\" GroovePositionDepth=\"1\" GrooveVelocityDepth=\"1\">"
                            "<GrooveTemplate numSteps=\"16\" resolution=\"16\">" + steps + "</GrooveTemplate></Groove>";
    // A failed assertion here leaves only this helper, not the test that called it, which would
    // then go on without a groove.
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    vyr::Groove& groove = setup.rig.AddGroove();
    ASSERT_TRUE(groove.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                          vyr::DocumentFormat::current));
    // The depths in the document belong to the groove. The sequencer has a position depth of its
    // own, which is set to full as well so that the whole shift of half a step is heard.
    setup.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().groovePositionDepth, 1.0f);
}

TEST(StepSequencerTest, AGrooveAtFullDepthsSwingsEverySecondStep)
{
    SequencerSetup setup;
    FourOnTheFloor(*setup.sequencer, 1);
    AddSwingGroove(setup);
    // The last note checked is step 7, at 7 * 6000 + 3000 = 45000, which lies within the 48500
    // samples played.
    setup.rig.Run(8 * 6000 + 500);
    const auto ons = setup.rig.NoteOns();
    ASSERT_GE(ons.size(), 8u);
    // Times are compared exactly. Step 1 moves from 6000 to 9000, while step 2 stays at 12000.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(ons[i].time, static_cast<std::int64_t>(6000 * i + (i % 2 == 1 ? 3000 : 0))) << "note " << i;
}

TEST(StepSequencerTest, APlayersDepthSetFromAnotherThreadTakesEffectAtTheNextBlock)
{
    // A deferred value waits as pending until the sequencer's block start applies it for every player:
    // track 0's position depth of 0 puts its notes back on the grid, and the player reads 0 after.
    SequencerSetup setup;
    FourOnTheFloor(*setup.sequencer, 1);
    AddSwingGroove(setup);
    vyr::stepseq::TrackPlayer& player = *setup.sequencer->GetPlayer(0);
    player.SetParameterDeferred(vyr::stepseq::TrackPlayer::GetPositionDepthId(), 0.0f, true);
    // Right after the call the old value must still be read. Changing it at once would let the
    // depth move in the middle of a block.
    EXPECT_EQ(player.GetPositionDepth(), 1.0f);
    setup.rig.Run(8 * 6000 + 500);
    EXPECT_EQ(player.GetPositionDepth(), 0.0f);
    const auto ons = setup.rig.NoteOns();
    ASSERT_GE(ons.size(), 8u);
    // The groove itself is still active, so without the player's depth of 0 the odd steps would
    // come 3000 samples later, step 1 at 9000.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(ons[i].time, static_cast<std::int64_t>(6000 * i)) << "note " << i;
}

TEST(StepSequencerTest, AStepEditedBetweenBlocksMovesTheFillsStillToComeInItsWindow)
{
    // Step 0's four fills start every 1,500 samples. Shifted by half a step after the first block (as an
    // editor does, under the lock), the fills still due share the rest of the window, 750 samples apart.
    SequencerSetup setup;
    vyr::stepseq::Track& track = *setup.sequencer->GetPattern(0)->GetTrack(0);
    track.SetCurrentNumSteps(16);
    *track.GetStep(0) = Step(true, 0, 4, 1.0, 0.0, 0.0, 0.0);
    // After 1024 samples only the first fill has sounded; the second is due at 1500.
    setup.rig.Run(1024);
    {
        // The lock is held just for the assignment and is released before the next block is
        // played.
        vyr::ScopedRecursiveLock guard(setup.sequencer->GetLock());
        *track.GetStep(0) = Step(true, 0, 4, 1.0, 0.0, 0.0, 0.5);
    }
    setup.rig.Run(6000 - 1024);
    std::vector<std::int64_t> times;
    for (const Event& on : setup.rig.NoteOns())
        times.push_back(on.time);
    // The shifted window runs from 3000 to 6000, and fills keep their number in it: fill 2 falls
    // at 3000 + 2 * 750 = 4500 and fill 3 at 5250. Fill 1 still comes at 1500, and nothing is
    // sounded again at 3000 or 3750.
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 1500, 4500, 5250}));
}

TEST(StepSequencerTest, PatternsChangedFromAnotherThreadAreNeverPlayedHalfWritten)
{
    SequencerSetup setup;
    FourOnTheFloor(*setup.sequencer, 1);
    // The copy is taken while the pattern is still full and before the thread starts, so that each
    // paste brings back the sixteen steps that a clear removed.
    setup.sequencer->CopyCurrent();
    std::atomic<bool> done{false};
    // The editor alternates between an empty and a full pattern for as long as blocks are played,
    // so changes fall at arbitrary moments of a block.
    std::thread editor(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                if (i % 2 == 0)
                    setup.sequencer->ClearCurrent();
                else
                    setup.sequencer->PasteCurrent();
                std::this_thread::yield();
            }
        });
    setup.rig.Run(200 * SequencerRig::kBlock);
    // The flag has to be set before the join, because the thread leaves its loop only when it sees
    // it.
    done = true;
    editor.join();
    // How many notes sound depends on how the two threads interleave, so only their key is
    // checked. An empty run would pass.
    for (const Event& on : setup.rig.NoteOns())
        EXPECT_EQ(on.data1, 36);
}

/** Adds the step-attribute source `name` beside the sequencer in the program, as a saved program has it. */
vyr::stepseq::StepSequencerEnvelope& AddStepSource(SequencerSetup& setup, const char* name)
{
    // The sequencer is named before the source is added and resolved, as it would be in a saved
    // program.
    setup.sequencer->SetName(vyr::String("StepSequencer"));
    vyr::RegisterModulationElementTypes();
    auto* source = new vyr::stepseq::StepSequencerEnvelope();
    tinyxml2::XMLDocument document;
    const std::string xml = std::string("<StepSequencerEnvelope Name=\"") + name + "\"/>";
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    // Loading from an element is how the source gets its name, and the connections made later
    // refer to it by that name.
    EXPECT_TRUE(source->LoadState(document.RootElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    setup.rig.program->AddControlSignalSource(source);
    // This comes after the source has been placed in the program, because it has to find the
    // sequencer from there; the next check requires that it did.
    source->PostLoad();
    EXPECT_NE(source->GetSequencer(), nullptr);
    return *source;
}

// The source is given as a path that starts at the target, so the number of steps up depends on
// how deep the target sits: two for the keygroup, three for an oscillator inside it.
void Connect(vyr::Element& target, vyr::ParameterId parameter, const char* source)
{
    vyr::ModulationRequest request;
    request.parameterId = parameter;
    request.source = source;
    target.AddConnection(request, true);
}

/** Track 0 of the first pattern, 16 steps long, with the given steps on. */
void SetSteps(StepSequencer& sequencer, const std::vector<std::pair<std::uint32_t, Step>>& steps)
{
    vyr::stepseq::Track& track = *sequencer.GetPattern(0)->GetTrack(0);
    track.SetCurrentNumSteps(16);
    for (const auto& [index, step] : steps)
        *track.GetStep(index) = step;
}

// Sums the squares of the samples from begin up to but not including end. The end is cut to the
// recorded length, so a range beyond the audio gives 0 and does not read past it.
double Energy(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < std::min(end, samples.size()); ++i)
        sum += double{samples[i]} * samples[i];
    return sum;
}

// Counts the places where the signal goes from below zero to zero or above, about one for each
// period of a plain tone. It starts one sample after begin because each test looks back at the
// previous sample. A sample of exactly zero counts once: -1, 0, 1 is one crossing.
std::size_t UpwardCrossings(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    std::size_t crossings = 0;
    for (std::size_t i = begin + 1; i < std::min(end, samples.size()); ++i)
        crossings += samples[i - 1] < 0.0f && samples[i] >= 0.0f ? 1 : 0;
    return crossings;
}

TEST(StepSequencerTest, VoicesItStartsTakeTheirStepsPanAndPitchThroughTheModulationSources)
{
    // Steps of 6000 samples: the first pans hard left, the third hard right and an octave up.
    SequencerSetup setup;
    AddStepSource(setup, "Seq Pan");
    AddStepSource(setup, "Seq Semi");
    Connect(*setup.rig.keygroup, vyr::BasicSynthElement::GetPanId(), "../../Seq Pan");
    // The keygroup's first oscillator is silenced, so the crossings counted below come from the
    // added tone alone.
    setup.rig.keygroup->GetOscillators().front()->SetParameter(vyr::Oscillator::GetGainId(), 0.0f);
    auto tone = std::make_shared<vyr::FmOscillator>(vyr::String("Tone"));
    setup.rig.keygroup->AddOscillator(tone);
    Connect(*tone, vyr::Oscillator::GetPitchId(), "../../../Seq Semi");
    // Steps 1 and 3 stay off, which leaves a gap between the two notes. The run of 23000 samples
    // ends before step 4 would begin at 24000.
    SetSteps(*setup.sequencer, {{0, Step(true, 0, 1, 1.0, -1.0, 0.0, 0.0)}, {2, Step(true, 12, 1, 1.0, 1.0, 0.0, 0.0)}});
    setup.rig.Run(3 * 6000 + 5000);

    const auto& left = setup.rig.audio;
    const auto& right = setup.rig.right;
    // Both windows keep 500 samples away from the ends of their step: 500 to 5500 in step 0, and
    // 12500 to 17500 in step 2, which starts at 12000. Attack and release therefore do not disturb
    // the measurement.
    EXPECT_GT(Energy(left, 500, 5500), 0.0);
    // A thousandth of the energy is 30 dB, so the silent side may carry a small remainder.
    EXPECT_LT(Energy(right, 500, 5500), 1e-3 * Energy(left, 500, 5500));
    EXPECT_GT(Energy(right, 12500, 17500), 0.0);
    EXPECT_LT(Energy(left, 12500, 17500), 1e-3 * Energy(right, 12500, 17500));
    // Each note is counted on the side it is panned to, since the other side holds almost no
    // signal.
    const double first = static_cast<double>(UpwardCrossings(left, 500, 5500));
    const double third = static_cast<double>(UpwardCrossings(right, 12500, 17500));
    // Key 36 is 65.41 Hz, so 5000 samples hold about 6.8 periods. A count can only be whole, hence
    // the tolerance of one.
    EXPECT_NEAR(first, 5000.0 / 48000.0 * 65.41, 1.0) << "key 36";
    // Twelve semitones double the frequency, so the same window should hold about 13.6 periods.
    EXPECT_NEAR(third, 2.0 * first, 1.5) << "an octave up";
}

TEST(StepSequencerTest, PlayingAndSwitchingPatternsAllocatesNothing)
{
    SequencerSetup setup;
    // Both patterns have sixteen tracks with sixteen steps on, but with four fills in one and two
    // in the other, so a switch also changes how many notes are due.
    for (std::uint32_t track = 0; track < 16; ++track)
        for (std::uint32_t step = 0; step < 16; ++step)
        {
            *setup.sequencer->GetPattern(0)->GetTrack(track)->GetStep(step) = Step(true, 0, 4, 0.8, 0.0, 0.0, 0.0);
            *setup.sequencer->GetPattern(1)->GetTrack(track)->GetStep(step) = Step(true, 0, 2, 0.8, 0.0, 0.0, 0.0);
        }
    // Together with resolution 4 this gives steps of 48000 * 240 / (32 * 200) = 1800 samples and,
    // with four fills, sixteen notes every 450 samples.
    setup.rig.tempo = 200.0;
    setup.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().resolution, std::int32_t{4});
    // The event lists are built ahead of the check, so their own memory is not counted.
    const std::vector<Event> record = {vyr::MakeSequencerEvent(EventType::RecordOn, 0)};
    const std::vector<Event> none;
    // These blocks run before counting begins, so whatever is set up by the first notes is already
    // in place.
    setup.rig.Run(20 * SequencerRig::kBlock);
    {
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 32; ++block)
        {
            // Block numbers modulo 2 switch between patterns 0 and 1 on every block. Recording
            // starts at block 3, so most switches happen while it is on.
            setup.sequencer->QueueEvent(vyr::MakeSequencerEvent(EventType::SceneChange, 0, block % 2));
            if (block == 3)
                setup.sequencer->QueueEvent(record[0]);
            setup.rig.Block(none);
        }
    }
    // The record start was really taken up, so the check covered recording too and not playback
    // alone.
    EXPECT_TRUE(setup.sequencer->GetRecord());
}
} // namespace

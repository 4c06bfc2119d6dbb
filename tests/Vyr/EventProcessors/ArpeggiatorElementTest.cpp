// The arpeggiator element: when rebuilds happen relative to the block's events, what passes and what is
// dropped, step recording, the release after a bypass, the saved form with its version conversions and bad
// values, generic ids, the chord re-trigger, and the limits of its reserved lists.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <set>
#include <string>

namespace
{
using vyr::Arpeggiator;
using vyr::Event;
using vyr::EventType;
using vyr::test::arp::ArpController;
using vyr::test::arp::ArpNote;
using vyr::test::arp::ArpRig;

/** Loads an "Arpeggiator" node into a new element as a document loader does. */
std::unique_ptr<Arpeggiator> ArpFromXml(const std::string& xml)
{
    // This is called repeatedly within one test run, so the registration must tolerate repetition.
    // The cases that build an element without an ArpRig call it themselves first.
    vyr::test::arp::RegisterArpeggiatorUnits();
    tinyxml2::XMLDocument document;
    // These are EXPECT checks because gtest's ASSERT macros return without a value, which a
    // function returning a pointer can't do.
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    auto arp = std::make_unique<Arpeggiator>();
    EXPECT_TRUE(arp->LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                        vyr::DocumentFormat::current));
    // The parsed document is destroyed on return, so the callers' checks see only what loading has
    // stored in the element.
    return arp;
}

// Builds a note-on of velocity 100 at offset 0 with an id and a layer of its own, so that a later
// note-off can be matched to the very press it ends and not just to its key.
Event ArpNoteWithId(int key, int id, int layer)
{
    Event event = ArpNote(true, key, 100, 0);
    event.note.noteId.Set(id);
    event.layer = layer;
    return event;
}

// Each case builds its own rig or element, so cases share no playing state and their order doesn't
// matter. New cases should keep to that.
TEST(ArpeggiatorElementTest, Behaviours)
{
    const auto& ids = Arpeggiator::GetParameterIds();
    struct Case
    {
        const char* name;
        // Returns void so that a case can use the ASSERT macros: a failed one leaves only that
        // case's lambda, and the loop at the end goes on with the next case.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"keys at one sample rebuild once: Down starts on the top key",
         []
         {
             ArpRig rig;
             rig.arp->SetParameter(rig.Ids().mode, 1);
             // A sixteenth lasts 6,000 samples here, so 100 samples hold only the step at 0. A
             // rebuild after the first key alone would have started that step on 60.
             rig.Run(100, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 0)});
             ASSERT_EQ(rig.NoteOns().size(), 1u);
             EXPECT_EQ(rig.NoteOns()[0].data1, 64);
         }},
        {"keys at distinct samples: the first rebuild sees the first key alone",
         []
         {
             ArpRig rig;
             rig.arp->SetParameter(rig.Ids().mode, 1);
             // The step at 0 has already played 60 when 64 arrives at 100. The new pattern has no
             // step to show itself in before sample 200, hence the single note-on.
             rig.Run(200, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 100)});
             ASSERT_EQ(rig.NoteOns().size(), 1u);
             EXPECT_EQ(rig.NoteOns()[0].data1, 60);
             EXPECT_EQ(rig.NoteOns()[0].time, 0);
         }},
        {"a setter's rebuild runs before the span that ends at the next event",
         []
         {
             ArpRig rig;
             // Stops 50 samples before the second step. The next block therefore starts at 5,950,
             // its step falls at offset 50 and its event at offset 100.
             rig.Run(5950, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 0)});
             // The step at 6,000 falls before the event at 100 of the next block: it plays the Down pattern.
             rig.arp->SetParameter(rig.Ids().mode, 1);
             // The controller is there only to split the block: it ends the first span at sample
             // 6,050, after the step. A rebuild put off until that event would come too late for
             // the step.
             rig.Block({ArpController(1, 10, 100)});
             const auto ons = rig.NoteOns();
             ASSERT_EQ(ons.size(), 2u);
             EXPECT_EQ(ons[1].time, 6000);
             // This tells the patterns apart: the second step of Up (60, 64) would be 64, while
             // the second step of Down (64, 60) is 60.
             EXPECT_EQ(ons[1].data1, 60);
         }},
        {"controller 64 is dropped, 123 passes; the pedal holds released keys",
         []
         {
             ArpRig rig;
             // The pedal goes down at 10, before the key is released at 20, so the key stays in
             // the pattern and the steps at 0 and 6,000 both sound.
             rig.Run(6000 * 2,
                     {ArpNote(true, 60, 100, 0), ArpController(64, 127, 10), ArpNote(false, 60, 0, 20)});
             EXPECT_EQ(rig.NoteOns().size(), 2u);
             // The pedal comes up at sample 12,000, exactly where the third step is due. The count
             // stays at 2, so the release has to take effect before a step on the same sample.
             rig.Run(6000 * 2, {ArpController(64, 0, 0)});
             EXPECT_EQ(rig.NoteOns().size(), 2u);
             rig.Run(100, {ArpController(123, 0, 10)});
             std::vector<int> controllers;
             for (const Event& event : rig.Seen(EventType::Controller))
                 controllers.push_back(event.data1);
             // Covers the whole run: neither the pedal's press nor its release got through, so
             // notes are held by the arpeggiator alone and not a second time by what follows it.
             EXPECT_EQ(controllers, std::vector<int>{123});
         }},
        {"recording fills steps from played notes and sets the step count",
         [&ids]
         {
             ArpRig rig;
             // Selects controller 1 as the one whose value is stored with the steps. It has to
             // arrive before the notes: the 90 sent at sample 0 is what all three steps take.
             rig.arp->SetParameter(ids.stepCCId, 1);
             rig.arp->SetParameter(ids.record, true);
             rig.Run(600, {ArpController(1, 90, 0), ArpNote(true, 60, 100, 10), ArpNote(true, 64, 127, 20),
                           ArpNote(true, 55, 1, 30)});
             // All of this happens within 600 samples, far less than a step, so these are the
             // played notes passing straight through, in press order and not sorted by pitch.
             EXPECT_EQ(rig.Pitches(), (std::vector<int>{60, 64, 55}));
             // Offsets are semitones from the first recorded note: with 60 as the base, 64 gives 4
             // and 55 gives -5.
             const int offsets[] = {0, 4, -5};
             // Velocities 1 to 127 map onto 0 to 1 as (velocity - 1) / 126: 100 gives 99 / 126 =
             // 0.7857143, 127 gives 1 and 1 gives 0.
             const float levels[] = {0.7857143f, 1.0f, 0.0f};
             for (std::uint32_t step = 0; step < 3; ++step)
             {
                 EXPECT_EQ(rig.arp->GetStep(step).state, 1);
                 EXPECT_EQ(rig.arp->GetStep(step).offset, offsets[step]);
                 EXPECT_FLOAT_EQ(rig.arp->GetStep(step).level, levels[step]);
                 EXPECT_EQ(rig.arp->GetStep(step).cc, 90);
             }
             EXPECT_EQ(rig.arp->GetRecordIndex(), 3);
             // Switching recording off is what takes the record index over as the step count, so
             // the index has to be read while recording is still on.
             rig.arp->SetParameter(ids.record, false);
             EXPECT_EQ(rig.arp->GetNumSteps(), 3);
         }},
        {"leaving the bypass releases held keys with their last note-on's fields, and the pedal",
         []
         {
             ArpRig rig;
             // Keys 60 and 127 stay down with ids and a layer to be recognised by. Key 50 is
             // pressed and let go under the pedal, so only the pedal still holds it.
             rig.Run(100, {ArpNoteWithId(60, 7, 3), ArpNoteWithId(127, 9, -1), ArpController(64, 127, 0),
                           ArpNote(true, 50, 100, 1), ArpNote(false, 50, 0, 2)});
             rig.arp->SetParameterDeferred(vyr::Element::GetBypassId(), true, true);
             // A stretch is rendered with the bypass on so that the element really enters it
             // before the switch back. It also puts the block under test at sample 200.
             rig.Run(100);
             rig.arp->SetParameterDeferred(vyr::Element::GetBypassId(), false, true);
             rig.recorder->seen.clear();
             rig.Block({}, 100);
             std::vector<Event> atStart;
             // Only the first sample of the block counts. Note-ons are left out because a step may
             // start there too, and the case is about the releases.
             for (const Event& event : rig.recorder->seen)
                 if (event.time == 200 && event.type != EventType::NoteOn)
                     atStart.push_back(event);
             // Two note-offs and one controller: key 50 gets no note-off of its own, since its key
             // is already up, and the pedal's release covers it. The order is checked as well,
             // with the notes before the pedal.
             ASSERT_EQ(atStart.size(), 3u);
             EXPECT_EQ(atStart[0].type, EventType::NoteOff);
             EXPECT_EQ(atStart[0].data1, 60);
             EXPECT_EQ(atStart[0].layer, 3);
             EXPECT_EQ(atStart[0].note.noteId.ValueOr(0), 7);
             EXPECT_EQ(atStart[1].data1, 127);
             EXPECT_EQ(atStart[1].note.noteId.ValueOr(0), 9);
             EXPECT_EQ(atStart[2].type, EventType::Controller);
             EXPECT_EQ(atStart[2].data1, 64);
             EXPECT_EQ(atStart[2].data2, 0);
             EXPECT_EQ(atStart[2].port, -1);
             EXPECT_EQ(atStart[2].channel, -1);
         }},
        {"version 0: Resolution 13 loads as 22, and Chord sets Repeat Keys",
         []
         {
             // Without an ArpeggiatorVersion attribute the node counts as version 0. Mode 25 is
             // Chord, which overrides the stored OctaveMode of 0.
             auto arp = ArpFromXml(R"(<Arpeggiator Name="A" Resolution="13" Mode="25" OctaveMode="0"/>)");
             EXPECT_EQ(arp->GetResolution(), 22);
             EXPECT_EQ(arp->GetOctaveMode(), 1);
         }},
        {"version 1: only the octave mode follows the mode",
         []
         {
             // Resolution 13 is kept, as its renumbering applies to version 0 only. The stored
             // OctaveMode of 1 still gives way to 0, because mode 3 is not Chord.
             auto arp = ArpFromXml(
                 R"(<Arpeggiator Name="A" Resolution="13" Mode="3" OctaveMode="1" ArpeggiatorVersion="1"/>)");
             EXPECT_EQ(arp->GetResolution(), 13);
             EXPECT_EQ(arp->GetOctaveMode(), 0);
         }},
        {"version 2: no conversion",
         []
         {
             // The same values as in the version 0 case, so the version attribute alone decides
             // that 13 and 0 are taken as they stand.
             auto arp = ArpFromXml(
                 R"(<Arpeggiator Name="A" Resolution="13" Mode="25" OctaveMode="0" ArpeggiatorVersion="2"/>)");
             EXPECT_EQ(arp->GetResolution(), 13);
             EXPECT_EQ(arp->GetOctaveMode(), 0);
         }},
        {"a missing step state turns that step off; out-of-range values are clamped",
         []
         {
             std::string xml = R"(<Arpeggiator Name="A" ArpeggiatorVersion="2" Mode="77" NumSteps="0" )";
             for (int step = 0; step < Arpeggiator::kMaxSteps; ++step)
                 if (step != 5 && step != 4)
                     xml += "Step" + std::to_string(step) + "State=\"1\" ";
             xml += R"(Step3Offset="99" Step4State="9" Step6Size="7" Step7CC="-4" StepCCId="500"/>)";
             auto arp = ArpFromXml(xml);
             // Steps 5 and 6 differ only in whether a state was written, so the 0 comes from the
             // missing attribute and not from a default for all steps.
             EXPECT_EQ(arp->GetStep(5).state, 0);
             EXPECT_EQ(arp->GetStep(6).state, 1);
             EXPECT_EQ(arp->GetStep(3).offset, 48);
             EXPECT_EQ(arp->GetStep(4).state, 3);
             EXPECT_EQ(arp->GetStep(6).size, 1.0f);
             EXPECT_EQ(arp->GetStep(7).cc, 0);
             EXPECT_EQ(arp->GetMode(), 27);
             EXPECT_EQ(arp->GetNumSteps(), 1);
             EXPECT_EQ(arp->GetStepCCId(), 127);
         }},
        {"a program whose arpeggiator holds bad values loads intact",
         []
         {
             vyr::test::arp::RegisterArpeggiatorUnits();
             tinyxml2::XMLDocument document;
             ASSERT_EQ(document.Parse(R"(<Program Name="Program" ProgramVersion="1"><EventProcessors>
                 <Arpeggiator Name="Arpeggiator" Mode="-3" Resolution="400" Octave="40" NumStrike="0"
                     Step2Offset="-900" Step2Level="nan" Step9State="two" ArpeggiatorVersion="2"/>
                 </EventProcessors><Layers><Layer Name="Layer 1"/></Layers></Program>)"),
                       tinyxml2::XML_SUCCESS);
             vyr::Program program;
             ASSERT_TRUE(program.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                                    vyr::DocumentFormat::current));
             EXPECT_EQ(program.GetLayers().size(), 1u);
             ASSERT_EQ(program.GetEventProcessors().size(), 1u);
             // The cast is unchecked. It relies on the Arpeggiator node being the only event
             // processor in the document, which the size check above confirms.
             const auto* arp = static_cast<const Arpeggiator*>(program.GetEventProcessors()[0]);
             EXPECT_EQ(arp->GetMode(), 0);
             EXPECT_EQ(arp->GetResolution(), 29);
             EXPECT_EQ(arp->GetOctave(), 6);
             EXPECT_EQ(arp->GetNumStrike(), 1);
             EXPECT_EQ(arp->GetStep(2).offset, -48);
             // Both bounds are needed to catch a NaN: each comparison with it is false, so a NaN
             // that got through would fail here, whichever number replaces it.
             EXPECT_GE(arp->GetStep(2).level, 0.0f);
             EXPECT_LE(arp->GetStep(2).level, 1.0f);
             // The text "two" is not a number. The step ends up off, just as if its state were
             // missing.
             EXPECT_EQ(arp->GetStep(9).state, 0);
         }},
        {"saving writes all 640 step attributes and version 2, never the recording state",
         []
         {
             vyr::test::arp::RegisterArpeggiatorUnits();
             Arpeggiator arp(vyr::String("Arpeggiator"));
             arp.SetParameter(Arpeggiator::GetParameterIds().record, true);
             tinyxml2::XMLDocument document;
             vyr::ElementIOContext context;
             arp.SaveState(&document, context);
             const tinyxml2::XMLElement* node = document.FirstChildElement("Arpeggiator");
             ASSERT_NE(node, nullptr);
             int stepAttributes = 0;
             // Counts the names that begin with "Step", since rfind with position 0 matches only
             // at the start. NumSteps therefore doesn't count, and the two settings that share the
             // prefix are excluded by name.
             for (const tinyxml2::XMLAttribute* a = node->FirstAttribute(); a != nullptr; a = a->Next())
                 if (std::string(a->Name()).rfind("Step", 0) == 0 && std::string(a->Name()) != "StepLength" &&
                     std::string(a->Name()) != "StepCCId")
                     ++stepAttributes;
             EXPECT_EQ(stepAttributes, 640);
             EXPECT_EQ(node->Attribute("Record"), nullptr);
             EXPECT_EQ(node->Attribute("RecordIndex"), nullptr);
             // The version has to be written, because a node without it is read as version 0 and
             // its resolution and octave mode would be converted on the next load.
             EXPECT_STREQ(node->Attribute("ArpeggiatorVersion"), "2");
             // Written even for a step nobody has edited: a missing state loads as off, so leaving
             // out defaults would silence the step in the copy below.
             EXPECT_STREQ(node->Attribute("Step5State"), "1");
             // And back: a copy plays the same steps.
             Arpeggiator copy;
             ASSERT_TRUE(
                 copy.LoadStateAndFinish(node, vyr::ElementLoadContext(), vyr::DocumentFormat::current));
             EXPECT_EQ(copy.GetStep(5).state, 1);
             EXPECT_EQ(copy.GetName().Get(), vyr::String("Arpeggiator"));
         }},
        {"generic id 6 is StepLength, 12 passes through",
         []
         {
             vyr::test::arp::RegisterArpeggiatorUnits();
             Arpeggiator arp;
             const auto generic = vyr::Element::GetGenericIds();
             EXPECT_EQ(arp.ResolveParameterId(generic.GetId(6)), Arpeggiator::GetParameterIds().stepLength);
             EXPECT_EQ(arp.ResolveParameterId(generic.GetId(2)), Arpeggiator::GetParameterIds().mode);
             // An id with no counterpart in the arpeggiator comes back unchanged, not as an error
             // or an empty id.
             EXPECT_EQ(arp.ResolveParameterId(generic.GetId(12)), generic.GetId(12));
             // Setting by the generic id and reading by the arpeggiator's own id shows that
             // SetParameter resolves ids too, and that both lead to the same value.
             arp.SetParameter(generic.GetId(6), 0.5f);
             EXPECT_EQ(arp.GetParameter<float>(Arpeggiator::GetParameterIds().stepLength), 0.5f);
         }},
        {"a further key joins a sounding chord at once, with the blended velocity",
         []
         {
             ArpRig rig;
             rig.arp->SetParameter(rig.Ids().mode, static_cast<std::int32_t>(Arpeggiator::kChord));
             rig.arp->SetParameter(rig.Ids().octaveMode, static_cast<std::int32_t>(Arpeggiator::kRepeatKeys));
             rig.Run(ArpRig::kBlock, {ArpNote(true, 60, 100, 0)});
             // Key 64 arrives between two steps, 300 samples into the second block.
             rig.Block({ArpNote(true, 64, 100, 300)});
             const auto ons = rig.NoteOns();
             // Two note-ons in all: only the new key starts, and 60, which is already sounding, is
             // not struck again.
             ASSERT_EQ(ons.size(), 2u);
             EXPECT_EQ(ons[1].time, ArpRig::kBlock + 300);
             EXPECT_EQ(ons[1].data1, 64);
             EXPECT_EQ(ons[1].data2, 113);
         }},
        {"in Up a further key waits for its step",
         []
         {
             ArpRig rig;
             rig.Run(ArpRig::kBlock, {ArpNote(true, 60, 100, 0)});
             rig.Block({ArpNote(true, 64, 100, 300)});
             // The counterpart of the chord case with the same timing: here the key only changes
             // the pattern, and no step falls in the second block to play it.
             EXPECT_EQ(rig.NoteOns().size(), 1u);
         }},
        {"a chord position past the last chord after a rebuild wraps to the chord count",
         []
         {
             ArpRig rig;
             rig.arp->SetParameter(rig.Ids().mode, static_cast<std::int32_t>(Arpeggiator::kChord));
             rig.arp->SetParameter(rig.Ids().octaveMode,
                                   static_cast<std::int32_t>(Arpeggiator::kRepeatPattern));
             // Gives two chords, 60 64 67 and 72 76 79. The first sounds at sample 0, which leaves
             // the position on the second, index 1.
             rig.arp->SetParameter(rig.Ids().octave, 1);
             rig.Run(100, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 0), ArpNote(true, 67, 100, 0)});
             // Now just one chord is left, so index 1 lies past the end and has to wrap: 1 modulo
             // 1 is 0.
             rig.arp->SetParameter(rig.Ids().octave, 0);
             // Drops the first chord's notes. Otherwise they would satisfy the final comparison
             // even if the step at 6,000 played nothing.
             rig.recorder->seen.clear();
             rig.Run(6000);
             std::set<int> chord;
             for (const Event& on : rig.NoteOns())
                 chord.insert(on.data1);
             EXPECT_EQ(chord, (std::set<int>{60, 64, 67}));
         }},
        {"a full sounding-note list ends its oldest notes instead of growing",
         []
         {
             // Only key 0 renders: the test is about the list, not 128 voices.
             ArpRig rig(0, 0);
             rig.arp->SetParameter(rig.Ids().mode, static_cast<std::int32_t>(Arpeggiator::kChord));
             // A step of 1,500 samples at 120 bpm, which makes 1,500 * 120 = 180,000 at 1 bpm and
             // about 180 at 999 bpm.
             rig.arp->SetParameter(rig.Ids().resolution, 28);
             // A length above 1 lets each chord overlap the next, so several chords of 128 notes
             // are in the list at the same time.
             rig.arp->SetParameter(rig.Ids().stepLength, 1.1f);
             std::vector<Event> keys;
             for (int key = 0; key < 128; ++key)
                 keys.push_back(ArpNote(true, key, 100, 0));
             // The first chord sounds 1.1 steps of 1 bpm (198,000 samples); from its next step on (180,000)
             // steps come at 999 bpm, and their chords pile up on it.
             rig.forcedTempo = 1.0f;
             // Ends 100 samples before the second step, so that the fast tempo is in place when
             // that step comes.
             rig.Run(180000 - 100, keys);
             rig.forcedTempo = 999.0f;
             // (The layers' event queue grows past its reserve with chords this dense: the capacity of the
             // arpeggiator's own list is what is checked here.)
             rig.Run(ArpRig::kBlock * 8);
             // The size alone would not show a reallocation that was followed by notes ending. The
             // unchanged capacity does, because a vector that grows past its reserve keeps the
             // larger capacity.
             EXPECT_LE(rig.arp->GetSoundingNoteCount(), Arpeggiator::kMaxSoundingNotes);
             EXPECT_EQ(rig.arp->GetSoundingCapacity(), Arpeggiator::kMaxSoundingNotes);
             // Makes sure the test put enough load on the list: more notes were started than it
             // can hold, by over one full chord.
             EXPECT_GT(rig.NoteOns().size(), Arpeggiator::kMaxSoundingNotes + 128);
             // The first chord's notes end early, at the step that found the list full.
             std::size_t endedEarly = 0;
             for (const Event& off : rig.NoteOffs())
                 if (off.time > 180000 && off.time < 198000 && off.data1 % 2 == 0)
                     ++endedEarly;
             EXPECT_GT(endedEarly, 0u);
         }},
        {"a groove deeper than its range never stalls the clock",
         []
         {
             ArpRig rig;
             rig.arp->SetParameter(rig.Ids().grooveAmount, 4.0f);
             // Every second step would come before the one ahead of it: it comes one sample after it instead.
             rig.Run(6000 * 8, {ArpNote(true, 60, 100, 0)});
             const auto ons = rig.NoteOns();
             // Eight even sixteenths would fit into these 48,000 samples. With this groove five
             // notes start: the first alone, then two pairs whose notes are one sample apart.
             ASSERT_EQ(ons.size(), 5u);
             EXPECT_EQ(ons[2].time, ons[1].time + 1);
             EXPECT_EQ(ons[4].time, ons[3].time + 1);
         }},
    };
    for (const Case& c : cases)
    {
        // Adds the case's name to each failure message, as the line numbers alone don't tell which
        // entry of the table was running.
        SCOPED_TRACE(c.name);
        c.run();
    }
}
} // namespace

// Phrases: ordering, ids, the play end, removal over the loop, the document form (with documents out of
// order, damaged numbers and more events than fit) and the MIDI messages of an export at 120 bpm and 48 kHz.
#include "Vyr/StepSequencer/Sequence.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <sstream>
#include <string>

namespace
{
using vyr::Sequence;
using vyr::SequenceEvent;

// Mind the order of the arguments: controller number, position, value. The note constructor used
// below takes note, position, length, velocity, and the one with two doubles makes a pitch bend
// from position and bend.
SequenceEvent Controller(int cc, double at, double value)
{
    SequenceEvent event;
    event.SetControlChange(cc, at, value);
    return event;
}

/** "L<length> E<playEnd>" and each event as <kind><number>@<position>#<id>. */
std::string Describe(const Sequence& sequence)
{
    // The stream's default format has six significant digits and drops trailing zeros, so 2.0
    // prints as "2" and a third as "0.333333". The expected texts below rely on that.
    std::ostringstream text;
    text << "L" << sequence.GetLength() << " E" << sequence.GetPlayEnd();
    for (const SequenceEvent& event : sequence.GetEvents())
    {
        switch (event.type)
        {
        case SequenceEvent::Type::Note:
            text << " N" << event.note << ":" << event.length << ":" << event.velocity;
            break;
        case SequenceEvent::Type::ControlChange:
            text << " C" << event.cc << ":" << event.value;
            break;
        case SequenceEvent::Type::PitchBend:
            text << " B" << event.bend;
            break;
        default:
            text << " I";
            break;
        }
        text << "@" << event.position << "#" << event.id;
    }
    return text.str();
}

// Returns void so that the fatal check can leave before the root element is used. That only leaves
// this helper: the calling test carries on and fails at its comparison.
void LoadXml(Sequence& sequence, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    sequence.Load(*document.FirstChildElement());
}

TEST(SequenceTest, OperationsKeepOrderIdsAndPlayEnd)
{
    struct Case
    {
        const char* what;
        std::function<void(Sequence&)> make;
        const char* expected;
    };
    // The number after E is how many events lie before the loop length, which is also the index of
    // the first one that does not play. An event at exactly the length is outside: notes at 0, 1,
    // 2, 3 in two beats give 2.
    const Case cases[] = {
        {"a new sequence", [](Sequence&) {}, "L1 E0"},
        {"notes at 0..3 in two beats: the play end is the note at 2",
         [](Sequence& s)
         {
             s.SetLength(2.0);
             for (int i = 0; i < 4; ++i)
                 s.AddEvent(SequenceEvent(60 + i, i, 0.5, 1.0));
         },
         "L2 E2 N60:0.5:1@0#0 N61:0.5:1@1#1 N62:0.5:1@2#2 N63:0.5:1@3#3"},
        {"a controller at 1.5 is inside, one at 2.5 after the note at 2 outside",
         [](Sequence& s)
         {
             s.SetLength(2.0);
             for (int i = 0; i < 4; ++i)
                 s.AddEvent(SequenceEvent(60 + i, i, 0.5, 1.0));
             // The controller at 1.5 is sorted between the notes with ids 1 and 2 but takes the
             // next free id, 4, and moves the play end from 2 to 3. The one at 2.5 leaves the play
             // end alone.
             s.AddEvent(Controller(7, 1.5, 0.5));
             s.AddEvent(Controller(7, 2.5, 0.5));
         },
         "L2 E3 N60:0.5:1@0#0 N61:0.5:1@1#1 C7:0.5@1.5#4 N62:0.5:1@2#2 C7:0.5@2.5#5 N63:0.5:1@3#3"},
        {"equal positions keep the order added",
         [](Sequence& s)
         {
             s.AddEvent(SequenceEvent(64, 0.5, 0.1, 0.5));
             s.AddEvent(SequenceEvent(60, 0.5, 0.1, 0.5));
             // Added last but earliest in time, so it comes first and keeps id 2.
             s.AddEvent(SequenceEvent(0.25, -1.0));
         },
         "L1 E3 B-1@0.25#2 N64:0.1:0.5@0.5#0 N60:0.1:0.5@0.5#1"},
        {"copies take the target's ids",
         [](Sequence& s)
         {
             // Uses up the target's ids 0 to 2, so the copied events must come in as 3 and 4
             // instead of 7 and 9, the ids they have in the source.
             for (int i = 0; i < 3; ++i)
                 s.AddEvent(SequenceEvent(i));
             Sequence source;
             for (int i = 0; i < 7; ++i)
                 source.AddEvent(SequenceEvent(50, 0.0, 1.0, 0.0));
             source.Clear();
             source.AddEvent(SequenceEvent(40, 0.0, 1.0, 0.5)); // id 7
             source.AddEvent(Controller(1, 0.25, 0.5));          // id 8
             source.AddEvent(SequenceEvent(41, 0.5, 1.0, 0.5)); // id 9
             // Removes the range from 0.2 to 0.3, which holds only the controller at 0.25. The
             // source's ids then have a gap that must not show in the target.
             source.RemoveEvents(0.2, 0.1);
             source.SetLength(4.0);
             s = source;
         },
         "L4 E2 N40:1:0.5@0#3 N41:1:0.5@0.5#4"},
        {"clear then add continues the ids",
         [](Sequence& s)
         {
             s.AddEvent(SequenceEvent(60, 0.0, 1.0, 1.0));
             s.AddEvent(SequenceEvent(61, 0.0, 1.0, 1.0));
             s.Clear();
             s.AddEvent(SequenceEvent(62, 0.0, 1.0, 1.0));
         },
         "L1 E1 N62:1:1@0#2"},
        {"removing over the loop end wraps to its start",
         [](Sequence& s)
         {
             s.SetLength(4.0);
             for (double at : {0.0, 0.4, 0.5, 1.0, 3.4, 3.5, 3.9})
                 s.AddEvent(SequenceEvent(60, at, 0.1, 1.0));
             // The range 3.5 to 4.5 splits at the loop end into 3.5 to 4 and 0 to 0.5. The start
             // is included and the end is not: 3.5, 3.9, 0 and 0.4 go, while 0.5 stays.
             EXPECT_TRUE(s.RemoveEvents(3.5, 1.0));
         },
         "L4 E3 N60:0.1:1@0.5#2 N60:0.1:1@1#3 N60:0.1:1@3.4#4"},
        {"removing the whole loop keeps an event at exactly its length",
         [](Sequence& s)
         {
             s.SetLength(2.0);
             s.AddEvent(SequenceEvent(60, 0.0, 1.0, 1.0));
             s.AddEvent(Controller(1, 1.0, 1.0));
             s.AddEvent(SequenceEvent(62, 2.0, 1.0, 1.0));
             EXPECT_TRUE(s.RemoveEvents(0.0, 2.0));
             // The same call again returns false because nothing is left in the range. The result
             // tells whether any event was removed.
             EXPECT_FALSE(s.RemoveEvents(0.0, 2.0));
         },
         "L2 E0 N62:1:1@2#2"},
        {"a length of 0, -4 or nan plays nothing and removes nothing",
         [](Sequence& s)
         {
             s.AddEvent(SequenceEvent(60, 0.0, 1.0, 1.0));
             // The event at 0 lies inside the range asked for, so only the unusable length can
             // keep it from being removed.
             for (double bad : {0.0, -4.0, std::nan("")})
             {
                 s.SetLength(bad);
                 EXPECT_FALSE(s.IsPlayable());
                 EXPECT_FALSE(s.RemoveEvents(0.0, 1.0));
             }
             // Ends on a plain 0 so that the expected text has a definite length.
             s.SetLength(0.0);
         },
         "L0 E0 N60:1:1@0#0"},
        {"the event form and the older note form",
         [](Sequence& s)
         {
             // Note -5 is raised to 0, and the length and velocity it lacks become 0. The element
             // called note loads like an event of type Note.
             LoadXml(s, R"(<Sequence name="A" length="4">
                 <event type="Note" position="1" note="-5"/>
                 <note position="2" note="60" length="0.5" velocity="0.8"/>
                 <event type="ControlChange" position="2.5" cc="7" value="0.25"/>
                 <event type="PitchBend" position="3" bend="-0.5"/></Sequence>)");
         },
         "L4 E4 N0:0:0@1#0 N60:0.5:0.8@2#1 C7:0.25@2.5#2 B-0.5@3#3"},
        {"rejected types keep their slot as it was",
         [](Sequence& s)
         {
             // An unknown type, a missing type, a type in the wrong case and an unknown element
             // each still add an event. It has the Invalid type and position 0 instead of the
             // given 1, takes an id and counts towards the play end.
             LoadXml(s, R"(<Sequence length="2"><event type="Invalid" position="1"/><event position="1"/>
                 <event type="note" position="1"/><step position="1"/></Sequence>)");
         },
         "L2 E4 I@0#0 I@0#1 I@0#2 I@0#3"},
        {"no length is one beat",
         [](Sequence& s) { LoadXml(s, R"(<Sequence><event type="Note" position="0.5" note="3"/></Sequence>)"); },
         "L1 E1 N3:0:0@0.5#0"},
        {"numbers that are no number load as the defaults",
         [](Sequence& s)
         {
             // The length falls back to 1 and the other values to 0, so no infinity or nan reaches
             // the sorting or the play end.
             LoadXml(s, R"(<Sequence length="nan"><event type="Note" position="inf" note="60" length="nan"
                 velocity="-inf"/><event type="PitchBend" position="0.5" bend="nan"/></Sequence>)");
         },
         "L1 E2 N60:0:0@0#0 B0@0.5#1"},
        {"a document out of order is sorted",
         [](Sequence& s)
         {
             // Ids follow the order in the document and the events are sorted by position, so the
             // last element, at 0, comes first with id 3. The note at 5 is kept beyond the loop of
             // 4, which leaves a play end of 3.
             LoadXml(s, R"(<Sequence length="4"><event type="Note" position="3" note="63" length="1" velocity="1"/>
                 <event type="Note" position="1" note="61" length="1" velocity="1"/>
                 <event type="Note" position="5" note="65" length="1" velocity="1"/>
                 <event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)");
         },
         "L4 E3 N60:1:1@0#3 N61:1:1@1#1 N63:1:1@3#0 N65:1:1@5#2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sequence sequence;
        c.make(sequence);
        EXPECT_EQ(Describe(sequence), c.expected);
        // The lookup by id must still find every remaining event after sorting, removal, copying
        // or loading.
        for (const SequenceEvent& event : sequence.GetEvents())
            EXPECT_TRUE(sequence.HasEventId(event.id));
    }
}

TEST(SequenceTest, ABatchLandsAsAddingEachWould)
{
    Sequence one;
    Sequence batched;
    for (Sequence* s : {&one, &batched})
    {
        s->SetLength(4.0);
        for (double at : {0.0, 1.0, 1.0, 2.5, 3.0})
            s->AddEvent(SequenceEvent(60, at, 0.5, 1.0));
    }
    // Out of order on purpose, with positions that tie with existing notes and with each other,
    // one past the loop and one negative. The notes 61 and 64 at 1.0 must land behind the two
    // notes already there, in that order.
    std::vector<SequenceEvent> batch = {SequenceEvent(61, 1.0, 0.5, 1.0), SequenceEvent(62, 0.5, 0.5, 1.0),
                                        SequenceEvent(63, 4.5, 0.5, 1.0), SequenceEvent(64, 1.0, 0.5, 1.0),
                                        SequenceEvent(65, -1.0, 0.5, 1.0), Controller(1, 3.0, 0.5)};
    for (const SequenceEvent& event : batch)
        one.AddEvent(event);
    EXPECT_EQ(batched.AddEvents(batch.data(), batch.size()), batch.size());
    // The description holds positions and ids, so the batch must also hand out its ids in the
    // order given, not in sorted order.
    EXPECT_EQ(Describe(batched), Describe(one));
    Sequence small(3);
    std::vector<SequenceEvent> many(5, SequenceEvent(60, 0.0, 0.5, 1.0));
    // Returns how many events went in: with room for 3, a batch of 5 keeps 3 and counts 2 as
    // dropped.
    EXPECT_EQ(small.AddEvents(many.data(), many.size()), 3u);
    EXPECT_EQ(small.GetNumDropped(), 2u);
}

TEST(SequenceTest, NamesAndLengthsSaveWithSixDecimalsAndLoadBack)
{
    Sequence sequence;
    sequence.SetLength(2.5);
    sequence.AddEvent(SequenceEvent(60, 0.125, 0.5, 1.0 / 3.0));
    sequence.AddEvent(Controller(11, 1.0, 0.5));
    sequence.AddEvent(SequenceEvent(1.5, 1.0));
    // An event made from a single integer has the Invalid type and position 0, so it sorts to the
    // front. Its 7 is not written.
    sequence.AddEvent(SequenceEvent(7));
    tinyxml2::XMLDocument document;
    sequence.Save(document);
    // No file and compact mode: the text goes to memory without line breaks or indentation, so it
    // can be compared as one string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    EXPECT_EQ(std::string(printer.CStr()),
              "<Sequence name=\"\" length=\"2.500000\">"
              "<event type=\"Invalid\" position=\"0.000000\"/>"
              "<event type=\"Note\" position=\"0.125000\" note=\"60\" length=\"0.500000\" velocity=\"0.333333\"/>"
              "<event type=\"ControlChange\" position=\"1.000000\" cc=\"11\" value=\"0.500000\"/>"
              "<event type=\"PitchBend\" position=\"1.500000\" bend=\"1.000000\"/></Sequence>");
    Sequence loaded;
    loaded.Load(*document.FirstChildElement());
    EXPECT_TRUE(loaded.GetName().IsEmpty());
    // Loading numbers the events afresh in document order: the Invalid event, added last above,
    // now has id 0.
    EXPECT_EQ(Describe(loaded), "L2.5 E4 I@0#0 N60:0.5:0.333333@0.125#1 C11:0.5@1#2 B1@1.5#3");
}

TEST(SequenceTest, RoomIsReservedSoCopiesAndAddsNeverAllocate)
{
    Sequence small(4);
    for (int i = 0; i < 6; ++i)
        small.AddEvent(SequenceEvent(60 + i, i * 0.1, 0.1, 1.0));
    EXPECT_EQ(small.GetNumEvents(), 4u);
    EXPECT_EQ(small.GetNumDropped(), 2u);
    // A document with more events than fit loads the first ones.
    std::string xml = "<Sequence length=\"4\">";
    for (int i = 0; i < 10; ++i)
        xml += "<event type=\"Note\" position=\"" + std::to_string(i * 0.25) + "\" note=\"60\"/>";
    Sequence fromDocument(8);
    LoadXml(fromDocument, xml + "</Sequence>");
    EXPECT_EQ(fromDocument.GetNumEvents(), 8u);
    EXPECT_EQ(fromDocument.GetNumDropped(), 2u);

    Sequence full;
    for (std::size_t i = 0; i < Sequence::kDefaultCapacity; ++i)
        full.AddEvent(SequenceEvent(60, static_cast<double>(i) / 1024.0, 0.1, 1.0));
    Sequence backup;
    // Gives the target a name of its own, so the counted copy below also has to replace a string.
    backup.SetName(vyr::String("Take"));
    {
        vyr::test::ScopedAllocationCheck check;
        backup = full;
        // Makes room first, since a full sequence would just drop the added event and the
        // insertion would go untested. Copying the backup back then fills the sequence to its
        // capacity again.
        full.RemoveEvents(0.0, 1.0);
        full.AddEvent(SequenceEvent(72, 0.5, 0.5, 1.0));
        full = backup;
    }
    EXPECT_EQ(full.GetNumEvents(), Sequence::kDefaultCapacity);
}

TEST(SequenceTest, ExportMessagesFollowTempoAndRate)
{
    Sequence sequence;
    sequence.SetLength(4.0);
    sequence.AddEvent(SequenceEvent(60, 1.0, 0.5, 1.0));
    // Both ends of this note are held at sample 0, so its on and off share that time instead of
    // overflowing the sample count.
    sequence.AddEvent(SequenceEvent(62, -1.0e300, 0.25, 0.5)); // a damaged document's time
    // The bend maps to MIDI's 14 bits, low byte first: -1 is 0/0, 0 is the centre 8192 or 0/64,
    // and 1 is 16383 or 127/127. A bend of 7 is limited to 1.
    for (double bend : {-1.0, 0.0, 1.0, 7.0})
        sequence.AddEvent(SequenceEvent(2.0, bend));
    sequence.AddEvent(Controller(7, 3.0, 0.5));
    std::vector<std::string> text;
    for (const vyr::MidiEvent& event : sequence.MakeMidiEvents(48000.0, 120.0))
        text.push_back(std::to_string(event.timestamp) + ":" + std::to_string(event.status) + "/" +
                       std::to_string(event.byte1) + "/" + std::to_string(event.byte2));
    // A beat is 24000 samples, so the note at beat 1 with length 0.5 runs from 24000 to 36000 and
    // the controller at beat 3 falls on 72000. The statuses are 144 note on, 128 note off, 224
    // pitch bend and 176 control change. A value of 0.5 becomes 63.5, rounded to 64.
    EXPECT_EQ(text, (std::vector<std::string>{"0:144/62/64", "0:128/62/0", "24000:144/60/127", "36000:128/60/0",
                                              "48000:224/0/0", "48000:224/0/64", "48000:224/127/127",
                                              "48000:224/127/127", "72000:176/7/64"}));
}
} // namespace

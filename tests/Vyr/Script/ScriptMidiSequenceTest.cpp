// MIDI events and sequences as scripts see them: the event's masks and nibbles, the searches, insertion
// within reserved room, handles that show a slot of the sequence, the bounds errors, and a loaded file's
// tracks, all in a program's running script with sequences from the real commands.
#include "ScriptCommandRig.h"

#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/MidiSequence.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace vyr::test::script
{
namespace
{
class ScriptMidiSequenceTest : public ::testing::Test
{
  protected:
    /** A sequence of `tracks` tracks with room for `events` each, from the create command, as global `seq`. */
    void Create(int tracks, int events)
    {
        commands.Must("seq = nil\ncreateMidiFile(" + std::to_string(tracks) + ", " + std::to_string(events) +
                      ", function(c) seq = c.midi end)");
        commands.Settle();
        ASSERT_EQ(commands.Run("assert(seq ~= nil, 'no sequence')"), "");
    }

    ScriptCommandRig commands;
};

TEST_F(ScriptMidiSequenceTest, EventsAndSequencesBehaveAsScriptsSeeThem)
{
    Create(2, 2);
    commands.Must("big = nil\ncreateMidiFile(1, 8, function(c) big = c.midi end)");
    commands.Settle();
    RunChunkCases(
        *commands.rig.script,
        {
            // The constructor's masks, the channel before the type, a negative time raised to 0.
            {"local e = vyr.MidiEvent(-5, 17, 149, 200, 64)\n"
             "assert(e.timestamp == 0 and e.channel == 1 and e.type == 144 and e.byte1 == 72 and e.byte2 == 64)",
             nullptr},
            {"local e = vyr.MidiEvent(0, 2, 144, 60, 100)\nassert(e.channel == 2 and e.status == 144 and e.byte1 == 60)",
             nullptr},
            // status and type read the high nibble only; each setter keeps the other nibble.
            {"local e = vyr.MidiEvent(0, 3, 144, 60, 100)\nassert(e.status == 144 and e.type == 144)\n"
             "e.channel = 5\nassert(e.type == 144 and e.channel == 5)\n"
             "e.type = 128\nassert(e.type == 128 and e.channel == 5)\ne.status = 0x1B0\nassert(e.type == 176 and e.channel == 5)",
             nullptr},
            // A written byte keeps its low eight bits, without the constructor's seven-bit mask.
            {"local e = vyr.MidiEvent(0, 0, 144, 60, 100)\ne.byte1 = 200\ne.byte2 = 300\n"
             "assert(e.byte1 == 200 and e.byte2 == 44)",
             nullptr},
            {"local e = vyr.MidiEvent(0, 0, 144, 60, 100)\ne.timestamp = 4", "property 'timestamp' is read only"},
            {"vyr.MidiEvent(0, 0, 144, 60)", "No matching overload found"},
            {"seq.numTracks = 3", "property 'numTracks' is read only"},
            {"assert(seq.numTracks == 2 and seq.format == 1 and seq.division == 960 and seq.ppq == 960)", nullptr},
            {"seq.ppq = 480\nassert(seq.division == 480)\nseq.division = 96\nassert(seq.ppq == 96)", nullptr},
            // The searches over 0, 480, 480, 960.
            {"for _, t in ipairs({960, 480, 0, 480}) do big:insertEvent(1, vyr.MidiEvent(t, 0, 144, t % 128, 1)) end\n"
             "assert(big:getNumEventsForTrack(1) == 4)\n"
             "assert(big:findAt(1, 480) == 2 and big:findNextAt(1, 480) == 4 and big:findPreviousAt(1, 480) == 1)\n"
             "assert(big:findAt(1, 1000) == nil and big:findNextAt(1, 960) == nil)\n"
             "assert(big:findPreviousAt(1, 1000) == nil and big:findPreviousAt(1, 0) == nil and big:findAt(1, -20) == 1)",
             nullptr},
            // Insertion after equal times; an earlier handle shows what now sits in its slot.
            {"local h = big:getEvent(1, 4)\nassert(h.timestamp == 960)\n"
             "big:insertEvent(1, vyr.MidiEvent(480, 1, 128, 9, 9))\n"
             "assert(big:getEvent(1, 4).channel == 1 and big:getEvent(1, 5).timestamp == 960)\n"
             "assert(h.channel == 1 and h.byte1 == 9)\n"
             "h.byte2 = 77\nassert(big:getEvent(1, 4).byte2 == 77)",
             nullptr},
            // A handle inserted into its own track is copied as it was before the move.
            {"local h = big:getEvent(1, 1)\nbig:insertEvent(1, h)\nassert(big:getEvent(1, 2).timestamp == 0)", nullptr},
            // A full track refuses; the others still take their room.
            {"seq:insertEvent(1, vyr.MidiEvent(1, 0, 144, 1, 1))\nseq:insertEvent(1, vyr.MidiEvent(2, 0, 144, 1, 1))\n"
             "seq:insertEvent(1, vyr.MidiEvent(3, 0, 144, 1, 1))",
             "MidiSequence: buffer is full"},
            {"seq:insertEvent(2, vyr.MidiEvent(1, 0, 144, 1, 1))\nseq:insertEvent(2, vyr.MidiEvent(2, 0, 144, 1, 1))\n"
             "assert(seq:getNumEventsForTrack(1) == 2 and seq:getNumEventsForTrack(2) == 2)",
             nullptr},
            // The bounds errors.
            {"seq:getEvent(1, 0)", "MidiSequence: eventIndex out of bounds"},
            {"seq:getEvent(1, 3)", "MidiSequence: eventIndex out of bounds"},
            {"seq:getEvent(0, 1)", "MidiSequence: track out of bounds"},
            {"seq:findAt(3, 0)", "MidiSequence: track out of bounds"},
            {"seq:insertEvent(0, vyr.MidiEvent(0, 0, 144, 1, 1))", "MidiSequence: invalid track number"},
            {"seq:insertEvent(seq.numTracks + 1, vyr.MidiEvent(0, 0, 144, 1, 1))", "MidiSequence: invalid track number"},
            {"vyr.MidiSequence.findAt(nil, 1, 0)", "MidiSequence: invalid MidiSequence"},
            {"seq:insertEvent(1, 5)", "No matching overload found"},
            {"local a, b = seq, big\nlocal x = a == b", "No such operator defined"},
        },
        [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });
}

TEST_F(ScriptMidiSequenceTest, EveryReadOfTheResultIsANewHandleOnTheOneSequence)
{
    commands.Must("cmd = createMidiFile(1, 4, function(c) end)");
    commands.Settle();
    commands.Must("local a, b = cmd.midi, cmd.midi\nassert(rawequal(a, b) == false)\n"
                  "a:insertEvent(1, vyr.MidiEvent(5, 0, 144, 60, 1))\nassert(b:getNumEventsForTrack(1) == 1)");
    // A handle on an event keeps the sequence alive after every other handle has gone.
    commands.Must("ev = cmd.midi:getEvent(1, 1)\ncmd = nil\ncollectgarbage()\ncollectgarbage()\n"
                  "assert(ev.timestamp == 5 and ev.byte1 == 60)");
}

TEST_F(ScriptMidiSequenceTest, AFileOfTwoTrackChunksLoadsIntoTheFirstTrackInTimeOrder)
{
    MidiSequence written;
    written.division = 384;
    written.tracks.resize(2);
    written.tracks[0] = {{0, 0x90, 60, 100}, {400, 0x80, 60, 0}};
    written.tracks[1] = {{100, 0x91, 64, 90}, {400, 0x81, 64, 0}};
    juce::MemoryOutputStream bytes;
    {
        DefaultOutputStream stream(&bytes, false);
        ASSERT_TRUE(written.Save(stream));
    }
    commands.Write("two.mid", std::string(static_cast<const char*>(bytes.getData()), bytes.getDataSize()));
    commands.Must("seq = nil\nloadMidi('" + commands.PathOf("two.mid") + "', function(c) seq = c.midi end)");
    commands.Settle();
    commands.Must("assert(seq.numTracks == 2 and seq.ppq == 384 and seq.format == 1)\n"
                  "assert(seq:getNumEventsForTrack(1) == 4 and seq:getNumEventsForTrack(2) == 0)\n"
                  "local order = {}\nfor i = 1, 4 do order[i] = seq:getEvent(1, i).timestamp end\n"
                  "assert(order[1] == 0 and order[2] == 100 and order[3] == 400 and order[4] == 400)\n"
                  "assert(seq:getEvent(1, 3).channel == 0 and seq:getEvent(1, 4).channel == 1)\n"
                  "seq:insertEvent(1, vyr.MidiEvent(50, 0, 144, 1, 1))\nassert(seq:findAt(1, 50) == 2)");
}
} // namespace
} // namespace vyr::test::script

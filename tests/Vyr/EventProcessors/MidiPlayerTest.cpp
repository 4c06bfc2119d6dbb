// The MIDI player in a program: key-triggered (transposed or on its base note) and with the host's transport,
// looped on its tick clock without drift, channels muted, the releases of every stop, the saved phrase, and
// damaged phrases (non-finite times, lengths below a sample, channels past 15, notes longer than the loop)
// that load and render within their block.
#include "Vyr/EventProcessors/EventProcessorRig.h"
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <optional>
#include <string>
#include <vector>

namespace vyr::test::arp
{
namespace
{
/** A MIDI player read from a phrase document; made before the rig that takes it. */
struct LoadedPlayer
{
    // Wraps the sequence in the player's own element and loads it, so the phrase is in place
    // before the player joins a program.
    explicit LoadedPlayer(const std::string& sequence)
    {
        RegisterArpeggiatorUnits();
        player = new MidiPlayer(String("Player"));
        const auto document = ParseText("<MidiPlayer>" + sequence + "</MidiPlayer>");
        loaded = player->LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current);
    }

    MidiPlayer* player = nullptr;
    bool loaded = false;
};

// LoadedPlayer has to be the first base: its constructor sets the pointer that ProcessorRig is
// given.
struct PlayerRig : LoadedPlayer, ProcessorRig
{
    explicit PlayerRig(const std::string& sequence) : LoadedPlayer(sequence), ProcessorRig(player) {}
};

// One note element, type 0, with time and length in beats. std::to_string writes six decimals, so
// nothing shorter than a millionth of a beat survives.
std::string NoteEntry(double time, int note, double length = 0.25, int channel = 0, int velocity = 100)
{
    return "<Event Time=\"" + std::to_string(time) + "\" Channel=\"" + std::to_string(channel) + "\" Type=\"0\" Note=\"" +
           std::to_string(note) + "\" Velocity=\"" + std::to_string(velocity) + "\" Length=\"" + std::to_string(length) +
           "\"/>";
}

// The length is text so that a test can write "nan" or "1e-12", which a formatted double would
// turn into 0.000000.
std::string Sequence(const std::string& entries, const std::string& length = "4")
{
    return "<Sequence Length=\"" + length + "\">" + entries + "</Sequence>";
}

// Takes the key first and the time second, with a fixed velocity of 100.
Event KeyOn(int key, std::int64_t time)
{
    return ArpNote(true, key, 100, time);
}
Event KeyOff(int key, std::int64_t time)
{
    return ArpNote(false, key, 0, time);
}

constexpr std::int64_t kBeat = 24000; // samples at 120 bpm, 48 kHz

// Notes at beats 0, 1 and 2, each a quarter beat long, in a phrase of four beats. The base note is
// 60, so a triggering key of 64 plays it four semitones up.
const std::string kThreeNotes = Sequence(NoteEntry(0, 60) + NoteEntry(1, 64) + NoteEntry(2, 67));

TEST(MidiPlayer, AnEmptySequenceAndAutoPlayWithoutTransportLetEverythingPass)
{
    // Two ways to have nothing to play: no phrase at all, or auto play with a phrase while the rig
    // reports no transport because transportPlaying is unset.
    for (const bool autoPlay : {false, true})
    {
        PlayerRig rig(autoPlay ? kThreeNotes : Sequence(""));
        rig.player->SetAutoPlay(autoPlay);
        rig.Run(4 * kBeat, {KeyOn(60, 100), ArpController(7, 50, 200), KeyOff(60, 300)});
        EXPECT_FALSE(rig.player->IsPlaying());
        EXPECT_EQ(rig.Onsets(), (std::vector<std::pair<std::int64_t, int>>{{100, 60}})) << "auto play " << autoPlay;
        EXPECT_EQ(rig.Seen(EventType::Controller).size(), 1u);
        EXPECT_EQ(rig.Seen(EventType::NoteOff).size(), 1u);
    }
}

TEST(MidiPlayer, ATransposingKeyPlaysThePhraseFromItsSampleAndItsReleaseStopsIt)
{
    PlayerRig rig(kThreeNotes);
    // Key 64 starts the phrase at 1000 with an offset of 4, and key 70 takes over at 1200 with an
    // offset of 10. The release of 64 at 1300 does nothing, since 64 is no longer the trigger.
    rig.Run(3 * kBeat, {KeyOn(64, 1000), ArpController(1, 9, 1100), KeyOn(70, 1200), KeyOff(64, 1300)});
    EXPECT_EQ(rig.Seen(EventType::Controller).size(), 1u) << "controllers pass";
    // Key 70 restarted it six semitones up at its own sample; the other note events were taken.
    const auto onsets = rig.Onsets();
    ASSERT_EQ(onsets.size(), 4u) << rig.Dump();
    EXPECT_EQ(onsets[0], (std::pair<std::int64_t, int>{1000, 64}));
    EXPECT_EQ(onsets[1], (std::pair<std::int64_t, int>{1200, 70}));
    EXPECT_EQ(onsets[2], (std::pair<std::int64_t, int>{1200 + kBeat, 74}));
    EXPECT_EQ(onsets[3], (std::pair<std::int64_t, int>{1200 + 2 * kBeat, 77}));
    const auto offs = rig.Seen(EventType::NoteOff);
    ASSERT_GE(offs.size(), 1u);
    // Left alone, that note would have lasted until 1000 + kBeat / 4 = 7000.
    EXPECT_EQ(offs[0].time, 1200) << "the restart released the note of the old offset";
    EXPECT_EQ(offs[0].data1, 64);

    // Releasing the triggering key stops it.
    PlayerRig second(kThreeNotes);
    // The key is let go at one and a half beats, so the third note at beat 2 is never reached.
    // Both earlier notes had already ended on their own, which is why the stop adds no release.
    second.Run(3 * kBeat, {KeyOn(62, 0), KeyOff(62, kBeat + kBeat / 2)});
    EXPECT_EQ(second.Onsets().size(), 2u);
    EXPECT_FALSE(second.player->IsPlaying());
    const auto releases = second.Seen(EventType::NoteOff);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].time, kBeat / 4) << "a quarter beat long";
    EXPECT_EQ(releases[1].time, kBeat + kBeat / 4);
}

TEST(MidiPlayer, WithoutTransposeOnlyTheBaseNoteStartsAndStopsIt)
{
    PlayerRig rig(kThreeNotes);
    rig.player->SetTranspose(false);
    // Key 50 passes with its release. Key 60 starts the phrase at 20 and restarts it at kBeat +
    // 100, and its release at 2 * kBeat comes 100 samples before the second note would sound
    // again.
    rig.Run(3 * kBeat, {KeyOn(50, 10), KeyOn(60, 20), KeyOff(50, 30), KeyOn(60, kBeat + 100), KeyOff(60, 2 * kBeat)});
    const auto onsets = rig.Onsets();
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_EQ(onsets[0], (std::pair<std::int64_t, int>{10, 50})) << "another key passes";
    EXPECT_EQ(onsets[1], (std::pair<std::int64_t, int>{20, 60}));
    EXPECT_EQ(onsets[2], (std::pair<std::int64_t, int>{kBeat + 20, 64}));
    EXPECT_EQ(onsets[3], (std::pair<std::int64_t, int>{kBeat + 100, 60})) << "struck again: from the start";
    const auto offs = rig.Seen(EventType::NoteOff);
    ASSERT_EQ(offs.size(), 4u) << rig.Dump();
    EXPECT_EQ(offs[0].data1, 50);
    EXPECT_EQ(offs[1].time, 20 + kBeat / 4);
    // Its own end would have been at kBeat + 20 + kBeat / 4, well after the restart.
    EXPECT_EQ(offs[2].time, kBeat + 100) << "the note still held goes at the restart";
    EXPECT_EQ(offs[2].data1, 64);
    EXPECT_EQ(offs[3].time, kBeat + 100 + kBeat / 4);
}

TEST(MidiPlayer, EqualTimesPlayInDocumentOrderAndEntriesPastTheLengthNever)
{
    // Two notes share beat 1 in descending order, so sorting by pitch would show. The third sits
    // exactly on the length of 2 and is already outside the phrase.
    PlayerRig rig(Sequence(NoteEntry(1, 62) + NoteEntry(1, 61) + NoteEntry(2, 70), "2"));
    rig.Run(4 * kBeat, {KeyOn(60, 0)});
    EXPECT_EQ(rig.Onsets(), (std::vector<std::pair<std::int64_t, int>>{{kBeat, 62}, {kBeat, 61}}));
    EXPECT_FALSE(rig.player->IsPlaying()) << "the end stops it without Loop";

    // The only note is three beats long, so its release shows that time keeps running after the
    // last entry.
    PlayerRig endless(Sequence(NoteEntry(0, 60, 3), "0"));
    endless.Run(8 * kBeat, {KeyOn(60, 0)});
    EXPECT_TRUE(endless.player->IsPlaying()) << "length 0 never ends";
    ASSERT_EQ(endless.Seen(EventType::NoteOff).size(), 1u);
    EXPECT_EQ(endless.Seen(EventType::NoteOff)[0].time, 3 * kBeat) << "its notes still end on time";
}

TEST(MidiPlayer, LoopsWrapByTheLengthInTicksWithoutDrift)
{
    // 127.3 bpm: a sample is 12,730 ticks, half a beat 144,000,000: the loop is no whole number of samples.
    PlayerRig rig(Sequence("<Event Time=\"0\" Channel=\"0\" Type=\"1\" CC=\"1\" Value=\"5\"/>", "0.5"));
    rig.tempo = 127.3;
    // With the optional set, Block hands the tempo to the context as part of a host transport,
    // here one that stands still.
    rig.transportPlaying = false;
    rig.player->SetLoop(true);
    const std::int64_t perSample = 12730;
    // A beat is 6000 * 48000 = 288,000,000 ticks, whatever the tempo, and half of that is the
    // loop. The tempo only changes the ticks per sample, 100 times the bpm.
    const std::int64_t loopTicks = static_cast<std::int64_t>(0.5 * 6000.0 * 48000.0);
    const int loops = 300;
    // The extra half loop lets the controller that opens loop 300 fall inside the run but not the
    // one after it, hence loops + 1 events.
    rig.Run(static_cast<std::uint64_t>((loops + 0.5) * loopTicks / perSample), {KeyOn(60, 0)});
    const auto controllers = rig.Seen(EventType::Controller);
    ASSERT_EQ(controllers.size(), static_cast<std::size_t>(loops + 1));
    for (int k = 0; k <= loops; ++k)
    {
        // Rounds up to the first sample at or after the tick. Loop 1 is due at 11311.86 and sounds
        // at 11312. Adding 11312 three hundred times would reach 3,393,600, while the tick count
        // gives 3,393,559, so a player that rounds per loop fails here by 41 samples.
        const std::int64_t expected = (k * loopTicks + perSample - 1) / perSample;
        ASSERT_EQ(controllers[static_cast<std::size_t>(k)].time, expected) << "loop " << k;
    }
}

TEST(MidiPlayer, MutedChannelsStopsReleasesAndTransposeOff)
{
    // Both notes outlast the run, so something is held when the phrase restarts. Channel 0 also
    // leaves the pedal down and has moved the bend, which a stop must undo. The entries on channel
    // 3 are the ones to be muted.
    const std::string entries = NoteEntry(0, 60, 8, 0) + NoteEntry(0, 62, 8, 3) +
                                "<Event Time=\"0.5\" Channel=\"0\" Type=\"1\" CC=\"64\" Value=\"100\"/>"
                                "<Event Time=\"0.5\" Channel=\"3\" Type=\"1\" CC=\"64\" Value=\"0\"/>"
                                "<Event Time=\"0.6\" Channel=\"0\" Type=\"2\" Value=\"9000\"/>"
                                "<Event Time=\"0.7\" Channel=\"0\" Type=\"2\" Value=\"8192\"/>";
    PlayerRig rig(Sequence(entries));
    rig.player->SetChannelBypass(3, true);
    // One beat is enough to pass the pedal at 0.5, the bend at 0.6 and its return to centre at
    // 0.7.
    rig.Run(kBeat, {KeyOn(65, 0)});
    EXPECT_EQ(rig.Onsets(), (std::vector<std::pair<std::int64_t, int>>{{0, 65}})) << "channel 4 is muted";
    rig.player->SetTranspose(false);
    // Drops what the first run produced, so that index 0 below is the first event after Transpose
    // was switched off.
    rig.recorder->seen.clear();
    rig.Run(kBeat, {KeyOff(65, 10)});
    // Transpose went off, so the trigger is the base note now: release by the transport of a stop instead.
    rig.player->SetTranspose(true);
    rig.Run(kBeat, {KeyOn(60, 0)});
    const auto controllers = rig.Seen(EventType::Controller);
    const auto bends = rig.Seen(EventType::PitchBend);
    const auto offs = rig.Seen(EventType::NoteOff);
    ASSERT_GE(offs.size(), 2u) << rig.Dump();
    EXPECT_EQ(offs[0].data1, 65) << "without Transpose, the note-off of another key passes";
    EXPECT_EQ(offs[1].data1, 60) << "released with the offset in force: 0 after Transpose went off";
    ASSERT_FALSE(controllers.empty());
    EXPECT_EQ(controllers[0].data1, 64);
    EXPECT_EQ(controllers[0].data2, 0);
    EXPECT_EQ(controllers[0].channel, -1) << "the pedal is let go on every channel";
    ASSERT_FALSE(bends.empty());
    // The centre of 8192 is 64 * 128, so the upper seven bits hold 64.
    EXPECT_EQ(bends[0].data2, 64) << "a centre bend after a moved one still releases it";
    EXPECT_EQ(bends[0].channel, -1);
}

TEST(MidiPlayer, AutoPlayFollowsTheTransportAndFoldsAFarStartIntoTheLoopOnce)
{
    PlayerRig rig(kThreeNotes);
    // Auto play ties the phrase to the transport, so key 40 does not trigger anything here.
    rig.player->SetAutoPlay(true);
    rig.player->SetLoop(true);
    rig.transportPlaying = true;
    rig.position = 4000.5; // beats, far past the 4-beat loop: half a beat into it
    rig.Run(4 * kBeat, {KeyOn(40, 30)});
    const auto onsets = rig.Onsets();
    // The start is folded to beat 0.5, so the note of beat 0 has been missed. The notes of beats 1
    // and 2 follow half a beat and one and a half beats later, and the loop returns to the first
    // after three and a half.
    ASSERT_EQ(onsets.size(), 4u) << rig.Dump();
    EXPECT_EQ(onsets[0], (std::pair<std::int64_t, int>{30, 40})) << "incoming notes pass";
    EXPECT_EQ(onsets[1], (std::pair<std::int64_t, int>{kBeat / 2, 64}));
    EXPECT_EQ(onsets[2], (std::pair<std::int64_t, int>{kBeat / 2 + kBeat, 67}));
    EXPECT_EQ(onsets[3], (std::pair<std::int64_t, int>{kBeat / 2 + 3 * kBeat, 60}));
    // Brings the phrase to 100 samples past beat 1 of the second loop, where its second note has
    // just begun.
    rig.Run(kBeat / 2 + 100);
    EXPECT_EQ(rig.player->GetHeldNoteCount(), 1u);
    rig.transportPlaying = false;
    // One block with the transport stopped is enough to end the phrase and release the note.
    rig.Run(PlayerRig::kBlock);
    EXPECT_FALSE(rig.player->IsPlaying());
    EXPECT_EQ(rig.player->GetHeldNoteCount(), 0u);
    EXPECT_EQ(rig.Seen(EventType::NoteOff).back().data1, 64) << "a stop releases what sounds";
}

TEST(MidiPlayer, DamagedPhrasesLoadAndRenderWithinTheirBlock)
{
    // The first phrase has numbers that are not finite or are huge, and an unknown type. The
    // second loops in far less than one tick, the third names channel 200, and the fourth loops
    // every 2.4 samples with a note that lasts a billion beats.
    const std::vector<std::string> sequences{
        Sequence("<Event Time=\"nan\" Type=\"0\" Note=\"60\" Velocity=\"90\" Length=\"inf\"/>"
                 "<Event Time=\"1e300\" Type=\"0\" Note=\"61\" Velocity=\"90\" Length=\"1\"/>"
                 "<Event Time=\"0\" Type=\"9\"/>",
                 "nan"),
        Sequence(NoteEntry(0, 60) + NoteEntry(0, 61), "1e-12"),
        Sequence(NoteEntry(0, 60, 1, 200), "4"),
        Sequence(NoteEntry(0, 60, 1e9), "0.0001"),
    };
    // With Loop on, the very short lengths would wrap without end inside a block if the player did
    // not limit it, so reaching the checks is part of the test.
    for (const std::string& sequence : sequences)
    {
        PlayerRig rig(sequence);
        ASSERT_TRUE(rig.loaded);
        rig.player->SetLoop(true);
        rig.Run(2 * kBeat, {KeyOn(60, 0)});
        for (const Event& event : rig.recorder->seen)
        {
            // Only notes are checked, because releases of pedal and bend go out on channel -1 by
            // design.
            if (event.type == EventType::NoteOn || event.type == EventType::NoteOff)
            {
                EXPECT_GE(event.channel, 0) << sequence;
                EXPECT_LE(event.channel, 15) << sequence;
            }
        }
        EXPECT_LE(rig.player->GetHeldNoteCount(), MidiPlayer::kHeldNoteCapacity) << sequence;
    }
    // The unusable length gives the default, and the times nan and 1e300 as well as the infinite
    // note length are read as 0. The entries themselves are kept.
    PlayerRig nan(sequences[0]);
    EXPECT_EQ(nan.player->GetLength(), MidiPlayer::kDefaultLength);
    ASSERT_EQ(nan.player->GetSequence().size(), 2u) << "type 9 is skipped";
    EXPECT_EQ(nan.player->GetSequence()[0].time, 0.0);
    EXPECT_EQ(nan.player->GetSequence()[0].length, 0.0);
    EXPECT_EQ(nan.player->GetSequence()[1].time, 0.0);

    PlayerRig wide(sequences[2]);
    wide.Run(kBeat, {KeyOn(60, 0)});
    ASSERT_EQ(wide.Seen(EventType::NoteOn).size(), 1u);
    // Only the low four bits count: 200 is 12 * 16 + 8, so the note sounds on channel 8.
    EXPECT_EQ(wide.Seen(EventType::NoteOn)[0].channel, 200 & 0x0F);
}

TEST(MidiPlayer, NotesLongerThanTheLoopStayWithinTheHeldRoomAndNothingAllocates)
{
    // A note every thousandth of a beat lasting a thousand beats: the held list fills and the earliest goes.
    PlayerRig rig(Sequence(NoteEntry(0, 60, 1000), "0.001"));
    rig.player->SetLoop(true);
    rig.Run(4 * kBeat, {KeyOn(60, 0)});
    EXPECT_EQ(rig.player->GetHeldNoteCount(), MidiPlayer::kHeldNoteCapacity) << rig.Dump().substr(0, 2000);
    EXPECT_GT(rig.Seen(EventType::NoteOff).size(), 0u);
    // Emptied so that the 20 blocks below, with some 427 loops, record far fewer events than the
    // recorder has already held.
    rig.recorder->seen.clear();
    {
        ScopedAllocationCheck check;
        for (int block = 0; block < 20; ++block)
            rig.Block();
    }
    // Once the list is full, each new note releases one old one and the count stays put.
    EXPECT_EQ(rig.player->GetHeldNoteCount(), MidiPlayer::kHeldNoteCapacity);
}

TEST(MidiPlayer, ThePhraseComesBackFromItsSavedForm)
{
    // One entry of each type. Times and lengths go in with six decimals, such as 0.500000, and are
    // expected back in their shortest form, 0.5.
    const std::string entries = NoteEntry(0.5, 60, 0.25, 2, 90) +
                                "<Event Time=\"1\" Channel=\"1\" Type=\"1\" CC=\"7\" Value=\"99\"/>"
                                "<Event Time=\"1.5\" Channel=\"0\" Type=\"2\" Value=\"12000\"/>"
                                "<Event Time=\"2\" Channel=\"0\" Type=\"3\" Value=\"33\"/>";
    PlayerRig rig(Sequence(entries, "3"));
    ElementIOContext context;
    const std::string text = SaveToText(*rig.player, context);
    // Each type writes only its own attributes: Note, Velocity and Length for notes, CC and Value
    // for controllers, Value alone for types 2 and 3.
    EXPECT_NE(text.find("<Sequence Length=\"3\"><Event Time=\"0.5\" Channel=\"2\" Type=\"0\" Note=\"60\" "
                        "Velocity=\"90\" Length=\"0.25\"/><Event Time=\"1\" Channel=\"1\" Type=\"1\" CC=\"7\" "
                        "Value=\"99\"/><Event Time=\"1.5\" Channel=\"0\" Type=\"2\" Value=\"12000\"/><Event "
                        "Time=\"2\" Channel=\"0\" Type=\"3\" Value=\"33\"/></Sequence>"),
              std::string::npos)
        << text;
    MidiPlayer again;
    ASSERT_TRUE(again.LoadState(ParseText(text)->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    // The second save has to match in full, which covers the player's other settings too and not
    // just the sequence.
    EXPECT_EQ(SaveToText(again, context), text);
    EXPECT_EQ(again.GetDescription(), "MIDI Player");
    EXPECT_TRUE(again.GetTranspose()) << "Transpose is on unless the document says otherwise";

    const auto& ids = MidiPlayer::GetParameterIds();
    const auto& generic = Element::GetGenericIds();
    // Generic ids are matched by position, so inserting or reordering a parameter changes what
    // each number reaches. The first five are listed here.
    const std::vector<ParameterId> order{ids.sequenceName, ids.baseNote, ids.transpose, ids.loop, ids.autoPlay};
    for (std::uint32_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(again.ResolveParameterId(generic.GetId(i)), order[i]) << "generic " << i;
    // The sixteen channel switches follow directly, as generic ids 5 to 20.
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ(again.ResolveParameterId(generic.GetId(5 + channel)), ids.channelBypass[channel]);
    // An id past the last mapped one comes back unchanged.
    EXPECT_EQ(again.ResolveParameterId(generic.GetId(21)), generic.GetId(21));
}
} // namespace
} // namespace vyr::test::arp

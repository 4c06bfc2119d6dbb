// The micro tuner in a program: notes moved to the nearest note of their key's pitch with the rest in their
// tune, silent keys, note-offs that follow their note-on's id and note (also across a tuning loaded between
// them), the "Tuning" text in both decimal points, and tunings whose pitches leave the keyboard.
#include "Vyr/EventProcessors/EventProcessorRig.h"
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/MicroTuner.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::test::arp
{
namespace
{
/** Equal temperament with the given tokens in place of the first ones. */
std::string TuningText(const std::vector<std::pair<int, std::string>>& changes, int count = 128)
{
    // Key k gets 100 * k cents, so key 60 reads 6000. A count below 128 leaves the upper keys
    // without a token.
    std::vector<std::string> tokens;
    for (int key = 0; key < count; ++key)
        tokens.push_back(std::to_string(100 * key));
    // The index is not checked, so a changed key must be below count.
    for (const auto& [key, token] : changes)
        tokens[static_cast<std::size_t>(key)] = token;
    std::string text;
    // An empty token leaves two spaces in a row, which is how the tuner sees it. Key 0 cannot be
    // given one this way: the text would still be empty, no separator would follow, and later keys
    // would move down by one.
    for (const std::string& token : tokens)
        text += (text.empty() ? "" : " ") + token;
    return text;
}

// Goes through LoadState, so it serves a new tuner as well as one that is already in a program.
// The tuning is pasted into an attribute unescaped and must not contain quotes or markup.
bool LoadTuning(MicroTuner& tuner, const std::string& tuning)
{
    const auto document = ParseText("<MicroTuner Tuning=\"" + tuning + "\"/>");
    return tuner.LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current);
}

// Makes and loads the tuner apart from the rig, so that it exists before a ProcessorRig needs its
// pointer.
struct LoadedTuner
{
    explicit LoadedTuner(const std::string& tuning)
    {
        RegisterArpeggiatorUnits();
        tuner = new MicroTuner(String("Tuner"));
        loaded = LoadTuning(*tuner, tuning);
    }
    MicroTuner* tuner = nullptr;
    bool loaded = false;
};

// The order of the bases matters: LoadedTuner is constructed first, and ProcessorRig then takes
// the tuner it made. Swapped, the rig would read the pointer before it is set.
struct TunerRig : LoadedTuner, ProcessorRig
{
    explicit TunerRig(const std::string& tuning = TuningText({})) : LoadedTuner(tuning), ProcessorRig(tuner) {}

    std::vector<Event> Notes() const
    {
        std::vector<Event> notes;
        for (const Event& event : recorder->seen)
            if (event.IsNote())
                notes.push_back(event);
        return notes;
    }
};

TEST(MicroTuner, EachKeySoundsOnTheNoteNearestItsPitchWithTheRestInItsTune)
{
    struct Case
    {
        // Pitch in cents as written in the text. The note is the nearest hundred with a tie going
        // up, so 6050 lands on 61. The tune is what remains in semitones: 6049.9 - 6000 = 49.9
        // cents, or 0.499.
        const char* cents;
        int note;
        float tune;
    };
    for (const Case& entry : {Case{"6000", 60, 0.0f}, Case{"6050", 61, -0.5f}, Case{"6049.9", 60, 0.499f},
                              Case{"6049,9", 60, 0.499f}, Case{"6100", 61, 0.0f}})
    {
        TunerRig rig(TuningText({{60, entry.cents}}));
        ASSERT_TRUE(rig.loaded);
        // The note-off is built from its status byte so that it can carry a release velocity of
        // 40.
        rig.Run(512, {ArpNote(true, 60, 100, 10), Event(20, 0x80, 0, 0, 60, 40)});
        const auto notes = rig.Notes();
        ASSERT_EQ(notes.size(), 2u) << entry.cents;
        for (const Event& note : notes)
        {
            EXPECT_EQ(note.data1, entry.note) << entry.cents;
            EXPECT_NEAR(note.note.tune, entry.tune, 1e-4) << entry.cents;
        }
        EXPECT_TRUE(notes[0].note.noteId.HasValue()) << "a note-on without an id gets one";
        // The two fallbacks differ, so two missing ids cannot pass as equal.
        EXPECT_EQ(notes[1].note.noteId.ValueOr(-1), notes[0].note.noteId.ValueOr(-2)) << "its note-off takes it";
        EXPECT_EQ(notes[1].type, EventType::NoteOff);
        EXPECT_EQ(notes[1].data2, 40) << "the release velocity stays";
    }
}

TEST(MicroTuner, SilentKeysVanishOtherEventsPassAndOrderStays)
{
    // Key 61 is silenced by a word that is no number and key 62 by an empty token. The 20 tokens
    // appended after the full 128 must not reach any key.
    TunerRig rig(TuningText({{61, "x"}, {62, ""}}) + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
    rig.Run(512, {ArpNote(true, 61, 100, 1), ArpController(7, 3, 2), ArpNote(true, 60, 100, 3),
                  Event(4, 0x90, 0, 0, 60, 0), ArpNote(false, 61, 0, 5), ArpNote(true, 127, 100, 6)});
    const auto& seen = rig.recorder->seen;
    // Six events went in; the note-on and note-off of silent key 61 are the two that are gone.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, EventType::Controller);
    EXPECT_EQ(seen[1].type, EventType::NoteOn);
    EXPECT_EQ(seen[2].type, EventType::NoteOff) << "a note-on of velocity 0 leaves as a note-off";
    EXPECT_EQ(seen[3].data1, 127) << "tokens past 128 are ignored";
    EXPECT_FALSE(rig.tuner->GetTable()[62].hasValue) << "an empty token silences its key";
}

TEST(MicroTuner, TwoNoteOnsOfOneKeyAndANoteOffAfterANewTuning)
{
    TunerRig rig(TuningText({{60, "6050"}}));
    rig.Run(512, {ArpNote(true, 60, 100, 1), ArpNote(true, 60, 90, 2)});
    // A tuning that silences the key, loaded while it is held: its note-offs still leave, on the note-on's
    // note and id.
    {
        ScopedRecursiveLock guard(rig.program->GetLock());
        ASSERT_TRUE(LoadTuning(*rig.tuner, TuningText({{60, "x"}})));
    }
    // Only the first note-off comes out. It uses up the entry key 60 kept from the first run, so
    // the second is looked up in the new tuning, where the key is silent, as is the new note-on.
    rig.Run(512, {ArpNote(false, 60, 0, 1), ArpNote(false, 60, 0, 2), ArpNote(true, 60, 100, 3)});
    const auto notes = rig.Notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2].type, EventType::NoteOff);
    EXPECT_EQ(notes[2].data1, 61) << "the held key's note-off keeps its note";
    EXPECT_EQ(notes[2].note.noteId.ValueOr(-1), notes[0].note.noteId.ValueOr(-2)) << "the first note-on's id";
    EXPECT_EQ(rig.tuner->GetActiveNoteCount(), 0u);
    EXPECT_EQ(notes.size(), 3u) << "the second note-off found no entry and a silent key: it is dropped";
}

TEST(MicroTuner, PitchesOffTheKeyboardAndNotesOutsideItAreSafe)
{
    // Key 0 falls to note -1 and key 1 far above the range, while keys 2 and 3 have no finite
    // pitch. 12750 rounds up to note 128, just off the keyboard, and 12749 rounds down to 127.
    TunerRig rig(TuningText({{0, "-100"}, {1, "1e9"}, {2, "nan"}, {3, "inf"}, {127, "12750"}, {126, "12749"}}));
    std::vector<Event> events;
    for (int key : {0, 1, 2, 3, 127, 126})
        events.push_back(ArpNote(true, key, 100, key % 100));
    // The times follow the key numbers modulo 100, so key 127 falls at 27 and key 126 at 26. Run
    // walks its events forward and needs them in time order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    rig.Run(512, events);
    std::vector<int> keys;
    for (const Event& note : rig.Notes())
        keys.push_back(note.data1);
    EXPECT_EQ(keys, (std::vector<int>{127})) << "only 12749 cents stays on the keyboard";

    // A note past the keyboard (an arpeggiator can make one) passes as it is.
    rig.context.BeginBlock();
    // The list takes its memory from the context's pool, so it is built and used between
    // BeginBlock and EndBlock. Calling ProcessEvents directly leaves the engine out of it.
    EventList list{ArenaAllocator<Event>(&rig.context.GetSourcePool())};
    list.push_back(ArpNote(true, 132, 100, 0));
    list.push_back(ArpNote(false, 132, 0, 5));
    rig.tuner->ProcessEvents(rig.context, list, 64);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], ArpNote(true, 132, 100, 0));
    rig.context.EndBlock(64);
}

TEST(MicroTuner, TheTuningIsSavedWithAPointWhateverTheSeparatorAndNothingAllocates)
{
    const char before = String::UserDecimalSeparator();
    String::SetUserDecimalSeparator(',');
    TunerRig rig(TuningText({{60, "6049,9"}, {61, "x"}}, 64));
    ElementIOContext context;
    const std::string text = SaveToText(*rig.tuner, context);
    // The separator is shared by the whole process, so it is put back before any check can end the
    // test early.
    String::SetUserDecimalSeparator(before);
    // The comma of the input is saved as a point, with six decimals, and the silent key stays an
    // x.
    EXPECT_NE(text.find(" 5900.000000 6049.900000 x 6200.000000 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 12700.000000\""), std::string::npos) << "keys without a token keep their pitch";

    MicroTuner again;
    ASSERT_TRUE(again.LoadState(ParseText(text)->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    // Saving the loaded copy gives the same text again, so nothing is lost or rounded further on a
    // second pass.
    EXPECT_EQ(SaveToText(again, context), text);
    EXPECT_EQ(again.GetDescription(), "Micro Tuner");

    std::vector<Event> chord;
    for (int key = 0; key < 128; ++key)
        chord.push_back(ArpNote(true, key, 100, 0));
    std::vector<Event> release;
    for (int key = 0; key < 128; ++key)
        release.push_back(ArpNote(false, key, 0, 0));
    // An unmeasured round first, so that the lists grow to the size the same chord needs again
    // inside the check.
    rig.Block(chord);
    rig.Block(release);
    rig.recorder->seen.clear();
    {
        ScopedAllocationCheck check;
        rig.Block(chord);
        rig.Block(release);
    }
    // Each held key was released in the same round, so no entry may remain.
    EXPECT_EQ(rig.tuner->GetActiveNoteCount(), 0u);
}
} // namespace
} // namespace vyr::test::arp

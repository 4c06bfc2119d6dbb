// The phrase track as an element: its sixteen phrases, names, current index (and indices from outside the
// list), saved form and loads, backup, clipboard, clearing and export.
#include "Vyr/EventProcessors/PhraseTrackTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using vyr::Sequence;
using vyr::SequenceEvent;
using vyr::SequencerTrack;
using vyr::String;
using vyr::test::phrase::MakeTrack;

// Receives the track's signals; the Trackable base is what lets it be connected. The index arrives
// unsigned, so a current index of -1 is seen as 4294967295.
struct ChangeListener : vyr::Trackable
{
    void OnCurrent(unsigned index) { currents.push_back(index); }
    void OnSequences() { ++changes; }
    std::vector<unsigned> currents;
    int changes = 0;
};

// The default attribute says 16 whatever number of phrases is put inside, so the count in a
// document can differ from its content. Passing other attributes lets a case leave the number out.
std::string LoadDocument(const std::string& children, const char* attributes = "numPatterns=\"16\"")
{
    return std::string("<SequencerTrack Name=\"T\" ") + attributes + ">" + children + "</SequencerTrack>";
}

// Returns the track's own verdict on whether the document was read intact. A parse error is
// reported without ending the test, so the verdict means something only for well-formed text. The
// document lives just for this call.
bool Load(SequencerTrack& track, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    return track.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                    vyr::DocumentFormat::current);
}

std::string Repeat(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

TEST(SequencerTrackTest, ANewTrackHasSixteenEmptyNamedPhrases)
{
    // MakeTrack hands over a plain pointer, so the test takes ownership here.
    std::unique_ptr<SequencerTrack> track(MakeTrack());
    ASSERT_EQ(track->GetNumSequenceables(), 16u);
    EXPECT_EQ(track->GetCurrent(), 0);
    EXPECT_EQ(track->GetNumSoundingNotes(), 0u);
    EXPECT_FALSE(track->GetRecord()) << "recording waits for a record start";
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        // Default names count from one while indices count from zero: phrase 0 is "Sequence 1".
        EXPECT_EQ(track->GetSequenceableName(i), String("Sequence %1").Arg(i + 1));
        EXPECT_EQ(track->GetSequenceableLength(i), 1.0);
        EXPECT_TRUE(track->IsSequenceableEmpty(i));
    }
    track->SetSequenceableName(2, String("Verse"));
    EXPECT_EQ(track->GetSequenceableName(2), String("Verse"));
    track->SetSequenceableName(2, String(""));
    EXPECT_EQ(track->GetSequenceableName(2), String("Sequence 3"));
    track->SetSequenceableName(2, String());
    EXPECT_EQ(track->GetSequenceableName(2), String("Sequence 3"));

    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    track->SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("SequencerTrack");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Attribute("numPatterns"), "16");
    int count = 0;
    // Empty phrases are written as well, so the count reaches sixteen. Lengths appear as text with
    // six decimals.
    for (const tinyxml2::XMLElement* child = node->FirstChildElement("Sequence"); child != nullptr;
         child = child->NextSiblingElement("Sequence"), ++count)
    {
        EXPECT_STREQ(child->Attribute("name"), "");
        EXPECT_STREQ(child->Attribute("length"), "1.000000");
    }
    EXPECT_EQ(count, 16);
}

TEST(SequencerTrackTest, LoadsGrowTheListAndNeverShrinkIt)
{
    const std::string phrase = "<Sequence name=\"P\" length=\"2\"><event type=\"Note\" position=\"0.5\" note=\"60\" "
                               "length=\"0.25\" velocity=\"1\"/></Sequence>";
    // intact is the result expected from the load, count the size of the list afterwards, and
    // loaded how many phrases from the front then hold events.
    struct Case
    {
        const char* what;
        std::string xml;
        bool intact;
        std::uint32_t count;
        std::uint32_t loaded;
    };
    // A load that is not intact still keeps what it could read. Twenty phrases under a numPatterns
    // of 16 count as intact and grow the list, while three leave it at sixteen. Without the
    // attribute the three phrases are read but the result is false. 200 phrases stop at the
    // track's limit, and a phrase with three events too many is still loaded, as one phrase that
    // is not empty.
    const Case cases[] = {
        {"twenty phrases", LoadDocument(Repeat(phrase, 20)), true, 20, 20},
        {"three phrases", LoadDocument(Repeat(phrase, 3)), true, 16, 3},
        {"no numPatterns", LoadDocument(Repeat(phrase, 3), ""), false, 16, 3},
        {"more phrases than a track holds", LoadDocument(Repeat(phrase, 200)), false, SequencerTrack::kMaxSequences,
         SequencerTrack::kMaxSequences},
        {"more events than a phrase holds",
         LoadDocument("<Sequence length=\"4\">" +
                      Repeat("<event type=\"Note\" position=\"1\" note=\"60\"/>",
                             static_cast<int>(Sequence::kDefaultCapacity) + 3) +
                      "</Sequence>"),
         false, 16, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SequencerTrack> track(MakeTrack());
        EXPECT_EQ(Load(*track, c.xml), c.intact);
        EXPECT_EQ(track->GetNumSequenceables(), c.count);
        // Comparing the two conditions checks both sides at once: phrases below loaded must hold
        // something, and those from there to the end of the list must be empty.
        for (std::uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(!track->IsSequenceableEmpty(i), i < c.loaded) << i;
        // Errors are kept exactly when the load reports that it was not intact, so the count and
        // the return value can't disagree.
        EXPECT_EQ(track->GetKeptErrorCount() > 0, !c.intact);
    }

    // A saved track loads back into a new one whole.
    std::unique_ptr<SequencerTrack> original(MakeTrack());
    ASSERT_TRUE(Load(*original, LoadDocument(Repeat(phrase, 20))));
    // Index 19 lies beyond the sixteen phrases of a new track, so the name survives only if the
    // copy grows its list while loading.
    original->SetSequenceableName(19, String("Last"));
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext io;
    original->SaveState(&saved, io);
    std::unique_ptr<SequencerTrack> copy(MakeTrack());
    ASSERT_TRUE(copy->LoadStateAndFinish(saved.FirstChildElement(), vyr::ElementLoadContext(),
                                         vyr::DocumentFormat::current));
    EXPECT_EQ(copy->GetNumSequenceables(), 20u);
    EXPECT_EQ(copy->GetSequenceableName(19), String("Last"));
    EXPECT_EQ(copy->GetSequenceableLength(19), 2.0);
}

TEST(SequencerTrackTest, AnIndexOutsideTheListMeansNone)
{
    std::unique_ptr<SequencerTrack> track(MakeTrack());
    ChangeListener listener;
    track->CurrentChanged.Connect(&listener, &ChangeListener::OnCurrent);
    track->SetCurrent(-1);
    EXPECT_EQ(track->GetCurrent(), -1);
    track->SetCurrent(9999);
    EXPECT_EQ(track->GetCurrent(), -1);
    track->SetCurrent(3);
    // The second entry comes from 9999, which is turned into -1 before it is announced. It is sent
    // although the current index was already -1, so listeners must expect repeats.
    EXPECT_EQ(listener.currents, (std::vector<unsigned>{4294967295u, 4294967295u, 3u}));

    // Operations on indices beyond the list, and on the current phrase while there is none, do nothing.
    track->SetSequenceableName(16, String("X"));
    // The name given to index 16 is not stored. Asking for it yields the default name built from
    // the index, 16 + 1, and not an error.
    EXPECT_EQ(track->GetSequenceableName(16), String("Sequence 17"));
    EXPECT_EQ(track->GetSequenceableLength(16), 0.0);
    EXPECT_TRUE(track->IsSequenceableEmpty(16));
    track->ClearSequenceable(16);
    tinyxml2::XMLDocument document;
    track->SaveSequenceable(16, document);
    // Saving an index beyond the list adds no element at all, not even an empty one.
    EXPECT_EQ(document.FirstChildElement(), nullptr);
    // Index 3 was still current, so it has to be unset before the calls on the current phrase.
    track->SetCurrent(-1);
    track->BackupCurrent();
    track->RestoreBackup();
    track->CopyCurrent();
    track->PasteCurrent();
    track->ClearCurrent();
    EXPECT_FALSE(track->SaveCurrentSequence(document));
    tinyxml2::XMLDocument sequenceDocument;
    // The element is a well-formed phrase in the shape the load expects, so the refusal can only
    // come from there being no current phrase.
    ASSERT_EQ(sequenceDocument.Parse("<Parent><Sequence length=\"2\"/></Parent>"), tinyxml2::XML_SUCCESS);
    EXPECT_FALSE(track->LoadCurrentSequence(*sequenceDocument.FirstChildElement()));
    EXPECT_FALSE(track->ExportMidiFile(String((vyr::test::TemporaryHome() / "none.mid").string().c_str()), 4, 4,
                                       120.0));
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(track->IsSequenceableEmpty(i));
}

TEST(SequencerTrackTest, PasteWithoutAnyCopyInTheProcessDoesNothing)
{
    // In a process of its own: the clipboard is the process's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if the note added before the paste is still
    // there, 1 if the paste emptied the phrase.
    EXPECT_EXIT(
        {
            std::unique_ptr<SequencerTrack> track(MakeTrack());
            track->GetCurrentSequence()->AddEvent(SequenceEvent(60, 0.0, 0.5, 1.0));
            track->PasteCurrent();
            std::exit(track->IsSequenceableEmpty(0) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SequencerTrackTest, CopyPasteClearAndLoadSinglePhrases)
{
    std::unique_ptr<SequencerTrack> from(MakeTrack());
    std::unique_ptr<SequencerTrack> to(MakeTrack());
    Sequence& source = *from->GetCurrentSequence();
    source.SetLength(2.0);
    source.SetName(String("Riff"));
    // Five events are added and cleared only to use up ids 0 to 4. The first note copied then
    // carries id 5, which differs from the id it must get in the target.
    for (int i = 0; i < 5; ++i)
        source.AddEvent(SequenceEvent(0));
    source.Clear();
    source.AddEvent(SequenceEvent(60, 0.0, 0.5, 1.0)); // id 5
    source.AddEvent(SequenceEvent(62, 2.0, 0.5, 1.0)); // at the length
    // The copy is made in one track and pasted in another, so the clipboard is shared between
    // tracks and not a member of either.
    from->CopyCurrent();
    // This note takes id 0 in the target. The paste replaces it but does not restart the
    // numbering, so the first pasted note gets id 1 and not 0 or 5.
    to->GetCurrentSequence()->AddEvent(SequenceEvent(70, 1.0, 0.5, 1.0)); // id 0
    ChangeListener listener;
    to->SequencesChanged.Connect(&listener, &ChangeListener::OnSequences);
    to->PasteCurrent();
    // The reference is used again after the clear below, so it relies on the phrase being changed
    // in place and not exchanged for another object.
    const Sequence& pasted = *to->GetCurrentSequence();
    ASSERT_EQ(pasted.GetNumEvents(), 2u);
    EXPECT_EQ(pasted.GetEvent(0).note, 60);
    EXPECT_EQ(pasted.GetEvent(0).id, 1u) << "the target's own ids";
    EXPECT_EQ(pasted.GetName(), String("Riff"));
    EXPECT_EQ(pasted.GetLength(), 2.0);
    // Replacing the whole phrase is announced once, not once for each event.
    EXPECT_EQ(listener.changes, 1);

    // Clearing covers positions from zero up to but not including the length: the note at 0.0
    // goes, the one at 2.0 in a phrase of length 2.0 is outside.
    to->ClearCurrent();
    ASSERT_EQ(pasted.GetNumEvents(), 1u) << "an event at the length stays";
    EXPECT_EQ(pasted.GetEvent(0).note, 62);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* parent = document.NewElement("Parent");
    document.InsertEndChild(parent);
    // Saving puts a Sequence element under the parent. LoadCurrentSequence takes that parent,
    // whereas LoadSequenceable further down takes the Sequence element itself.
    ASSERT_TRUE(from->SaveCurrentSequence(*parent));
    to->SetCurrent(5);
    ASSERT_TRUE(to->LoadCurrentSequence(*parent));
    EXPECT_EQ(to->GetCurrentSequence()->GetNumEvents(), 2u);
    to->ClearSequenceable(5);
    EXPECT_EQ(to->GetCurrentSequence()->GetNumEvents(), 1u);
    ASSERT_TRUE(to->LoadSequenceable(7, *parent->FirstChildElement("Sequence")));
    EXPECT_EQ(to->GetSequenceableName(7), String("Riff"));

    const std::filesystem::path file = vyr::test::TemporaryHome() / "phrase.mid";
    ASSERT_TRUE(from->ExportMidiFile(String(file.string().c_str()), 4, 4, 120.0));
    const auto size = std::filesystem::file_size(file);
    // A MIDI header chunk alone takes 14 bytes, so a larger file holds at least something after
    // it.
    EXPECT_GT(size, 14u);
    EXPECT_FALSE(from->ExportMidiFile(String(file.string().c_str()), 4, 4, 0.0)) << "no tempo can be written";
    // An unchanged size shows that the failed export did not open the file for writing and cut it
    // short.
    EXPECT_EQ(std::filesystem::file_size(file), size) << "the old file stays";
}
} // namespace

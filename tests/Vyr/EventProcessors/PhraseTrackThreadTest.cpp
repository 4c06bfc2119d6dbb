// Phrase tracks and the song manager edited from another thread while blocks render and record: every edit
// waits for the lock the audio thread only tries, so a block never sees a phrase half replaced.
#include "Vyr/EventProcessors/PhraseTrackTestSupport.h"

#include "Vyr/EventProcessors/SequenceableManager.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <thread>

namespace
{
using vyr::Event;
using vyr::SequenceEvent;
using vyr::test::phrase::Note;
using vyr::test::phrase::TrackSetup;

TEST(PhraseTrackThreadTest, EditsFromAnotherThreadNeverMeetABlock)
{
    TrackSetup setup;
    // The phrase holds nothing but key 60 and the incoming notes are key 72, so a note-on with
    // another key at the end can only come from damaged data.
    setup.Notes(2.0, {{60, 0.0, 0.25}, {60, 0.5, 0.25}, {60, 1.0, 0.25}, {60, 1.5, 0.25}});
    // The editor clears the phrase in its first step and pastes in its second, so a copy has to
    // exist before the thread starts.
    setup.track->CopyCurrent();
    setup.track->SetParameter(vyr::SequencerBase::GetParameterIds().quantize, false);
    setup.Record(true);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* parent = document.NewElement("Parent");
    document.InsertEndChild(parent);
    // Saved before the thread starts; from then on the editor alone uses the document. Loading one
    // phrase takes the saved child element, loading the current sequence takes its parent.
    setup.track->SaveCurrentSequence(*parent);
    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                // Seven kinds of edit take turns, so clearing, replacing, loading and switching
                // follow each other in a fixed order while their position relative to the blocks
                // varies.
                switch (i % 7)
                {
                case 0:
                    setup.track->ClearCurrent();
                    break;
                case 1:
                    setup.track->PasteCurrent();
                    break;
                case 2:
                    setup.track->RestoreBackup();
                    break;
                case 3:
                    setup.track->LoadSequenceable(1, *parent->FirstChildElement());
                    break;
                case 4:
                    // Dividing by 7 counts full rounds, so the choice alternates: i = 4 selects
                    // phrase 0, i = 11 selects phrase 1, i = 18 phrase 0 again.
                    setup.track->SetCurrent((i / 7) % 2);
                    break;
                case 5:
                    (void)setup.track->IsSequenceableEmpty(0);
                    setup.track->CopyCurrent();
                    break;
                default:
                    setup.track->LoadCurrentSequence(*parent);
                    break;
                }
                std::this_thread::yield();
            }
        });
    for (int block = 0; block < 300; ++block)
    {
        std::vector<Event> played;
        // Recording is requested again in blocks 0, 4, 8 and so on, so that edits keep meeting a
        // track that is asked to record.
        if (block % 4 == 0)
            setup.track->QueueEvent(vyr::MakeSequencerEvent(vyr::EventType::RecordOn, 0));
        played.push_back(Note(true, 72, 100, 10));
        played.push_back(Note(false, 72, 0, 300));
        played.push_back(Event(100, 0xB0, 0, 0, 1, block % 128));
        setup.rig.Block(played);
    }
    // The editor loops until it sees this flag, so it must be set before the join. The join must
    // come before the track and the document leave scope, as the thread uses both by reference.
    done = true;
    editor.join();
    for (const Event& on : setup.rig.NoteOns())
        EXPECT_TRUE(on.data1 == 60 || on.data1 == 72) << on.data1;
}

TEST(PhraseTrackThreadTest, SongEntriesAndScenesAddedWhileTheSongPlays)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    auto* manager = new vyr::SequenceableManager();
    auto* track = new vyr::SequencerTrack();
    vyr::test::seq::SequencerRig rig(std::vector<vyr::EventProcessor*>{manager, track});
    manager->SetParameter(vyr::SequenceableManager::GetParameterIds().mode,
                          std::int32_t{vyr::SequenceableManager::kSong});
    // Phrase 0 plays key 60 and phrase 1 key 62; registration gives scene 0 the first and scene 1
    // the second.
    track->GetSequence(0)->AddEvent(SequenceEvent(60, 0.0, 0.5, 1.0));
    track->GetSequence(1)->AddEvent(SequenceEvent(62, 0.0, 0.5, 1.0));
    manager->AddScene(1);
    manager->AddScene(2);
    track->RegisterWithManager(*manager);
    // Sixteen quarter-beat entries fill beats 0 to 4 with alternating scenes, so the song has
    // something to play before the editor adds more.
    for (int i = 0; i < 16; ++i)
        manager->AddSongEntry(static_cast<std::size_t>(i % 2), i * 0.25, 0.25);
    std::atomic<bool> finished{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                // Far ahead of what plays meanwhile, in the list the audio thread walks.
                manager->AddSongEntry(static_cast<std::size_t>(i % 2), 400.0 + i * 0.25, 0.25);
                // True for i = 0, 50, up to 350, which adds eight scenes on notes 3 to 10. With
                // the two added before, that makes the ten expected below.
                if (i % 50 == 0)
                    manager->AddScene(3 + i / 50);
                std::this_thread::yield();
            }
            finished = true;
        });
    // At least 200 blocks run, and more if the editor is still adding, so its additions keep
    // meeting a playing song.
    for (int block = 0; block < 200 || !finished.load(); ++block)
        rig.Block();
    editor.join();
    EXPECT_EQ(manager->GetNumScenes(), 10u);
    EXPECT_FALSE(rig.NoteOns().empty());
}
} // namespace

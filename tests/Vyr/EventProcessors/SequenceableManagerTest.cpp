// The song and scene manager in a program: scenes started and stopped by trigger notes (latched or held, at
// once or at the next bar), the song played on the host's timeline with its hand-overs and a jump into an
// entry, what passes down the chain in each mode, registration with saved and default indices, its saved
// form and damaged documents, and two phrase tracks switched along a song.
#include "Vyr/EventProcessors/EventProcessorRig.h"
#include "Vyr/EventProcessors/PhraseTrackTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/SequenceableHolder.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::SequenceableManager;
using vyr::SequencerTrack;
using vyr::String;
using vyr::test::phrase::Note;

/** A sequencer seen from the manager: its count, path and current index, and the control events it was
    sent as "<type>:<argument>:<timing>[:<offset>]@<time>". */
class HolderProbe : public vyr::SequenceableHolder
{
  public:
    HolderProbe(const char* holderPath, std::uint32_t count) : path(holderPath), numSequenceables(count) {}
    std::uint32_t GetNumSequenceables() const override { return numSequenceables; }
    String GetSequenceablePath() const override { return String(path.c_str()); }
    String GetSequenceableName(std::uint32_t) const override { return String(); }
    void SetSequenceableName(std::uint32_t, const String&) override {}
    double GetSequenceableLength(std::uint32_t) const override { return 4.0; }
    bool IsSequenceableEmpty(std::uint32_t) const override { return false; }
    std::int32_t GetCurrent() const override { return current; }
    void SaveSequenceable(std::uint32_t, tinyxml2::XMLNode&) const override {}
    bool LoadSequenceable(std::uint32_t, const tinyxml2::XMLElement&) override { return true; }
    void ClearSequenceable(std::uint32_t) override {}
    void SetCurrent(std::int32_t index) override { current = index; }
    // The argument travels in the event's channel and the timing in its port. In the expected
    // texts 266 carries the sequence to select (-1 for none), 258 starts and 259 stops.
    bool QueueEvent(const Event& event) override
    {
        std::string text = std::to_string(static_cast<int>(event.type)) + ":" + std::to_string(event.channel) + ":" +
                           std::to_string(event.port);
        // The offset is written for a start that has one, cut to four characters: 2.0 becomes
        // "2.000000" and then "2.00". A start from the beginning keeps the short form.
        if (event.type == EventType::SequenceStart && vyr::GetStartOffset(event) != 0.0)
            text += ":" + std::to_string(vyr::GetStartOffset(event)).substr(0, 4);
        seen += (seen.empty() ? "" : " ") + text + "@" + std::to_string(event.time);
        return true;
    }
    /** What was sent since the last call. */
    std::string Take()
    {
        std::string taken;
        // Swapping with an empty string returns the text and clears the log in one step, so each
        // check sees just what its own block sent.
        taken.swap(seen);
        return taken;
    }

    std::string path;
    std::uint32_t numSequenceables;
    std::int32_t current = 0;
    std::string seen;
};

// ManagerSetup builds its manager in the initialiser list, so the units have to be registered
// inside this call, before the constructor runs.
SequenceableManager* MakeManager()
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    return new SequenceableManager();
}

/** A manager in a program (with a recorder after it), scene A on key 60 and B on key 62, and two probes:
    the first plays sequence 2 in A and 3 in B, the second has no entry in A. */
struct ManagerSetup
{
    ManagerSetup() : manager(MakeManager()), rig(manager)
    {
        rig.transportPlaying = true;
        manager->AddScene(60, String("A"));
        manager->AddScene(62, String("B"));
        // Adding a sequencer after the scenes gives it a default index in each, equal to the
        // scene's number. That is why the second probe is expected to get sequence 1 in scene B,
        // although nothing here sets it.
        manager->AddSequenceable(&first);
        manager->AddSequenceable(&second);
        // Indices 2 and 3 differ from the defaults 0 and 1, so a test can tell an assigned index
        // from a default one.
        manager->GetScene(0)->SetSequenceableId(&first, 2);
        manager->GetScene(1)->SetSequenceableId(&first, 3);
        manager->GetScene(0)->RemoveSequenceable(&second);
        manager->SceneStarted.Connect(&listener, &Listener::OnStarted);
        // Registration may already have sent something to the probes; dropping it lets the tests
        // compare from an empty log.
        first.Take();
        second.Take();
    }
    void Mode(std::int32_t mode) { manager->SetParameter(SequenceableManager::GetParameterIds().mode, mode); }

    struct Listener : vyr::Trackable
    {
        void OnStarted(unsigned index) { started.push_back(index); }
        std::vector<unsigned> started;
    };

    // Members are destroyed in reverse order, so the probes, declared before the rig, outlive it.
    // The manager pointer must also stay ahead of the rig, whose constructor takes it.
    HolderProbe first{"/Program/First", 4};
    HolderProbe second{"/Program/Second", 4};
    SequenceableManager* manager;
    vyr::test::arp::ProcessorRig rig;
    Listener listener;
};

TEST(SequenceableManagerTest, LiveNotesStartAndStopScenes)
{
    struct Step
    {
        Event note;
        const char* first;
        const char* second;
    };
    struct Case
    {
        const char* what;
        bool latch;
        std::int32_t triggerMode;
        std::vector<Step> steps;
        std::vector<unsigned> started;
    };
    // In the first step, note 60 starts scene A at time 10. The first probe gets sequence 2
    // selected and then a start, in that order. The second has no entry in A, so it gets -1 and a
    // stop. When A stops later, just the first probe is told, since the second has nothing to
    // stop.
    const Case cases[] = {
        {"latched: a second note-on stops, note-offs do nothing",
         true,
         0,
         {{Note(true, 60, 100, 10), "266:2:0@10 258:0:0@10", "266:-1:0@10 259:0:0@10"},
          {Note(false, 60, 0, 20), "", ""},
          {Note(true, 60, 100, 30), "259:0:0@30", ""},
          {Note(true, 60, 100, 40), "266:2:0@40 258:0:0@40", "266:-1:0@40 259:0:0@40"}},
         {0, 0}},
        {"held: the note-off stops, a note-off of another scene does nothing",
         false,
         0,
         {{Note(true, 60, 100, 10), "266:2:0@10 258:0:0@10", "266:-1:0@10 259:0:0@10"},
          {Note(false, 62, 0, 15), "", ""},
          {Note(false, 60, 0, 20), "259:0:0@20", ""}},
         {0}},
        {"another scene's note-on stops the current one first",
         true,
         0,
         {{Note(true, 60, 100, 10), "266:2:0@10 258:0:0@10", "266:-1:0@10 259:0:0@10"},
          {Note(true, 62, 100, 50), "259:0:0@50 266:3:0@50 258:0:0@50", "266:1:0@50 258:0:0@50"}},
         {0, 1}},
        {"next bar: every event carries timing 2",
         true,
         2,
         {{Note(true, 60, 100, 10), "266:2:2@10 258:0:2@10", "266:-1:2@10 259:0:2@10"},
          {Note(true, 60, 100, 20), "259:0:2@20", ""}},
         {0}},
        {"a note of no scene does nothing", true, 0, {{Note(true, 61, 100, 10), "", ""}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case builds a new manager, so a scene left running by one case cannot turn the next
        // case's first note-on into a stop.
        ManagerSetup setup;
        setup.Mode(SequenceableManager::kLive);
        // With latch on, a second note-on of the running scene stops it; with latch off, its
        // note-off does.
        setup.manager->SetParameter(SequenceableManager::GetParameterIds().latch, c.latch);
        // The trigger mode shows up unchanged as the third field of the probes' texts, 0 for at
        // once and 2 for the next bar.
        setup.manager->SetParameter(SequenceableManager::GetParameterIds().triggerMode, c.triggerMode);
        for (const Step& step : c.steps)
        {
            setup.rig.Block({step.note});
            EXPECT_EQ(setup.first.Take(), step.first);
            EXPECT_EQ(setup.second.Take(), step.second);
        }
        // Stops are not reported here: in the latched case the three note-ons start, stop and
        // start scene 0, which gives two entries.
        EXPECT_EQ(setup.listener.started, c.started);
        // This holds for note 61 as well: in live mode a trigger input's note is swallowed even
        // when no scene uses it.
        EXPECT_TRUE(setup.rig.Seen(EventType::NoteOn).empty() && setup.rig.Seen(EventType::NoteOff).empty())
            << "trigger notes go no further";
    }
}

TEST(SequenceableManagerTest, TwoScenesOnOneNoteAlwaysTriggerTheLowerOne)
{
    ManagerSetup setup;
    // This becomes scene 2, on the same note as scene 1.
    setup.manager->AddScene(62, String("Also B"));
    setup.Mode(SequenceableManager::kLive);
    // With latch on, the second round's note-on would stop the scene instead of starting it. Held
    // mode gives one start per round, so the choice between the two scenes is made twice.
    setup.manager->SetParameter(SequenceableManager::GetParameterIds().latch, false);
    for (int round = 0; round < 2; ++round)
        setup.rig.Block({Note(true, 62, 100, 10), Note(false, 62, 0, 20)});
    EXPECT_EQ(setup.listener.started, (std::vector<unsigned>{1, 1}));
}

/** A note on no particular input and channel, as a sequencer before the manager emits it. */
Event AnyInputNote(int key, std::int64_t time)
{
    // Port and channel -1 mark a note as belonging to no input, which is what keeps it from being
    // taken as a trigger even though key 60 is scene A's note.
    Event event = Note(true, key, 100, time);
    event.port = -1;
    event.channel = -1;
    return event;
}

TEST(SequenceableManagerTest, DefaultModePassesEverythingAndOtherInputsAlwaysPass)
{
    ManagerSetup setup;
    // Both notes carry scene A's key, yet in the default mode they reach the recorder and the
    // probe receives nothing.
    setup.rig.Block({Note(true, 60, 100, 10), AnyInputNote(60, 20)});
    EXPECT_EQ(setup.rig.Seen(EventType::NoteOn).size(), 2u);
    EXPECT_EQ(setup.first.Take(), "");
    EXPECT_FALSE(setup.manager->IsSceneActive());
    setup.Mode(SequenceableManager::kLive);
    // The recorder's list keeps growing, so the count goes from 2 to 3 when this one note passes.
    setup.rig.Block({AnyInputNote(60, 20)});
    EXPECT_EQ(setup.rig.Seen(EventType::NoteOn).size(), 3u) << "not the trigger input";
    EXPECT_EQ(setup.first.Take(), "");
}

TEST(SequenceableManagerTest, TheSongStartsScenesOnTheHostTimeline)
{
    struct Case
    {
        const char* what;
        std::vector<std::tuple<std::size_t, double, double>> entries; // scene, start, length
        double jumpTo;                                               // -1: none
        const char* first; // times within their blocks: 24,000 is 46 x 512 + 448, 48,000 is 93 x 512 + 384
    };
    // In the overlap case A would end at 1.5 beats, sample 36,000, which is 70 x 512 + 160. No
    // event at 160 is expected, because B has taken over by then and a late end of A must not stop
    // it. Song starts carry argument 1 where the live ones carry 0.
    const Case cases[] = {
        {"adjacent entries: A's note-off, then B's note-on",
         {{0, 0.0, 1.0}, {1, 1.0, 1.0}},
         -1.0,
         "266:2:0@0 258:1:0@0 259:0:0@448 266:3:0@448 258:1:0@448 259:0:0@384"},
        {"overlapping entries: B takes over and A's note-off is ignored",
         {{0, 0.0, 1.5}, {1, 1.0, 1.0}},
         -1.0,
         "266:2:0@0 258:1:0@0 259:0:0@448 266:3:0@448 258:1:0@448 259:0:0@384"},
        {"a jump into an entry stops the scene before and starts its own at the distance into it",
         {{0, 0.0, 1.0}, {1, 4.0, 4.0}},
         6.0,
         "259:0:0@0 266:3:0@0 258:1:0:2.00@0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ManagerSetup setup;
        setup.Mode(SequenceableManager::kSong);
        // Whatever the parameters say, the song starts at once and counts from the start.
        setup.manager->SetParameter(SequenceableManager::GetParameterIds().triggerMode, std::int32_t{2});
        setup.manager->SetParameter(SequenceableManager::GetParameterIds().latch, true);
        for (const auto& [scene, start, length] : c.entries)
            ASSERT_TRUE(setup.manager->AddSongEntry(scene, start, length));
        if (c.jumpTo >= 0.0)
        {
            // The first block starts scene A at beat 0, and its events are dropped. The block
            // after the jump then shows just the hand-over: a stop for A, sequence 3, and a start
            // 2.00 beats in, as beat 6 lies two beats after B's start at 4.
            setup.rig.Block();
            setup.first.Take();
            setup.rig.position = c.jumpTo;
            setup.rig.Block();
        }
        else
        {
            // 60,000 samples are 2.5 beats, past the end of the last entry at beat 2, so its stop
            // is included. Note 62 would start scene B in live mode; here it must neither trigger
            // nor pass.
            setup.rig.Run(60000, {Note(true, 62, 100, 100)});
        }
        EXPECT_EQ(setup.first.Take(), c.first);
        EXPECT_TRUE(setup.rig.Seen(EventType::TransportStart).empty()) << "no processor after it starts by itself";
        EXPECT_TRUE(setup.rig.Seen(EventType::NoteOn).empty()) << "the song's notes and live trigger notes stay";
    }
}

TEST(SequenceableManagerTest, RegistrationGivesEachSceneAnIndex)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    SequenceableManager manager;
    for (int i = 0; i < 3; ++i)
        manager.AddScene(60 + i);
    SequencerTrack track;
    // Starting away from phrase 0 makes the switch done by the registration visible.
    track.SetCurrent(7);
    std::vector<vyr::SequenceableHolder*> added;
    struct Listener : vyr::Trackable
    {
        std::vector<vyr::SequenceableHolder*>* seen = nullptr;
        void OnAdded(vyr::SequenceableHolder* holder) { seen->push_back(holder); }
    } listener;
    listener.seen = &added;
    manager.SequenceableAdded.Connect(&listener, &Listener::OnAdded);
    track.RegisterWithManager(manager);
    // Registering again must add no second entry and send no second signal.
    track.RegisterWithManager(manager);
    ASSERT_EQ(manager.GetSequenceables().size(), 1u);
    EXPECT_EQ(added.size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager.GetScene(static_cast<std::size_t>(i))->GetSequenceableId(&track), i);
    EXPECT_EQ(track.GetCurrent(), 0) << "switched to the current scene's at once";

    // A sequencer without sequences is given no index in a scene, so there is nothing to switch it
    // to and its initial 0 stays.
    HolderProbe empty("/Empty", 0);
    manager.AddSequenceable(&empty);
    EXPECT_FALSE(manager.GetScene(0)->GetSequenceableId(&empty).has_value());
    EXPECT_EQ(empty.current, 0) << "not switched";
}

std::string Saved(SequenceableManager& manager)
{
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    // The manager writes its own element into the document. The root's count is checked on its own
    // and just the children are printed, so the compared text is free of the root's other
    // attributes.
    manager.SaveState(&document, io);
    // Compact printing leaves out line breaks and indentation, which lets the tests compare the
    // whole text exactly.
    tinyxml2::XMLPrinter printer(nullptr, true);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    EXPECT_NE(node, nullptr);
    // EXPECT_NE reports but does not return, and ASSERT_NE cannot be used in a function that
    // returns a value, so the null case has to leave here before the node is read.
    if (node == nullptr)
        return {};
    EXPECT_STREQ(node->Attribute("numScenes"), std::to_string(manager.GetNumScenes()).c_str());
    for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        child->Accept(&printer);
    return printer.CStr();
}

bool Load(SequenceableManager& manager, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    // Hands on the manager's own verdict; a text that does not parse is reported separately above.
    return manager.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                      vyr::DocumentFormat::current);
}

TEST(SequenceableManagerTest, SavedScenesAndSongLoadBack)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    SequenceableManager manager;
    manager.AddScene(60, String("Verse"));
    manager.AddScene(60, String("Same note"));
    manager.AddScene(64);
    // On the heap so that it can be destroyed while still registered; the kept probe stays alive
    // through the save.
    auto probe = std::make_unique<HolderProbe>("/Program/Track", 16);
    HolderProbe kept("/Program/Kept", 16);
    manager.AddSequenceable(probe.get());
    manager.AddSequenceable(&kept);
    // Scene 1 shares note 60 with scene 0. A song event keeps the scene's note, not its number, so
    // this entry is saved with sceneId 0, while scene 2 with its own note 64 keeps 2.
    manager.AddSongEntry(1, 0.0, 4.0);
    manager.AddSongEntry(2, 4.0, 2.5);
    probe.reset(); // a sequencer that went is not written
    const std::string saved = Saved(manager);
    EXPECT_EQ(saved,
              "<Scenes><Scene name=\"Verse\" note=\"60\"><Sequenceable Source=\"/Program/Kept\" id=\"0\"/></Scene>"
              "<Scene name=\"Same note\" note=\"60\"><Sequenceable Source=\"/Program/Kept\" id=\"1\"/></Scene>"
              "<Scene name=\"\" note=\"64\"><Sequenceable Source=\"/Program/Kept\" id=\"2\"/></Scene></Scenes>"
              "<Song length=\"800.000000\"><SongScene position=\"0.000000\" length=\"4.000000\" sceneId=\"0\"/>"
              "<SongScene position=\"4.000000\" length=\"2.500000\" sceneId=\"2\"/></Song>")
        << "the lower scene of a shared note";

    // Saved indices wait for their sequencer; one beyond its phrases means none.
    SequenceableManager loaded;
    // One of the four song entries survives: position "x" is no number, and ids 2 and -1 name no
    // scene when there are two. The remaining entry refers to scene 1 and so becomes an event on
    // note 50.
    ASSERT_TRUE(Load(loaded, "<SequenceableManager Name=\"M\" Mode=\"2\" numScenes=\"2\"><Scenes>"
                             "<Scene name=\"X\" note=\"48\"><Sequenceable Source=\"/T\" id=\"5\"/>"
                             "<Sequenceable Source=\"/T\" id=\"9999\"/></Scene><Scene note=\"50\"/></Scenes>"
                             "<Song length=\"3\"><SongScene position=\"2\" length=\"2\" sceneId=\"1\"/>"
                             "<SongScene position=\"x\" length=\"2\" sceneId=\"0\"/>"
                             "<SongScene position=\"1\" length=\"2\" sceneId=\"2\"/>"
                             "<SongScene position=\"1\" length=\"2\" sceneId=\"-1\"/></Song></SequenceableManager>"));
    EXPECT_EQ(loaded.GetMode(), SequenceableManager::kSong);
    ASSERT_EQ(loaded.GetNumScenes(), 2u);
    EXPECT_EQ(loaded.GetScene(0)->GetName(), String("X"));
    // A scene saved without a name attribute loads with a null name.
    EXPECT_TRUE(loaded.GetScene(1)->GetName().IsNull());
    const vyr::Sequence& song = *loaded.GetSongTrack().GetCurrentSequence();
    EXPECT_EQ(song.GetLength(), 800.0) << "the saved length is not applied";
    ASSERT_EQ(song.GetNumEvents(), 1u);
    EXPECT_EQ(song.GetEvent(0).note, 50);
    HolderProbe t("/T", 16);
    // The saved indices are matched by path when the sequencer is added. Scene 0 hands over the
    // 9999 as it was saved, although this probe has 16 sequences; scene 1 saved nothing for it and
    // falls back to its own number, 1.
    loaded.AddSequenceable(&t);
    EXPECT_EQ(loaded.GetScene(0)->GetSequenceableId(&t), 9999) << "the last of a repeated source";
    EXPECT_EQ(loaded.GetScene(1)->GetSequenceableId(&t), 1);

    SequenceableManager noCount;
    // A missing numScenes makes the load report false, but the scene and the song entry are still
    // taken over.
    EXPECT_FALSE(Load(noCount, "<SequenceableManager Name=\"M\"><Scenes><Scene note=\"1\"/></Scenes>"
                               "<Song><SongScene position=\"0\" length=\"1\" sceneId=\"0\"/></Song>"
                               "</SequenceableManager>"));
    EXPECT_EQ(noCount.GetNumScenes(), 1u);
    EXPECT_EQ(noCount.GetSongTrack().GetCurrentSequence()->GetNumEvents(), 1u);
}

TEST(SequenceableManagerTest, ASavedIndexBeyondTheTracksPhrasesSelectsNone)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    auto* manager = new SequenceableManager();
    auto* track = new SequencerTrack();
    vyr::test::seq::SequencerRig rig(std::vector<vyr::EventProcessor*>{manager, track});
    // Asked from the track once it sits in the rig, so that the saved Source matches the path
    // under which the track will register.
    const std::string path = track->GetSequenceablePath().CStr();
    ASSERT_TRUE(Load(*manager, "<SequenceableManager Name=\"M\" Mode=\"1\" numScenes=\"1\"><Scenes><Scene note=\"60\">"
                               "<Sequenceable Source=\"" + path + "\" id=\"9999\"/></Scene></Scenes></SequenceableManager>"));
    track->RegisterWithManager(*manager);
    // The index 9999 stays with the scene and turns into no selection at the track, and this
    // happens on registration, before a scene is started.
    EXPECT_EQ(track->GetCurrent(), -1);
    rig.Run(2048, {Note(true, 60, 100, 0)});
    EXPECT_EQ(track->GetCurrent(), -1);
    // The trigger note still starts the track: having no phrase selected and not playing are
    // separate states.
    EXPECT_TRUE(track->IsPlaying());
}

TEST(SequenceableManagerTest, SequencersFindTheirManagerByPath)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    auto* manager = new SequenceableManager();
    // The sequencers look for this name next to themselves, through "../Songs", so it must be set
    // before their PostLoad.
    manager->SetName(String("Songs"));
    manager->AddScene(1);
    manager->AddScene(2);
    auto* track = new SequencerTrack();
    auto* steps = new vyr::stepseq::StepSequencer(16, 2, 4);
    auto* stray = new SequencerTrack();
    vyr::test::seq::SequencerRig rig(std::vector<vyr::EventProcessor*>{manager, track, steps, stray});
    const auto path = vyr::SequencerBase::GetParameterIds().sequenceableManagerPath;
    track->SetParameter(path, String("../Songs"));
    steps->SetParameter(path, String("../Songs"));
    stray->SetParameter(path, String("../Missing"));
    // Setting the path does not register anything in this test; PostLoad looks the manager up. The
    // stray one finds none, stays out of the manager's list and keeps its phrase 0.
    for (vyr::SequencerBase* sequencer : std::vector<vyr::SequencerBase*>{track, steps, stray})
        sequencer->PostLoad();
    track->PostLoad(); // once only
    // The list is compared as a whole, so both a second entry from the repeated PostLoad and the
    // stray sequencer would show.
    EXPECT_EQ(manager->GetSequenceables(), (std::vector<vyr::SequenceableHolder*>{track, steps}));
    EXPECT_EQ(manager->GetScene(1)->GetSequenceableId(steps), 1);

    // Live: scene 1's note switches both to their second pattern or phrase at once.
    manager->SetParameter(SequenceableManager::GetParameterIds().mode, std::int32_t{SequenceableManager::kLive});
    // Note 2 belongs to scene 1, whose default index is 1 for both sequencers.
    rig.Block({Note(true, 2, 100, 0)});
    rig.Block();
    EXPECT_EQ(track->GetCurrent(), 1);
    EXPECT_EQ(steps->GetCurrent(), 1);
    EXPECT_EQ(stray->GetCurrent(), 0);
}

TEST(SequenceableManagerTest, ASongSwitchesPhraseTracksBetweenScenes)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    auto* manager = new SequenceableManager();
    auto* track = new SequencerTrack();
    vyr::test::seq::SequencerRig rig(std::vector<vyr::EventProcessor*>{manager, track});
    manager->SetParameter(SequenceableManager::GetParameterIds().mode, std::int32_t{SequenceableManager::kSong});
    for (int phrase = 0; phrase < 2; ++phrase)
    {
        vyr::Sequence& sequence = *track->GetSequence(phrase);
        // One beat long, so a phrase repeats on each beat of its four-beat scene and gives four
        // note-ons.
        sequence.SetLength(1.0);
        sequence.AddEvent(vyr::SequenceEvent(phrase == 0 ? 60 : 72, 0.0, 0.5, 1.0));
    }
    manager->AddScene(1, String("A"));
    manager->AddScene(2, String("B"));
    track->RegisterWithManager(*manager);
    manager->AddSongEntry(0, 0.0, 4.0);
    manager->AddSongEntry(1, 4.0, 4.0);
    // Eight beats of 24,000 samples cover both entries. The hand-over falls at 4 x 24,000 =
    // 96,000, where key 72 must start on the exact sample and key 60 must not sound again.
    rig.Run(8 * 24000);
    std::vector<std::pair<int, std::int64_t>> ons;
    for (const Event& on : rig.NoteOns())
        ons.emplace_back(on.data1, on.time);
    const std::vector<std::pair<int, std::int64_t>> expected = {{60, 0},      {60, 24000},  {60, 48000},
                                                                {60, 72000},  {72, 96000},  {72, 120000},
                                                                {72, 144000}, {72, 168000}};
    EXPECT_EQ(ons, expected);

    // Switching scenes every beat along a long song allocates nothing.
    for (int beat = 8; beat < 64; ++beat)
        manager->AddSongEntry(beat % 2, beat, 1.0);
    // Created after the entries are added, since growing the song may allocate; from here to the
    // end of the scope nothing but the playback runs.
    vyr::test::ScopedAllocationCheck check;
    // Forty beats carry on from beat 8 to beat 48, inside the entries that reach beat 64, so a
    // scene change comes on each beat of the measured stretch.
    rig.Run(40 * 24000);
}
} // namespace

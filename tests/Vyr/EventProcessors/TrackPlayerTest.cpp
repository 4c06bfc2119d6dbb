// Track players at 1,000 samples per step on a pattern their sequencer holds: fills, lengths, shifted
// windows, side-by-side lengths, deferred writes, locating, grooved velocities and clocks that must not
// run away.
#include "Vyr/EventProcessors/SequencerTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/EventProcessors/StepTrackSource.h"
#include "Vyr/EventProcessors/TrackPlayer.h"
#include "Vyr/StepSequencer/Pattern.h"
#include "Vyr/StepSequencer/SequencerNote.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::stepseq::Pattern;
using vyr::stepseq::Step;
using vyr::stepseq::TrackPlayer;

/** A sequencer base holding one pattern of 16 steps and two tracks for its players. */
class PatternSequencer : public vyr::SequencerBase, public vyr::stepseq::StepTrackSource
{
  public:
    PatternSequencer() : SequencerBase(vyr::String("PatternSequencer"), vyr::String("Sequencer")) {}

    const Step* GetStep(std::int32_t track, std::int32_t step) const noexcept override
    {
        if (!hasPattern || track < 0 || step < 0 || static_cast<std::uint32_t>(track) >= pattern.GetNumTracks() ||
            static_cast<std::uint32_t>(step) >= pattern.GetTrack(track)->GetNumSteps())
            return nullptr;
        return pattern.GetTrack(track)->GetStep(step).get();
    }
    std::uint32_t GetTrackNumSteps(std::uint32_t track) const noexcept override
    {
        return hasPattern ? pattern.GetTrack(track)->GetCurrentNumSteps() : 16;
    }
    std::uint32_t GetMaxNumSteps() const noexcept override { return 16; }
    bool HasCurrentPattern() const noexcept override { return hasPattern; }
    void WriteStep(std::uint32_t track, std::uint32_t index, const Step& step) noexcept override
    {
        *pattern.GetTrack(track)->GetStep(index) = step;
        ++writes;
    }

    void BackupCurrent() override {}
    void RestoreBackup() override {}
    void CopyCurrent() override {}
    void PasteCurrent() override {}
    void ClearCurrent() override {}
    bool ExportMidiFile(const vyr::String&, int, int, double) override { return false; }
    std::uint32_t GetNumSequenceables() const override { return 1; }
    vyr::String GetSequenceableName(std::uint32_t) const override { return {}; }
    void SetSequenceableName(std::uint32_t, const vyr::String&) override {}
    double GetSequenceableLength(std::uint32_t) const override { return 4.0; }
    bool IsSequenceableEmpty(std::uint32_t) const override { return pattern.IsEmpty(); }
    std::int32_t GetCurrent() const override { return 0; }
    void SaveSequenceable(std::uint32_t, tinyxml2::XMLNode&) const override {}
    bool LoadSequenceable(std::uint32_t, const tinyxml2::XMLElement&) override { return true; }
    void ClearSequenceable(std::uint32_t) override {}
    void SetCurrent(std::int32_t) override {}

    Step& At(std::uint32_t track, std::uint32_t step) { return *pattern.GetTrack(track)->GetStep(step); }

    Pattern pattern{16, 2};
    bool hasPattern = true;
    int writes = 0;
};

Step On(std::uint32_t fills = 1, double velocity = 1.0, double length = 1.0, double shift = 0.0)
{
    Step step(true, 0, fills, velocity, 0.0, 0.0, shift);
    step.SetAttribute(4, length);
    return step;
}

struct PlayerRig
{
    PlayerRig()
    {
        vyr::test::arp::RegisterArpeggiatorUnits();
        program = std::make_shared<vyr::Program>();
        sequencer = new PatternSequencer();
        program->AddEventProcessor(sequencer);
        for (std::uint32_t track = 0; track < 2; ++track)
        {
            players.push_back(std::make_unique<TrackPlayer>(*sequencer, *sequencer, track));
            players.back()->SetSamplesPerStep(1000.0);
            players.back()->Locate(0.0);
        }
    }

    /** Adds a groove of 16 steps with the given velocity shifts (all others 0) at full depths. */
    void AddGroove(const std::string& steps)
    {
        tinyxml2::XMLDocument document;
        const std::string xml = "<Groove Name=\"Groove\"><GrooveTemplate numSteps=\"16\" resolution=\"16\">" +
                                steps + "</GrooveTemplate></Groove>";
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        auto groove = std::make_shared<vyr::Groove>();
        ASSERT_TRUE(groove->LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                               vyr::DocumentFormat::current));
        program->InsertOwnedChild(groove);
        sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().groovePath, vyr::String("../Groove"));
        sequencer->PostLoad();
        ASSERT_NE(sequencer->GetGroove(), nullptr);
    }

    /** Plays the track for samples in chunks; events with times from the first played sample. */
    void Play(std::uint32_t track, std::uint64_t samples, std::uint32_t chunk = 512)
    {
        while (samples > 0)
        {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, chunk));
            vyr::EventList list;
            players[track]->Advance(list, frames, 0);
            for (Event event : list)
            {
                event.time += static_cast<std::int64_t>(played[track]);
                events[track].push_back(event);
            }
            played[track] += frames;
            samples -= frames;
        }
    }

    /** "on@time:velocity" and "off@time" in order. */
    std::vector<std::string> Trace(std::uint32_t track) const
    {
        std::vector<std::string> trace;
        for (const Event& event : events[track])
            trace.push_back(event.type == EventType::NoteOn
                                ? "on@" + std::to_string(event.time) + ":" + std::to_string(event.data2)
                                : "off@" + std::to_string(event.time));
        return trace;
    }

    std::vector<std::int64_t> OnTimes(std::uint32_t track) const
    {
        std::vector<std::int64_t> times;
        for (const Event& event : events[track])
            if (event.type == EventType::NoteOn)
                times.push_back(event.time);
        return times;
    }

    std::shared_ptr<vyr::Program> program;
    PatternSequencer* sequencer = nullptr;
    std::vector<std::unique_ptr<TrackPlayer>> players;
    std::array<std::vector<Event>, 2> events;
    std::array<std::uint64_t, 2> played{};
};

using Trace = std::vector<std::string>;

TEST(TrackPlayerTest, FillsLengthsAndShiftedWindows)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::uint32_t, Step>> steps;
        std::uint64_t samples;
        Trace expected;
    };
    const Case cases[] = {
        {"one fill, Length 1", {{0, On()}, {1, On()}}, 2000, {"on@0:127", "off@1000", "on@1000:127", "off@2000"}},
        {"four fills, Length 0.5",
         {{0, On(4, 1.0, 0.5)}},
         1000,
         {"on@0:127", "off@125", "on@250:127", "off@375", "on@500:127", "off@625", "on@750:127", "off@875"}},
        {"shift 0.5 on step 2",
         {{1, On()}, {2, On(1, 1.0, 1.0, 0.5)}},
         4000,
         {"on@1000:127", "off@2500", "on@2500:127", "off@3000"}},
        {"shifts 1 and -1 limit each other",
         {{3, On(1, 1.0, 1.0, 1.0)}, {4, On(1, 1.0, 1.0, -1.0)}},
         5000,
         {"on@3000:127", "off@4000", "on@4000:127", "off@5000"}},
        {"shift 1 alone leaves an empty window", {{3, On(1, 1.0, 1.0, 1.0)}, {4, On()}}, 5000,
         {"on@4000:127", "off@5000"}},
        {"off steps play nothing", {{0, Step(false, 0, 1, 1.0, 0, 0, 0)}}, 2000, {}},
        {"velocity 0.5", {{0, On(1, 0.5)}}, 1000, {"on@0:64", "off@1000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayerRig rig;
        for (const auto& [index, step] : c.steps)
            rig.sequencer->At(0, index) = step;
        rig.players[0]->Locate(0.0);
        rig.Play(0, c.samples, 333);
        EXPECT_EQ(rig.Trace(0), c.expected);
    }
}

TEST(TrackPlayerTest, NotesNameTheirTrackStepAndFill)
{
    PlayerRig rig;
    rig.sequencer->At(1, 2) = On(3);
    rig.players[1]->Locate(0.0);
    rig.Play(1, 3000);
    ASSERT_EQ(rig.OnTimes(1).size(), 3u);
    const Event& last = rig.events[1][4];
    ASSERT_TRUE(last.IsSpecialNoteOn());
    const vyr::stepseq::SequencerNote played = vyr::stepseq::GetSequencerNote(last);
    EXPECT_EQ(played.track, 1);
    EXPECT_EQ(played.step, 2);
    EXPECT_EQ(played.fill, 2);
    EXPECT_EQ(last.data1, TrackPlayer::kFirstNote + 1);
    EXPECT_EQ(last.port, -1);
    EXPECT_EQ(last.channel, -1);
    EXPECT_EQ(last.layer, -1);
}

TEST(TrackPlayerTest, TracksOfTwelveAndSixteenStepsMeetEveryFortyEight)
{
    PlayerRig rig;
    rig.sequencer->pattern.GetTrack(0)->SetCurrentNumSteps(12);
    rig.sequencer->At(0, 0) = On();
    rig.sequencer->At(1, 0) = On();
    EXPECT_EQ(rig.sequencer->pattern.GetTrack(0)->GetStepWrapped(-1), rig.sequencer->pattern.GetTrack(0)->GetStep(11));
    for (auto& player : rig.players)
        player->Locate(0.0);
    rig.Play(0, 48001);
    rig.Play(1, 48001);
    EXPECT_EQ(rig.OnTimes(0), (std::vector<std::int64_t>{0, 12000, 24000, 36000, 48000}));
    EXPECT_EQ(rig.OnTimes(1), (std::vector<std::int64_t>{0, 16000, 32000, 48000}));
}

TEST(TrackPlayerTest, WritesToThePlayingStepWaitUntilItIsLeft)
{
    PlayerRig rig;
    rig.Play(0, 5500);
    ASSERT_EQ(rig.players[0]->GetCurrentStep(), 5u);
    rig.players[0]->SetStepDeferred(5, On());
    rig.players[0]->SetStepDeferred(6, On());
    rig.players[0]->SetStepDeferred(8, On());
    EXPECT_FALSE(rig.sequencer->At(0, 5).GetState()) << "the step being played keeps its value";
    EXPECT_FALSE(rig.sequencer->At(0, 6).GetState()) << "so does the next";
    EXPECT_TRUE(rig.sequencer->At(0, 8).GetState()) << "two ahead is written at once";
    // The block ends exactly on the boundary: the write is applied in it.
    rig.Play(0, 500);
    EXPECT_TRUE(rig.sequencer->At(0, 5).GetState());
    rig.Play(0, 3000);
    EXPECT_EQ(rig.OnTimes(0), (std::vector<std::int64_t>{8000})) << "step 6 played as it was, then changed";
    EXPECT_TRUE(rig.sequencer->At(0, 6).GetState());
    EXPECT_EQ(rig.sequencer->writes, 3);
}

TEST(TrackPlayerTest, LocatingMidStepSkipsTheFillsBehind)
{
    PlayerRig rig;
    rig.sequencer->At(0, 2) = On(4, 1.0, 0.5);
    rig.players[0]->Locate(2.6);
    EXPECT_EQ(rig.players[0]->GetCurrentStep(), 2u);
    EXPECT_EQ(rig.players[0]->GetFillIndex(), 3);
    rig.Play(0, 400);
    EXPECT_EQ(rig.Trace(0), (Trace{"on@150:127", "off@275"})) << "the fourth fill at 2.75 steps";

    for (const double far : {-1.0e300, 1.0e300, -0.25})
    {
        rig.players[0]->Locate(far);
        EXPECT_GE(rig.players[0]->GetStepPosition(), 0.0);
        EXPECT_LT(rig.players[0]->GetStepPosition(), 16.0);
    }
}

TEST(TrackPlayerTest, TheGrooveShiftsVelocitiesWithinTheirRange)
{
    struct Case
    {
        double shift;
        int velocity;
    };
    for (const Case c : {Case{0.2, 127}, Case{-1.5, 0}, Case{-0.4, 64}})
    {
        SCOPED_TRACE(c.shift);
        PlayerRig rig;
        rig.AddGroove("<Step timeShift=\"0\" velocityShift=\"" + std::to_string(c.shift) + "\"/>");
        rig.sequencer->At(0, 0) = On(1, 0.9);
        rig.players[0]->Locate(0.0);
        rig.Play(0, 1000);
        ASSERT_FALSE(rig.events[0].empty());
        EXPECT_EQ(rig.events[0][0].data2, c.velocity);
    }
}

TEST(TrackPlayerTest, ClocksWithoutAUsableStepLengthNeverRunAway)
{
    for (const double samplesPerStep : {0.0, 0.001, 0.5, 1.0, std::nan(""), 1.0e300})
    {
        SCOPED_TRACE(samplesPerStep);
        PlayerRig rig;
        for (std::uint32_t i = 0; i < 16; ++i)
            rig.sequencer->At(0, i) = On(10, 1.0, 0.5, i % 2 == 0 ? 1.0 : -1.0);
        rig.players[0]->SetSamplesPerStep(samplesPerStep);
        rig.Play(0, 2048);
        const double position = rig.players[0]->GetStepPosition();
        EXPECT_TRUE(std::isfinite(position));
        EXPECT_GE(position, 0.0);
        EXPECT_LT(position, 16.0);
    }
}

TEST(TrackPlayerTest, PlayingAllocatesNothing)
{
    PlayerRig rig;
    for (std::uint32_t i = 0; i < 16; ++i)
        rig.sequencer->At(0, i) = On(4, 0.8, 0.5);
    rig.players[0]->Locate(0.0);
    vyr::EventList list;
    list.reserve(1024);
    {
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 64; ++block)
        {
            list.clear();
            rig.players[0]->Advance(list, 512, 0);
            rig.players[0]->SetStepDeferred(rig.players[0]->GetCurrentStep(), On(2));
        }
    }
    EXPECT_GT(rig.sequencer->writes, 0);
}
} // namespace

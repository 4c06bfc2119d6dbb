// A voice's envelope ramp moved on by its reader asks its envelope only what the render that described the
// ramp could not settle for the blocks under the same hold stamp: the step's place and the envelope's
// polarity are noted in the voice's state by that render, and a state noted as not the displayed one asks
// nothing of the envelope at all. Each case changes what those notes stand for while a ramp runs on (the
// polarity, which voice is displayed, a listener of the shown position) and compares every sample, the
// envelope's shown value and its reported position, block by block, with the general way (the same envelope
// editing a spare parameter, which keeps it off the short ways).
#include "EnvelopeRampRig.h"
#include "GlidingUnisonRig.h"
#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;

/** The rig with a decay of 0.1 s and a release of 0.06 s, its lane asked of any voice. */
struct NotedRampRig : vyr::test::EnvelopeRampRig
{
    explicit NotedRampRig(bool general) : EnvelopeRampRig(general, 0.1f, 0.06f) {}
    bool Steady() const { return AnyVoiceSteady(); }
};

struct NotedRampWatcher : vyr::Trackable
{
    void OnPosition(const vyr::MultiPointEnvelope*, vyr::CheckedValue<double>) {}
};

/** What happens at a sample (0: never), each landing in whichever block holds it; an edit or a listener
    lands before that block. */
struct NotedRampCase
{
    const char* name;
    std::vector<std::uint32_t> blocks;
    /** The envelope bipolar before the first note. */
    bool bipolarFromStart = false;
    /** The envelope's polarity switched (to the other one) before the block holding this sample. */
    std::uint32_t switchPolarityAt = 0;
    /** A second key, which becomes the displayed voice, and its note-off (its release ends it well before
        the first's). */
    std::uint32_t secondKeyAt = 0;
    std::uint32_t secondReleaseAt = 0;
    /** A listener of the envelope's position connects before the block holding this sample. */
    std::uint32_t watchAt = 0;
    /** The first key's note-off. */
    std::uint32_t releaseAt = 9000;
};

TEST(EnvelopeRampNotes, ChangesOfWhatTheRampNotedSoundAsTheGeneralWay)
{
    // Attack 240 samples; the decay ramps from there to 5040, the release 2880 samples after the note-off.
    const NotedRampCase cases[] = {
        {.name = "a bipolar envelope, its decay ramping below zero", .blocks = {32}, .bipolarFromStart = true},
        {.name = "made bipolar in the middle of the decay's ramp", .blocks = {32, 64}, .switchPolarityAt = 2000},
        {.name = "made unipolar in the middle of the decay's ramp",
         .blocks = {32},
         .bipolarFromStart = true,
         .switchPolarityAt = 2200},
        {.name = "a second voice displayed, then ended while the first's ramp runs on",
         .blocks = {32, 32, 64},
         .secondKeyAt = 800,
         .secondReleaseAt = 1500},
        {.name = "a listener from the middle of the displayed voice's decay", .blocks = {32}, .watchAt = 1800},
        {.name = "a listener while a second voice is displayed",
         .blocks = {32, 64},
         .secondKeyAt = 700,
         .secondReleaseAt = 6000,
         .watchAt = 2100},
        {.name = "a listener after the displayed second voice ended",
         .blocks = {32},
         .secondKeyAt = 700,
         .secondReleaseAt = 1200,
         .watchAt = 4800},
        {.name = "a listener in the middle of the release's ramp", .blocks = {32, 32, 96}, .watchAt = 10000},
    };
    for (const NotedRampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NotedRampRig lane(false);
        NotedRampRig general(true);
        NotedRampWatcher watcher;
        int steadyBlocks = 0;
        int endedIn[2] = {-1, -1};
        // After each block: the shown value, and the reported position (the displayed voice's, once watched).
        std::vector<float> shown[2];
        std::vector<double> position[2];
        for (NotedRampRig* rig : {&lane, &general})
        {
            const int which = rig == &lane ? 0 : 1;
            rig->envelope->SetBipolar(c.bipolarFromStart);
            ASSERT_EQ(rig->envelope->IsBipolarEnvelope(), c.bipolarFromStart);
            std::uint32_t played = 0;
            bool released = false;
            const auto lands = [&](std::uint32_t at, std::uint32_t frames)
            { return at != 0 && played <= at && at < played + frames; };
            for (int b = 0; b < 500; ++b)
            {
                const std::uint32_t frames = c.blocks[static_cast<std::size_t>(b) % c.blocks.size()];
                if (lands(c.switchPolarityAt, frames))
                    rig->envelope->SetBipolar(!c.bipolarFromStart);
                if (lands(c.watchAt, frames))
                    rig->envelope->PositionChanged.Connect(&watcher, &NotedRampWatcher::OnPosition);
                std::vector<vyr::Event> events;
                if (b == 0)
                    events.push_back(KeyDown(60));
                if (lands(c.secondKeyAt, frames))
                    events.push_back(KeyDown(64, static_cast<std::int64_t>(c.secondKeyAt - played)));
                if (lands(c.secondReleaseAt, frames))
                    events.push_back(KeyUp(64, static_cast<std::int64_t>(c.secondReleaseAt - played)));
                if (!released && played + frames > c.releaseAt)
                {
                    events.push_back(KeyUp(60, static_cast<std::int64_t>(c.releaseAt - played)));
                    released = true;
                }
                if (rig == &lane && rig->Steady())
                    ++steadyBlocks;
                rig->rig.Block(events, frames);
                played += frames;
                shown[which].push_back(rig->envelope->IsLatestValueValid() ? rig->envelope->GetLatestValue()
                                                                           : -2.0f);
                position[which].push_back(rig->envelope->IsPositionValid()
                                              ? rig->envelope->GetLastReportedPosition()
                                              : -1.0);
                if (endedIn[which] < 0 && released && rig->rig.layer->GetVoiceCount() == 0)
                    endedIn[which] = b;
            }
            rig->envelope->PositionChanged.Disconnect(&watcher, &NotedRampWatcher::OnPosition);
        }
        vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
        EXPECT_EQ(shown[0], shown[1]) << "the envelope's shown value, block by block";
        EXPECT_EQ(position[0], position[1]) << "the envelope's reported position, block by block";
        EXPECT_GE(endedIn[1], 0) << "the release has ended the voices";
        EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voices ended in";
        EXPECT_GT(steadyBlocks, 20) << "blocks the reader moved a ramp on in";
    }
}
} // namespace

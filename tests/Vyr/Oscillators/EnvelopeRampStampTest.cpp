// A voice's envelope ramp moved on by its reader does not ask the envelope whether a holder of its own is
// active or its revision has moved: it runs only under the hold stamp of the render that described it, and
// both changes move a count that stamp is made of. Each case makes one of them while a ramp runs on: a
// value raised for the audio thread and taken in by the render, or by the test's own thread, at once or
// blocks later (the take, not the raise, moves the revision), a connection filed on one of the envelope's own
// parameters, or taken off. Every sample and the block the voices end in are compared with the general way
// (the same envelope editing a spare parameter, which keeps it off the short ways).
#include "EnvelopeRampRig.h"
#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;

/** The ramp rig with a second envelope beside the gain's, "Mod Env", that a connection on one of the gain
    envelope's own parameters may read. */
struct StampedRampRig : vyr::test::EnvelopeRampRig
{
    explicit StampedRampRig(bool general) : EnvelopeRampRig(general, 0.1f, 0.06f)
    {
        std::unique_ptr<DAHDSR> made = DAHDSR::CreateDefault(vyr::String("Mod Env"));
        made->SetParameter(DAHDSR::GetParameterIds().attackTime, 0.02f);
        rig.keygroup->AddControlSignalSource(made.release());
    }

    /** Files "Sustain Mod" on the gain envelope's sustain level, read from "Mod Env". */
    void ConnectHolder()
    {
        vyr::ModulationRequest request;
        request.name = "Sustain Mod";
        request.parameterId = DAHDSR::GetParameterIds().sustainLevel;
        request.source = "../Mod Env";
        request.ratio = 0.3f;
        envelope->AddConnection(request, true);
    }
    void DisconnectHolder()
    {
        envelope->RemoveConnection(DAHDSR::GetParameterIds().sustainLevel, vyr::String("Sustain Mod"), true);
    }
};

/** What happens at a sample (0: never), landing before the block that holds it. */
struct StampedRampCase
{
    const char* name;
    std::vector<std::uint32_t> blocks;
    /** A value of the envelope's raised for the audio thread to take in (deferred); taken in at once by the
        test's own thread, or else by the render. */
    std::uint32_t raiseAt = 0;
    vyr::ParameterId raised = 0;
    float raisedValue = 0.0f;
    bool takenByTest = false;
    /** Or taken in by the test's thread before the block holding this sample, blocks after the raise that
        the reader's ramp ran on through; the general way, whose render would take it in itself, is raised
        there. */
    std::uint32_t takeAt = 0;
    /** The holder's connection filed from the start, filed, taken off. */
    bool connectedFromStart = false;
    std::uint32_t connectAt = 0;
    std::uint32_t disconnectAt = 0;
    /** The key's note-off. */
    std::uint32_t releaseAt = 9000;
};

TEST(EnvelopeRampStamp, ChangesOfTheEnvelopesHoldersAndRevisionSoundAsTheGeneralWay)
{
    // Attack 240 samples; the decay ramps from there to 5040, the release 2880 samples after the note-off.
    const auto& ids = DAHDSR::GetParameterIds();
    const StampedRampCase cases[] = {
        {.name = "sustain raised mid decay, taken in by the render",
         .blocks = {32},
         .raiseAt = 1500,
         .raised = ids.sustainLevel,
         .raisedValue = 0.6f},
        {.name = "sustain raised mid decay, taken in by the test's thread",
         .blocks = {32, 64},
         .raiseAt = 1500,
         .raised = ids.sustainLevel,
         .raisedValue = 0.05f,
         .takenByTest = true},
        {.name = "sustain raised mid decay, taken in by the test's thread blocks later",
         .blocks = {32},
         .raiseAt = 1500,
         .raised = ids.sustainLevel,
         .raisedValue = 0.6f,
         .takeAt = 1700},
        {.name = "decay curve raised mid decay, taken in by the test's thread blocks later",
         .blocks = {32, 64},
         .raiseAt = 2100,
         .raised = ids.decayCurve,
         .raisedValue = 0.4f,
         .takeAt = 2500},
        {.name = "release curve raised mid release, taken in by the test's thread blocks later",
         .blocks = {32, 32, 96},
         .raiseAt = 9700,
         .raised = ids.releaseCurve,
         .raisedValue = -0.8f,
         .takeAt = 10100},
        {.name = "decay curve raised mid decay, taken in by the render",
         .blocks = {32, 64},
         .raiseAt = 2100,
         .raised = ids.decayCurve,
         .raisedValue = 0.4f},
        {.name = "release curve raised mid release, taken in by the render",
         .blocks = {32, 32, 96},
         .raiseAt = 9800,
         .raised = ids.releaseCurve,
         .raisedValue = -0.8f},
        {.name = "release curve raised mid release, taken in by the test's thread",
         .blocks = {32},
         .raiseAt = 9800,
         .raised = ids.releaseCurve,
         .raisedValue = -0.8f,
         .takenByTest = true},
        {.name = "a holder filed mid decay", .blocks = {32}, .connectAt = 1800},
        {.name = "a holder filed mid release", .blocks = {32, 64}, .connectAt = 10000},
        {.name = "the holder taken off mid decay",
         .blocks = {32},
         .connectedFromStart = true,
         .disconnectAt = 1600},
        {.name = "a holder filed, then taken off mid decay",
         .blocks = {32, 64},
         .connectAt = 1200,
         .disconnectAt = 2600},
    };
    for (const StampedRampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StampedRampRig lane(false);
        StampedRampRig general(true);
        int steadyBlocks = 0;
        int endedIn[2] = {-1, -1};
        for (StampedRampRig* rig : {&lane, &general})
        {
            const int which = rig == &lane ? 0 : 1;
            if (c.connectedFromStart)
                rig->ConnectHolder();
            std::uint32_t played = 0;
            bool released = false;
            const auto lands = [&](std::uint32_t at, std::uint32_t frames)
            { return at != 0 && played <= at && at < played + frames; };
            for (int b = 0; b < 500; ++b)
            {
                const std::uint32_t frames = c.blocks[static_cast<std::size_t>(b) % c.blocks.size()];
                if (lands(rig == &general && c.takeAt != 0 ? c.takeAt : c.raiseAt, frames))
                {
                    rig->envelope->SetParameterDeferred(c.raised, c.raisedValue, true);
                    if (c.takenByTest)
                        rig->envelope->ApplyPendingParameters();
                }
                if (lands(c.takeAt, frames))
                    rig->envelope->ApplyPendingParameters();
                if (lands(c.connectAt, frames))
                    rig->ConnectHolder();
                if (lands(c.disconnectAt, frames))
                    rig->DisconnectHolder();
                std::vector<vyr::Event> events;
                if (b == 0)
                    events.push_back(KeyDown(60));
                if (!released && played + frames > c.releaseAt)
                {
                    events.push_back(KeyUp(60, static_cast<std::int64_t>(c.releaseAt - played)));
                    released = true;
                }
                if (rig == &lane && rig->AnyVoiceSteady())
                    ++steadyBlocks;
                rig->rig.Block(events, frames);
                played += frames;
                if (endedIn[which] < 0 && released && rig->rig.layer->GetVoiceCount() == 0)
                    endedIn[which] = b;
            }
        }
        vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
        EXPECT_GE(endedIn[1], 0) << "the release has ended the voices";
        EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voices ended in";
        EXPECT_GT(steadyBlocks, 20) << "blocks the reader moved a ramp on in";
    }
}
} // namespace

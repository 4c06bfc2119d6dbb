// A voice's envelope whose step runs on as a ramp is moved on by its reader (the gain's lines, the keygroup's
// steady lane), which asks the step's own checks on the count the ramp's last such block left. Host blocks of
// changing sizes put blocks the envelope renders its own way (between slots, across a step's end, around the
// note-off) between the reader's: each must leave the count as the ramp then stands, so that every sample, and
// the block the voice ends in, is the general way's (the same envelope editing a spare parameter, which keeps
// it off both short ways).
#include "EnvelopeRampRig.h"
#include "GlidingUnisonRig.h"
#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;

/** The rig, its lane asked of its first voice. */
struct RampRunOnRig : vyr::test::EnvelopeRampRig
{
    using EnvelopeRampRig::EnvelopeRampRig;
    bool Steady() const { return FirstVoiceSteady(); }
};

struct RampRunOnCase
{
    const char* name;
    /** Host block sizes, repeated. */
    std::vector<std::uint32_t> blocks;
    /** Decay and release (seconds): where the steps end against the blocks. */
    float decay;
    float release;
    /** The note-off: after this many samples, into whichever block holds it. */
    std::uint32_t releaseAt;
    /** A second key after this many samples (0: none), released with the first: its envelope becomes the
        displayed one, and the first's ramp runs on undisplayed. */
    std::uint32_t secondKeyAt = 0;
};

TEST(EnvelopeRampRunOn, BlocksOfChangingSizesSoundAsTheGeneralWay)
{
    // Attack 240 samples; a decay of 0.045 s ends at 2400 (a slot's edge), of 0.0451 s inside a slot. The
    // note-off falls inside the decay or inside the sustain; the release runs to the voice's end. The
    // decay's ramp comes to its end slowly, and finishes within its tolerance before its length; the
    // release's comes fast, and lasts its length.
    const RampRunOnCase cases[] = {
        {"whole slots throughout, the decay ending on a slot's edge", {32, 64, 32, 128}, 0.045f, 0.1f, 4000},
        {"whole slots throughout, the decay ending inside a slot", {64, 32}, 0.0451f, 0.1f, 4000},
        {"a block between slots now and then", {32, 32, 100, 32, 64}, 0.045f, 0.1f, 4000},
        {"blocks between slots crossing the decay's end", {64, 96, 32, 33, 31}, 0.0451f, 0.07f, 4000},
        {"released in the middle of the decay's ramp", {32, 64, 100, 32}, 0.1f, 0.05f, 1700},
        {"released in the middle of a reader's block", {32, 32, 32, 100}, 0.1f, 0.0503f, 1719},
        // 4032 samples are 42 turns of 96: the release starts on a block's edge and, 150 slots long, ends on one.
        {"the release's ramp starting and ending on a block's edge", {32, 64}, 0.045f, 0.1f, 4032},
        {"short blocks of one slot, a long one between", {32, 32, 32, 32, 32, 32, 32, 200}, 0.0451f, 0.08f, 3333},
        {"a second voice displayed, in its attack while the first decays", {32}, 0.1f, 0.06f, 4000, 1000},
        {"a second voice displayed, started inside a block", {32, 32, 64, 32}, 0.0451f, 0.08f, 3500, 1210},
        // No release step: the note-off ends the envelope at once, in the middle of the decay's ramp, and sets
        // up no ramp of its own.
        {"released into no release while the decay ramps", {32, 64, 32}, 0.1f, 0.0f, 1700},
        {"released into no release inside a reader's block", {32, 32, 100}, 0.1f, 0.0f, 1719},
    };
    for (const RampRunOnCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RampRunOnRig lane(false, c.decay, c.release);
        RampRunOnRig general(true, c.decay, c.release);
        int steadyBlocks = 0;
        int endedIn[2] = {-1, -1};
        // The envelope's shown value after each block: the displayed voice's end value, however it rendered.
        std::vector<float> shown[2];
        for (RampRunOnRig* voice : {&lane, &general})
        {
            std::uint32_t played = 0;
            bool released = false;
            for (int b = 0; b < 400; ++b)
            {
                const std::uint32_t frames = c.blocks[static_cast<std::size_t>(b) % c.blocks.size()];
                std::vector<vyr::Event> events;
                if (b == 0)
                    events.push_back(KeyDown(60));
                if (c.secondKeyAt != 0 && played <= c.secondKeyAt && c.secondKeyAt < played + frames)
                    events.push_back(KeyDown(64, static_cast<std::int64_t>(c.secondKeyAt - played)));
                if (!released && played + frames > c.releaseAt)
                {
                    events.push_back(KeyUp(60, static_cast<std::int64_t>(c.releaseAt - played)));
                    if (c.secondKeyAt != 0)
                        events.push_back(KeyUp(64, static_cast<std::int64_t>(c.releaseAt - played)));
                    released = true;
                }
                if (voice == &lane && voice->Steady())
                    ++steadyBlocks;
                voice->rig.Block(events, frames);
                played += frames;
                shown[voice == &lane ? 0 : 1].push_back(
                    voice->envelope->IsLatestValueValid() ? voice->envelope->GetLatestValue() : -1.0f);
                int& ended = endedIn[voice == &lane ? 0 : 1];
                if (ended < 0 && released && voice->rig.layer->GetVoiceCount() == 0)
                    ended = b;
            }
        }
        vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
        EXPECT_EQ(shown[0], shown[1]) << "the envelope's shown value, block by block";
        EXPECT_GE(endedIn[1], 0) << "the release has ended the voice";
        EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voice ended in";
        EXPECT_GT(steadyBlocks, 20) << "blocks the reader moved the ramp on in";
    }
}
} // namespace

// The layer's loop renders a steady sample voice's block by the record its keygroup kept, which stands on
// the voice's hold stamp and the plan key alone: it asks neither the keygroup's nor the oscillator's
// revision. An edit raised on another thread sets its element's flag first and moves the hold count after
// it, so the apply step (here the message thread's, while the element does not render) may take the edit
// in, moving the revision, before the count has moved; the raise's own move is then held back until after
// the next block, as a writer stopped between the two steps would leave it. What was taken in must reach the
// voice's next block exactly as it reaches a voice on the general way (the same keygroup with a unity
// insert).
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace standing_revision
{
using vyr::Keygroup;
using vyr::Oscillator;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::SamplerRig;

constexpr std::uint32_t kStandingRevisionFrames = 32;

struct StandingRevisionCase
{
    const char* what;
    vyr::ParameterId id;
    float value;
};

struct StandingRevisionRun
{
    std::vector<float> left;
    std::vector<float> right;
    /** The first voice's blocks the layer's loop rendered by its record before the edit. */
    std::uint32_t loopBefore = 0;
};

StandingRevisionRun PlayStandingRevision(const StandingRevisionCase* c, std::uint32_t channels, int editBlock,
                                         bool general)
{
    SamplerRig s;
    LoadSteadySine(s, "standing.wav", channels, {14000.0, 9000.0}, {0.0571, 0.0419});
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    StandingRevisionRun run;
    for (int b = 0; b < editBlock + 30; ++b)
    {
        std::vector<vyr::Event> events;
        // Two voices: a lone one's oscillator takes its block's own way (nothing held for the pass).
        if (b == 0)
            events = {KeyDown(62), KeyDown(65)};
        if (b == editBlock && c != nullptr)
        {
            const auto& voices = s.rig.layer->GetVoices().InOrder();
            if (!voices.empty())
                run.loopBefore = s.rig.keygroup->GetStandingBlocks(*voices.front().voice);
            const std::uint32_t before = vyr::ModulationHoldEpoch();
            s.player->SetParameterDeferred(c->id, c->value, true);
            // The raise's move of the count not yet made, the edit taken in.
            vyr::detail::modulationHoldEpoch.store(before);
            s.player->ApplyPendingParameters();
        }
        s.rig.Block(events, kStandingRevisionFrames);
        // Now the raise moves the count, after the block that had the edit taken in.
        if (b == editBlock && c != nullptr)
            vyr::MoveModulationHoldEpoch();
        for (std::uint32_t n = 0; n < kStandingRevisionFrames; ++n)
        {
            run.left.push_back(s.rig.LastBlock(0, n));
            run.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    return run;
}

TEST(KeygroupStandingRevision, AnEditTakenInBeforeItsRaiseMovesTheHoldCountIsHeardInTheVoicesNextBlock)
{
    const StandingRevisionCase cases[] = {
        {"the oscillator's gain lowered", Oscillator::GetGainId(), 0.5f},
        {"the oscillator's gain raised", Oscillator::GetGainId(), 1.5f},
    };
    // Into the decay (the envelope's ramp moved on by the gain's lines) and into the sustain (held at rest).
    for (const int editBlock : {40, 300})
        for (const std::uint32_t channels : {1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, edited before block " << editBlock);
            const StandingRevisionRun unchanged = PlayStandingRevision(nullptr, channels, editBlock, false);
            for (const StandingRevisionCase& c : cases)
            {
                SCOPED_TRACE(c.what);
                const StandingRevisionRun lane = PlayStandingRevision(&c, channels, editBlock, false);
                const StandingRevisionRun general = PlayStandingRevision(&c, channels, editBlock, true);
                EXPECT_GT(lane.loopBefore, 10u) << "the layer's loop rendered the voice by its record";
                EXPECT_EQ(general.loopBefore, 0u);
                EXPECT_EQ(lane.left, general.left);
                EXPECT_EQ(lane.right, general.right);
                EXPECT_TRUE(lane.left != unchanged.left || lane.right != unchanged.right) << "the edit is heard";
            }
        }
}
} // namespace standing_revision

// A steady sample voice's planned block does not read its keygroup's tuning count: the keygroup moves the
// oscillator's plan count after each move of its tuning count, and the plan falls by that alone. A tuning
// changed up the chain between two blocks, while the layer's loop renders the voices by their records, must
// reach the voices' next block exactly as it reaches a voice on the general way with every plan dropped (the
// same keygroup with a unity insert, the interpolation mode stored again before each block).
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace standing_tuning
{
using vyr::Keygroup;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WriteSamplerWav;

constexpr std::uint32_t kStandingTuningFrames = 32;
constexpr int kStandingTuningChangeBlock = 300;

struct StandingTuningCase
{
    const char* what;
    std::function<void(SamplerRig&)> change;
};

struct StandingTuningRun
{
    std::vector<float> left;
    std::vector<float> right;
    /** The first voice's blocks the layer's loop rendered by its record before the change, and at the end. */
    std::uint32_t loopBefore = 0;
    std::uint32_t loopAtEnd = 0;
};

std::uint32_t StandingTuningLoopBlocks(SamplerRig& s)
{
    const auto& voices = s.rig.layer->GetVoices().InOrder();
    return voices.empty() ? 0 : s.rig.keygroup->GetStandingBlocks(*voices.front().voice);
}

StandingTuningRun PlayStandingTuning(const StandingTuningCase* c, std::uint32_t channels, bool general)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    WriteSamplerWav(s.File("tuning.wav"), channels, 48000, SamplerSine(48000, 523.0, 48000.0, channels),
                    std::nullopt);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("tuning.wav").c_str())));
    s.player->SetInterpolationMode(1);
    vyr::test::AddAmpEnvelope(*s.rig.keygroup, {.attack = 0.005f, .decay = 0.05f, .sustain = 0.3f});
    s.rig.keygroup->SetParameter(Keygroup::GetPanId(), channels == 1 ? 0.4f : 0.0f);
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    StandingTuningRun run;
    for (int b = 0; b < kStandingTuningChangeBlock + 20; ++b)
    {
        std::vector<vyr::Event> events;
        // Two voices: a lone one's oscillator takes its block's own way (nothing held for the pass).
        if (b == 0)
            events = {KeyDown(62), KeyDown(66)};
        if (b == kStandingTuningChangeBlock && c != nullptr)
        {
            run.loopBefore = StandingTuningLoopBlocks(s);
            c->change(s);
        }
        // The same mode stored again moves the player's plan count: no plan is kept into the next block.
        if (general)
            s.player->SetInterpolationMode(s.player->GetInterpolationMode());
        s.rig.Block(events, kStandingTuningFrames);
        for (std::uint32_t n = 0; n < kStandingTuningFrames; ++n)
        {
            run.left.push_back(s.rig.LastBlock(0, n));
            run.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    run.loopAtEnd = StandingTuningLoopBlocks(s);
    return run;
}

TEST(KeygroupStandingTuning, ATuningChangedUpTheChainReachesTheSteadyVoicesNextBlock)
{
    const StandingTuningCase cases[] = {
        {"the keygroup's fine tune", [](SamplerRig& s) { s.rig.keygroup->SetFineTune(-35); }},
        {"the keygroup's coarse tune", [](SamplerRig& s) { s.rig.keygroup->SetCoarseTune(2); }},
        {"the program's fine tune", [](SamplerRig& s) { s.rig.program->SetFineTune(20); }},
        {"the program's coarse tune", [](SamplerRig& s) { s.rig.program->SetCoarseTune(-1); }},
        {"the oscillator's fine tune", [](SamplerRig& s) { s.player->SetFineTune(15); }},
    };
    for (const std::uint32_t channels : {1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        const StandingTuningRun unchanged = PlayStandingTuning(nullptr, channels, false);
        for (const StandingTuningCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            const StandingTuningRun lane = PlayStandingTuning(&c, channels, false);
            const StandingTuningRun general = PlayStandingTuning(&c, channels, true);
            EXPECT_GT(lane.loopBefore, 10u) << "the layer's loop rendered the voice by its record";
            EXPECT_GT(lane.loopAtEnd, lane.loopBefore) << "and did again under the new tuning";
            EXPECT_EQ(general.loopAtEnd, 0u);
            EXPECT_EQ(lane.left, general.left);
            EXPECT_EQ(lane.right, general.right);
            EXPECT_TRUE(lane.left != unchanged.left || lane.right != unchanged.right) << "the change is heard";
        }
    }
}
} // namespace standing_tuning

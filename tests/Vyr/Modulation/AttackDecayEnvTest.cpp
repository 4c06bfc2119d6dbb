// The attack-decay envelope rendered through a connection: a rise from 0 to a peak of 1 at the time the two
// decays give, a fall that ends the voice's state, and note-offs that change nothing.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/AttackDecayEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::AttackDecayEnv;
using vyr::test::SourceRig;
using Stage = vyr::ControlSignalSourceState::Stage;

constexpr float kAttackDecayRate = 48000.0f;
constexpr double kStepSeconds = 32.0 / kAttackDecayRate;

std::unique_ptr<AttackDecayEnv> Make(float attack, float decay)
{
    vyr::RegisterModulationElementTypes();
    auto made = std::make_unique<AttackDecayEnv>(vyr::String("Env"));
    made->SetParameter(AttackDecayEnv::GetParameterIds().attack, attack);
    made->SetParameter(AttackDecayEnv::GetParameterIds().decayTime, decay);
    return made;
}

/** Index and value of the largest entry. */
std::pair<std::size_t, float> Peak(const std::vector<float>& values)
{
    const auto at = std::max_element(values.begin(), values.end());
    return {static_cast<std::size_t>(at - values.begin()), *at};
}
} // namespace

TEST(AttackDecayEnvTest, RisesToOneAtThePeakTimeAndEndsTheVoice)
{
    struct Case
    {
        float attack;
        float decay;
        /** The fraction the attack time is taken as. */
        double used;
    };
    const Case cases[] = {{0.1f, 0.3f, 0.1}, {0.0f, 0.3f, 0.01}, {1.0f, 0.3f, 0.99}, {0.5f, 1.0f, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "attack " << c.attack << " decay " << c.decay);
        SourceRig rig(Make(c.attack, c.decay), kAttackDecayRate);
        auto* voice = rig.Start();
        const std::vector<float> values = rig.RenderSteps(voice, 48000 * 8, 512);
        EXPECT_EQ(values[0], 0.0f) << "both decays start at 1";
        const double ta = c.used * c.decay;
        const double peakTime = std::log(c.decay / ta) / (3.0 / ta - 3.0 / c.decay);
        const auto [index, level] = Peak(values);
        EXPECT_NEAR(static_cast<double>(index) * kStepSeconds, peakTime, kStepSeconds);
        // Single precision: with decays this close (0.99) the peak is found to within a few thousandths.
        EXPECT_NEAR(level, 1.0f, 5e-3f);
        EXPECT_LT(values.back(), 0.00001f);
        EXPECT_EQ(rig.StateOf<vyr::ControlSignalSourceState>(voice).GetStage(), Stage::kStageEnd);
    }
    const double defaultPeak = std::log(10.0) / (3.0 / 0.03 - 3.0 / 0.3);
    EXPECT_NEAR(defaultPeak, 0.0256, 1e-4);
}

TEST(AttackDecayEnvTest, NoteOffChangesNothing)
{
    SourceRig held(Make(0.1f, 0.3f), kAttackDecayRate);
    SourceRig released(Make(0.1f, 0.3f), kAttackDecayRate);
    auto* a = held.Start();
    auto* b = released.Start();
    held.Render(a, 512);
    released.Render(b, 512);
    released.NoteOff(b);
    EXPECT_EQ(held.RenderSteps(a, 24000, 512), released.RenderSteps(b, 24000, 512));
}

TEST(AttackDecayEnvTest, ChangesDuringAVoiceOnlyLowerTheNormalisation)
{
    SourceRig rig(Make(0.5f, 0.3f), kAttackDecayRate);
    auto* voice = rig.Start();
    rig.Render(voice, 32);
    auto& state = rig.StateOf<vyr::AttackDecayEnvState>(voice);
    auto* attack = rig.source->GetFloatParameterInfo(AttackDecayEnv::GetParameterIds().attack);
    const float wide = state.normalisation;
    attack->InvokeSetter(&state, 0.1f); // a higher peak of d - a
    EXPECT_LT(state.normalisation, wide);
    const float narrow = state.normalisation;
    attack->InvokeSetter(&state, 0.9f); // a lower peak: kept, so the output stays below 1
    EXPECT_EQ(state.normalisation, narrow);
    EXPECT_LT(Peak(rig.RenderSteps(voice, 48000, 512)).second, 1.0f);
}

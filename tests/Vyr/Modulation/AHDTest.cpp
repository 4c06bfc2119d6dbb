// The AHD envelope: its course, its generic and step parameter names, and what it saves.
#include "EnvelopeTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/AHD.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::AHD;
using vyr::test::EnvelopeRig;
using vyr::test::Samples;
using Stage = vyr::ControlSignalSourceState::Stage;
} // namespace

// Each render gives one value per 32 samples plus the one at the block's end, and the voice
// carries on where the last render stopped, so the blocks below follow one note through its course
// in order.
TEST(AHDTest, DefaultsJumpToFullHoldOneSecondAndDecayToTheEnd)
{
    EnvelopeRig rig(std::make_unique<AHD>("Env"));
    vyr::VoiceContext* voice = rig.Start();
    // One second at kExactRate is 1,024 steps of 32 samples.
    const std::vector<float> hold = rig.RenderSteps(voice, 32768, 512);
    // The last entry is left out because it stands at the end of the hold; the next render checks
    // that point as decay[0].
    for (std::size_t k = 0; k + 1 < hold.size(); ++k)
        ASSERT_FLOAT_EQ(hold[k], 1.0f) << "value " << k;
    // 0.1 s: a straight fall over 3,276.8 samples.
    const std::vector<float> decay = rig.Render(voice, 64);
    // The decay loses 32 / 3276.8 per step, so the values run 1, 0.99023, 0.98047.
    EXPECT_FLOAT_EQ(decay[0], 1.0f);
    EXPECT_NEAR(decay[1], 1.0f - 32.0f / 3276.8f, 1e-4f);
    EXPECT_NEAR(decay[2], 1.0f - 64.0f / 3276.8f, 1e-4f);
    // Together with the 64 samples above this makes 3,328, the first whole number of steps past
    // 3,276.8, so the state has reached its end and the next render reads 0.
    rig.RenderSteps(voice, 3264, 64);
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
    EXPECT_FLOAT_EQ(rig.Render(voice, 32)[0], 0.0f);
}

TEST(AHDTest, WithoutAttackAndHoldTheDecayStartsAtOnce)
{
    // The settings go in before the rig takes ownership of the envelope. Amount 1 leaves no floor
    // under the velocity gain, and sensitivity 0 makes it proportional to the velocity: 64 / 127 =
    // 0.504.
    auto envelope = std::make_unique<AHD>("Env");
    envelope->SetParameter(AHD::GetParameterIds().holdTime, 0.0f);
    envelope->SetParameter(AHD::GetParameterIds().decayTime, Samples(64));
    envelope->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().velocityAmount, 1.0f);
    envelope->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().velocitySensitivity, 0.0f);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start(64);
    const float gain = 64.0f / 127.0f;
    const std::vector<float> values = rig.Render(voice, 64);
    // The decay of 64 samples is two steps long, so the gain goes 0.504, 0.252, 0.
    EXPECT_NEAR(values[0], gain, 1e-6f);
    EXPECT_NEAR(values[1], gain * 0.5f, 1e-6f);
    EXPECT_NEAR(values[2], 0.0f, 1e-6f);
}

TEST(AHDTest, NoteOffChangesNothing)
{
    // The note-off arrives at sample 64, halfway through a hold of 128. The second block ends
    // exactly where the hold does, so its last value is still 1 and the state still stands on step
    // 1, the hold.
    auto envelope = std::make_unique<AHD>("Env");
    envelope->SetParameter(AHD::GetParameterIds().holdTime, Samples(128));
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    rig.Render(voice, 64);
    rig.NoteOff(voice);
    const std::vector<float> values = rig.Render(voice, 64);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[2], 1.0f) << "the hold runs its full length";
    EXPECT_EQ(rig.StateOf(voice).step, 1u);
}

TEST(AHDTest, GenericAndStepIdsResolveToTheNamedParameters)
{
    AHD envelope("Env");
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    const auto& ids = AHD::GetParameterIds();
    const auto& steps = vyr::MultiPointEnvelope::GetParameterIds();
    // The index in this array is the generic position, so Param4 must be the hold time. The order
    // is part of what is tested: moving an entry gives an existing generic id another meaning.
    const vyr::ParameterId byPosition[] = {steps.velocityAmount,  steps.velocitySensitivity,
                                           ids.attackTime,        ids.attackCurve,
                                           ids.holdTime,          ids.decayTime,
                                           ids.decayCurve,        steps.retrigger,
                                           steps.noteOffRetrigger};
    for (std::uint32_t k = 0; k < std::size(byPosition); ++k)
        EXPECT_EQ(envelope.ResolveParameterId(generic.GetId(k)), byPosition[k]) << "Param" << k;
    // The base class's step ids are aliases here: step 0 is the attack, 1 the hold and 2 the
    // decay. A step level has no name of its own in this envelope, so its id resolves to itself.
    EXPECT_EQ(envelope.ResolveParameterId(steps.stepTime[1]), ids.holdTime);
    EXPECT_EQ(envelope.ResolveParameterId(steps.stepCurve[0]), ids.attackCurve);
    EXPECT_EQ(envelope.ResolveParameterId(steps.stepLevel[1]), steps.stepLevel[1]);

    // A value written through the alias must show in both places it is read from, the named
    // parameter and the point list.
    envelope.SetParameter(steps.stepTime[2], 0.4f);
    EXPECT_FLOAT_EQ(envelope.GetParameter<float>(ids.decayTime), 0.4f)
        << "the generic step id reaches DecayTime";
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].time, 0.4f);
}

TEST(AHDTest, SavesItsTimesAndCurvesButNotItsLevels)
{
    AHD envelope("Env");
    envelope.SetParameter(AHD::GetParameterIds().attackTime, 0.25f);
    // The level is moved away from its constructor value of 1, so that the load at the end can
    // tell a level that was saved from one that was not.
    envelope.SetParameter(vyr::MultiPointEnvelope::GetParameterIds().stepLevel[1], 0.5f);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    envelope.SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("AHD");
    ASSERT_NE(node, nullptr);
    for (const char* saved : {"AttackTime", "AttackCurve", "HoldTime", "DecayTime", "DecayCurve",
                              "VelocityAmount", "VelocitySens", "Retrigger", "NoteOffRetrigger"})
        EXPECT_NE(node->Attribute(saved), nullptr) << saved;
    for (const char* unsaved :
         {"StepLevel0", "StepLevel1", "StepLevel2", "StepCurve1", "ShouldFakeHalvaneReleaseTriggerBug"})
        EXPECT_EQ(node->Attribute(unsaved), nullptr) << unsaved;

    // The different name shows that the name read back comes from the node.
    AHD loaded("Other");
    ASSERT_TRUE(loaded.LoadState(node, vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(AHD::GetParameterIds().attackTime), 0.25f);
    EXPECT_FLOAT_EQ(loaded.GetPoints()[1].level, 1.0f) << "the levels come from the constructor";
    EXPECT_EQ(loaded.GetName().Get(), "Env");
}

// The chorus/flanger model and the analog chorus and flanger: the model's table, defaults and excursion
// rule, both mappings at their corners, the wet enhancer, legacy attributes, the tail, the setters' effect on
// a prepared state, and the wet signal cancelling in L + R through the element.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Modulation/ChorusFlanger.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using CfModel = vyr::ChorusFlangerModel::ChorusFlangerModel;
using vyr::test::effects::EffectHarness;

/** A model over memory of its own. */
struct OwnedModel
{
    // The members are built in declaration order, so memory has to stay above model: the model's
    // constructor is handed memory.data(), and with the two swapped it would take the pointer of a
    // vector that does not exist yet. The same 2 channels and 256 frames size the memory and the
    // model, and the two calls must agree.
    OwnedModel() : memory(CfModel::FloatsFor(2, 256)), model(2, 256, 48000.0f, memory.data()) {}
    std::vector<float> memory;
    CfModel model;
};

TEST(ChorusFlangerModelTest, ItsTableAndDefaultsReachTheCore)
{
    OwnedModel owned;
    const CfModel& m = owned.model;
    EXPECT_EQ(m.GetNumFloatParameters(), 21u);
    EXPECT_EQ(m.GetNumBoolParameters(), 2u);
    EXPECT_EQ(m.GetNumIntParameters(), 0u);
    EXPECT_EQ(m.GetName(), vyr::String("ChorusFlangerModel"));
    EXPECT_EQ(m.GetFloatParameterSpec(CfModel::kLowPassCutoff).maximum, 50000.0f);
    EXPECT_EQ(m.GetFloatParameterSpec(CfModel::kDelayTime1).minimum, 2.0f);
    EXPECT_EQ(m.GetFloatParameterSpec(CfModel::kTransienceSpeed).minimum, 0.01f);
    EXPECT_EQ(m.GetBoolParameterSpec(CfModel::kPreMono).defaultValue, 1.0f);

    // The core holds targets derived from the parameters rather than the parameters themselves.
    // Times are the clearest case: the parameter counts milliseconds, the core's delay is in
    // seconds, so the 0.01 here is a delay time of 10 ms.
    const auto& core = m.GetCore();
    EXPECT_EQ(core.dryGainTarget, 1.0f);
    EXPECT_EQ(core.target.wetGain, 0.5f);
    EXPECT_NEAR(core.target.delay, 0.01f, 1e-9f);
    EXPECT_NEAR(m.GetExcursion(), 0.0024776f, 1e-6f);
    // The ratio is the excursion as a share of the delay: 0.0024776 / 0.01 gives 0.24776.
    EXPECT_NEAR(core.target.modulationRatio, 0.2478f, 1e-4f);
    EXPECT_EQ(core.target.delayModulationRate, 2.0f);
    EXPECT_EQ(core.target.gainModulationDepth, 0.3f);
    EXPECT_EQ(core.target.gainModulationRate, 3.0f);
    EXPECT_EQ(core.target.distortion, 1.0f);
    EXPECT_EQ(core.feedbackTarget, 0.5f);
    EXPECT_EQ(core.GetLowPassCutoff(), 10000.0f);
    EXPECT_EQ(core.GetHighPassCutoff(), 10000.0f);
    EXPECT_EQ(core.GetTransienceSpeed(), 5.0f);
    EXPECT_EQ(core.GetDryTransientEnhancement(), 0.5f);
    EXPECT_EQ(core.GetWetTransientEnhancement(), 0.5f);
    EXPECT_TRUE(core.pitchShift);
    EXPECT_TRUE(core.preMono);
}

TEST(ChorusFlangerModelTest, TheExcursionRuleAndTheSecondLine)
{
    OwnedModel owned;
    CfModel& m = owned.model;
    // With no depth there is nothing to sweep, so excursion and ratio are both exactly 0 while the
    // 10 ms delay stays as it was.
    m.SetFloatParameter(CfModel::kDelayModDepth1, 0.0f);
    EXPECT_EQ(m.GetExcursion(), 0.0f);
    EXPECT_EQ(m.GetCore().target.modulationRatio, 0.0f);
    EXPECT_NEAR(m.GetCore().target.delay, 0.01f, 1e-9f);

    // A shallow delay with a deep, slow sweep reaches the other branch of the rule. The excursion
    // of 0.345 s is far longer than the 2 ms asked for, and as a plain ratio would give about 172.
    // The delay target is raised to the excursion instead, which leaves the ratio at exactly 1.
    m.SetFloatParameter(CfModel::kDelayTime1, 2.0f);
    m.SetFloatParameter(CfModel::kDelayModDepth1, 6.0f);
    m.SetFloatParameter(CfModel::kDelayModRate1, 0.1f);
    EXPECT_NEAR(m.GetExcursion(), 0.345f, 1e-3f);
    EXPECT_NEAR(m.GetCore().target.delay, 0.345f, 1e-3f);
    EXPECT_EQ(m.GetCore().target.modulationRatio, 1.0f);

    // A copy, not a reference: the setters below act on the same core, and a reference would
    // compare the target with itself.
    const auto before = m.GetCore().target;
    for (auto second :
         {CfModel::kWetGain2, CfModel::kDelayTime2, CfModel::kDelayModDepth2, CfModel::kDelayModRate2,
          CfModel::kGainModDepth2, CfModel::kGainModRate2, CfModel::kDistortion2})
        m.SetFloatParameter(second, 0.7f);
    EXPECT_EQ(m.GetCore().target.delay, before.delay) << "the second line changes nothing";
    EXPECT_EQ(m.GetCore().target.wetGain, before.wetGain);
}

TEST(ChorusFlangerModelTest, ResetKeepsTheParametersAndRestartsTheModulation)
{
    OwnedModel owned;
    CfModel& m = owned.model;
    m.SetFloatParameter(CfModel::kFeedbackGain, 0.25f);
    // The buffers are longer than the 256 frames processed, which is the block size the model was
    // built for. The line counter moves by one per frame, hence 256 after the call.
    std::vector<float> left(300, 0.1f);
    std::vector<float> right(300, 0.1f);
    float* channels[] = {left.data(), right.data()};
    m.Process(256, channels);
    EXPECT_EQ(m.GetCore().GetLineState().counter, 256u);
    m.Reset();
    EXPECT_EQ(m.GetCore().GetLineState().counter, 0u);
    // The feedback was set to 0.25, away from its default of 0.5, so a reset that restored
    // defaults would show here.
    EXPECT_EQ(m.GetFloatParameter(CfModel::kFeedbackGain), 0.25f);
}

TEST(ChorusFlangerTest, BothMappingsAtTheirCorners)
{
    // One row of inputs (mode, speed, width, intensity) followed by the four mapped values
    // expected for it. Mode 0 is the chorus, mode 1 the flanger.
    struct Case
    {
        std::int32_t mode;
        float speed, width, intensity;
        float feedback, rate, time, depth;
    };
    // For each mode the rows are the default setting, the lower corner and the upper corner. In
    // the flanger's rows the rate equals the speed; the chorus bends it, so 2 becomes 3 and 10
    // becomes 8.568.
    const Case cases[] = {{0, 2.0f, 4.0f, 3.0f, 0.222f, 3.0f, 9.8341f, 0.7f},
                          {0, 0.1f, 0.0f, 0.0f, 0.057f, 0.1f, 4.2747f, 0.0425f},
                          {0, 10.0f, 6.0f, 6.0f, 0.365f, 8.568f, 11.0538f, 0.851f},
                          {1, 2.0f, 4.0f, 3.0f, 0.725f, 2.0f, 6.65f, 0.3f},
                          {1, 0.1f, 0.0f, 0.0f, 0.65f, 0.1f, 2.311f, 0.0385f},
                          {1, 10.0f, 6.0f, 6.0f, 0.9f, 10.0f, 7.85f, 0.431f}};
    for (const Case& c : cases)
    {
        const vyr::ChorusFlanger::Mapped m =
            vyr::ChorusFlanger::Map(c.mode, c.speed, c.width, c.intensity, 2.0f);
        EXPECT_NEAR(m.feedback, c.feedback, 1e-5f) << c.mode << " " << c.speed;
        EXPECT_NEAR(m.rate, c.rate, 1e-5f) << c.mode << " " << c.speed;
        EXPECT_NEAR(m.time, c.time, 1e-4f) << c.mode << " " << c.speed;
        EXPECT_NEAR(m.depth, c.depth, 1e-5f) << c.mode << " " << c.speed;
        // The enhancer comes from the last argument alone in these rows: 2 times 0.4 is 0.8,
        // whatever the mode, speed, width or intensity.
        EXPECT_NEAR(m.wetEnhancer, 0.8f, 1e-6f);
    }
    EXPECT_EQ(vyr::ChorusFlanger::WetEnhancerFor(10.0f), 4.0f);
    EXPECT_EQ(vyr::ChorusFlanger::WetEnhancerFor(0.0f), 0.0f);
    // At the same slope of 0.4, an input of 40 would give 16; the result stops at 4, the value
    // reached at 10.
    EXPECT_EQ(vyr::ChorusFlanger::WetEnhancerFor(40.0f), 4.0f) << "held within the model's range";
    // Every ordered comparison with a NaN is false, so a plain clamp would let one through into
    // the model. The mapping has to turn it into a bound: the speed falls to 0.1, the enhancement
    // to 0. The intensity of 90 is held at 6, which gives the same feedback of 0.365 as the
    // chorus's upper corner.
    const vyr::ChorusFlanger::Mapped wild =
        vyr::ChorusFlanger::Map(0, std::nanf(""), -50.0f, 90.0f, std::nanf(""));
    EXPECT_EQ(wild.rate, 0.1f) << "a NaN becomes the lower bound";
    EXPECT_EQ(wild.wetEnhancer, 0.0f);
    EXPECT_EQ(wild.feedback, 0.365f);
}

TEST(ChorusFlangerTest, ASetterReachesAPreparedModelAtOnceAndTheEnhancerAlone)
{
    // Each test here that builds an element registers the types itself, so it also works when it
    // is run alone.
    vyr::RegisterEffectElementTypes();
    auto effect = std::make_shared<vyr::ChorusFlanger>(1);
    EffectHarness harness(effect);
    // The pointer belongs to the live state the harness processes with, so it is used only while
    // the harness exists.
    CfModel* model = harness.LiveState<vyr::ChorusFlangerState>().GetModel();
    ASSERT_NE(model, nullptr);
    // 6.65 ms is the flanger's first row in the mapping test, which ties the element's defaults to
    // speed 2, width 4 and intensity 3.
    EXPECT_NEAR(model->GetFloatParameter(CfModel::kDelayTime1), 6.65f, 1e-5f);
    EXPECT_EQ(model->GetFloatParameter(CfModel::kDryGain), 1.069f) << "the flanger's fixed values";
    EXPECT_EQ(model->GetFloatParameter(CfModel::kHighPassCutoff), 13701.0f);
    effect->SetParameter(vyr::ChorusFlanger::GetWidthId(), 6.0f);
    // A short block of silence follows the setter before the model is read. What is pinned is that
    // the new width has arrived by the end of the next run: 6 instead of 4 moves the delay from
    // 6.65 to 7.7 ms.
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_NEAR(model->GetFloatParameter(CfModel::kDelayTime1), 7.7f, 1e-5f);
    effect->SetParameter(vyr::ChorusFlanger::GetTransientEnhancementId(), 10.0f);
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_EQ(model->GetFloatParameter(CfModel::kWetEnhancer), 4.0f);
    // The model exists only in a prepared state. The cast is unchecked and relies on this effect's
    // prototype being a ChorusFlangerState.
    EXPECT_EQ(static_cast<vyr::ChorusFlangerState*>(effect->GetPrototypeState())->GetModel(), nullptr)
        << "the prototype only stores";
}

TEST(ChorusFlangerTest, LegacyAttributesWinOverTheOrdinaryOnes)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    // Width is given under both names with different values, so the result tells which one won.
    // The speed is not a number; it leaves the default of 2 in place and does not stop the
    // attributes after it from loading.
    document.Parse("<Chorus2 Width=\"2\" ChorusFlangerWidth=\"5\" ChorusFlangerSpeed=\"x\" "
                   "ChorusFlangerIntensity=\"1.5\" ChorusFlangerTransEnhancement=\"7\"/>");
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String("Chorus2"));
    made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    EXPECT_EQ(made->GetParameter<float>(vyr::ChorusFlanger::GetWidthId()), 5.0f);
    EXPECT_EQ(made->GetParameter<float>(vyr::ChorusFlanger::GetSpeedId()), 2.0f) << "unreadable: skipped";
    EXPECT_EQ(made->GetParameter<float>(vyr::ChorusFlanger::GetIntensityId()), 1.5f);
    EXPECT_EQ(made->GetParameter<float>(vyr::ChorusFlanger::GetTransientEnhancementId()), 7.0f);
}

TEST(ChorusFlangerTest, TheTailCoversTheDelayAndItsEchoes)
{
    vyr::RegisterEffectElementTypes();
    for (float rate : {44100.0f, 48000.0f})
        for (std::int32_t mode : {0, 1})
        {
            auto effect = std::make_shared<vyr::ChorusFlanger>(mode);
            EffectHarness harness(effect, vyr::ChannelLayout::Stereo, rate);
            const std::int32_t tail = effect->GetTailLength(harness.Context());
            const vyr::ChorusFlanger::Mapped m = vyr::ChorusFlanger::Map(mode, 2.0f, 4.0f, 3.0f, 2.0f);
            const auto tenMs = static_cast<std::int32_t>(rate * 0.01f);
            // The lower bound is 10 ms plus the mapped delay at the default settings. For the
            // chorus at 48 kHz that is about 480 + 472 = 952 samples, for the flanger about 480 +
            // 319 = 799. The upper bound is one second.
            EXPECT_GT(tail, tenMs + static_cast<std::int32_t>(m.time * 0.001f * rate)) << mode << " " << rate;
            EXPECT_LT(tail, static_cast<std::int32_t>(rate)) << mode << " " << rate;
        }
}

// The wet signal w enters the two channels with opposite signs: L = dry * l + w and R = dry * r -
// w. The sum is then dry * (l + r) with no trace of w, while the difference holds 2w.
TEST(ChorusFlangerTest, TheWetSignalCancelsInTheSumOfAStereoPair)
{
    vyr::RegisterEffectElementTypes();
    for (const char* name : {"AnalogChorus", "AnalogFlanger"})
    {
        auto effect = vyr::ElementFactory::Instance().Create(vyr::String(name));
        EffectHarness harness(effect);
        const std::vector<float> left = vyr::test::effects::Noise(6000, 5, 0.5f);
        const std::vector<float> right = vyr::test::effects::Noise(6000, 6, 0.5f);
        const auto out = harness.Run({left, right}, 128);
        // The dry gain differs by element; the flanger's 1.069 is the fixed value also read from
        // its model above.
        const float dry = std::string(name) == "AnalogChorus" ? 0.924f : 1.069f;
        float side = 0.0f;
        for (std::size_t n = 0; n < 6000; ++n)
        {
            ASSERT_NEAR(out[0][n] + out[1][n], dry * (left[n] + right[n]), 1e-5f) << name << " " << n;
            side = std::max(side, std::abs(out[0][n] - out[1][n] - dry * (left[n] - right[n])));
        }
        // A wet path that was silent would pass the sum check as well, so the side signal must
        // show that it sounds: above 0.01 means w exceeded 0.005 somewhere.
        EXPECT_GT(side, 0.01f) << name;
    }
}
} // namespace

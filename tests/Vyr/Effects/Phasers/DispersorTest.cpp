// The dispersor: its coefficients and tail at two rates, Spread 0 as a pure delay, the second-order design,
// sections taken out of use and back, and the setters' clamps.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Phasers/Dispersor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Dispersor;
using vyr::DispersorState;
using vyr::test::effects::EffectHarness;

// The object is built directly and not by the factory, but the effect types are still registered
// beforehand.
std::shared_ptr<Dispersor> MakeDispersor()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Dispersor>();
}

TEST(DispersorTest, DefaultCoefficientAndTailAtTwoRates)
{
    auto dispersor = MakeDispersor();
    EffectHarness at44(dispersor, vyr::ChannelLayout::Stereo, 44100.0f);
    // A single sample is enough to have the coefficients worked out, after which the last of the
    // 64 sections can be read.
    at44.Run({{1.0f}});
    EXPECT_FLOAT_EQ(at44.LiveState<DispersorState>().firstOrder[0].sections[63].c, -0.87326735f);
    EXPECT_EQ(dispersor->GetTailLength(at44.Context()), 1892);
    auto other = MakeDispersor();
    EffectHarness at48(other, vyr::ChannelLayout::Stereo, 48000.0f);
    // The tail is counted in samples and depends on the rate. Here it is asked for without running
    // any audio, so preparing the effect has to be enough.
    EXPECT_EQ(other->GetTailLength(at48.Context()), 2048);
}

TEST(DispersorTest, SpreadZeroIsAPureDelayOfTheStages)
{
    auto dispersor = MakeDispersor();
    dispersor->SetParameter(Dispersor::GetSpreadId(), 0.0f);
    dispersor->SetParameter(Dispersor::GetStagesId(), 40);
    EffectHarness harness(dispersor, vyr::ChannelLayout::Mono);
    std::vector<float> impulse(100, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = harness.RunMono(impulse);
    // Forty one-sample delays in a row move the impulse from index 0 to index 40. The comparison
    // is exact: no section may smear it or change its level, even by rounding.
    for (std::size_t n = 0; n < out.size(); ++n)
        EXPECT_EQ(out[n], n == 40 ? 1.0f : 0.0f) << n;
}

TEST(DispersorTest, SecondOrderDesign)
{
    auto dispersor = MakeDispersor();
    dispersor->SetParameter(Dispersor::GetOrderId(), 2);
    EffectHarness harness(dispersor, vyr::ChannelLayout::Stereo, 44100.0f);
    harness.Run({{1.0f}});
    const auto& bank = harness.LiveState<DispersorState>().secondOrder[0];
    // A second-order section does the work of two stages, so the default 64 stages need 32
    // sections.
    EXPECT_EQ(bank.count, 32);
    EXPECT_NEAR(bank.sections[0].a1, -1.8732808f, 1e-6f);
    EXPECT_NEAR(bank.sections[0].a2, 0.8773237f, 1e-6f);
    dispersor->SetParameter(Dispersor::GetStagesId(), 1);
    // The new stage count is read from the live state after another one-sample run. One stage
    // rounds up to one section; rounding down would leave none.
    harness.Run({{1.0f}});
    EXPECT_EQ(harness.LiveState<DispersorState>().secondOrder[0].count, 1) << "ceil(1 / 2)";
}

TEST(DispersorTest, SectionsBackInUseStartCleared)
{
    // Sections 10 to 63 hold the first run's samples; back in use they start from silence. With Spread 0 each
    // section is a one-sample delay whatever the stage count, so the first ten hold the same in both.
    const std::vector<float> noise = vyr::test::effects::Noise(2000, 5);
    std::vector<std::vector<float>> out[2];
    for (int k = 0; k < 2; ++k)
    {
        auto dispersor = MakeDispersor();
        dispersor->SetParameter(Dispersor::GetSpreadId(), 0.0f);
        // Only the first pass differs: with k = 0 it fills all 64 sections with noise, with k = 1
        // just the first ten.
        dispersor->SetParameter(Dispersor::GetStagesId(), k == 0 ? 64 : 10);
        EffectHarness harness(dispersor, vyr::ChannelLayout::Mono);
        harness.RunMono(noise);
        // Both instances now run the same noise through ten sections, which makes those ten
        // identical and leaves the other 54 out of use.
        dispersor->SetParameter(Dispersor::GetStagesId(), 10);
        harness.RunMono(noise);
        dispersor->SetParameter(Dispersor::GetStagesId(), 64);
        // Silence pushes out whatever the sections hold. If 10 to 63 had kept their old noise, it
        // would appear in out[0] but not in out[1].
        out[k] = {harness.RunMono(std::vector<float>(3000, 0.0f))};
    }
    EXPECT_EQ(out[0], out[1]);
}

TEST(DispersorTest, SettersClamp)
{
    auto dispersor = MakeDispersor();
    // The qualified call names the base class's setter, so the limits have to hold on that route
    // as well. Values out of range go to the nearest end: order 1 to 2, stages 1 to 64, frequency
    // at most 20000 and spread at least 0.
    dispersor->Element::SetParameter(Dispersor::GetOrderId(), 0);
    EXPECT_EQ(dispersor->GetParameter<std::int32_t>(Dispersor::GetOrderId()), 1);
    dispersor->Element::SetParameter(Dispersor::GetOrderId(), 5);
    EXPECT_EQ(dispersor->GetParameter<std::int32_t>(Dispersor::GetOrderId()), 2);
    dispersor->Element::SetParameter(Dispersor::GetStagesId(), 100);
    EXPECT_EQ(dispersor->GetParameter<std::int32_t>(Dispersor::GetStagesId()), 64);
    dispersor->Element::SetParameter(Dispersor::GetStagesId(), 0);
    EXPECT_EQ(dispersor->GetParameter<std::int32_t>(Dispersor::GetStagesId()), 1);
    dispersor->Element::SetParameter(Dispersor::GetFreqId(), 30000.0f);
    EXPECT_FLOAT_EQ(dispersor->GetParameter<float>(Dispersor::GetFreqId()), 20000.0f);
    dispersor->Element::SetParameter(Dispersor::GetSpreadId(), -5.0f);
    EXPECT_FLOAT_EQ(dispersor->GetParameter<float>(Dispersor::GetSpreadId()), 0.0f);
    const auto* description = vyr::ParameterRegistry::Instance().Find<float>(Dispersor::GetSpreadId());
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->ownerType.IsNull() || description->ownerType.IsEmpty()) << "no owner type";
}

TEST(DispersorTest, AMonoBusIsProcessed)
{
    auto dispersor = MakeDispersor();
    EffectHarness harness(dispersor, vyr::ChannelLayout::Mono);
    const std::vector<float> noise = vyr::test::effects::Noise(128, 2);
    // Output equal to the input would mean that the single channel had been passed over.
    EXPECT_NE(harness.RunMono(noise), noise);
}
} // namespace

// The three-band limiter: a studio limiter per band reached through the band's own parameters, the older
// per-band names, and the generic ids.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Multiband/ThreeBandLimiter.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

namespace
{
using vyr::BrickwallLimiter;
using vyr::ThreeBandLimiter;

// Creation goes through the factory by type name, so the types must be registered first. Each call
// registers again, which means registration has to tolerate repeats. The dynamic cast gives null
// if the name yields another type, or nothing at all.
std::shared_ptr<ThreeBandLimiter> MakeThreeBandLimiter()
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("ThreeBandLimiter"));
    return std::dynamic_pointer_cast<ThreeBandLimiter>(made);
}

TEST(ThreeBandLimiterTest, EachBandsParametersReachOnlyItsOwnLimiter)
{
    auto limiter = MakeThreeBandLimiter();
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(vyr::String(limiter->GetDisplayType()), vyr::String("3 Band Limiter"));
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(vyr::String(limiter->GetBandEffect(band, 0)->GetName()),
                  vyr::String(("BrickwallLimiter" + std::to_string(band)).c_str()));
    // The first argument of GetBandParameterId is the band, the second the parameter within it;
    // index 2 is the release. Setting 300 on band 1 must leave bands 0 and 2 at their default of
    // 100.
    limiter->SetParameter(ThreeBandLimiter::GetBandParameterId(1, 2), 300.0f);
    EXPECT_FLOAT_EQ(limiter->GetParameter<float>(ThreeBandLimiter::GetBandParameterId(1, 2)), 300.0f);
    const float expected[3] = {100.0f, 300.0f, 100.0f};
    for (int band = 0; band < 3; ++band)
    {
        auto* child = limiter->GetBandEffect(band, 0);
        EXPECT_FLOAT_EQ(child->GetParameter<float>(BrickwallLimiter::GetReleaseId()), expected[band]) << band;
        // No audio is run before this check, so the setter itself has to carry the value through
        // to the settings that the limiter's live state holds, not only to the stored parameter.
        const auto* live = static_cast<vyr::BrickwallLimiterState*>(child->GetLiveState());
        EXPECT_FLOAT_EQ(live->settings.releaseMs, expected[band]) << band;
    }
    const auto& description =
        vyr::ParameterRegistry::Instance().Find<float>(ThreeBandLimiter::GetBandParameterId(2, 3));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, vyr::String("Mix2"));
    EXPECT_EQ(description->displayName, vyr::String("Mix High"));
}

TEST(ThreeBandLimiterTest, OlderDocumentsUseThePerBandLimiterNames)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    // In the Limiter names the trailing digit is the band: LimiterThres2 is the high band's
    // threshold, LimiterRelease1 the mid band's release. Band1_2 is the older name of the low-mid
    // crossover frequency.
    document.Parse("<ThreeBandLimiter Band1_2=\"300\" LimiterThres2=\"-6\" LimiterMargin0=\"-2\" "
                   "LimiterRelease1=\"40\"/>");
    // The same document is loaded under both versions. Under version 1 the older names mean
    // nothing, so the defaults stand: 0, 0, 100 and 250.
    for (const int version : {vyr::DocumentFormat::legacy, 1})
    {
        auto limiter = MakeThreeBandLimiter();
        limiter->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, version);
        const bool older = version == vyr::DocumentFormat::legacy;
        EXPECT_FLOAT_EQ(limiter->GetBandEffect(2, 0)->GetParameter<float>(BrickwallLimiter::GetThresholdId()),
                        older ? -6.0f : 0.0f);
        EXPECT_FLOAT_EQ(limiter->GetParameter<float>(ThreeBandLimiter::GetBandParameterId(0, 1)),
                        older ? -2.0f : 0.0f);
        EXPECT_FLOAT_EQ(limiter->GetParameter<float>(ThreeBandLimiter::GetBandParameterId(1, 2)),
                        older ? 40.0f : 100.0f);
        EXPECT_FLOAT_EQ(limiter->GetParameter<float>(vyr::ThreeBandFX::GetLowMidFreqId()),
                        older ? 300.0f : 250.0f);
    }
}

TEST(ThreeBandLimiterTest, GenericIdsNameTheBandsThenTheCrossover)
{
    auto limiter = MakeThreeBandLimiter();
    const auto generic = vyr::Element::GetGenericIds();
    // Each band takes four consecutive generic ids, so the id is band * 4 + index: 5 gives band 1,
    // index 1, and 11 gives band 2, index 3.
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(0)), ThreeBandLimiter::GetBandParameterId(0, 0));
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(5)), ThreeBandLimiter::GetBandParameterId(1, 1));
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(11)), ThreeBandLimiter::GetBandParameterId(2, 3));
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(12)), vyr::ThreeBandFX::GetLowMidFreqId());
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(13)), vyr::ThreeBandFX::GetMidHighFreqId());
    // Past the twelve band parameters and two crossover frequencies there is nothing to name, and
    // the id comes back unchanged.
    EXPECT_EQ(limiter->ResolveParameterId(generic.GetId(14)), generic.GetId(14));
}

TEST(ThreeBandLimiterTest, ALoudBandIsHeldAtItsMarginWhileTheOthersPass)
{
    auto limiter = MakeThreeBandLimiter();
    limiter->SetParameter(ThreeBandLimiter::GetBandParameterId(0, 0), -12.0f);
    limiter->SetParameter(ThreeBandLimiter::GetBandParameterId(0, 1), -5.0f);
    vyr::test::effects::EffectHarness harness(limiter);
    // A loud 60 Hz tone lies in the low band: the low limiter's ceiling is its margin, 5 dB below full scale,
    // where the other bands' limiters would have let it pass.
    std::vector<float> in(24000);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 0.9f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 60.0 * n / 48000.0));
    const std::vector<float> out = harness.RunMono(in, 256);
    float peak = 0.0f;
    // The first 12000 samples, a quarter of a second at 48 kHz, are left out so that the crossover
    // and the limiter's attack have settled.
    for (std::size_t n = 12000; n < out.size(); ++n)
        peak = std::max(peak, std::abs(out[n]));
    // A margin of -5 dB is a gain of 10^(-5/20), about 0.562. The upper bound proves the 0.9 tone
    // was held; the lower one proves it is raised to the margin and not left near the -12 dB
    // threshold, about 0.25.
    EXPECT_LT(peak, 0.57f);
    EXPECT_GT(peak, 0.54f);
}
} // namespace

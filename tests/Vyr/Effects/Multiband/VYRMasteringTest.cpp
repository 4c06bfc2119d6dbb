// The mastering chain: its fixed inner settings, the tube amount on all three exciters, a band volume that
// reaches only its band, the generic ids, the volume stage on a silent bus, nothing of the chain saved but
// its own parameters, and its absence from the effect menus.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/Distortion/Exciter.h"
#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/Dynamics/CompExp.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Multiband/DummyGain.h"
#include "Vyr/Effects/Multiband/VYRMastering.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/LevelMaths.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vyr::VYRMastering;
using vyr::test::effects::EffectHarness;

// The static cast is unchecked: it relies on the factory building a VYRMastering under this name.
// A null result stays null, which the first test asserts against.
std::shared_ptr<VYRMastering> MakeMastering()
{
    vyr::RegisterEffectElementTypes();
    return std::static_pointer_cast<VYRMastering>(
        vyr::ElementFactory::Instance().Create(vyr::String("VYRMastering")));
}

// Root mean square of the samples from index from to the end. That index must be below x.size():
// at the size itself the division is by zero, and beyond it the unsigned subtraction wraps. The
// sum is kept in double so that many small squares are not lost to rounding.
float Level(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

// One second of a sine at 48 kHz with the given peak level.
std::vector<float> Tone(double hertz, float level)
{
    std::vector<float> out(48000);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * i / 48000.0));
    return out;
}

TEST(VYRMasteringTest, TheInnerElementsHoldTheirFixedSettings)
{
    auto mastering = MakeMastering();
    ASSERT_NE(mastering, nullptr);
    EXPECT_EQ(vyr::String(mastering->GetDisplayType()), vyr::String("VYR Mastering"));
    for (int band = 0; band < 3; ++band)
    {
        // The indexes used below depend on this layout: in each band the gain comes first and the
        // exciter second, and after the bands are joined the compressor comes before the limiter.
        // The assertions on the counts stop the test before a missing effect is dereferenced.
        ASSERT_EQ(mastering->GetBandEffectCount(band), 2u);
        auto* gain = mastering->GetBandEffect(band, 0);
        auto* exciter = mastering->GetBandEffect(band, 1);
        EXPECT_EQ(vyr::String(gain->GetName()), vyr::String(("Gain" + std::to_string(band)).c_str()));
        EXPECT_EQ(vyr::String(exciter->GetName()), vyr::String(("Exciter" + std::to_string(band)).c_str()));
        EXPECT_FLOAT_EQ(exciter->GetParameter<float>(vyr::Exciter::GetMixId()), 100.0f);
        EXPECT_EQ(exciter->GetParameter<std::int32_t>(vyr::Exciter::GetModeId()), 1);
    }
    ASSERT_EQ(mastering->GetPostEffectCount(), 2u);
    auto* compressor = mastering->GetPostEffect(0);
    EXPECT_TRUE(compressor->GetParameter<bool>(vyr::CompExp::GetIdByName("AutoMakeUp")));
    EXPECT_FLOAT_EQ(compressor->GetParameter<float>(vyr::CompExp::GetIdByName("CompRatio")), 4.0f);
    EXPECT_FLOAT_EQ(compressor->GetParameter<float>(vyr::CompExp::GetIdByName("CompRelease")), 150.0f);
    EXPECT_FLOAT_EQ(mastering->GetPostEffect(1)->GetParameter<float>(vyr::BrickwallLimiter::GetMarginId()),
                    -0.1f);

    // The chain's own parameters have to reach the inner effects, whose names can differ:
    // CompThres here is CompThreshold on the compressor.
    mastering->SetParameter(VYRMastering::GetId(VYRMastering::kCompThres), -9.0f);
    mastering->SetParameter(VYRMastering::GetId(VYRMastering::kCompAttack), 25.0f);
    mastering->SetParameter(VYRMastering::GetId(VYRMastering::kLimiterThres), -4.0f);
    EXPECT_FLOAT_EQ(compressor->GetParameter<float>(vyr::CompExp::GetIdByName("CompThreshold")), -9.0f);
    EXPECT_FLOAT_EQ(compressor->GetParameter<float>(vyr::CompExp::GetIdByName("CompAttack")), 25.0f);
    EXPECT_FLOAT_EQ(mastering->GetPostEffect(1)->GetParameter<float>(vyr::BrickwallLimiter::GetThresholdId()),
                    -4.0f);

    // Only the element's own parameters are saved: the inner elements are rebuilt by the constructor.
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    mastering->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "VYRMastering");
    // A child node here would mean that inner effects were being written out as well. The value
    // set above is found under the chain's own name, CompThres.
    EXPECT_EQ(node->FirstChildElement(), nullptr);
    EXPECT_FLOAT_EQ(node->FloatAttribute("CompThres"), -9.0f);
}

TEST(VYRMasteringTest, TubeAmountDrivesAllThreeExciters)
{
    auto mastering = MakeMastering();
    mastering->SetParameter(VYRMastering::GetId(VYRMastering::kTubeAmount), 7.0f);
    for (int band = 0; band < 3; ++band)
        EXPECT_FLOAT_EQ(mastering->GetBandEffect(band, 1)->GetParameter<float>(vyr::Exciter::GetAmountId()),
                        7.0f);
    // Changing the low band's exciter directly and then asking the chain shows where the amount is
    // read from: the answer is 3, the exciter's present value, and not the 7 last set through the
    // chain.
    mastering->GetBandEffect(0, 1)->SetParameter(vyr::Exciter::GetAmountId(), 3.0f);
    EXPECT_FLOAT_EQ(mastering->GetParameter<float>(VYRMastering::GetId(VYRMastering::kTubeAmount)), 3.0f);
}

TEST(VYRMasteringTest, TheLowVolumeAtItsMinimumTakes12DecibelsFromTheLowBandOnly)
{
    struct Case
    {
        double hertz;
        float expectedDb;
    };
    // 60 Hz falls in the low band and must drop by the full 12 dB; 8 kHz lies above the crossover
    // and must not move.
    for (const Case& c : {Case{60.0, -12.0f}, Case{8000.0, 0.0f}})
    {
        const std::vector<float> in = Tone(c.hertz, 0.05f);
        // The reference is the same tone through an untouched chain, so whatever the exciters,
        // compressor and limiter do alike in both runs cancels in the ratio. Each run has its own
        // instance and carries no state into the other.
        EffectHarness plain(MakeMastering());
        // Measuring from sample 24000 skips the first half second, while the filters and the
        // compressor settle.
        const float reference = Level(plain.RunMono(in, 256), 24000);
        auto quiet = MakeMastering();
        // The volume is a linear gain, not decibels: -12 dB is about 0.251, and that same number
        // must arrive at the low band's gain stage.
        quiet->SetParameter(VYRMastering::GetId(VYRMastering::kLowVolume), vyr::DecibelsToGain(-12.0f));
        EXPECT_FLOAT_EQ(quiet->GetBandEffect(0, 0)->GetParameter<float>(vyr::DummyGain::GetVolumeId()),
                        vyr::DecibelsToGain(-12.0f));
        EffectHarness harness(quiet);
        const float level = Level(harness.RunMono(in, 256), 24000);
        EXPECT_NEAR(20.0f * std::log10(level / reference), c.expectedDb, 0.3f) << c.hertz << " Hz";
    }
}

TEST(VYRMasteringTest, GenericIdsNameTheSevenThenTheCrossover)
{
    auto mastering = MakeMastering();
    const auto generic = vyr::Element::GetGenericIds();
    // Ids 0 to 6 are the chain's own parameters, 7 and 8 the two crossover frequencies, and 9 is
    // past the end and returned as it is.
    EXPECT_EQ(mastering->ResolveParameterId(generic.GetId(0)),
              VYRMastering::GetId(VYRMastering::kTubeAmount));
    EXPECT_EQ(mastering->ResolveParameterId(generic.GetId(6)),
              VYRMastering::GetId(VYRMastering::kLimiterThres));
    EXPECT_EQ(mastering->ResolveParameterId(generic.GetId(7)), vyr::ThreeBandFX::GetLowMidFreqId());
    EXPECT_EQ(mastering->ResolveParameterId(generic.GetId(8)), vyr::ThreeBandFX::GetMidHighFreqId());
    EXPECT_EQ(mastering->ResolveParameterId(generic.GetId(9)), generic.GetId(9));
}

TEST(VYRMasteringTest, TheVolumeStageLeavesASilentBusUntouched)
{
    vyr::RegisterEffectElementTypes();
    vyr::DummyGain gain;
    gain.SetParameter(vyr::DummyGain::GetVolumeId(), 0.5f);
    // The stage is prepared for the block length and rate before its live state is fetched and
    // rendered.
    gain.Prepare(64, 48000.0f);
    std::vector<float> left(64, 0.25f), right(64, -0.5f);
    float* pointers[2] = {left.data(), right.data()};
    vyr::Bus bus(vyr::ChannelLayout::Stereo, 64, pointers);
    gain.SetOutputBus(0, &bus);
    vyr::RenderContext context;
    auto& state = *static_cast<vyr::ProcessingElementState*>(gain.GetLiveState());
    // A newly built bus counts as silent even though its buffers hold samples. Those non-zero
    // samples are what make a skipped render visible: had the gain been applied, 0.25 would have
    // become 0.125.
    ASSERT_TRUE(bus.IsSilent());
    gain.Render(context, 64, state);
    EXPECT_TRUE(bus.IsSilent());
    EXPECT_EQ(left, std::vector<float>(64, 0.25f));
    // Setting the same pointers again marks the bus as carrying sound, so the second render
    // applies the gain of 0.5. Halving these values is exact in binary floating point, which
    // allows comparison by equality.
    bus.SetChannels(pointers);
    gain.Render(context, 64, state);
    EXPECT_EQ(left, std::vector<float>(64, 0.125f));
    EXPECT_EQ(right, std::vector<float>(64, -0.25f));
    EXPECT_EQ(gain.GetTailLength(context), 0);
    // The bus was declared after the gain and is destroyed first, so it is detached here to keep
    // the gain from holding a pointer to a dead object.
    gain.SetOutputBus(0, nullptr);
}

TEST(VYRMasteringTest, DocumentsCreateItButTheEffectMenusDoNotOfferIt)
{
    vyr::RegisterEffectElementTypes();
    EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String("VYRMastering")), nullptr);
    std::vector<vyr::ElementTypeInfo> menu;
    vyr::ElementFactory::Instance().GetTypes(menu, vyr::ElementKind::Effect);
    bool mastering = false, compressor = false, limiter = false, crossover = false;
    for (const vyr::ElementTypeInfo& type : menu)
    {
        const vyr::String name = type.GetTypeName();
        mastering = mastering || name == vyr::String("VYRMastering");
        compressor = compressor || name == vyr::String("ThreeBandComp");
        limiter = limiter || name == vyr::String("ThreeBandLimiter");
        crossover = crossover || name == vyr::String("CrossOverFilter");
    }
    EXPECT_FALSE(mastering);
    // The types that must be listed guard the check above: an empty menu would pass it too.
    EXPECT_TRUE(compressor && limiter && crossover);
}
} // namespace

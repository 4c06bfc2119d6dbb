// The eight-band equaliser: a new element passes audio, flat bands are skipped and restart from rest, the
// pass bands ignore their gain, the shelf slope from Q, frequencies above half the rate, the older
// attributes, the generic ids, equal channels on every bus, and reset against prepare.
#include "EqResponse.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EQ/ParametricEQ.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace parametric_eq_test
{
using vyr::ParametricEQ;
using vyr::ParametricEQState;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;
using vyr::test::effects::Noise;

// Registers the types before building the element, so a test can run alone or in any order. One
// test below calls it for the registration alone and drops the element.
std::shared_ptr<ParametricEQ> MakeEq()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<ParametricEQ>();
}

// Leaves frequency and Q untouched, so a band sits at its defaults unless the test sets them
// itself. The band is switched on by default because a new element has its bands off.
void SetBand(ParametricEQ& eq, std::size_t band, float gain, bool on = true)
{
    eq.SetParameter(ParametricEQ::GetEnableId(band), on);
    eq.SetParameter(ParametricEQ::GetGainId(band), gain);
}

TEST(ParametricEQTest, ANewElementPassesAudioAndFlatBandsAreSkipped)
{
    const std::vector<float> input = Noise(2048, 11, 0.5f);
    auto eq = MakeEq();
    EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
    // Compared sample for sample without a tolerance: the audio must pass untouched, not through
    // filters that happen to be nearly flat.
    EXPECT_EQ(harness.RunMono(input), input);
    // Bands 0 and 7 are left out because the pass bands filter even at 0 dB and would change the
    // noise.
    for (std::size_t band = 1; band <= 6; ++band)
        SetBand(*eq, band, 0.0f);
    EXPECT_EQ(harness.RunMono(input), input) << "peaks and shelves at exactly 0 dB do not run";
    for (std::size_t band = 1; band <= 6; ++band)
        EXPECT_FALSE(harness.LiveState<ParametricEQState>().bank.active[band]);
}

TEST(ParametricEQTest, ABandComingOnStartsFromRest)
{
    const std::vector<float> input = Noise(1024, 12, 0.5f);
    auto eq = MakeEq();
    EffectHarness harness(eq, vyr::ChannelLayout::Mono);
    SetBand(*eq, 3, 9.0f);
    harness.RunMono(input);
    // A reference into the live state, so the reads after later runs see the current memory and
    // not a snapshot.
    const auto& bank = harness.LiveState<ParametricEQState>().bank;
    const double kept = bank.state[3][0][0];
    ASSERT_NE(kept, 0.0);
    // At 0 dB the band drops out of processing but its memory is not wiped. The clearing has to
    // happen when it comes back, which the last comparison proves.
    SetBand(*eq, 3, 0.0f);
    EXPECT_EQ(harness.RunMono(input), input);
    EXPECT_EQ(bank.state[3][0][0], kept) << "a skipped band keeps its state";
    SetBand(*eq, 3, 5.0f);
    const std::vector<float> restarted = harness.RunMono(input);

    auto fresh = MakeEq();
    SetBand(*fresh, 3, 5.0f);
    EffectHarness freshHarness(fresh, vyr::ChannelLayout::Mono);
    // Memory left over from the 9 dB run would alter the first samples, so exact equality with an
    // element that never ran shows the band was cleared on its return.
    EXPECT_EQ(restarted, freshHarness.RunMono(input)) << "as a band that was never run";
}

TEST(ParametricEQTest, ThePassBandsIgnoreTheirGainAndRunAtZero)
{
    for (const std::size_t band : {std::size_t{0}, std::size_t{7}})
    {
        auto silent = MakeEq();
        SetBand(*silent, band, 0.0f);
        auto loud = MakeEq();
        SetBand(*loud, band, 20.0f);
        // The probes lie where the pass bands attenuate: 15 Hz is an octave below the high-pass
        // default of 30 Hz, and 19 kHz is near the top of the range for the low-pass.
        const float probe = band == 0 ? 15.0f : 19000.0f;
        const double at0 = MeasureDb(silent, probe);
        EXPECT_LT(at0, -3.0) << "band " << band << " runs at 0 dB";
        EXPECT_NEAR(MeasureDb(loud, probe), at0, 1e-6) << "band " << band;
    }
    auto peak = MakeEq();
    SetBand(*peak, 4, -6.0f);
    // 1870 Hz is the default frequency of band 4, where a peak reaches its full set gain.
    EXPECT_NEAR(MeasureDb(peak, 1870.0f), -6.0, 0.05) << "a peak's gain at its centre";
}

TEST(ParametricEQTest, TheShelfSlopeComesFromQ)
{
    struct Case
    {
        float q;
        double slope;
    };
    // The cases fit a straight line from Q 0.2..12 to slope 0.1..1. Q 6.1 is the midpoint: (6.1 -
    // 0.2) / 11.8 = 0.5, and 0.1 + 0.5 * 0.9 = 0.55.
    for (const Case& c : {Case{12.0f, 1.0}, Case{0.2f, 0.1}, Case{6.1f, 0.55}})
    {
        auto eq = MakeEq();
        eq->SetParameter(ParametricEQ::GetQId(1), c.q);
        SetBand(*eq, 1, 6.0f);
        EffectHarness harness(eq, vyr::ChannelLayout::Mono);
        vyr::BiquadDesign expected;
        vyr::DesignLowShelf(expected, 48000.0, 70.0, 6.0, c.slope);
        // No audio has run yet, so the design must be ready once the harness is set up. The
        // expected values assume a 48 kHz harness and a 70 Hz default for band 1, as neither is
        // set here.
        const vyr::BiquadDesign& designed = harness.LiveState<ParametricEQState>().bands[1].coefficients;
        EXPECT_NEAR(designed.b0, expected.b0, 1e-6) << "Q " << c.q;
        EXPECT_NEAR(designed.a1, expected.a1, 1e-6) << "Q " << c.q;
        EXPECT_NEAR(designed.a2, expected.a2, 1e-6) << "Q " << c.q;
    }
}

TEST(ParametricEQTest, FrequenciesAboveHalfTheRate)
{
    // At 32 kHz, 20 kHz lies above half the rate: a peak passes, the low-pass passes, the high-pass is
    // silent.
    const auto at = [](std::size_t band)
    {
        auto eq = MakeEq();
        eq->SetParameter(ParametricEQ::GetFreqId(band), 20000.0f);
        SetBand(*eq, band, 12.0f);
        return MeasureDb(eq, 1000.0f, 32000.0f);
    };
    EXPECT_NEAR(at(4), 0.0, 1e-4) << "peak";
    EXPECT_NEAR(at(7), 0.0, 1e-4) << "low-pass";
    // Silence means zero output energy, and log10(0) is minus infinity. A single nonzero sample in
    // the measured second would make the result finite and fail this.
    EXPECT_TRUE(std::isinf(at(0))) << "high-pass";
}

TEST(ParametricEQTest, OlderDocumentsUseTheOlderNames)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse(
        "<ParametricEQ EQFreq0=\"100\" EQGain2=\"-4\" EQQ2=\"3\" EQEnable2=\"0\" EQEnable5=\"1\"/>");
    for (const char* type : {"ParametricEQ", "EQ", "Parametric"})
    {
        std::shared_ptr<vyr::Element> eq = vyr::ElementFactory::Instance().Create(vyr::String(type));
        // Switched on beforehand so that the false read below proves EQEnable2=\"0\" was applied
        // and is not just the default.
        eq->SetParameter(ParametricEQ::GetEnableId(2), true);
        eq->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
        EXPECT_FLOAT_EQ(eq->GetParameter<float>(ParametricEQ::GetFreqId(0)), 100.0f) << type;
        EXPECT_FLOAT_EQ(eq->GetParameter<float>(ParametricEQ::GetGainId(2)), -4.0f) << type;
        EXPECT_FLOAT_EQ(eq->GetParameter<float>(ParametricEQ::GetQId(2)), 3.0f) << type;
        EXPECT_FLOAT_EQ(eq->GetParameter<float>(ParametricEQ::GetQId(3)), 0.2f) << "a missing EQQ3, " << type;
        EXPECT_FALSE(eq->GetParameter<bool>(ParametricEQ::GetEnableId(2))) << type;
        EXPECT_TRUE(eq->GetParameter<bool>(ParametricEQ::GetEnableId(5))) << type;
    }
    std::shared_ptr<vyr::Element> current =
        vyr::ElementFactory::Instance().Create(vyr::String("ParametricEQ"));
    current->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    // The same attributes are ignored in the current format, so frequency and Q stay at their
    // defaults of 30 Hz and 12.
    EXPECT_FLOAT_EQ(current->GetParameter<float>(ParametricEQ::GetFreqId(0)), 30.0f) << "current documents";
    EXPECT_FLOAT_EQ(current->GetParameter<float>(ParametricEQ::GetQId(1)), 12.0f);
}

TEST(ParametricEQTest, TheGenericIdsFollowTheFixedTable)
{
    // The positions fit two slots for a pass band (enable, frequency) and four for the others
    // (enable, frequency, gain, Q). Band 4 then starts at 2 + 3 * 4 = 14 with its gain at 16, and
    // band 7 starts at 26 with its frequency at 27.
    auto eq = MakeEq();
    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(0)), ParametricEQ::GetEnableId(0));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(1)), ParametricEQ::GetFreqId(0));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(5)), ParametricEQ::GetQId(1));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(16)), ParametricEQ::GetGainId(4));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(27)), ParametricEQ::GetFreqId(7));
    // The table holds 2 + 6 * 4 + 2 = 28 entries, so position 28 is the first past it and comes
    // back unresolved.
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(28)), generic.GetId(28));
}

TEST(ParametricEQTest, BandsAreNamedByTheirKind)
{
    MakeEq();
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto name = [&registry](vyr::ParameterId id)
    { return std::string(registry.FindEntry(id)->name.CStr()); };
    const auto shown = [&registry](vyr::ParameterId id)
    {
        // The typed lookup gives null for a parameter of another type, so the enable switches fall
        // through to the bool lookup. An id of a third type would leave the pointer null.
        const vyr::ParameterDescriptionBase* d = registry.Find<float>(id);
        if (d == nullptr)
            d = registry.Find<bool>(id);
        return std::string(d->displayName.CStr());
    };
    EXPECT_EQ(name(ParametricEQ::GetFreqId(0)), "Freq1");
    EXPECT_EQ(name(ParametricEQ::GetEnableId(7)), "Enable8");
    EXPECT_EQ(shown(ParametricEQ::GetFreqId(0)), "HP Freq");
    EXPECT_EQ(shown(ParametricEQ::GetQId(1)), "LShelf Q");
    EXPECT_EQ(shown(ParametricEQ::GetFreqId(2)), "Peak 1 Freq");
    EXPECT_EQ(shown(ParametricEQ::GetGainId(5)), "Peak 4 Gain");
    EXPECT_EQ(shown(ParametricEQ::GetEnableId(6)), "HShelf");
    EXPECT_EQ(shown(ParametricEQ::GetEnableId(7)), "LP");
    EXPECT_EQ(registry.Find<float>(ParametricEQ::GetQId(6))->defaultValue, 12.0f);
    EXPECT_EQ(registry.Find<float>(ParametricEQ::GetFreqId(4))->defaultValue, 1870.0f);
}

TEST(ParametricEQTest, EveryBusGivesTheSameResultPerChannel)
{
    const std::vector<float> input = Noise(3000, 13, 0.5f);
    std::vector<float> reference;
    for (const vyr::ChannelLayout layout :
         {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Stereo, vyr::ChannelLayout::Quad})
    {
        auto eq = MakeEq();
        for (std::size_t band = 0; band < ParametricEQState::kBands; ++band)
            SetBand(*eq, band, band % 2 == 0 ? 4.0f : -3.0f);
        EffectHarness harness(eq, layout);
        // Blocks of 100 split the 3000 samples into 30 calls, so the filter memory must carry over
        // between blocks in the same way on each bus.
        const auto out = harness.Run({input}, 100);
        if (reference.empty())
            reference = out[0];
        // The first channel of the mono run is the reference. Exact equality rules out any state
        // shared between channels, since that would make a later channel differ.
        for (const auto& channel : out)
            EXPECT_EQ(channel, reference) << "layout " << static_cast<int>(layout);
    }
}

TEST(ParametricEQTest, ResetKeepsRingingFiltersAndPrepareClearsThem)
{
    auto eq = MakeEq();
    SetBand(*eq, 5, 12.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    harness.RunMono(impulse);
    const auto& bank = harness.LiveState<ParametricEQState>().bank;
    // Checks that the impulse left something in the memory; without it the two reads that follow
    // would prove nothing.
    ASSERT_NE(bank.state[5][0][1], 0.0);
    eq->ResetState();
    EXPECT_NE(bank.state[5][0][1], 0.0) << "reset keeps the filters ringing";
    eq->Prepare(512, 48000.0f);
    EXPECT_EQ(bank.state[5][0][1], 0.0);
    // The tail is counted in samples: 48000 at the prepared rate of 48 kHz is one second.
    EXPECT_EQ(eq->GetTailLength(harness.Context()), 48000);
}
} // namespace parametric_eq_test

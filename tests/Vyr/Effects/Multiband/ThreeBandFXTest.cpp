// The three-band split: its default bands against the crossover designs run through the double-precision
// filter, equal and swapped crossovers, the older crossover names, sub-blocks at their positions, the endless
// tail, a crossover change that keeps the histories, frequencies at 0 or beyond half the rate, bands of more
// than one element, and a state prepared for fewer channels than its bus has.
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/CrossoverDesign.h"
#include "Vyr/DSP/IIRFilter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Multiband/DummyGain.h"
#include "Vyr/Effects/Multiband/ThreeBandFX.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vyr::ThreeBandFX;
using vyr::ThreeBandFXState;
using vyr::test::effects::EffectHarness;

/** Two volumes per band, the second band's second one exposed as the split's own parameter. */
class BandGainSplit : public ThreeBandFX
{
  public:
    // The static inside the function registers the parameter on the first call and hands out the
    // same id afterwards, however many splits are built.
    static vyr::ParameterId ExposedId()
    {
        static const vyr::ParameterId id = []
        {
            vyr::ParameterDescription<float> d("TestMidSecondVolume", {0.0f, 4.0f},
                                               vyr::ParameterUnit::LinearGain, nullptr, 1.0f);
            return vyr::ParameterRegistry::Instance().Register(d);
        }();
        return id;
    }

    // Without gains the bands stay empty, and the split has just its two crossover parameters.
    // With gains the children are added first, because the exposed parameter refers to one of
    // them.
    explicit BandGainSplit(bool withGains) : ThreeBandFX("BandGainSplit", vyr::String())
    {
        if (!withGains)
            return;
        for (int band = 0; band < 3; ++band)
            for (int k = 0; k < 2; ++k)
                AddBandEffect(band, std::make_shared<vyr::DummyGain>());
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        // The 2 and the 1 address the element that GetBandEffect(1, 1) returns, as the exposed
        // parameter test shows, so the first number is not the band index used elsewhere in this
        // class.
        ExposeChildParameter(infos, 2, 1, vyr::DummyGain::GetVolumeId(), ExposedId());
        AddParameterInfos(std::move(infos));
    }

    // Works on a split built with gains; otherwise there is no element at the position. The gains
    // of one band follow each other, so their product is what is heard.
    void SetBandGain(int band, std::size_t position, float gain)
    {
        GetBandEffect(band, position)->SetParameter(vyr::DummyGain::GetVolumeId(), gain);
    }
};

// The frequencies are set before a harness prepares the split, so the first block already runs
// with them. They are passed on unsorted and unchecked for the tests of swapped and extreme
// values.
std::shared_ptr<BandGainSplit> MakeSplit(float lowMid, float midHigh, bool withGains = false)
{
    vyr::RegisterEffectElementTypes();
    auto split = std::make_shared<BandGainSplit>(withGains);
    split->SetParameter(ThreeBandFX::GetLowMidFreqId(), lowMid);
    split->SetParameter(ThreeBandFX::GetMidHighFreqId(), midHigh);
    return split;
}

/** One band straight from the designs: the filter run twice, then the design's gain. */
std::vector<float> ReferenceBand(const std::vector<float>& in, int kind, double f1, double f2)
{
    vyr::CrossoverDesign d;
    vyr::DesignCrossoverSections(d, kind, f1 / 48000.0, f2 / 48000.0);
    const int np = d.poleCount;
    // The filter takes one array: np + 1 numerator taps, then the denominator from its leading 1.
    // With four poles that makes ten values, with the 1 at index 5.
    std::vector<double> taps(2 * (np + 1));
    // The design lists its coefficients with the oldest sample first and the filter wants the
    // newest first, so both loops read backwards. The feedback also changes its sign.
    for (int k = 0; k <= np; ++k)
        taps[k] = d.numerator[np - k];
    taps[np + 1] = 1.0;
    for (int k = 1; k <= np; ++k)
        taps[np + 1 + k] = -d.feedback[np - k];
    // Two filters with the same taps, because each pass needs a history of its own.
    mathOptim::IIRFilter<double> a(static_cast<std::uint32_t>(np), taps.data(), 1),
        b(static_cast<std::uint32_t>(np), taps.data(), 1);
    std::vector<double> x(in.begin(), in.end());
    a.Process(x.data(), x.data(), x.size());
    // The signal is rounded to float between the passes, as it would be in a float buffer, so the
    // reference carries that rounding too.
    std::vector<float> once(x.begin(), x.end());
    std::vector<double> y(once.begin(), once.end());
    b.Process(y.data(), y.data(), y.size());
    std::vector<float> out(y.size());
    // The gain was left out of the taps and is applied here, once for both passes.
    for (std::size_t n = 0; n < y.size(); ++n)
        out[n] = static_cast<float>(y[n]) * static_cast<float>(d.gain);
    return out;
}

TEST(ThreeBandFXTest, DefaultsAreTheSumOfThreeBands)
{
    // Built without MakeSplit, so the crossovers keep their defaults of 250 and 2000 Hz, the
    // values given to the reference below.
    auto split = std::make_shared<BandGainSplit>(false);
    EffectHarness harness(split);
    // The bands are recursive filters whose response never quite ends, which the tail length
    // reports as -1.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), -1);
    const std::vector<float> in = vyr::test::effects::Noise(3000, 1, 0.5f);
    const std::vector<float> out = harness.RunMono(in, 64);
    const auto low = ReferenceBand(in, 0, 250.0, 0.0), mid = ReferenceBand(in, 1, 250.0, 2000.0),
               high = ReferenceBand(in, 2, 2000.0, 0.0);
    // The bands have no elements, so the output is their plain sum. The tolerance leaves room for
    // float rounding, as the reference filters in double.
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR(out[n], low[n] + mid[n] + high[n], 2e-6f) << n;
}

TEST(ThreeBandFXTest, EachBandRunsItsOwnElementsAndEqualOrSwappedCrossoversSilenceTheMidBand)
{
    // The first two fields are the parameters as set, the next two the edges expected in use, and
    // the last tells whether the mid band sounds. Swapped values of 3000 and 300 behave as 300 and
    // 3000 in the outer bands, but the mid band stays silent.
    struct Case
    {
        float lowMid;
        float midHigh;
        float low;
        float high;
        bool mid;
    };
    const std::vector<float> in = vyr::test::effects::Noise(2000, 2, 0.5f);
    for (const Case& c :
         {Case{300.0f, 3000.0f, 300.0f, 3000.0f, true}, Case{1000.0f, 1000.0f, 1000.0f, 1000.0f, false},
          Case{3000.0f, 300.0f, 300.0f, 3000.0f, false}})
    {
        SCOPED_TRACE(::testing::Message() << c.lowMid << " / " << c.midHigh);
        const std::vector<float> expected[3] = {ReferenceBand(in, 0, c.low, 0.0),
                                                c.mid ? ReferenceBand(in, 1, c.low, c.high)
                                                      : std::vector<float>(in.size()),
                                                ReferenceBand(in, 2, c.high, 0.0)};
        for (int band = 0; band < 3; ++band)
        {
            auto split = MakeSplit(c.lowMid, c.midHigh, true);
            // One band is heard at a time: the first gain of the others is 0 and its own is 2.
            for (int other = 0; other < 3; ++other)
                split->SetBandGain(other, 0, other == band ? 2.0f : 0.0f);
            // The second gain of 0.5 cancels the 2, so the output equals the bare band. If one of
            // the two elements were skipped, or the gains were added, the level would be off by a
            // factor of 2 or more.
            split->SetBandGain(band, 1, 0.5f);
            EffectHarness harness(split);
            const std::vector<float> out = harness.RunMono(in, 128);
            for (std::size_t n = 0; n < in.size(); ++n)
                ASSERT_NEAR(out[n], expected[band][n], 2e-6f) << "band " << band << " at " << n;
        }
    }
}

TEST(ThreeBandFXTest, TheSecondElementOfABandIsReachedThroughItsExposedParameter)
{
    auto split = MakeSplit(300.0f, 3000.0f, true);
    // Silencing the outer bands leaves the mid band alone in the output.
    split->SetBandGain(0, 0, 0.0f);
    split->SetBandGain(2, 0, 0.0f);
    split->SetParameter(BandGainSplit::ExposedId(), 3.0f);
    // Reading the exposed parameter and reading the child have to agree, while the first element
    // of the band keeps its 1. That tells a wrong position apart from a lost value.
    EXPECT_FLOAT_EQ(split->GetParameter<float>(BandGainSplit::ExposedId()), 3.0f);
    EXPECT_FLOAT_EQ(split->GetBandEffect(1, 1)->GetParameter<float>(vyr::DummyGain::GetVolumeId()), 3.0f);
    EXPECT_FLOAT_EQ(split->GetBandEffect(1, 0)->GetParameter<float>(vyr::DummyGain::GetVolumeId()), 1.0f);
    EffectHarness harness(split);
    const std::vector<float> in = vyr::test::effects::Noise(1000, 3, 0.5f);
    const std::vector<float> out = harness.RunMono(in, 64);
    const std::vector<float> mid = ReferenceBand(in, 1, 300.0, 3000.0);
    // The gain of 3 also multiplies the rounding differences, hence a tolerance three times that
    // of the other tests.
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR(out[n], 3.0f * mid[n], 6e-6f) << n;
}

TEST(ThreeBandFXTest, OlderDocumentsNameTheCrossoverBand1_2AndBand2_3)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse("<BandGainSplit Band1_2=\"300\" Band2_3=\"3000\"/>");
    // The older names are read for the legacy version alone. Under 0 and 1 they are ignored, which
    // leaves the defaults of 250 and 2000 Hz.
    for (const int version : {vyr::DocumentFormat::legacy, 0, 1})
    {
        auto split = std::make_shared<BandGainSplit>(false);
        split->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, version);
        const bool older = version == vyr::DocumentFormat::legacy;
        EXPECT_FLOAT_EQ(split->GetParameter<float>(ThreeBandFX::GetLowMidFreqId()), older ? 300.0f : 250.0f);
        EXPECT_FLOAT_EQ(split->GetParameter<float>(ThreeBandFX::GetMidHighFreqId()),
                        older ? 3000.0f : 2000.0f);
    }
    const auto generic = vyr::Element::GetGenericIds();
    BandGainSplit split(false);
    EXPECT_EQ(split.ResolveParameterId(generic.GetId(0)), ThreeBandFX::GetLowMidFreqId());
    EXPECT_EQ(split.ResolveParameterId(generic.GetId(1)), ThreeBandFX::GetMidHighFreqId());
    // Without gains there are two parameters, so position 2 resolves to nothing and the id comes
    // back unchanged.
    EXPECT_EQ(split.ResolveParameterId(generic.GetId(2)), generic.GetId(2));
}

TEST(ThreeBandFXTest, SubBlocksLandAtTheirPositions)
{
    const std::vector<float> in = vyr::test::effects::Noise(1024, 4, 0.5f);
    // The reference renders the same input in whole blocks of 256, with a separate split so that
    // no filter history is shared.
    EffectHarness whole(MakeSplit(400.0f, 4000.0f, true));
    const std::vector<float> expected = whole.RunMono(in, 256);
    auto split = MakeSplit(400.0f, 4000.0f, true);
    EffectHarness cut(split);
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size(); at += 256)
    {
        // A block whose modulation moves is rendered in sub-blocks of 32.
        split->GetLiveState()->SetFlag(vyr::ElementState::kAllConstant, false);
        // The flag is cleared again before each of the four blocks, which are then cut into eight
        // sub-blocks of 32.
        const auto part = cut.RunMono(std::vector<float>(in.begin() + static_cast<std::ptrdiff_t>(at),
                                                         in.begin() + static_cast<std::ptrdiff_t>(at + 256)),
                                      256);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), expected.size());
    // Exact equality holds if each sub-block reads and writes at its own offset and the filter
    // histories run on across the borders. Starting each one at offset 0 would filter the first 32
    // samples over and over.
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], expected[n]) << n;
}

TEST(ThreeBandFXTest, ACrossoverChangeKeepsTheHistories)
{
    auto split = MakeSplit(250.0f, 2000.0f);
    EffectHarness harness(split);
    std::vector<float> sine(9600);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 200.0 * n / 48000.0));
    std::vector<float> out;
    for (std::size_t at = 0; at < sine.size(); at += 32)
    {
        // Automation moves the crossover at every sub-block, through the low band's frequency.
        const float f = 250.0f + 100.0f * static_cast<float>(at) / 9600.0f;
        // There are 300 changes, about 0.33 Hz apart, from 250 up to nearly 350 Hz. The 200 Hz
        // sine stays close below the crossover, where the low band reacts strongly to it.
        split->SetParameter(ThreeBandFX::GetLowMidFreqId(), f);
        const auto part =
            harness.RunMono(std::vector<float>(sine.begin() + static_cast<std::ptrdiff_t>(at),
                                               sine.begin() + static_cast<std::ptrdiff_t>(at + 32)),
                            32);
        out.insert(out.end(), part.begin(), part.end());
    }
    // A 200 Hz sine of 0.5 moves by at most 0.013 per sample; a cleared history would restart every band
    // from silence at each change.
    for (std::size_t n = 2400; n < out.size(); ++n)
        ASSERT_LT(std::abs(out[n] - out[n - 1]), 0.02f) << n;
}

TEST(ThreeBandFXTest, CrossoversAtZeroOrBeyondHalfTheRateStayStable)
{
    struct Case
    {
        float lowMid;
        float midHigh;
        float rate;
    };
    // The first two cases reach 0 and negative values, the last two lie beyond the 16 kHz that is
    // half of the lower rate, once with one crossover and once with both.
    for (const Case& c : {Case{0.0f, 2000.0f, 48000.0f}, Case{-300.0f, -1.0f, 48000.0f},
                          Case{200.0f, 20000.0f, 32000.0f}, Case{18000.0f, 20000.0f, 32000.0f}})
    {
        SCOPED_TRACE(::testing::Message() << c.lowMid << " / " << c.midHigh << " at " << c.rate);
        EffectHarness harness(MakeSplit(c.lowMid, c.midHigh), vyr::ChannelLayout::Stereo, c.rate);
        std::vector<float> in = vyr::test::effects::Noise(20000, 5, 0.5f);
        // Setting the even samples to 0.5 leaves a steady part that alternates at half the rate,
        // where a badly placed pole would build up.
        for (std::size_t n = 0; n < in.size(); n += 2)
            in[n] = 0.5f;
        for (float x : harness.RunMono(in, 128))
            ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 4.0f) << x;
    }
}

TEST(ThreeBandFXTest, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    auto split = MakeSplit(250.0f, 2000.0f);
    EffectHarness harness(split);
    // The live state is there once the harness has been built around the split, and changes to it
    // are seen by the next run.
    auto& state = *static_cast<ThreeBandFXState*>(split->GetLiveState());
    // A state prepared for one channel under a bus that has two.
    for (ThreeBandFXState::Filters* list :
         {&state.lowFilters, &state.midFiltersA, &state.midFiltersB, &state.highFilters})
        list->erase(list->begin() + 1, list->end());
    // Both channels get the same noise, so a difference between the outputs comes from the
    // processing alone.
    const std::vector<float> in = vyr::test::effects::Noise(256, 6, 0.5f);
    const auto out = harness.Run({in, in}, 64);
    // The channel without filters has to pass through bit for bit, not as a sum of bands, which
    // would have shifted its phase. The first channel must still be filtered.
    EXPECT_EQ(out[1], in);
    EXPECT_NE(out[0], in);
}
} // namespace

namespace
{
TEST(ThreeBandFXTest, CrossoverChangesAndBlocksAllocateNothing)
{
    // Built with gains, so the elements inside the bands run under the allocation check as well.
    auto split = MakeSplit(250.0f, 2000.0f, true);
    EffectHarness harness(split);
    // Lets any work done once on the first blocks happen before the check starts.
    harness.RunMono(vyr::test::effects::Noise(512, 7, 0.5f), 64);
    auto& state = *static_cast<ThreeBandFXState*>(split->GetLiveState());
    std::vector<float> left = vyr::test::effects::Noise(32, 8, 0.5f),
                       right = vyr::test::effects::Noise(32, 9, 0.5f);
    float* channels[2] = {left.data(), right.data()};
    bool silent = false;
    // From here to the end of the test nothing may allocate. The buffers are therefore made
    // beforehand and processed in place, and Process is called directly, as RunMono would return a
    // new vector.
    vyr::test::ScopedAllocationCheck check;
    for (int i = 0; i < 64; ++i)
    {
        // The crossovers move towards each other, to 880 and 1685 Hz in the last round. They never
        // meet, so the mid band stays audible and its filters are set along with the others.
        state.SetCrossover(250.0f + 10.0f * static_cast<float>(i), 2000.0f - 5.0f * static_cast<float>(i));
        harness.Effect().Process(harness.Context(), state, 32, channels, silent);
    }
}
} // namespace

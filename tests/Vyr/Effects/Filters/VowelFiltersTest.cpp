// The two vowel filters: formant centres from the morph, the shift and the two-dimensional table, the
// scaling per mode, sections past half the rate, a new rate, and registered defaults that differ from a new
// element's.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/VowelFilter.h"
#include "Vyr/Effects/Filters/Vowels.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace vowel_filters_test
{
using vyr::VowelFilter;
using vyr::Vowels;
using vyr::test::effects::EffectHarness;

// Runs the two vowel filter elements through an effect harness and compares the output with
// ParallelReference, a separate bank of biquads fed the same noise. The expected centres are
// written out by hand for VowelFilter and come from Vowels::State::Design for Vowels, whose table
// has a test of its own. The Mode values choose the reference's design and are also set as the
// elements' mode parameter, so the numbers here must match the elements' own. Registration comes
// before an element is made or a description is looked up.
enum Mode
{
    lowPass = 0,
    bandPass = 1,
    highPass = 2
};

/** Sections at the given centres (Hz) and Q, in parallel on the input, summed and scaled. */
std::vector<float> ParallelReference(const std::vector<float>& input, const std::vector<double>& centres,
                                     const std::vector<double>& qs, int mode, bool peakQ, float scale,
                                     double rate)
{
    std::vector<float> sum(input.size(), 0.0f);
    for (std::size_t i = 0; i < centres.size(); ++i)
    {
        // The design functions take the centre as a fraction of the sample rate: 800 Hz at 48 kHz
        // is 0.01667.
        const double w = centres[i] / rate;
        vyr::BiquadState section;
        // peakQ matters for the band-pass alone: it picks the design whose gain at the centre is
        // Q, which Vowels needs, over the one VowelFilter is compared with.
        section.SetCoefficients(mode == bandPass   ? (peakQ ? vyr::DesignBandPassQ(w, qs[i])
                                                            : vyr::MakeBandPassCoefficients(w, qs[i]))
                                : mode == highPass ? vyr::MakeHighPassCoefficients(w, qs[i])
                                                   : vyr::MakeLowPassCoefficients(w, qs[i]));
        // Each section starts at rest on its own copy of the input. Filtering one buffer in turn
        // would put the sections in series.
        std::vector<float> work = input;
        section.Process(work.data(), work.size());
        for (std::size_t n = 0; n < work.size(); ++n)
            sum[n] += work[n];
    }
    if (scale != 1.0f)
        for (float& v : sum)
            v *= scale;
    return sum;
}

void ExpectClose(const std::vector<float>& out, const std::vector<float>& expected, const std::string& what)
{
    // The loop below indexes both vectors by the output's size, so a mismatch has to stop here. A
    // fatal assertion leaves this helper, but the calling test carries on.
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5f + 1e-5f * std::fabs(expected[i])) << what << " at " << i;
}

TEST(VowelFilterTest, MorphShiftCountAndScalingPerMode)
{
    struct Case
    {
        std::int32_t a, b;
        float morph, formant;
        int mode;
        std::int32_t count;
        std::vector<double> centres;
    };
    // Morph moves each formant linearly from vowel a to vowel b: 700 + (250 - 700) * 0.5 = 475.
    // Formant is a shift in octaves, so 1 turns 700 into 1400 and -1 turns it into 350. The last
    // case gives 270 + 300 * 0.25 = 345.
    const Case cases[] = {
        {0, 2, 0.0f, 0.0f, bandPass, 3, {700, 1100, 2450}},
        {0, 2, 1.0f, 0.0f, bandPass, 3, {250, 1700, 2500}},
        {0, 2, 0.5f, 0.0f, bandPass, 1, {475}},
        {0, 2, 0.0f, 1.0f, lowPass, 4, {1400, 2200, 4900, 5800}},
        {0, 2, 0.0f, -1.0f, highPass, 2, {350, 550}},
        {10, 3, 0.25f, 0.0f, lowPass, 1, {270 + (570 - 270) * 0.25}},
    };
    const std::vector<float> input = vyr::test::effects::Noise(2048, 11, 0.5f);
    for (const Case& c : cases)
    {
        // Runs once per case, so registration has to tolerate repeated calls.
        vyr::RegisterEffectElementTypes();
        auto filter = std::make_shared<VowelFilter>();
        filter->SetParameter(VowelFilter::GetFilterAId(), c.a);
        filter->SetParameter(VowelFilter::GetFilterBId(), c.b);
        filter->SetParameter(VowelFilter::GetMorphId(), c.morph);
        filter->SetParameter(VowelFilter::GetFormantId(), c.formant);
        filter->SetParameter(VowelFilter::GetModeId(), std::int32_t{c.mode});
        filter->SetParameter(VowelFilter::GetNumFormantsId(), c.count);
        filter->SetParameter(VowelFilter::GetQId(), 12.0f);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 48000.0f);
        const auto out = harness.Run({input}, 64);
        // Band-pass sums are not scaled; the others are the mean.
        const float scale = c.mode == bandPass ? 1.0f : 1.0f / static_cast<float>(c.count);
        // Every section shares the Q of 12 set above, whatever its centre.
        const auto expected = ParallelReference(input, c.centres, std::vector<double>(c.centres.size(), 12.0),
                                                c.mode, false, scale, 48000.0);
        ExpectClose(out[0], expected, "vowel filter case " + std::to_string(&c - cases));
        // One input channel feeds both sides of the stereo layout. Equality is exact, so both
        // channels must run the same coefficients with separate histories.
        EXPECT_EQ(out[1], out[0]);
    }
}

TEST(VowelFilterTest, CentresAboveHalfTheRate)
{
    // /iy/'s first formant an octave up (540 Hz) at 1 kHz: the high-pass is silent, the others pass.
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    for (const int mode : {lowPass, bandPass, highPass})
    {
        vyr::RegisterEffectElementTypes();
        auto filter = std::make_shared<VowelFilter>();
        filter->SetParameter(VowelFilter::GetFilterAId(), std::int32_t{10});
        filter->SetParameter(VowelFilter::GetFormantId(), 1.0f);
        filter->SetParameter(VowelFilter::GetModeId(), std::int32_t{mode});
        // With one formant the mean's scale is 1, so the sections that pass must return the input
        // bit for bit.
        filter->SetParameter(VowelFilter::GetNumFormantsId(), std::int32_t{1});
        EffectHarness harness(filter, vyr::ChannelLayout::Mono, 1000.0f);
        const auto out = harness.RunMono(input, 64);
        EXPECT_EQ(out, mode == highPass ? std::vector<float>(input.size(), 0.0f) : input) << mode;
    }
}

TEST(VowelFilterTest, ANewRateRedesignsTheBank)
{
    vyr::RegisterEffectElementTypes();
    const std::vector<float> input = vyr::test::effects::Noise(1024, 5, 0.5f);
    auto moved = std::make_shared<VowelFilter>();
    {
        // The inner scope ends this harness before the next one takes the same element at the new
        // rate.
        EffectHarness first(moved, vyr::ChannelLayout::Mono, 48000.0f);
        first.RunMono(input, 64);
    }
    EffectHarness again(moved, vyr::ChannelLayout::Mono, 96000.0f);
    EffectHarness fresh(std::make_shared<VowelFilter>(), vyr::ChannelLayout::Mono, 96000.0f);
    // Exact equality needs two things of the reused element: coefficients designed for 96 kHz, and
    // no filter history left from the run at 48 kHz.
    EXPECT_EQ(again.RunMono(input, 64), fresh.RunMono(input, 64));
}

TEST(VowelFilterTest, LabelsAndDefaultsThatDifferFromANewElement)
{
    vyr::RegisterEffectElementTypes();
    const auto* filterB = vyr::ParameterRegistry::Instance().FindInt(VowelFilter::GetFilterBId());
    ASSERT_NE(filterB, nullptr);
    EXPECT_EQ(std::string(filterB->ValueToText(nullptr, 1).CStr()), "E (/er/)");
    EXPECT_EQ(std::string(filterB->ValueToText(nullptr, 10).CStr()), "/iy/");
    auto filter = std::make_shared<VowelFilter>();
    // A newly made element holds 1 here, but the registered default is 2. State that omits the
    // attribute loads the registered value, so making the two agree would change how such state
    // loads.
    EXPECT_EQ(filter->GetParameter<std::int32_t>(VowelFilter::GetFilterBId()), 1);
    tinyxml2::XMLDocument document;
    document.Parse("<VowelFilter Name=\"V\" Morph=\"0.3\"/>");
    filter->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    EXPECT_EQ(filter->GetParameter<std::int32_t>(VowelFilter::GetFilterBId()), 2);

    auto vowels = std::make_shared<Vowels>();
    EXPECT_FLOAT_EQ(vowels->GetParameter<float>(Vowels::GetMorphXId()), 0.5f);
    EXPECT_EQ(vowels->GetParameter<std::int32_t>(Vowels::GetNumFormantsId()), 5);
    // Parse clears the document first, so element pointers from the earlier parse must not be used
    // after this.
    document.Parse("<Vowels Name=\"V\" Formant=\"0.1\"/>");
    vowels->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    // None of these three attributes is in the XML, so the values of the new element (0.5 and 5
    // above) give way to the registered 0 and 2.
    EXPECT_FLOAT_EQ(vowels->GetParameter<float>(Vowels::GetMorphXId()), 0.0f);
    EXPECT_FLOAT_EQ(vowels->GetParameter<float>(Vowels::GetMorphYId()), 0.0f);
    EXPECT_EQ(vowels->GetParameter<std::int32_t>(Vowels::GetNumFormantsId()), 2);
}

TEST(VowelsTest, CornersExactRowsAndTheWeightedMean)
{
    using State = Vowels::State;
    // Q is the centre over a bandwidth that depends on the formant: 800 / 120 = 6.667 for the
    // first and 2500 / 155 = 16.13 for the second.
    auto corner = State::Design(0.0f, 0.0f, 2);
    EXPECT_DOUBLE_EQ(corner[0].centre, 800.0);
    EXPECT_NEAR(corner[0].q, 6.667, 1e-3);
    EXPECT_DOUBLE_EQ(corner[1].centre, 2500.0);
    EXPECT_NEAR(corner[1].q, 16.13, 1e-2);
    corner = State::Design(1.0f, 1.0f, 2);
    EXPECT_DOUBLE_EQ(corner[0].centre, 200.0);
    EXPECT_NEAR(corner[0].q, 3.333, 1e-3);
    EXPECT_DOUBLE_EQ(corner[1].centre, 640.0);
    EXPECT_NEAR(corner[1].q, 10.32, 1e-2);

    // The second coordinate is 440 / 600 = 0.7333, which lands on a table row. The upper formants
    // then come back exactly, not as a weighted mean.
    const auto row = State::Design(1.0f, (800.0f - 360.0f) / 600.0f, 5);
    EXPECT_DOUBLE_EQ(row[2].centre, 2400.0);
    EXPECT_DOUBLE_EQ(row[3].centre, 2900.0);
    EXPECT_DOUBLE_EQ(row[4].centre, 3900.0);
    EXPECT_DOUBLE_EQ(row[4].q, 10.0);

    const auto mean = State::Design(0.5f, 0.5f, 5);
    // The first two centres are the midpoints of the corners above: (800 + 200) / 2 = 500 and
    // (2500 + 640) / 2 = 1570. The upper three come from the weighted mean, hence their tolerance.
    EXPECT_DOUBLE_EQ(mean[0].centre, 500.0);
    EXPECT_DOUBLE_EQ(mean[1].centre, 1570.0);
    EXPECT_NEAR(mean[2].centre, 2375.6, 0.1);
    EXPECT_NEAR(mean[3].centre, 3148.2, 0.1);
    EXPECT_NEAR(mean[4].centre, 4267.5, 0.1);
}

TEST(VowelsTest, ModesShiftAndBandPassPeaks)
{
    const std::vector<float> input = vyr::test::effects::Noise(2048, 13, 0.5f);
    struct Case
    {
        int mode;
        float formant;
        std::int32_t count;
    };
    for (const Case c : {Case{bandPass, 0.0f, 2}, Case{lowPass, 1.0f, 3}, Case{highPass, -0.5f, 5}})
    {
        vyr::RegisterEffectElementTypes();
        auto vowels = std::make_shared<Vowels>();
        vowels->SetParameter(Vowels::GetMorphXId(), 0.2f);
        vowels->SetParameter(Vowels::GetMorphYId(), 0.7f);
        vowels->SetParameter(Vowels::GetFormantId(), c.formant);
        vowels->SetParameter(Vowels::GetModeId(), std::int32_t{c.mode});
        vowels->SetParameter(Vowels::GetNumFormantsId(), c.count);
        EffectHarness harness(vowels, vyr::ChannelLayout::Mono, 48000.0f);
        const auto out = harness.RunMono(input, 64);
        // The centres come from the code under test, so this test covers the shift, the mode and
        // the scaling, not the table.
        const auto design = Vowels::State::Design(0.2f, 0.7f, static_cast<std::size_t>(c.count));
        std::vector<double> centres, qs;
        const double shift = static_cast<double>(std::pow(2.0f, c.formant));
        for (std::int32_t i = 0; i < c.count; ++i)
        {
            centres.push_back(design[static_cast<std::size_t>(i)].centre * shift);
            // Q stays that of the unshifted centre; the formant shift moves the frequency alone.
            qs.push_back(design[static_cast<std::size_t>(i)].q);
        }
        // Vowels divides by the number of formants in every mode tested here, band-pass included,
        // where VowelFilter leaves the band-pass sum unscaled.
        ExpectClose(
            out,
            ParallelReference(input, centres, qs, c.mode, true, 1.0f / static_cast<float>(c.count), 48000.0),
            "mode " + std::to_string(c.mode));
    }
    // Each band-pass section peaks at its Q: 6.667 for a first formant at 800 Hz.
    const double q = 800.0 / (0.1 * 800.0 + 40.0);
    const vyr::BiquadCoefficients k = vyr::DesignBandPassQ(800.0 / 48000.0, q);
    // This is the inverse of the usual z, a delay of one sample at 800 Hz, so the polynomials
    // below use positive powers.
    const std::complex<double> z = std::polar(1.0, -2.0 * 3.141592653589793 * 800.0 / 48000.0);
    const std::complex<double> h = (k.b0 + k.b1 * z + k.b2 * z * z) / (1.0 + k.a1 * z + k.a2 * z * z);
    EXPECT_NEAR(std::abs(h), 6.667, 1e-3);
}
} // namespace vowel_filters_test

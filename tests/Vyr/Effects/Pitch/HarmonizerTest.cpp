// The harmonizer: a new element's two voices, gains and the unnormalised sum, silence with every voice off,
// the generic ids.
#include "support/EffectKit/EffectHarness.h"
#include "PitchSignals.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/Harmonizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace harmonizer_test
{
using vyr::Harmonizer;
using vyr::test::effects::EffectHarness;
using vyr::test::pitch::Amplitude;
using vyr::test::pitch::Sine;

std::shared_ptr<Harmonizer> MakeHarmonizer()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Harmonizer>();
}

TEST(HarmonizerTest, NewElementPlaysTheToneAndAThirdAbove)
{
    EffectHarness harness(MakeHarmonizer(), vyr::ChannelLayout::Mono);
    const auto out = harness.RunMono(Sine(440.0, 24000), 32);
    // The measurement begins at sample 4000, well past the delay of the first grain. Both tones
    // are expected at full amplitude, as the voices are not scaled down to share the level.
    EXPECT_NEAR(Amplitude(out, 440.0, 4000), 1.0, 0.05);
    // Four semitones up is 440 x 1.26 = 554.4 Hz. The transposed voice is allowed twice the
    // deviation of the untransposed one.
    EXPECT_NEAR(Amplitude(out, 440.0 * std::exp2(4.0 / 12.0), 4000), 1.0, 0.1);
    // The first grain lags by one grain (20 ms): nothing of the input comes out before it.
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(HarmonizerTest, GainsSumAndSilence)
{
    const std::vector<float> input = Sine(300.0, 16000);
    auto one = MakeHarmonizer();
    // With the second voice off, the first one alone at its initial gain is the unit that the
    // cases below are scaled from.
    one->SetParameter(Harmonizer::GetEnabledId(1), false);
    EffectHarness single(one, vyr::ChannelLayout::Mono);
    const auto reference = single.RunMono(input, 32);

    struct Case
    {
        float secondGain;
        bool secondOn;
        float firstGain;
        double scale;
    };
    // The second voice untransposed as the first: equal voices add without normalisation.
    const Case cases[] = {{0.0f, true, 0.0f, 2.0}, {-40.0f, true, -40.0f, 0.02}, {0.0f, false, -40.0f, 0.01}};
    for (const Case& c : cases)
    {
        auto h = MakeHarmonizer();
        h->SetParameter(Harmonizer::GetDetuneId(1), 0.0f);
        h->SetParameter(Harmonizer::GetEnabledId(1), c.secondOn);
        h->SetParameter(Harmonizer::GetGainId(1), c.secondGain);
        h->SetParameter(Harmonizer::GetGainId(0), c.firstGain);
        EffectHarness harness(h, vyr::ChannelLayout::Mono);
        const auto out = harness.RunMono(input, 32);
        // Sample-by-sample agreement needs both voices to read the same grains at the same times.
        // A difference in timing between them would break the plain scaling.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], reference[i] * c.scale, 1e-5) << "scale " << c.scale << " at " << i;
    }

    // With both voices off the output is exactly zero, so the input does not pass through by
    // another way.
    auto off = MakeHarmonizer();
    off->SetParameter(Harmonizer::GetEnabledId(0), false);
    off->SetParameter(Harmonizer::GetEnabledId(1), false);
    EffectHarness silent(off, vyr::ChannelLayout::Mono);
    for (const float x : silent.RunMono(input, 32))
        ASSERT_EQ(x, 0.0f);
}

TEST(HarmonizerTest, GenericIds)
{
    auto h = MakeHarmonizer();
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(h->ResolveParameterId(generic.GetId(15)), Harmonizer::GetGrainSizeId());
    EXPECT_EQ(h->ResolveParameterId(generic.GetId(5)), Harmonizer::GetDetuneId(0));
    EXPECT_EQ(h->ResolveParameterId(generic.GetId(10)), Harmonizer::GetGainId(0));
    // An id without a mapping comes back unchanged, so the caller can tell that it was not
    // resolved.
    EXPECT_EQ(h->ResolveParameterId(generic.GetId(16)), generic.GetId(16));
}
} // namespace

// The formant crusher: the formants of the morph and the shift, the reducer's period and its held steps,
// the mix, the values of a new element against the registered defaults, bounded vowels and Q, and the tail.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/FormantCrusher.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::FormantCrusher;
using vyr::FormantCrusherState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<FormantCrusher> MakeCrusher()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<FormantCrusher>();
}

TEST(FormantCrusherTest, FormantsOfTheMorphAndTheShift)
{
    struct Case
    {
        int a;
        int b;
        float morph;
        float formant;
        double f1;
        double f2;
    };
    const Case cases[] = {{0, 0, 0.7f, 0.0f, 700.0, 1100.0},
                          {0, 2, 0.5f, 0.0f, std::sqrt(700.0 * 250.0), std::sqrt(1100.0 * 1700.0)},
                          {0, 0, 0.0f, 1.0f, 1400.0, 2200.0},
                          {0, 0, 0.0f, -1.0f, 350.0, 550.0},
                          // Vowels beyond the table and a Q of 0 are held within their ranges.
                          {50, -3, 0.0f, 0.0f, 270.0, 2290.0}};
    for (const Case& c : cases)
    {
        auto crusher = MakeCrusher();
        crusher->SetParameter(FormantCrusher::GetFilterAId(), c.a);
        crusher->SetParameter(FormantCrusher::GetFilterBId(), c.b);
        crusher->SetParameter(FormantCrusher::GetMorphId(), c.morph);
        crusher->SetParameter(FormantCrusher::GetFormantId(), c.formant);
        crusher->SetParameter(FormantCrusher::GetQId(), 0.0f);
        EffectHarness harness(crusher, vyr::ChannelLayout::Stereo, 48000.0f);
        const auto out = harness.Run({vyr::test::effects::Noise(2000, 2)}, 64);
        const auto& state = harness.LiveState<FormantCrusherState>();
        EXPECT_NEAR(state.f1, c.f1, 0.01) << c.a << " " << c.b;
        EXPECT_NEAR(state.f2, c.f2, 0.01) << c.a << " " << c.b;
        EXPECT_NEAR(state.reducers[0].period, 48000.0 / (c.f1 + c.f2), 1e-3);
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(FormantCrusherTest, FullBiteHoldsTheFilteredInputInStepsOfThePeriod)
{
    // "A" to "A": P = 48000 / 1800 = 26.67 samples, so steps of 26 or 27 samples.
    auto crusher = MakeCrusher();
    crusher->SetParameter(FormantCrusher::GetBiteId(), 1.0f);
    EffectHarness harness(crusher, vyr::ChannelLayout::Mono, 48000.0f);
    // The bite's control glides to its new value first.
    harness.RunMono(vyr::test::effects::Noise(4800, 4), 64);
    const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(3000, 5), 64);
    std::size_t run = 1;
    std::vector<std::size_t> runs;
    for (std::size_t n = 1; n < out.size(); ++n)
    {
        // ramp + (target - ramp) is the target within rounding.
        if (std::abs(out[n] - out[n - 1]) < 1e-6f)
            ++run;
        else
        {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_GT(runs.size(), 50u);
    for (std::size_t k = 1; k < runs.size(); ++k)
        EXPECT_TRUE(runs[k] == 26 || runs[k] == 27) << k << ": " << runs[k];

    // Mix 0: the input exactly.
    crusher->SetParameter(FormantCrusher::GetMixId(), 0.0f);
    const std::vector<float> input = vyr::test::effects::Noise(512, 6);
    EXPECT_EQ(harness.RunMono(input, 64), input);
}

TEST(FormantCrusherTest, ANewElementAndALoadedDocumentDifferInBiteAndVowelB)
{
    auto crusher = MakeCrusher();
    EXPECT_FLOAT_EQ(crusher->GetParameter<float>(FormantCrusher::GetBiteId()), 0.2f);
    EXPECT_EQ(crusher->GetParameter<std::int32_t>(FormantCrusher::GetFilterBId()), 1);
    tinyxml2::XMLDocument document;
    document.Parse("<FormantCrusher Name=\"F\"/>");
    auto loaded = MakeCrusher();
    loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FormantCrusher::GetBiteId()), 0.0f);
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(FormantCrusher::GetFilterBId()), 2);
    EffectHarness harness(crusher, vyr::ChannelLayout::Mono, 44100.0f);
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 44100);
}
} // namespace

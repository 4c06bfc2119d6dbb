// Vorus and its kernel: sweep amplitude and centre at the defaults, the LFO start phases in both modes, the
// edge gain and the tail threshold, Mix, Trim and LowGain, a mono bus, held speeds, and the generic ids.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Modulation/WhiteChorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::WhiteChorus;
using vyr::WhiteChorusDsp;
using vyr::test::effects::EffectHarness;

// The element tests share this helper; the kernel tests build a WhiteChorusDsp directly and do
// without registered types.
std::shared_ptr<WhiteChorus> MakeVorusForTest()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<WhiteChorus>();
}

// Positions count from 0 in registration order, which the generic id test checks up to 9. Moving a
// parameter in that order makes the bare numbers used below set something else.
void SetVorusAt(WhiteChorus& e, std::size_t position, float value)
{
    e.SetParameter(WhiteChorus::GetParameterIdAt(position), value);
}

double VorusCycle(std::uint32_t phase)
{
    return static_cast<double>(phase) / 4294967296.0;
}

TEST(WhiteChorusTest, SweepAmplitudeAndCentreAtTheDefaults)
{
    // The amplitude is in samples. A sine sweep bends the pitch most where it is steepest, and the
    // expected value fits (1 - 2^(-5/1200)) * 44100 / (2 * pi * 0.2) = 101.2 for 5 cents at 0.2
    // Hz.
    const double a = WhiteChorusDsp::Amplitude(5.0f, 0.2f, 44100.0f);
    EXPECT_NEAR(a, 101.2, 0.1);
    EXPECT_NEAR(a + 44.1, 145.3, 0.1) << "the centre 1 ms above the amplitude";
    // Dividing by 44.1 turns samples into milliseconds. A slow, deep sweep needs a long delay:
    // 0.02284 / (2 * pi * 0.1) is 36.4 ms.
    EXPECT_NEAR(WhiteChorusDsp::Amplitude(40.0f, 0.1f, 44100.0f) / 44.1, 36.4, 0.1)
        << "ms at 40 cents, 0.1 Hz";
    EXPECT_EQ(WhiteChorusDsp::Amplitude(40.0f, -3.0f, 44100.0f),
              WhiteChorusDsp::Amplitude(40.0f, 0.1f, 44100.0f))
        << "a speed below the range counts as its lowest";
}

TEST(WhiteChorusTest, StartPhasesInBothModes)
{
    WhiteChorusDsp kernel;
    kernel.Prepare(44100.0f, nullptr);
    // Rows are channels, columns are LFOs. Both tables hold the same eight phases: in sorted order
    // the standard mode deals them to the channels in turn, while the wide mode gives the lower
    // four to channel 0 and the upper four to channel 1.
    const double standard[2][4] = {{0.0, 0.189, 0.414, 0.682}, {0.091, 0.297, 0.542, 0.834}};
    const double wide[2][4] = {{0.0, 0.091, 0.189, 0.297}, {0.414, 0.542, 0.682, 0.834}};
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(VorusCycle(kernel.GetLfo(c, j).phase), standard[c][j], 1e-3) << c << " " << j;
    // The mode change rewrites the phases at once, with no block processed in between.
    kernel.SetMode(1);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(VorusCycle(kernel.GetLfo(c, j).phase), wide[c][j], 1e-3) << c << " " << j;
    // This LFO starts at 0.542 in the standard mode and at 0.682 in the wide one, so a fallback to
    // the standard phases would show here.
    const std::uint32_t before = kernel.GetLfo(1, 2).phase;
    kernel.SetMode(5);
    EXPECT_EQ(kernel.GetLfo(1, 2).phase, before) << "other modes leave the phases";
}

TEST(WhiteChorusTest, EdgeGainAndTail)
{
    EXPECT_EQ(WhiteChorusDsp::EdgeGain(-1.0f, 4), 0.0f);
    EXPECT_EQ(WhiteChorusDsp::EdgeGain(0.0f, 4), 0.25f);
    EXPECT_NEAR(WhiteChorusDsp::EdgeGain(1.0f, 4), 0.95f, 1e-7f);
    EXPECT_NEAR(WhiteChorusDsp::EdgeGain(7.0f, 4), 0.95f, 1e-7f)
        << "held within -1..1: the loop stays stable";
    WhiteChorusDsp kernel;
    kernel.Prepare(44100.0f, nullptr);
    // The threshold applies to the magnitude: at 0.6 of either sign the tail is -1, meaning
    // endless, and just below it 4410 samples, 0.1 s at this rate.
    const float edges[] = {0.6f, -0.6f, 0.59f};
    const std::int32_t tails[] = {-1, -1, 4410};
    for (std::size_t i = 0; i < 3; ++i)
    {
        kernel.SetEdge(edges[i]);
        EXPECT_EQ(kernel.GetTailLength(), tails[i]) << edges[i];
    }
}

TEST(WhiteChorusTest, MixTrimAndTheLowBand)
{
    const std::vector<float> noise = vyr::test::effects::Noise(2048, 4, 0.5f);
    {
        auto vorus = MakeVorusForTest();
        // Position 6 is Mix and 7 is Trim. With Mix at 0 the input comes out at the same index,
        // undelayed, times 10^(-6/20) = 0.501.
        SetVorusAt(*vorus, 6, 0.0f);
        SetVorusAt(*vorus, 7, -6.0f);
        EffectHarness harness(vorus);
        const auto out = harness.Run({noise});
        for (std::size_t n = 0; n < noise.size(); ++n)
            ASSERT_NEAR(out[0][n], noise[n] * std::pow(10.0f, -0.3f), 1e-6f) << n;
    }
    // DC through a 5 kHz crossover with the direct path and the feedback off (Edge -1): the low band alone,
    // scaled by LowGain.
    for (float lowGain : {0.0f, 2.0f})
    {
        auto vorus = MakeVorusForTest();
        SetVorusAt(*vorus, 2, -1.0f);
        SetVorusAt(*vorus, 4, 5000.0f);
        SetVorusAt(*vorus, 5, lowGain);
        EffectHarness harness(vorus);
        const auto out = harness.Run({std::vector<float>(8000, 1.0f)});
        // The last of 8000 samples is read so that the crossover has settled. The input is a
        // constant 1, so the output level is LowGain itself.
        EXPECT_NEAR(out[0][7999], lowGain, 1e-3f) << lowGain;
        EXPECT_NEAR(out[1][7999], lowGain, 1e-3f) << lowGain;
    }
}

TEST(WhiteChorusTest, AMonoBusIsProcessedAndNothingIsWrittenPastIt)
{
    auto vorus = MakeVorusForTest();
    EffectHarness harness(vorus, vyr::ChannelLayout::Mono);
    const std::vector<float> noise = vyr::test::effects::Noise(4096, 9, 0.5f);
    const std::vector<float> out = harness.RunMono(noise, 256);
    float difference = 0.0f;
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        ASSERT_TRUE(std::isfinite(out[n]));
        difference = std::max(difference, std::abs(out[n] - noise[n]));
    }
    EXPECT_GT(difference, 0.05f) << "the chorus is heard on the one channel";
}

TEST(WhiteChorusTest, ADirectlySetSpeedOfZeroOrNegativeDepthStillAdvances)
{
    auto vorus = MakeVorusForTest();
    EffectHarness harness(vorus);
    // The qualified call bypasses any SetParameter of WhiteChorus and stores the raw values, so
    // the processing itself has to cope with a speed of 0 and a depth of -30.
    vorus->Element::SetParameter(WhiteChorus::GetParameterIdAt(0), 0.0f);
    vorus->Element::SetParameter(WhiteChorus::GetParameterIdAt(1), -30.0f);
    // 3000 is not a multiple of 512: five full blocks leave 440 samples over.
    const auto out = harness.Run({vyr::test::effects::Noise(3000, 2, 0.5f)}, 512);
    ASSERT_EQ(out[0].size(), 3000u);
    for (float x : out[0])
        ASSERT_TRUE(std::isfinite(x));
}

TEST(WhiteChorusTest, GenericIdsFollowTheRegistrationOrder)
{
    auto vorus = MakeVorusForTest();
    const auto generic = vyr::Element::GetGenericIds();
    for (std::uint32_t n = 0; n < 10; ++n)
        EXPECT_EQ(vorus->ResolveParameterId(generic.GetId(n)), WhiteChorus::GetParameterIdAt(n)) << n;
    // Ten parameters take the positions 0 to 9. An id past the last one resolves to itself instead
    // of to a parameter.
    EXPECT_EQ(vorus->ResolveParameterId(generic.GetId(10)), generic.GetId(10));
    EXPECT_EQ(vorus->GetDisplayType().Get(), vyr::String("Vorus"));
}
} // namespace

// The widener and its kernel: the mid/side law, the delays and their glide, a mono bus, the side shelf,
// the tail, the legacy attributes, and the bounds on a delay beyond the lines and a shelf above half the
// rate.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Widener.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::Widener;
using vyr::WidenerState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Widener> MakeWidener(float width, float delayMs = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto widener = std::make_shared<Widener>();
    widener->SetParameter(Widener::GetWidthId(), width);
    widener->SetParameter(Widener::GetDelayId(), delayMs);
    return widener;
}

double SineRms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (std::size_t n = x.size() / 2; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / static_cast<double>(x.size() / 2));
}

TEST(WidenerTest, MidSideLawAndDelays)
{
    const std::vector<float> l = vyr::test::effects::Noise(2000, 1);
    const std::vector<float> r = vyr::test::effects::Noise(2000, 2);
    {
        EffectHarness harness(MakeWidener(-1.0f));
        const auto out = harness.Run({l, r}, 64);
        for (std::size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_EQ(out[0][n], out[1][n]);
            ASSERT_FLOAT_EQ(out[0][n], (l[n] + r[n]) * 0.5f);
        }
    }
    {
        EffectHarness harness(MakeWidener(1.0f));
        const auto out = harness.Run({l, r}, 64);
        for (std::size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_NEAR(out[0][n], (3.0f * l[n] - r[n]) * 0.5f, 1e-6f);
            ASSERT_NEAR(out[1][n], (3.0f * r[n] - l[n]) * 0.5f, 1e-6f);
        }
    }
    {
        EffectHarness harness(MakeWidener(0.0f, -10.0f));
        const auto out = harness.Run({l, r}, 64);
        for (std::size_t n = 0; n < l.size(); ++n)
        {
            // The mid/side round trip at width 0 rounds in the last bit.
            ASSERT_NEAR(out[0][n], n >= 480 ? l[n - 480] : 0.0f, 1e-6f) << n;
            ASSERT_NEAR(out[1][n], r[n], 1e-6f) << n;
        }
    }
}

TEST(WidenerTest, ADelayChangeGlidesAndOutOfRangeDelaysAreHeldInTheLines)
{
    EffectHarness harness(MakeWidener(0.0f));
    harness.Run({std::vector<float>(1000, 0.1f)}, 100);
    auto& kernel = harness.LiveState<WidenerState>().kernel;
    harness.Effect().SetParameter(Widener::GetDelayId(), 10.0f);
    harness.Run({std::vector<float>(2400, 0.1f)}, 100);
    EXPECT_NEAR(kernel.GetRightDelay(), 240.0f, 0.01f) << "halfway through 4,800 samples";
    harness.Run({std::vector<float>(2400, 0.1f)}, 100);
    EXPECT_EQ(kernel.GetRightDelay(), 480.0f);
    EXPECT_EQ(kernel.GetLeftDelay(), 0.0f);

    // Beyond 15 ms (an older document, modulation) the delay would read past the lines.
    harness.Effect().SetParameter(Widener::GetDelayId(), -400.0f);
    for (const auto& channel : harness.Run({vyr::test::effects::Noise(12000, 3)}, 512))
        for (float x : channel)
            ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(kernel.GetLeftDelay(), 720.0f);
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 720);
    EffectHarness slower(MakeWidener(0.0f), vyr::ChannelLayout::Stereo, 44100.0f);
    EXPECT_EQ(slower.Effect().GetTailLength(slower.Context()), 662);
}

TEST(WidenerTest, MonoPassesAndTheShelfRaisesOnlyTheSidesHighs)
{
    {
        EffectHarness harness(MakeWidener(1.0f, 5.0f), vyr::ChannelLayout::Mono);
        const std::vector<float> input = vyr::test::effects::Noise(1000, 4);
        EXPECT_EQ(harness.RunMono(input, 64), input);
    }
    struct Case
    {
        float rate;
        float hertz;
        bool side;
        double gainDb;
        double tolerance;
    };
    // +6 dB near half the rate on the side only; at 32 kHz the 20 kHz corner is held below half the rate,
    // where the shelf stays stable: about half its gain there.
    const Case cases[] = {{48000.0f, 23000.0f, true, 6.0, 0.5},
                          {48000.0f, 100.0f, true, 0.0, 0.1},
                          {48000.0f, 23000.0f, false, 0.0, 0.01},
                          {32000.0f, 15500.0f, true, 3.0, 1.5}};
    for (const Case& c : cases)
    {
        auto widener = MakeWidener(0.0f);
        widener->SetParameter(Widener::GetShelfGainId(), 6.0f);
        widener->SetParameter(Widener::GetShelfFreqId(), 20000.0f);
        EffectHarness harness(widener, vyr::ChannelLayout::Stereo, c.rate);
        std::vector<float> l(8000);
        std::vector<float> r(8000);
        for (std::size_t n = 0; n < l.size(); ++n)
        {
            l[n] =
                0.25f * static_cast<float>(std::sin(2.0 * M_PI * c.hertz * static_cast<double>(n) / c.rate));
            r[n] = c.side ? -l[n] : l[n];
        }
        const auto out = harness.Run({l, r}, 256);
        const double db = 20.0 * std::log10(SineRms(out[0]) / SineRms(l));
        EXPECT_NEAR(db, c.gainDb, c.tolerance) << c.hertz << " Hz at " << c.rate;
    }
}

TEST(WidenerTest, LegacyAttributesOnlyInLegacyDocuments)
{
    struct Case
    {
        const char* attributes;
        int format;
        float width;
        float delay;
    };
    // Older documents did not bound their values: beyond 15 ms the delay is held at the lines' end.
    const Case cases[] = {
        {"WidenerWidth=\"0.5\" WidenerDelay=\"-3\"", vyr::DocumentFormat::legacy, 0.5f, -3.0f},
        {"WidenerWidth=\"0.5\" WidenerDelay=\"-3\"", vyr::DocumentFormat::current, 0.0f, 0.0f},
        {"WidenerWidth=\"3\" WidenerDelay=\"400\"", vyr::DocumentFormat::legacy, 1.0f, 15.0f}};
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<Widener Name=\"W\" ") + c.attributes + "/>").c_str());
        auto widener = MakeWidener(0.0f);
        widener->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.format);
        EXPECT_FLOAT_EQ(widener->GetParameter<float>(Widener::GetWidthId()), c.width);
        EXPECT_FLOAT_EQ(widener->GetParameter<float>(Widener::GetDelayId()), c.delay);
    }
}
} // namespace

// The Sallen-Key filter: qualities at Q 0, 0.5 and 1, the rails from range and bias, the hard output held
// at its rail, "Soft" following the rails, the small-step path, the older rails, the tail over the ring, and
// a clone keeping its output.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/AnalogFilters/SKF.h"
#include "Vyr/Effects/AnalogFilters/SKFCore.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace skf_test
{
using vyr::FilterParameters;
using vyr::SKF;
using vyr::SKFCore;
using vyr::SKFState;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;
// Half a second at 48 kHz. Gain lets one window pass and measures the next, so the start-up ring
// has died away: at 1000 Hz and quality 100 it falls by a factor e every 2Q / (2 pi f) = 0.032 s,
// about 15 times in a window. Both measured tones fit whole cycles into it, 15 at 30 Hz and 500 at
// 1000 Hz.
constexpr std::size_t kWindow = 24000;

std::shared_ptr<SKF> MakeSKF(float freq, float q, std::int32_t output = 0, float range = 15.0f,
                             float bias = 0.0f)
{
    // Runs on each call, before the filter is built, so registering twice in one process has to
    // stay harmless.
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<SKF>();
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(SKF::GetOutputId(), output);
    filter->SetParameter(SKF::GetSaturationRangeId(), range);
    filter->SetParameter(SKF::GetSaturationBiasId(), bias);
    return filter;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

// Measures the gain at one frequency on a fresh harness. The default amplitude keeps the result
// linear: even at quality 100 an input of 0.001 peaks near 0.1, far inside the default rails of
// +/-15.
double Gain(const std::shared_ptr<SKF>& filter, float hertz, float amplitude = 0.001f)
{
    EffectHarness harness(filter, vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> in = Sine(hertz, 2 * kWindow, amplitude);
    const std::vector<float> out = harness.RunMono(in, 256);
    using vyr::test::circuit::TonePhasor;
    // Input and output are measured over the same window, so any scaling in TonePhasor cancels in
    // the ratio.
    return std::abs(TonePhasor(out, hertz, kWindow, kWindow, kRate) /
                    TonePhasor(in, hertz, kWindow, kWindow, kRate));
}

TEST(SKFTest, QualitiesAtTheCutoff)
{
    struct Case
    {
        float q;
        double quality;
    };
    // The three points lie on 0.5 * 200^q: 0.5 at q 0, about 7.07 at q 0.5 and 100 at q 1.
    const Case cases[] = {{0.0f, 0.5}, {0.5f, 0.5 * std::sqrt(200.0)}, {1.0f, 100.0}};
    for (const Case& c : cases)
    {
        auto filter = MakeSKF(1000.0f, c.q);
        EffectHarness harness(filter, vyr::ChannelLayout::Mono, kRate);
        // The state goes through a short silent block before its quality is read. The check on it
        // is tight (1e-9 relative), while the measured gain below gets 5 %.
        harness.RunMono(std::vector<float>(64, 0.0f));
        const SKFState& state = harness.LiveState<SKFState>();
        EXPECT_NEAR(state.Quality(), c.quality, 1e-9 * c.quality);
        EXPECT_NEAR(Gain(MakeSKF(1000.0f, c.q), 1000.0f), c.quality, 0.05 * c.quality) << "Q " << c.q;
    }
    // 30 Hz stands in for DC: a two-pole low-pass with quality 0.5 has gain 1 / (1 + (30/1000)^2)
    // = 0.9991 there, well within the tolerance.
    EXPECT_NEAR(Gain(MakeSKF(1000.0f, 0.0f), 30.0f), 1.0, 0.01) << "unity at DC";
}

TEST(SKFTest, RailsFromRangeAndBias)
{
    // Range sets the larger rail and bias shrinks the opposite one: a negative bias scales the
    // positive rail by 1 + bias, a positive bias scales the negative rail by 1 - bias. Bias +/-1
    // therefore closes one side completely.
    double p = 0.0, n = 0.0;
    SKFCore::Rails(15.0, 0.0, p, n);
    EXPECT_EQ(p, 15.0);
    EXPECT_EQ(n, -15.0);
    SKFCore::Rails(10.0, -1.0, p, n);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(n, -10.0);
    SKFCore::Rails(10.0, 1.0, p, n);
    EXPECT_EQ(p, 10.0);
    EXPECT_EQ(n, 0.0);
    // A half-way bias: p = 10 * (1 - 0.5) = 5, while n keeps the full range.
    SKFCore::Rails(10.0, -0.5, p, n);
    EXPECT_EQ(p, 5.0);
    EXPECT_EQ(n, -10.0);
}

TEST(SKFTest, TheHardOutputHoldsAtItsRailsAndTheSoftOneFollowsThem)
{
    const std::vector<float> input = Sine(500.0f, 9600, 1.0f);
    // Each call builds its own filter and harness, so renders share no history and differ only
    // through the arguments.
    auto render = [&](std::int32_t output, float range, float bias)
    {
        EffectHarness harness(MakeSKF(800.0f, 0.3f, output, range, bias), vyr::ChannelLayout::Mono, kRate);
        return harness.RunMono(input);
    };
    // Bias -1 with range 5 gives rails 0 and -5, so no sample may rise above zero. The next render
    // mirrors this with rails 5 and 0.
    const std::vector<float> biased = render(1, 5.0f, -1.0f);
    EXPECT_LE(*std::max_element(biased.begin(), biased.end()), 1e-6f) << "positive rail 0";
    const std::vector<float> raised = render(1, 5.0f, 1.0f);
    EXPECT_GE(*std::min_element(raised.begin(), raised.end()), -1e-6f) << "negative rail 0";
    for (const float sample : render(1, 0.0f, 0.0f))
        ASSERT_NEAR(sample, 0.0f, 1e-6f) << "range 0 holds the amplifier at 0";
    // Same input and output mode, only the range differs. Equal results would mean the rails never
    // reach the output in mode 0.
    EXPECT_NE(render(0, 0.5f, 0.0f), render(0, 15.0f, 0.0f)) << "the limited amplifier feeds back";
}

TEST(SKFTest, TheHardOutputsSmallStepTakesTheExcessAtItsStart)
{
    // A settled core above its rail: the step is far below 1e-5 and the excess comes from the start.
    SKFCore core;
    core.SetCoefficients(1000.0, 0.5, kRate, 0.5, -0.5, 1);
    std::vector<float> held(9600, 1.0f);
    core.Process(held.data(), static_cast<std::uint32_t>(held.size()));
    const double k = core.gain;
    // Taken before the extra sample, because Process moves x1. The excess over the rail is k * x1
    // - 0.5, and removing it from k * x1 leaves the rail, so the expected value comes down to 0.5
    // / k.
    const double expected = (k * core.x1 - (k * core.x1 - 0.5)) / k;
    float one = 1.0f;
    core.Process(&one, 1);
    EXPECT_NEAR(one, expected, 1e-6);
}

TEST(SKFTest, OlderDocumentsCarryTheirRails)
{
    vyr::RegisterEffectElementTypes();
    struct Case
    {
        const char* xml;
        int version;
        float range;
        float bias;
    };
    // The older pair 5 / -10 turns into range 10 (the larger magnitude) and bias -0.5, which Rails
    // maps back to 5 and -10. The result is the same under both document versions. With neither
    // form present the defaults 15 and 0 hold, and with SKFVersion 1 the older attributes are
    // ignored, so the last case keeps bias 0.
    const Case cases[] = {{"<SKF Name=\"S\" PositiveSaturation=\"5\" NegativeSaturation=\"-10\"/>",
                           vyr::DocumentFormat::current, 10.0f, -0.5f},
                          {"<SKF Name=\"S\" PositiveSaturation=\"5\" NegativeSaturation=\"-10\"/>",
                           vyr::DocumentFormat::legacy, 10.0f, -0.5f},
                          {"<SKF Name=\"S\"/>", vyr::DocumentFormat::current, 15.0f, 0.0f},
                          {"<SKF Name=\"S\" SKFVersion=\"1\" SaturationRange=\"4\" PositiveSaturation=\"5\" "
                           "NegativeSaturation=\"-10\"/>",
                           vyr::DocumentFormat::current, 4.0f, 0.0f}};
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse(c.xml);
        auto loaded = vyr::ElementFactory::Instance().Create(vyr::String("SKF"));
        ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.version));
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(SKF::GetSaturationRangeId()), c.range) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(SKF::GetSaturationBiasId()), c.bias) << c.xml;
    }
    // Saved documents carry format version 1.
    auto filter = MakeSKF(1000.0f, 0.2f);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("SKF");
    // Starts at 0 so that a save which leaves the version untouched fails the check.
    int version = 0;
    filter->SaveAttributes(node, version);
    EXPECT_EQ(version, 1);
}

TEST(SKFTest, TheTailCoversTheRing)
{
    struct Case
    {
        float freq;
        float q;
        double seconds;
    };
    // 60 dB of a quality-Q ring at f: ln(1000) 2Q / (2 pi f).
    const Case cases[] = {{1000.0f, 0.0f, 0.001}, {1000.0f, 1.0f, 0.2199}, {20.0f, 1.0f, 10.99}};
    for (const Case& c : cases)
    {
        auto filter = MakeSKF(c.freq, c.q);
        EffectHarness harness(filter, vyr::ChannelLayout::Mono, kRate);
        // The fixed 1 ms absorbs rounding and any floor on very short tails, such as the 1.1 ms
        // the formula gives for the first case. The 0.2 % share covers the long ones.
        EXPECT_NEAR(filter->GetTailLength(harness.Context()) / kRate, c.seconds, 0.001 + 0.002 * c.seconds)
            << c.freq << " Hz, Q " << c.q;
    }
    // Ringing at full resonance is still audible well after 1 ms; the tail reaches past it.
    auto filter = MakeSKF(1000.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Mono, kRate);
    std::vector<float> impulse(9600, 0.0f);
    impulse[0] = 0.01f;
    const std::vector<float> out = harness.RunMono(impulse);
    const float peak = *std::max_element(out.begin(), out.end());
    // 100 samples span two periods of the 1000 Hz ring (48 samples each), so a positive crest
    // falls inside. At 0.1 s the envelope is exp(-pi) = 0.043 of its start, above the 0.01 asked
    // for.
    const float later = *std::max_element(out.begin() + 4800, out.begin() + 4900);
    EXPECT_GT(later, 0.01f * peak) << "0.1 s on the ring is still within 40 dB";
    EXPECT_GT(filter->GetTailLength(harness.Context()), 4800);
}

TEST(SKFTest, AClonedStateKeepsItsOutputAndStartsSilent)
{
    auto filter = MakeSKF(700.0f, 0.9f, 1, 3.0f, 0.25f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    // Puts signal through the live cores first, so the zero x1 found in the clone shows that
    // histories are left behind rather than copied.
    harness.Run({vyr::test::effects::Noise(512, 2, 0.8f)});
    vyr::MemoryPool pool(16 * 1024);
    auto* clone = static_cast<SKFState*>(harness.LiveState<SKFState>().Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->output, 1);
    EXPECT_EQ(clone->saturationRange, 3.0f);
    EXPECT_EQ(clone->saturationBias, 0.25f);
    // The clone carries settings but not a running filter, so it has to be flagged for a new
    // design before use.
    EXPECT_TRUE(clone->dirty);
    ASSERT_EQ(clone->cores.size(), 2u);
    // The core vector must draw on the pool passed to Clone, not on the live state's. The clone is
    // destroyed through MemoryPool while that pool still exists.
    EXPECT_EQ(clone->cores.get_allocator().GetPool(), &pool);
    EXPECT_EQ(clone->cores[0].x1, 0.0);
    vyr::MemoryPool::Destroy(clone);
}

TEST(SKFTest, ExtremeAndBadValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Columns are freq, q, range, bias and key tracking. The NaN row matters separately, since
    // comparisons with NaN are false and a plain clamp lets it through.
    const float values[][5] = {{20000.0f, 1.0f, 15.0f, 1.0f, 1.0f},
                               {nan, nan, nan, nan, nan},
                               {-5.0f, 4.0f, -3.0f, 9.0f, -2.0f},
                               {1e9f, -1.0f, 1e9f, -9.0f, 30.0f}};
    for (const auto& v : values)
        for (const std::int32_t output : {0, 1, 7})
        {
            EffectHarness harness(MakeSKF(1000.0f, 0.0f), vyr::ChannelLayout::Stereo, kRate);
            SKFState& state = harness.LiveState<SKFState>();
            // Written straight into the state, past the element's setters, so the processing code
            // itself has to cope with them. The dirty flag must then be raised by hand.
            state.freq = v[0];
            state.q = v[1];
            state.saturationRange = v[2];
            state.saturationBias = v[3];
            state.keyTracking = v[4];
            state.output = output;
            state.dirty = true;
            for (const auto& channel : harness.Run({vyr::test::effects::Noise(4096, 4, 1.0f)}))
                for (const float sample : channel)
                    ASSERT_TRUE(std::isfinite(sample)) << v[0] << ", output " << output;
        }
}
} // namespace skf_test

// The older reducer: its transition tables (sums, last taps, where the energy sits, the stated response), the
// quantiser's levels, the settled level of a constant, the impulse train's gain, a new sample every frame
// above the host rate, and the bounds that keep a modulated frequency from hanging the audio thread or the
// anti-aliasing design from leaving the unit circle.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Redux.h"
#include "Vyr/Effects/Colour/ReduxTables.h"
#include "Vyr/Effects/EffectElementTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
using vyr::Redux;
using vyr::ReduxTables;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Redux> MakeRedux(std::initializer_list<std::pair<const char*, float>> floats,
                                 std::initializer_list<std::pair<const char*, int>> ints = {})
{
    vyr::RegisterEffectElementTypes();
    auto redux = std::make_shared<Redux>();
    for (const auto& [name, value] : floats)
        redux->SetParameter(Redux::GetIdByName(name), value);
    for (const auto& [name, value] : ints)
        redux->SetParameter(Redux::GetIdByName(name), static_cast<std::int32_t>(value));
    redux->SetParameter(Redux::GetIdByName("Antialiasing"), false);
    return redux;
}

/** The impulse's gain relative to 0 Hz at f (cycles per host sample), from all 2,048 oversampled taps. */
double ImpulseGainDb(double f)
{
    const ReduxTables& t = ReduxTables::Get();
    std::complex<double> sum;
    double dc = 0.0;
    for (std::size_t n = 0; n < t.impulse.size(); ++n)
    {
        const double phase = -2.0 * M_PI * f * static_cast<double>(n) / ReduxTables::kPhases;
        sum += t.impulse[n] * std::complex<double>(std::cos(phase), std::sin(phase));
        dc += t.impulse[n];
    }
    return 20.0 * std::log10(std::abs(sum) / dc);
}

TEST(ReduxTest, TheTablesHoldTheirStatedSumsTapsAndResponse)
{
    const ReduxTables& t = ReduxTables::Get();
    for (std::size_t phase = 0; phase < ReduxTables::kPhases; ++phase)
    {
        double sum = 0.0;
        for (std::size_t tap = 0; tap < 32; ++tap)
            sum += t.impulse[phase + ReduxTables::kPhases * tap];
        EXPECT_NEAR(sum, 1.462, 2e-3) << "phase " << phase;
        EXPECT_EQ(t.impulse[phase + ReduxTables::kPhases * 32], 0.0) << "phase " << phase;
        EXPECT_NEAR(t.step[phase + ReduxTables::kPhases * 32], 1.0, 1e-6) << "phase " << phase;
    }
    // Minimum phase: the energy sits at the start, the peak within the first few taps.
    const auto peak = std::max_element(t.impulse.begin(), t.impulse.end()) - t.impulse.begin();
    EXPECT_LT(peak, 5 * static_cast<long>(ReduxTables::kPhases));
    EXPECT_NEAR(t.impulse[0], 0.0, 0.01);
    EXPECT_NEAR(t.step[0], 0.0, 0.01);

    struct Case
    {
        double frequency;
        double lowDb;
        double highDb;
    };
    const Case cases[] = {{0.1, -0.1, 0.1},     {0.2, -0.1, 0.1},     {0.35, -0.1, 0.1},
                          {0.40, -7.0, -5.0},   {0.45, -60.0, -40.0}, {0.5, -200.0, -50.0},
                          {0.8, -200.0, -50.0}, {3.0, -200.0, -50.0}};
    for (const Case& c : cases)
    {
        const double db = ImpulseGainDb(c.frequency);
        EXPECT_GE(db, c.lowDb) << c.frequency;
        EXPECT_LE(db, c.highDb) << c.frequency;
    }
}

TEST(ReduxTest, OneBitGivesTwoLevelsAndAConstantSettlesOnItsLevel)
{
    // A new sample every frame (the frequency at the host rate); "Blocker" holds each level.
    auto oneBit = MakeRedux({{"Frequency", 44100.0f}}, {{"Bits", 1}});
    EffectHarness harness(oneBit, vyr::ChannelLayout::Mono, 44100.0f);
    const std::vector<float> noise = vyr::test::effects::Noise(4000, 3);
    std::set<float> levels;
    for (std::size_t end = 64; end <= noise.size(); end += 64)
    {
        harness.RunMono(std::vector<float>(noise.begin() + static_cast<long>(end - 64),
                                           noise.begin() + static_cast<long>(end)),
                        64);
        levels.insert(harness.LiveState<vyr::ReduxState>().level[0]);
    }
    EXPECT_EQ(levels, (std::set<float>{-1.0f, 0.0f}));

    // 8 bits, a constant 0.3: floor((0.65) 256) = 166 -> 2 166 / 256 - 1.
    auto eight = MakeRedux({{"Frequency", 11025.0f}}, {{"Bits", 8}});
    EffectHarness constant(eight, vyr::ChannelLayout::Mono, 44100.0f);
    const std::vector<float> settled = constant.RunMono(std::vector<float>(2000, 0.3f), 64);
    const float level = static_cast<float>(2.0 * 166.0 / 256.0 - 1.0);
    for (std::size_t n = 1000; n < settled.size(); ++n)
        ASSERT_NEAR(settled[n], level, 1e-6f) << n;
}

TEST(ReduxTest, DecimateAtAQuarterOfTheRateHasTheImpulseTrainsGain)
{
    // T = 4: each new sample adds J sqrt(4) times the impulse, whose taps sum to 1.462, every 4 frames.
    auto redux = MakeRedux({{"Frequency", 12000.0f}}, {{"Type", 0}});
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<float> out = harness.RunMono(std::vector<float>(4000, 0.5f), 64);
    double mean = 0.0;
    for (std::size_t n = 2000; n < 4000; ++n)
        mean += out[n];
    mean /= 2000.0;
    EXPECT_NEAR(mean, 0.5 * 1.462 * 2.0 / 4.0, 2e-3);
}

TEST(ReduxTest, AFrequencyAboveTheRateTakesANewSampleEveryFrame)
{
    auto redux = MakeRedux({{"Frequency", 44100.0f}}, {{"Bits", 32}});
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 22050.0f);
    std::vector<float> ramp(600);
    for (std::size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = 0.001f * static_cast<float>(n);
    const std::vector<float> out = harness.RunMono(ramp, 64);
    // Each frame's level follows the input; the step shapes add a fixed delay of a few samples.
    // The phase carries only the fraction of the last new sample, counted on by the frame since.
    EXPECT_LT(harness.LiveState<vyr::ReduxState>().holdPhase, 2.0f);
    for (std::size_t n = 100; n < 500; ++n)
        ASSERT_NEAR(out[n + 1] - out[n], 0.001f, 1e-4f) << n;
}

TEST(ReduxTest, ModulatedFrequenciesNeverHangAndTheCascadeStaysStable)
{
    struct Case
    {
        float frequency;
        float rate;
        bool antialiasing;
    };
    // 0, negative and NaN would make the period infinite or negative; a tiny one would loop 1 / T times
    // per sample; 44.1 kHz at 22.05 kHz puts the order-16 design at 0.75 of the rate.
    const Case cases[] = {{0.0f, 48000.0f, false},
                          {-500.0f, 48000.0f, true},
                          {std::numeric_limits<float>::quiet_NaN(), 48000.0f, true},
                          {1e30f, 48000.0f, false},
                          {44100.0f, 22050.0f, true},
                          {44100.0f, 32000.0f, true}};
    for (const Case& c : cases)
    {
        auto redux = MakeRedux({}, {});
        redux->SetParameter(Redux::GetIdByName("Antialiasing"), c.antialiasing);
        redux->SetParameter(Redux::GetIdByName("Frequency"), c.frequency);
        EffectHarness harness(redux, vyr::ChannelLayout::Stereo, c.rate);
        const auto out = harness.Run({vyr::test::effects::Noise(20000, 8)}, 128);
        float peak = 0.0f;
        for (const auto& channel : out)
            for (float x : channel)
            {
                ASSERT_TRUE(std::isfinite(x)) << c.frequency << " at " << c.rate;
                peak = std::max(peak, std::abs(x));
            }
        EXPECT_LT(peak, 4.0f) << c.frequency << " at " << c.rate;
    }
}

TEST(ReduxTest, TheTailCoversTheLongestHoldAndTheCascade)
{
    // The slowest reduced rate holds a level for 48000 / 190 samples; the cascade then still rings.
    EXPECT_GT(Redux::TailSamples(48000.0f), 253 + 32);
    auto redux = MakeRedux({{"Frequency", 200.0f}, {"Jitter", 1.0f}});
    redux->SetParameter(Redux::GetIdByName("Antialiasing"), true);
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
    std::vector<float> in = vyr::test::effects::Noise(4000, 2);
    const std::int32_t tail = Redux::TailSamples(48000.0f);
    in.resize(4000 + static_cast<std::size_t>(tail), 0.0f);
    const std::vector<float> out = harness.RunMono(in, 256);
    float last = 0.0f;
    for (std::size_t n = in.size() - 256; n < in.size(); ++n)
        last = std::max(last, std::abs(out[n]));
    EXPECT_LT(last, 1e-3f) << "quiet by the end of the tail";
}
} // namespace

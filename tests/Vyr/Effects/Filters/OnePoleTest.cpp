// The one-pole filter: the pole and measured responses against the first-order formula, the high-pass, the
// stop at half the rate, equal output on every bus, the two paths' own memories, the cutoff following the
// played note, bad values and the names.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::OnePole;
using vyr::OnePoleState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;
using vyr::test::filters::kWindow;
using vyr::test::filters::MeasureDb;
using vyr::test::filters::Sine;

// Mode 0 is the low-pass and mode 1 the high-pass. FirstOrderDb takes the same numbers, so a test
// can hand one mode to both.
std::shared_ptr<OnePole> MakeOnePole(std::int32_t mode, float freq, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<OnePole>();
    filter->SetParameter(OnePole::GetModeId(), mode);
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

/** y = c y1 + (1 - c) x, or x - y, in double precision. */
double FirstOrderDb(std::int32_t mode, double fc, double hertz)
{
    // At a rate of 48000, 1000 Hz gives c = exp(-0.1309) = 0.877306, the value the first test
    // expects in the live state.
    const double c = std::exp(-2.0 * std::numbers::pi * fc / kRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hertz / kRate);
    // The factor 1 - c brings the gain at 0 Hz to exactly 1, since z1 is 1 there and numerator and
    // denominator agree.
    const std::complex<double> lp = (1.0 - c) / (1.0 - c * z1);
    // The high-pass must be subtracted as a complex number, before the magnitude is taken. At 1000
    // Hz with a 1000 Hz cutoff the low-pass has magnitude 0.71 and the high-pass 0.66, not 1 -
    // 0.71 = 0.29, because the phase counts.
    return 20.0 * std::log10(std::abs(mode == 0 ? lp : 1.0 - lp));
}

TEST(OnePoleTest, ThePoleAndTheMeasuredResponses)
{
    {
        auto filter = MakeOnePole(0, 1000.0f);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        // A short silent block runs first, so the pole is read in the state that processing uses.
        harness.Run({std::vector<float>(8, 0.0f)});
        EXPECT_NEAR(harness.LiveState<OnePoleState>().pole, 0.877306f, 1e-6f);
    }
    struct Case
    {
        std::int32_t mode;
        float freq;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    const Case cases[] = {{0, 1000.0f, 1000.0f, L::Stereo}, {0, 1000.0f, 2000.0f, L::Mono},
                          {0, 1000.0f, 500.0f, L::Surround51}, {1, 1000.0f, 1000.0f, L::Stereo},
                          {1, 1000.0f, 500.0f, L::Mono},    {1, 3000.0f, 6000.0f, L::Stereo}};
    for (const Case& c : cases)
        EXPECT_NEAR(MeasureDb(MakeOnePole(c.mode, c.freq), c.probe, c.layout), FirstOrderDb(c.mode, c.freq, c.probe),
                    0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, probe " << c.probe;
    // A check against a plain number, independent of FirstOrderDb: a first-order low-pass is 3 dB
    // down at its cutoff. The formula gives -3.004 here, within the 0.05 allowed.
    EXPECT_NEAR(MeasureDb(MakeOnePole(0, 1000.0f), 1000.0f), -3.0, 0.05);
}

TEST(OnePoleTest, TheHighPassIsTheInputLessTheLowPass)
{
    const std::vector<float> noise = vyr::test::effects::Noise(2048, 11, 0.5f);
    // Two filters are needed, each with its own memory. Running one filter twice would start the
    // second pass from the end of the first.
    EffectHarness low(MakeOnePole(0, 700.0f), vyr::ChannelLayout::Stereo, kRate);
    EffectHarness high(MakeOnePole(1, 700.0f), vyr::ChannelLayout::Stereo, kRate);
    const auto l = low.Run({noise});
    const auto h = high.Run({noise});
    // Comparing sample by sample covers the phase as well, which a level in decibels would not
    // show. The second channel is checked although one input is given, so that input must reach it
    // too.
    for (std::size_t n = 0; n < noise.size(); ++n)
        ASSERT_FLOAT_EQ(h[1][n], noise[n] - l[1][n]) << n;
}

TEST(OnePoleTest, TheCutoffStopsAtHalfTheRate)
{
    auto filter = MakeOnePole(0, 20000.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    // Note 96 is three octaves above 60, so full tracking asks for 20000 * 8 = 160000 Hz. Without
    // the voice the cutoff would stay at 20000 Hz, below the stop being tested.
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 96).event);
    harness.Run({std::vector<float>(8, 0.0f)});
    // At the stop of 24000 Hz the exponent is -2 pi * 24000 / 48000 = -pi, which makes the pole
    // about 0.043.
    EXPECT_FLOAT_EQ(harness.LiveState<OnePoleState>().pole, static_cast<float>(std::exp(-std::numbers::pi)));
}

TEST(OnePoleTest, EveryBusGivesTheSameSamples)
{
    const std::vector<float> noise = vyr::test::effects::Noise(3000, 2, 0.5f);
    auto run = [&](vyr::ChannelLayout layout)
    {
        EffectHarness harness(MakeOnePole(0, 1200.0f), layout, kRate);
        // Blocks of 100 samples split the noise into 30 calls, so each layout also has to carry
        // its memory from one block to the next.
        return harness.Run({noise}, 100);
    };
    const auto stereo = run(vyr::ChannelLayout::Stereo);
    const auto mono = run(vyr::ChannelLayout::Mono);
    const auto six = run(vyr::ChannelLayout::Surround51);
    ASSERT_EQ(six.size(), 6u);
    for (std::size_t n = 0; n < noise.size(); ++n)
    {
        // The stereo bus has a path and a memory of its own, so the results may differ by
        // rounding; hence a tolerance and not equality.
        ASSERT_NEAR(mono[0][n], stereo[0][n], 1e-6f) << n;
        ASSERT_NEAR(six[5][n], stereo[1][n], 1e-6f) << n;
    }
}

TEST(OnePoleTest, EachPathKeepsItsOwnMemory)
{
    EffectHarness harness(MakeOnePole(0, 1000.0f), vyr::ChannelLayout::Stereo, kRate);
    // 4800 samples of a constant 1 are enough to bring the stereo memory to 1, as 0.877306 to the
    // power of 4800 is practically zero. That makes it easy to tell from the untouched channel
    // memory.
    harness.Run({std::vector<float>(4800, 1.0f)});
    auto& state = harness.LiveState<OnePoleState>();
    EXPECT_NEAR(state.stereoMemory[0], 1.0f, 1e-5f);
    EXPECT_EQ(state.channelMemory[0], 0.0f);
    // The bus turns mono: the general path starts from its own, still empty, memory.
    std::vector<float> one(4, 1.0f);
    float* channels[] = {one.data()};
    // The state is called directly, so that one and the same state sees first one channel and then
    // two; the harness keeps the layout it was built with.
    state.ProcessBlock(channels, 1, 4);
    // From an empty memory the first output is pole * 0 + (1 - pole) * 1, about 0.123. A memory
    // shared with the stereo path would give nearly 1.
    EXPECT_FLOAT_EQ(one[0], 1.0f - state.pole);
    // And back to stereo: that path continues where it stopped.
    std::vector<float> left(1, 1.0f);
    std::vector<float> right(1, 1.0f);
    float* both[] = {left.data(), right.data()};
    state.ProcessBlock(both, 2, 1);
    // Had the stereo path been reset by the mono block, this sample would be about 0.123 again.
    EXPECT_NEAR(left[0], 1.0f, 1e-5f);
}

TEST(OnePoleTest, PerVoiceTheCutoffFollowsThePlayedNote)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    const std::vector<float> input = Sine(2000.0f, 3 * kWindow);
    auto play = [&](bool filtered)
    {
        EffectRig rig(Placement::PerVoice, kRate);
        if (filtered)
            rig.Insert(MakeOnePole(0, 1000.0f, 1.0f));
        rig.SetSignal(72, input);
        return rig.Render(3 * kWindow, 128, {vyr::test::effects::NoteOnAt(0, 72)})[0];
    };
    // The probe sits on the tracked cutoff of 2000 Hz, where about 3 dB are lost. Without tracking
    // the cutoff would stay at 1000 Hz and the loss would be about 7 dB, well outside the
    // tolerance.
    const double gain =
        vyr::test::filters::GainDb(play(true), input, kWindow) - vyr::test::filters::GainDb(play(false), input, kWindow);
    EXPECT_NEAR(gain, FirstOrderDb(0, 2000.0, 2000.0), 0.1) << "key 72 takes the cutoff an octave up";
}

TEST(OnePoleTest, BadValuesKeepTheCutoffAboveItsFloor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> input = vyr::test::effects::Noise(1024, 4, 0.5f);
    // Positive infinity is missing from this list because it goes to the other end of the range
    // and is checked after the loop.
    for (const float freq : {0.0f, -500.0f, nan, -inf})
        for (const std::int32_t mode : {0, 1})
        {
            EffectHarness harness(MakeOnePole(mode, freq), vyr::ChannelLayout::Stereo, kRate);
            for (const auto& channel : harness.Run({input}))
                for (const float x : channel)
                    ASSERT_TRUE(std::isfinite(x)) << "freq " << freq;
            // The expected pole is that of a 1 Hz cutoff, about 0.99987. Zero, negative values,
            // NaN and negative infinity all end on this floor.
            EXPECT_FLOAT_EQ(harness.LiveState<OnePoleState>().pole,
                            static_cast<float>(std::exp(-2.0 * std::numbers::pi / kRate)))
                << "freq " << freq;
        }
    EffectHarness harness(MakeOnePole(0, inf), vyr::ChannelLayout::Stereo, kRate);
    harness.Run({input});
    // Positive infinity is held at half the rate, like any cutoff that is too high.
    EXPECT_FLOAT_EQ(harness.LiveState<OnePoleState>().pole, static_cast<float>(std::exp(-std::numbers::pi)));
}

TEST(OnePoleTest, ModeNeedsNoNewPoleTailAndNames)
{
    auto filter = MakeOnePole(0, 1000.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    harness.Run({std::vector<float>(8, 0.0f)});
    filter->SetParameter(OnePole::GetModeId(), std::int32_t{1});
    // One sample is enough for the live state to take up the new mode, and no pending design may
    // be left behind it.
    harness.Run({std::vector<float>(1, 0.0f)});
    EXPECT_FALSE(harness.LiveState<OnePoleState>().dirty);
    EXPECT_EQ(harness.LiveState<OnePoleState>().mode, 1);
    // The one-pole filter reports no tail at all, unlike the resonant ladders with their tenth of
    // a second.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 0);
    EXPECT_EQ(std::string(OnePole::ModeToText(nullptr, 0).CStr()), "Lowpass");
    EXPECT_EQ(std::string(OnePole::ModeToText(nullptr, 1).CStr()), "Highpass");
    // An unknown mode must give an empty text and not a null pointer, from which no std::string
    // may be built.
    EXPECT_EQ(std::string(OnePole::ModeToText(nullptr, 2).CStr()), "");
    EXPECT_EQ(filter->GetParameterId("Freq"), FilterParameters::FreqId());
    EXPECT_EQ(filter->GetParameterId("Mode"), OnePole::GetModeId());
    // The lookup above would also match if both sides were zero, so the id itself is checked.
    EXPECT_NE(OnePole::GetModeId(), vyr::ParameterId{0});
}
} // namespace

// The plucked-string model inside one voice: loop lengths and their compensation, loops too short for the
// fixed delays, the excitation pulse, the waveshaper, the second tap, the pick comb's history at high rates,
// and the four couplings' output tables.
#include "PluckTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vyr::PluckOscillator;
using vyr::test::pluck::AutocorrelationPeriod;
using vyr::test::pluck::PluckRig;
using vyr::test::pluck::PluckVoice;
using State = vyr::PluckOscillatorState;

/** The loop's read distance: the line's integer part plus the fractional all-pass's delay. */
float LoopLength(const State& state, std::size_t string)
{
    // Reads the smoothers' targets, not their current values, so a length is exact at once without
    // advancing a glide.
    return state.strings[string].integerDelay.GetTarget() + state.strings[string].fractionalDelay.GetTarget();
}

TEST(PluckStringModel, TheAllpassAndTheLossFilterDelaysAreCompensated)
{
    // Inharmonicity 0: the dispersion all-pass is one sample; "MA2" takes one more off, "MA" one and a half.
    const auto length = [](std::int32_t type, float inharmonicity)
    {
        // The period is 48000 / 220 frames, the A that key 57 plays further down.
        PluckVoice v(48000.0f, 218.18182f);
        v.state.ints[State::kDecayType] = type;
        v.state.floats[State::kInharmonicity] = inharmonicity;
        v.state.SetDelayLengths(true);
        const float d = v.state.strings[0].fractionalDelay.GetTarget();
        // The fractional part is kept between 0.5 and 1.5 and the integer part takes the rest:
        // 216.3 splits into 215 + 1.3, and 216.7 into 216 + 0.7.
        EXPECT_GE(d, 0.5f);
        EXPECT_LT(d, 1.5f);
        return LoopLength(v.state, 0);
    };
    // Type 0 is the reference. Comparing differences cancels any delay that the types share.
    const float lowPass = length(0, 0.0f);
    EXPECT_NEAR(length(1, 0.0f), lowPass - 1.5f, 1e-3f);
    EXPECT_NEAR(length(2, 0.0f), lowPass - 1.0f, 1e-3f);
    EXPECT_NEAR(length(3, 0.0f), lowPass, 1e-3f);
    // A dispersive all-pass delays the fundamental more: the line is shorter by as much.
    const float h = vyr::FirstOrderAllpass::PhaseDelay(-0.5f, 2.0f * static_cast<float>(M_PI) / 218.18182f);
    // At coefficient 0 the all-pass already costs one frame, so only the excess h - 1 is removed.
    // Here h is just under 3, which makes the line about 2 frames shorter.
    EXPECT_NEAR(length(0, 0.5f), lowPass - (h - 1.0f), 1e-3f);
    // "MA2" at inharmonicity 0 plays the period itself.
    PluckRig s;
    s.Set(State::kDecayType, 2);
    s.Set(State::kBrightness, 0.0f);
    const std::vector<float> out = s.Play(57, 1.0);
    // The expected period of 218.18 frames lies between lags 200 and 240, a range too narrow for
    // an octave error.
    const double period = AutocorrelationPeriod(out, 24000, 9600, 200, 240);
    // One cent is about 0.13 frames at this pitch. A fixed delay that is wrong by half a frame
    // shifts the note by about 4 cents and fails.
    EXPECT_NEAR(vyr::test::pluck::Cents(48000.0 / period, 220.0), 0.0, 1.0);
}

TEST(PluckStringModel, LoopsShorterThanTheFixedDelaysKeepTheFractionalDelayInRange)
{
    // After the all-pass and loss filter delays are taken off, these periods leave little or
    // nothing for the line. The second string, 24 semitones up, has a quarter of the period: 0.1
    // becomes 0.025.
    for (const float period : {0.1f, 0.7f, 1.2f, 1.9f, 2.4f, 3.1f})
        for (const std::int32_t type : {0, 1, 2, 3})
            for (const float inharmonicity : {0.0f, 0.5f, 0.9999f})
            {
                PluckVoice v(48000.0f, period);
                v.state.ints[State::kDecayType] = type;
                v.state.ints[State::kNumStrings] = 2;
                v.state.ints[State::kStringCoarseTune] = 24;
                v.state.floats[State::kInharmonicity] = inharmonicity;
                v.state.SetDelayLengths(true);
                for (std::size_t k = 0; k < 2; ++k)
                {
                    const float d = v.state.strings[k].fractionalDelay.GetTarget();
                    EXPECT_GE(d, 0.5f) << period << " " << type << " " << inharmonicity;
                    EXPECT_LT(d, 1.5f) << period << " " << type << " " << inharmonicity;
                    // The integer part stops at one frame, so with the fraction's lower limit a
                    // loop is at least 1.5 frames long, whatever pitch was asked for.
                    EXPECT_GE(v.state.strings[k].integerDelay.GetTarget(), 1.0f);
                }
            }
}

TEST(PluckStringModel, ASecondStringTwelveSemitonesUpHalvesThePeriod)
{
    const auto lengths = [](float period, std::int32_t strings)
    {
        PluckVoice v(48000.0f, period);
        v.state.ints[State::kNumStrings] = strings;
        v.state.ints[State::kStringCoarseTune] = 12;
        // Any detuning would shift the second string away from the exact octave.
        v.state.floats[State::kDetune] = 0.0f;
        v.state.SetDelayLengths(true);
        return std::pair{LoopLength(v.state, 0), LoopLength(v.state, 1)};
    };
    const auto [low, high] = lengths(400.0f, 2);
    // Compared with a single string of period 200, not with half of the lower length, because
    // fixed delays are subtracted after the halving. With one frame taken off, 400 gives 399 and
    // 200 gives 199, not 199.5.
    EXPECT_FLOAT_EQ(high, lengths(200.0f, 1).first);
    // Adding a second string must leave the first one's length alone.
    EXPECT_FLOAT_EQ(low, lengths(400.0f, 1).first);
}

/** Calls of the burst until its counter stops moving. */
std::uint32_t PulseLength(float brightness, float period)
{
    PluckVoice v(44100.0f, period);
    v.Start();
    v.state.floats[State::kExcitationBrightness] = brightness;
    std::uint32_t calls = 0;
    // The limit turns a counter that never stops into a failed comparison instead of a hang.
    while (calls < 100000)
    {
        const std::uint32_t before = v.state.excitationCount;
        v.state.NextExcitationSample();
        // The call that finds the burst finished is not counted.
        if (v.state.excitationCount == before)
            break;
        ++calls;
    }
    return calls;
}

TEST(PluckStringModel, ExcitationBrightnessRunsFromTenMillisecondsOrAPeriodToATenthOfOne)
{
    // A partly covered frame counts as a whole one, so 4.41 becomes 5.
    EXPECT_EQ(PulseLength(1.0f, 300.0f), 5u) << "0.1 ms: 4.41 frames at 44.1 kHz";
    // At brightness 0 the shorter of 10 ms and one period applies. 10 ms are 441 frames at 44.1
    // kHz, so a period of 300 wins here and the 10 ms win against a period of 2000.
    EXPECT_EQ(PulseLength(0.0f, 300.0f), 300u) << "one period";
    EXPECT_EQ(PulseLength(0.0f, 2000.0f), 441u) << "10 ms";
}

TEST(PluckStringModel, NoiseAddsToTheCountAndSustainedNoiseRunsOn)
{
    PluckVoice v(48000.0f, 100.0f);
    v.Start();
    v.state.floats[State::kNoiseVolume] = 0.25f;
    v.state.floats[State::kSynthVolume] = 0.0f;
    int positive = 0;
    int frames = 0;
    // The number of calls needed is not assumed, since noise also affects the counter. The loop
    // makes at least 50 calls, then stops once the count reaches the period of 100 or after 1000
    // calls.
    for (; frames < 1000 && (frames < 50 || v.state.excitationCount < 100); ++frames)
        positive += v.state.NextExcitationSample() > 0.0f ? 1 : 0;
    EXPECT_EQ(v.state.NextExcitationSample(), 0.0f) << "the burst ends at the period";
    EXPECT_GT(positive, 10);
    // Set after the burst has ended: sustained noise must sound even though the counter has
    // already reached the period.
    v.state.bools[State::kSustained] = true;
    // The noise takes two values, plus and minus the noise volume, so its magnitude is exactly
    // 0.25 in each frame.
    for (int n = 0; n < 1000; ++n)
        EXPECT_EQ(std::abs(v.state.NextExcitationSample()), 0.25f);
}

/** The first period's energy: the excitation alone, before the loop returns it. */
double FirstPeriodEnergy(float shape)
{
    PluckVoice v(48000.0f, 400.0f);
    v.state.floats[State::kShape] = shape;
    // A short pulse: the high-passes leave its shape alone.
    v.state.floats[State::kExcitationBrightness] = 1.0f;
    // The pick comb would add a delayed copy of the pulse to the measured energy.
    v.state.bools[State::kPickFilterEnabled] = false;
    v.Start();
    // 380 frames stop short of the 400-frame period, so the loop has not yet fed the pulse back.
    const std::vector<float> out = v.Render(380, 1)[0];
    double energy = 0.0;
    for (const float x : out)
        energy += static_cast<double>(x) * x;
    return energy;
}

TEST(PluckStringModel, ShapeLiftsOrNarrowsThePulse)
{
    // The shape is an exponent on the pulse: a value of 0.5 becomes about 0.96 with exponent 1/16
    // and about 0.000015 with exponent 16. The peak at 1 stays, so energy shows the change where a
    // peak measurement would not.
    const double plain = FirstPeriodEnergy(0.0f);
    EXPECT_GT(FirstPeriodEnergy(-1.0f), 1.5 * plain) << "exponent 1/16 lifts small values";
    EXPECT_LT(FirstPeriodEnergy(1.0f), 0.5 * plain) << "exponent 16 keeps the peak";
}

TEST(PluckStringModel, ASecondTapBelowRatioOnePointZeroOneIsOff)
{
    const auto render = [](float ratio, float damp)
    {
        PluckRig s;
        s.Set(State::kHarmonicRatio, ratio);
        s.Set(State::kHarmonicDamp, damp);
        return s.Play(48, 0.3);
    };
    // Full damp level with ratio 1.0 is the baseline, so the next two lines differ from it in the
    // ratio alone.
    const std::vector<float> off = render(1.0f, 1.0f);
    // 1.009 is just under the threshold and must match exactly, not merely sound alike.
    EXPECT_EQ(render(1.009f, 1.0f), off);
    EXPECT_NE(render(2.0f, 1.0f), off);
    EXPECT_EQ(render(2.0f, 0.0f), off) << "HarmonicDamp 0 makes the tap inaudible";
}

TEST(PluckStringModel, StretchingEveryFrameStopsTheDecay)
{
    const auto level = [](bool stretch)
    {
        PluckRig s;
        s.Set(State::kDecay, 0.2f);
        s.Set(State::kStretch, stretch);
        // The probability is 1 in both renders, so the first one also shows that it has no effect
        // while stretch is off.
        s.Set(State::kStretchProb, 1.0f);
        const std::vector<float> out = s.Play(60, 1.0);
        // Measures the last 0.1 s of a held one-second note, five decay times in.
        return vyr::test::instrument::Peak(out, out.size() - 4800);
    };
    EXPECT_LT(level(false), 1e-3f);
    EXPECT_GT(level(true), 0.02f);
}

TEST(PluckStringModel, PickHistoriesHoldHalfTheLongestPeriodAtEveryRate)
{
    for (const float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f})
    {
        const std::uint32_t frames = PluckOscillator::PickFrames(rate);
        // A power of two shares no bits with the number below it: 4096 & 4095 is 0.
        EXPECT_EQ(frames & (frames - 1), 0u) << rate;
        // The farthest the comb reads: half the longest period, rounded.
        EXPECT_GT(static_cast<float>(frames), 0.5f * PluckOscillator::MaxPeriod(rate) + 0.5f) << rate;
        PluckVoice v(rate, PluckOscillator::MaxPeriod(rate));
        // Position 0.5 is the farthest the comb reaches, which makes this the largest history
        // needed at the given rate.
        v.state.floats[State::kPickPosition] = 0.5f;
        v.Start();
        EXPECT_LT(static_cast<std::uint32_t>(v.state.pickDelay), frames);
        // Halves round up, and the check above requires the result to stay strictly inside the
        // history.
        EXPECT_EQ(v.state.pickDelay, static_cast<std::int32_t>(std::floor(0.5f * v.state.period + 0.5f))) << rate;
    }
    EXPECT_EQ(PluckOscillator::PickFrames(48000.0f), 4096u);
    EXPECT_EQ(PluckOscillator::PickFrames(96000.0f), 8192u);
    EXPECT_EQ(PluckOscillator::LineFrames(44100.0f), 8192u);
    EXPECT_EQ(PluckOscillator::LineFrames(96000.0f), 16384u);
}

/** Two strings in `mode`, rendered to one output and to two from the same start. */
struct CoupledRender
{
    std::vector<float> mono;
    std::vector<float> left;
    std::vector<float> right;
};

CoupledRender RenderCoupled(std::int32_t mode, float coupling)
{
    // Each call builds a new voice with the same settings, so the one-output and two-output
    // renders start alike and can be compared frame by frame.
    const auto render = [&](std::uint32_t outputs)
    {
        PluckVoice v(48000.0f, 150.0f);
        v.state.ints[State::kNumStrings] = 2;
        v.state.ints[State::kCouplingMode] = mode;
        v.state.floats[State::kCoupling] = coupling;
        v.Start();
        return v.Render(2400, outputs);
    };
    const auto one = render(1);
    const auto two = render(2);
    // With one output the second vector stays at zero, so only the first is taken.
    return {one[0], two[0], two[1]};
}

TEST(PluckStringModel, TheCouplingsFillTheirOutputTables)
{
    const auto eachFrame = [](const CoupledRender& r, const std::function<void(float, float, float)>& check)
    {
        // An ASSERT inside a check leaves that lambda alone; the loop goes on and reports each
        // further frame that differs.
        for (std::size_t n = 0; n < r.mono.size(); ++n)
            check(r.mono[n], r.left[n], r.right[n]);
    };
    // "Serial": string 0 alone, inverted on the right, at coupling 0; string 1 on both at coupling 1.
    eachFrame(RenderCoupled(4, 0.0f), [](float mono, float l, float r) { ASSERT_EQ(r, -l); ASSERT_EQ(mono, l); });
    eachFrame(RenderCoupled(4, 1.0f), [](float mono, float l, float r) { ASSERT_NEAR(r, l, 1e-6f); ASSERT_EQ(mono, l); });
    // "Bridge": one string per side, their mean in mono.
    eachFrame(RenderCoupled(5, 0.3f), [](float mono, float l, float r) { ASSERT_FLOAT_EQ(mono, (l + r) * 0.5f); });
    // "Beating" and "Inharmonic": sum and difference.
    for (const std::int32_t mode : {6, 7})
        eachFrame(RenderCoupled(mode, 0.3f),
                  [](float mono, float l, float r)
                  {
                      // Undoes the sum and difference: l is v + u and r is v - u, so the expected
                      // mono is half of the left output. With l = 0.6 and r = 0.2, v is 0.4, u is
                      // 0.2 and mono is 0.3.
                      const float v = (l + r) * 0.5f;
                      const float u = (l - r) * 0.5f;
                      ASSERT_NEAR(mono, (v + u) * 0.5f, 1e-6f);
                  });
    const CoupledRender bridge = RenderCoupled(5, 0.3f);
    // Two identical or silent sides would also satisfy the mean check above, so the sides must
    // differ.
    EXPECT_NE(bridge.left, bridge.right);
}
} // namespace

// The state-variable filter element: measured responses against the trapezoidal prototype, the notch's null,
// the peak's gain, unknown modes, retuning in the setters and at voice start, the cutoff at half the rate,
// bad values, channels beyond the prepared ones, and a tail that covers the ring.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/SVF.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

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
using vyr::SVF;
using vyr::SVFState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;
using vyr::test::filters::kWindow;
using vyr::test::filters::MeasureDb;
using vyr::test::filters::Sine;

// Builds an SVF with its parameters set before a harness prepares it, so the first tuning already
// uses them. The defaults stand for damping 1 (q 0), no key tracking and the linear drive; a test
// names just what it varies.
std::shared_ptr<SVF> MakeSvf(std::int32_t mode, float freq, float q = 0.0f, float tracking = 0.0f,
                             std::int32_t drive = 0)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<SVF>();
    filter->SetParameter(SVF::GetFilterModeId(), mode);
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    filter->SetParameter(SVF::GetDriveModeId(), drive);
    return filter;
}

/** The bilinear state-variable prototype in double precision: damping 1 - q, g = tan(pi fc / rate). */
double PrototypeDb(std::int32_t mode, double fc, double q, double hertz)
{
    // The tangent cancels the frequency warping of the bilinear transform, so the response at fc
    // itself is exactly the analogue one. For 1000 Hz at 48 kHz g is about 0.0655.
    const double g = std::tan(std::numbers::pi * fc / kRate);
    const double r = 1.0 - q;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hertz / kRate);
    const std::complex<double> plus = 1.0 + z1;
    const std::complex<double> minus = 1.0 - z1;
    // This is s² + 2Rs + 1 with s = minus / (g plus), multiplied through by (g plus)². Nothing is
    // divided by plus, which vanishes at half the rate. At hertz = fc minus equals j g plus, so d
    // becomes 2jR g² plus² and the low-, band- and high-pass gains all have magnitude 1 / 2R.
    const std::complex<double> d = minus * minus + 2.0 * r * g * minus * plus + g * g * plus * plus;
    const std::complex<double> lp = g * g * plus * plus / d;
    const std::complex<double> bp = g * minus * plus / d;
    const std::complex<double> hp = minus * minus / d;
    // The peak is the low-pass minus the high-pass and the notch is their sum. Any mode outside 1
    // to 4 falls through to the low-pass, the same rule the filter is held to for unknown modes.
    const std::complex<double> h = mode == 1 ? bp : mode == 2 ? hp : mode == 3 ? lp - hp : mode == 4 ? lp + hp : lp;
    return 20.0 * std::log10(std::abs(h));
}

TEST(SVFTest, MeasuredResponsesFollowThePrototype)
{
    struct Case
    {
        std::int32_t mode;
        float freq;
        float q;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    // Each mode is probed at its cutoff or an octave away, where an error in the tuning or the
    // damping moves the level. For example, mode 0 at 2 kHz with q 0.5 has R = 0.5, so its gain at
    // the cutoff is 1 / 2R = 1, or 0 dB.
    const Case cases[] = {
        {0, 1000.0f, 0.0f, 1000.0f, L::Stereo}, {0, 1000.0f, 0.0f, 2000.0f, L::Mono},
        {0, 2000.0f, 0.5f, 2000.0f, L::Stereo}, {0, 2000.0f, 0.5f, 1000.0f, L::Mono},
        {1, 1000.0f, 0.3f, 1000.0f, L::Stereo}, {1, 1000.0f, 0.3f, 2000.0f, L::Mono},
        {2, 1000.0f, 0.0f, 1000.0f, L::Stereo}, {2, 1000.0f, 0.0f, 500.0f, L::Mono},
        {3, 1500.0f, 0.5f, 3000.0f, L::Stereo}, {4, 1500.0f, 0.2f, 750.0f, L::Mono},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MeasureDb(MakeSvf(c.mode, c.freq, c.q), c.probe, c.layout), PrototypeDb(c.mode, c.freq, c.q, c.probe),
                    0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
}

TEST(SVFTest, HighPassNotchAndPeakAtTheCutoff)
{
    // With q 0 the damping R is 1, so the gain at the cutoff is 1 / 2R = 0.5, and 20 log10(0.5) is
    // -6.02 dB.
    EXPECT_NEAR(MeasureDb(MakeSvf(2, 1000.0f), 1000.0f), -6.02, 0.05) << "high-pass, damping 1";
    // At the cutoff the low-pass and high-pass are equal and opposite, so their sum cancels
    // whatever the damping. The ideal level is minus infinity, hence an upper bound in place of a
    // near-comparison.
    for (const float q : {0.0f, 0.8f})
        EXPECT_LT(MeasureDb(MakeSvf(4, 2000.0f, q), 2000.0f), -40.0) << "notch, q " << q;
    // The difference of the two opposite outputs doubles to 2 / 2R = 1 / R: 0 dB at R = 1, and
    // 6.02 dB at R = 0.5 in the next check.
    EXPECT_NEAR(MeasureDb(MakeSvf(3, 2000.0f, 0.0f), 2000.0f), 0.0, 0.05) << "peak, gain 1 / R";
    EXPECT_NEAR(MeasureDb(MakeSvf(3, 2000.0f, 0.5f), 2000.0f), 6.02, 0.05);
}

// Runs the same loud sine through the band-pass at its centre with both drive modes and compares
// settled peaks. The input has amplitude 8, so a nonlinearity that acts on level has plenty to act
// on.
TEST(SVFTest, SoftDriveShrinksALoudRing)
{
    const std::vector<float> loud = Sine(1000.0f, 48000, 8.0f);
    auto run = [&](std::int32_t drive)
    {
        EffectHarness harness(MakeSvf(1, 1000.0f, 0.0f, 0.0f, drive), vyr::ChannelLayout::Mono, kRate);
        return harness.RunMono(loud);
    };
    const std::vector<float> linear = run(0);
    const std::vector<float> soft = run(1);
    float linearPeak = 0.0f;
    float softPeak = 0.0f;
    // The first half second is left out, so the start-up of the filter doesn't count towards
    // either peak.
    for (std::size_t n = 24000; n < loud.size(); ++n)
    {
        linearPeak = std::max(linearPeak, std::abs(linear[n]));
        softPeak = std::max(softPeak, std::abs(soft[n]));
    }
    EXPECT_NEAR(linearPeak, 4.0f, 0.05f) << "the band-pass gives 1 / 2R at its centre";
    // Against the linear peak of 4 this asks for less than about 2.4.
    EXPECT_LT(softPeak, 0.6f * linearPeak);
}

TEST(SVFTest, AModeBeyondTheListIsTheLowPassWithAnEmptyLabel)
{
    const std::vector<float> noise = vyr::test::effects::Noise(2048, 5, 0.5f);
    EffectHarness lowPass(MakeSvf(0, 1200.0f, 0.4f), vyr::ChannelLayout::Stereo, kRate);
    EffectHarness seven(MakeSvf(7, 1200.0f, 0.4f), vyr::ChannelLayout::Stereo, kRate);
    // The outputs are compared bit for bit: mode 7 must run the very same arithmetic as mode 0,
    // not just sound close to it.
    EXPECT_EQ(seven.Run({noise}), lowPass.Run({noise}));
    EXPECT_EQ(std::string(SVF::FilterModeToText(nullptr, 7).CStr()), "");
    const char* const labels[] = {"LP", "BP", "HP", "Peak", "Notch"};
    for (std::int32_t mode = 0; mode < 5; ++mode)
        EXPECT_EQ(std::string(SVF::FilterModeToText(nullptr, mode).CStr()), labels[mode]);
    EXPECT_EQ(std::string(SVF::DriveModeToText(nullptr, 0).CStr()), "Linear");
    EXPECT_EQ(std::string(SVF::DriveModeToText(nullptr, 1).CStr()), "Soft");
    EXPECT_EQ(std::string(SVF::DriveModeToText(nullptr, 2).CStr()), "");
}

// Follows one live state through Prepare, a voice start, a note-on and the setters. The steps
// build on each other: the note set last stays in force for the setter checks at the end.
TEST(SVFTest, SettersAndVoiceStartsRetuneAtOnce)
{
    auto filter = MakeSvf(0, 1000.0f, 0.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    auto& state = harness.LiveState<SVFState>();
    // One kernel per channel of the stereo bus. This is an ASSERT because the lines below index
    // kernels[1].
    ASSERT_EQ(state.kernels.size(), 2u);
    // Tracking is fully on, yet the cutoff is unshifted: before any note the filter stands at the
    // reference note, 60.
    EXPECT_EQ(state.kernels[1].frequency, 1000.0f) << "tuned at Prepare";

    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 72).event);
    // Note 72 is 12 semitones above 60, so the cutoff is 1000 x 2^(12/12) = 2000 Hz. No block has
    // run since StartVoice, so the call itself must have retuned the kernels.
    EXPECT_FLOAT_EQ(state.kernels[0].frequency, 2000.0f) << "an octave up, before any processing";
    EXPECT_FLOAT_EQ(state.kernels[0].g, static_cast<float>(std::tan(std::numbers::pi * 2000.0 / kRate)));
    // NoteOn has to retune as StartVoice does: note 48 gives 1000 x 2^(-12/12) = 500 Hz. This time
    // the second channel is read, so a retune that reached just the first would show.
    filter->NoteOn(harness.Context(), vyr::test::effects::NoteOnAt(0, 48).event);
    EXPECT_FLOAT_EQ(state.kernels[1].frequency, 500.0f);

    filter->SetParameter(FilterParameters::QId(), 0.75f);
    filter->SetParameter(FilterParameters::FreqId(), 3000.0f);
    // One silent sample runs before the kernels are read, so the new settings must be in force by
    // the end of this block.
    harness.Run({std::vector<float>(1, 0.0f)});
    EXPECT_FLOAT_EQ(state.kernels[0].frequency, 1500.0f) << "3 kHz an octave down at note 48";
    // The damping is 1 - q, here 1 - 0.75.
    EXPECT_FLOAT_EQ(state.kernels[1].damping, 0.25f);
}

/** A sine's gain through the filter per voice in a layer's keygroup, against the same voice unfiltered. */
double VoiceGainDb(int key, float hertz)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    const std::vector<float> input = Sine(hertz, 3 * kWindow);
    // Plays the key through a fresh rig, with or without the filter, so neither run inherits state
    // from the other.
    auto play = [&](bool filtered)
    {
        EffectRig rig(Placement::PerVoice, kRate);
        if (filtered)
            rig.Insert(MakeSvf(0, 1000.0f, 0.0f, 1.0f));
        rig.SetSignal(key, input);
        return rig.Render(3 * kWindow, 128, {vyr::test::effects::NoteOnAt(0, key)})[0];
    };
    // Subtracting the unfiltered gain in dB removes whatever the voice itself does to the level
    // and leaves the filter's share.
    return vyr::test::filters::GainDb(play(true), input, kWindow) - vyr::test::filters::GainDb(play(false), input, kWindow);
}

TEST(SVFTest, PerVoiceTheCutoffFollowsThePlayedNote)
{
    // Key 72 moves the 1 kHz cutoff to 2 kHz and the probe sits right on it, so about -6.02 dB is
    // expected. Key 48 moves it to 500 Hz, with the probe an octave above.
    EXPECT_NEAR(VoiceGainDb(72, 2000.0f), PrototypeDb(0, 2000.0, 0.0, 2000.0), 0.1);
    EXPECT_NEAR(VoiceGainDb(48, 1000.0f), PrototypeDb(0, 500.0, 0.0, 1000.0), 0.1);
}

TEST(SVFTest, KeyTrackingStopsAtHalfTheRate)
{
    auto filter = MakeSvf(0, 20000.0f, 0.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    // Note 96 is three octaves above 60 and would ask for 20000 x 8 = 160 kHz; the cutoff must
    // stop at half the rate, 24 kHz.
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 96).event);
    const auto& state = harness.LiveState<SVFState>();
    EXPECT_EQ(state.kernels[0].frequency, 24000.0f);
    // The tangent of pi / 2 is huge but finite in floating point, since pi / 2 itself is rounded.
    // As g grows the low-pass tends to a gain of 1, which is why the output must match the input
    // below.
    EXPECT_GT(state.kernels[0].g, 1e15f);
    const std::vector<float> input = vyr::test::effects::Noise(1024, 9, 0.5f);
    const auto out = harness.Run({input});
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR(out[0][n], input[n], 1e-5f) << "the low-pass passes its input, sample " << n;
}

TEST(SVFTest, BadValuesNeverBreakTheFilter)
{
    const std::vector<float> input = vyr::test::effects::Noise(4096, 7, 0.5f);
    struct Case
    {
        float freq;
        float q;
        float tracking;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One parameter is bad in each case while the others stay ordinary, so a failure points at its
    // cause.
    const Case cases[] = {{-12000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},   {nan, 0.0f, 0.0f},   {inf, 0.0f, 0.0f},
                          {1000.0f, -3.0f, 0.0f},  {1000.0f, nan, 0.0f}, {1000.0f, 7.0f, 0.0f}, {1000.0f, 0.0f, nan},
                          {1000.0f, 0.0f, -inf}};
    for (const std::int32_t mode : {0, 1, 2, 3, 4})
        for (const Case& c : cases)
        {
            auto filter = MakeSvf(mode, c.freq, c.q, c.tracking);
            EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
            for (const auto& channel : harness.Run({input}))
                for (const float x : channel)
                    ASSERT_TRUE(std::isfinite(x))
                        << "mode " << mode << ", freq " << c.freq << ", q " << c.q << ", tracking " << c.tracking;
            const auto& kernel = harness.LiveState<SVFState>().kernels[0];
            // The bounds hold for the values in use, not the ones set: q -3 would otherwise give
            // damping 4 and q 7 would give -6. A NaN fails these comparisons as well.
            EXPECT_GE(kernel.frequency, 1.0f);
            EXPECT_GE(kernel.damping, 0.0f);
            EXPECT_LE(kernel.damping, 1.0f);
            // The tail may be -1, meaning endless, but 0 would claim that the filter does not ring
            // at all.
            EXPECT_NE(filter->GetTailLength(harness.Context()), 0);
        }
}

TEST(SVFTest, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    EffectHarness harness(MakeSvf(0, 500.0f), vyr::ChannelLayout::Stereo, kRate);
    // The shrinking must come after the harness has prepared the filter and before Run, so that
    // the block has more channels than kernels.
    harness.LiveState<SVFState>().kernels.resize(1); // as if prepared for a mono bus
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    EXPECT_EQ(out[1], input);
}

TEST(SVFTest, TheTailCoversTheRing)
{
    {
        // Q 1 gives damping 0, so the ring never decays and no finite tail would cover it.
        auto filter = MakeSvf(1, 1000.0f, 1.0f);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        EXPECT_EQ(filter->GetTailLength(harness.Context()), -1) << "undamped: endless";
    }
    {
        auto filter = MakeSvf(1, 20000.0f, 0.0f);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        EXPECT_EQ(filter->GetTailLength(harness.Context()), 48) << "never below 1 ms";
    }
    struct Case
    {
        float freq;
        float q;
    };
    for (const Case c : {Case{1000.0f, 0.99f}, Case{1000.0f, 0.0f}, Case{200.0f, 0.9f}})
        for (const std::int32_t mode : {0, 1, 2})
        {
            auto filter = MakeSvf(mode, c.freq, c.q);
            EffectHarness harness(filter, vyr::ChannelLayout::Mono, kRate);
            const std::int32_t tail = filter->GetTailLength(harness.Context());
            // A tail above the 1 ms floor shows that the length comes from the ring's own decay in
            // these cases.
            ASSERT_GT(tail, 48);
            // The extra 4800 frames, 100 ms, give the check something to listen to once the
            // reported tail is over.
            std::vector<float> impulse(static_cast<std::size_t>(tail) + 4800, 0.0f);
            impulse[0] = 1.0f;
            const std::vector<float> out = harness.RunMono(impulse, 512);
            float peak = 0.0f;
            float after = 0.0f;
            // The conditional picks the variable to update: samples inside the tail raise peak,
            // later ones raise after.
            for (std::size_t n = 0; n < out.size(); ++n)
                (n < static_cast<std::size_t>(tail) ? peak : after) =
                    std::max(n < static_cast<std::size_t>(tail) ? peak : after, std::abs(out[n]));
            // What remains past the tail must lie more than 100 dB below the loudest sample inside
            // it.
            EXPECT_LT(after, 1e-5f * peak) << "freq " << c.freq << ", q " << c.q << ", mode " << mode;
        }
    // At 0.99, 1 kHz the ring's time constant is about 16 ms: the tail is many of them.
    EXPECT_GT(SVF::RingFrames(0.01f, 1000.0f, kRate), 10 * 768);
}

TEST(SVFTest, ParametersAndNames)
{
    auto filter = MakeSvf(0, 1000.0f);
    // Q and Freq must resolve to the ids shared by the filters, while the two mode names resolve
    // to ids of the SVF's own.
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
    EXPECT_EQ(filter->GetParameterId("Freq"), FilterParameters::FreqId());
    EXPECT_EQ(filter->GetParameterId("FilterMode"), SVF::GetFilterModeId());
    EXPECT_EQ(filter->GetParameterId("DriveMode"), SVF::GetDriveModeId());
    const auto& registry = vyr::ParameterRegistry::Instance();
    EXPECT_EQ(std::string(registry.FindInt(SVF::GetFilterModeId())->displayName.CStr()), "Filter Mode");
    EXPECT_EQ(std::string(registry.FindInt(SVF::GetDriveModeId())->displayName.CStr()), "Drive Mode");
}
} // namespace

// The LowPass 12 filter: the pole radius and the resonant peak at three resonances, measured responses
// against the two-pole formula, unity at 0 Hz, the stop at pi, the design in Prepare and at voice start, bad
// values, channels beyond the prepared ones, older documents and the tail.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/IIRLFOFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::IIRLFOFilter;
using vyr::IIRLFOFilterState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;

// Parameters are set before the filter meets a harness, so the design made in Prepare already uses
// them. With tracking left at 0 the cutoff stays at freq, which lets the formula below predict the
// response without a note.
std::shared_ptr<IIRLFOFilter> MakeLowPass12(float freq, float q = 0.0f, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<IIRLFOFilter>();
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

/** y = G x + 2 r cos(w) y1 - r² y2 in double precision. */
double TwoPoleDb(double fc, double q, double hertz)
{
    // The cutoff is capped at half the rate, where w is pi, cos(w) is -1 and both poles meet at
    // -r. At 1000 Hz and 48 kHz, w is 0.1309.
    const double w = std::min(fc, 0.5 * kRate) * 2.0 * std::numbers::pi / kRate;
    // The divisor is larger than w for q from 0 up, so r stays between 0 and 1. At 1000 Hz and q 0
    // it is 0.1309 + 0.8843 = 1.0152, giving r = 0.8711; q 1 adds 24 to it and r rises to 0.9948.
    const double r = 1.0 - w / (w + 24.0 * q + 1.0 / (w + 1.0));
    // This equals the denominator below at z1 = 1, so the response at 0 Hz is exactly one for any
    // r and w.
    const double gain = 1.0 + r * r - 2.0 * r * std::cos(w);
    const std::complex<double> z1 = vyr::test::filters::UnitDelay(hertz);
    return vyr::test::filters::Db(gain / (1.0 - 2.0 * r * std::cos(w) * z1 + r * r * z1 * z1));
}

// The highest response on a 1 Hz grid from 10 Hz up to 4 kHz, so it fits only cutoffs whose peak
// lies in that range. At q 0 and 1000 Hz there is no resonant hump, and the result is the level
// near 10 Hz, about 0 dB.
double PeakDb(double fc, double q)
{
    double peak = -300.0;
    for (double hertz = 10.0; hertz < 4000.0; hertz += 1.0)
        peak = std::max(peak, TwoPoleDb(fc, q, hertz));
    return peak;
}

TEST(IIRLFOFilterTest, PoleRadiusAndPeakAtThreeResonances)
{
    struct Case
    {
        float q;
        float radius;
        double peakDb;
    };
    for (const Case c :
         {Case{0.0f, 0.871054f, 0.0}, Case{0.5f, 0.989943f, 16.3}, Case{1.0f, 0.994767f, 21.9}})
    {
        auto filter = MakeLowPass12(1000.0f, c.q);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        // Read before anything is rendered, so the values can only come from preparing the filter.
        const auto& state = harness.LiveState<IIRLFOFilterState>();
        EXPECT_FALSE(state.dirty) << "Prepare designs at once";
        EXPECT_NEAR(state.angle, 0.1308997f, 1e-6f);
        EXPECT_NEAR(state.radius, c.radius, 2e-6f) << "q " << c.q;
        // This and the next check exercise the formula alone; the angle and radius above are what
        // tie it to the filter.
        EXPECT_NEAR(PeakDb(1000.0, c.q), c.peakDb, 0.1) << "q " << c.q;
        EXPECT_NEAR(TwoPoleDb(1000.0, c.q, 0.0), 0.0, 1e-9) << "unity at 0 Hz";
    }
}

TEST(IIRLFOFilterTest, MeasuredResponsesFollowTheTwoPoleFormula)
{
    struct Case
    {
        float freq;
        float q;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    const Case cases[] = {{1000.0f, 0.0f, 1000.0f, L::Stereo},
                          {1000.0f, 0.0f, 2000.0f, L::Mono},
                          {1000.0f, 0.5f, 1000.0f, L::Stereo},
                          {1000.0f, 0.5f, 500.0f, L::Surround51},
                          {2000.0f, 0.2f, 4000.0f, L::Stereo}};
    for (const Case& c : cases)
        EXPECT_NEAR(vyr::test::filters::MeasureDb(MakeLowPass12(c.freq, c.q), c.probe, c.layout),
                    TwoPoleDb(c.freq, c.q, c.probe), 0.1)
            << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
    // A constant input comes out at its own level.
    EffectHarness harness(MakeLowPass12(300.0f, 0.3f), vyr::ChannelLayout::Mono, kRate);
    // The poles' radius is about 0.995 here, so 9600 frames leave nothing of the onset and the
    // last sample is the settled level.
    EXPECT_NEAR(harness.RunMono(std::vector<float>(9600, 0.25f)).back(), 0.25f, 1e-5f);
}

TEST(IIRLFOFilterTest, TheAngleStopsAtPiAndFollowsTheNote)
{
    // Returns the pole angle after one short render. Note 60 is the tracking reference and starts
    // no voice; other notes mark the design dirty, and the render then recomputes it.
    auto designed = [](float freq, float tracking, int note)
    {
        auto filter = MakeLowPass12(freq, 0.3f, tracking);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        if (note != 60)
        {
            filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, note).event);
            EXPECT_TRUE(harness.LiveState<IIRLFOFilterState>().dirty);
        }
        harness.Run({std::vector<float>(8, 0.0f)});
        return harness.LiveState<IIRLFOFilterState>().angle;
    };
    // An octave up turns 20 kHz into 40 kHz, past the 24 kHz limit, so the angle stops at pi.
    EXPECT_FLOAT_EQ(designed(20000.0f, 1.0f, 72), static_cast<float>(std::numbers::pi)) << "poles at -r";
    EXPECT_FLOAT_EQ(designed(1000.0f, 1.0f, 72), designed(2000.0f, 0.0f, 60));
    EXPECT_FLOAT_EQ(designed(1000.0f, 1.0f, 48), designed(500.0f, 0.0f, 60));
}

TEST(IIRLFOFilterTest, BadValuesKeepThePolesInsideTheCircle)
{
    for (const float bad : vyr::test::filters::BadValues())
        for (const bool onQ : {false, true})
        {
            // A bad cutoff is paired with full resonance, where the poles lie nearest the circle.
            auto filter = onQ ? MakeLowPass12(1000.0f, bad) : MakeLowPass12(bad, 1.0f);
            EXPECT_TRUE(vyr::test::filters::RendersFinite(filter)) << (onQ ? "q " : "freq ") << bad;
            EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
            const auto& state = harness.LiveState<IIRLFOFilterState>();
            // These comparisons also fail on NaN, so a bad value that reached the design would
            // show here.
            EXPECT_GT(state.radius, 0.0f) << bad;
            EXPECT_LT(state.radius, 1.0f) << (onQ ? "q " : "freq ") << bad;
            EXPECT_GT(state.angle, 0.0f);
        }
}

TEST(IIRLFOFilterTest, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    EffectHarness harness(MakeLowPass12(500.0f), vyr::ChannelLayout::Stereo, kRate);
    // Shrinking must follow the harness's preparation and precede Run, so the render meets two
    // channels with memory for one.
    harness.LiveState<IIRLFOFilterState>().memory.resize(1); // as if prepared for a mono bus
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    EXPECT_EQ(out[1], input);
}

TEST(IIRLFOFilterTest, OlderDocumentsTailAndNames)
{
    using vyr::test::filters::LoadFilter;
    // An unreadable Freq in a legacy document loads as 20 Hz, while a missing one in a current
    // document takes the 1000 Hz default.
    EXPECT_FLOAT_EQ(LoadFilter("<IIRLFOFilter Name=\"a\" Freq=\"x\"/>", vyr::DocumentFormat::legacy)
                        ->GetParameter<float>(FilterParameters::FreqId()),
                    20.0f);
    EXPECT_FLOAT_EQ(LoadFilter("<IIRLFOFilter Name=\"a\"/>", vyr::DocumentFormat::current)
                        ->GetParameter<float>(FilterParameters::FreqId()),
                    1000.0f);
    auto filter = MakeLowPass12(1000.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
    // 441 frames are 10 ms at 44.1 kHz.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 441);
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
}
} // namespace

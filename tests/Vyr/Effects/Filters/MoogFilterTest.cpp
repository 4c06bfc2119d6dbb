// The LowPass 24 filter: measured responses against the ladder's transfer function, the resonance cap, the
// stop at half the rate, the cutoff following the played note, bad values, channels beyond the prepared
// ones, older documents and the tail.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/MoogFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::MoogFilter;
using vyr::MoogFilterState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;
using vyr::test::filters::kWindow;

// Defaults give no resonance and no key tracking, so a test that passes only a cutoff gets the
// plain four-stage low-pass.
std::shared_ptr<MoogFilter> MakeMoog(float freq, float q = 0.0f, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<MoogFilter>();
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

/** The ladder in double precision: four stages g (1 + z^-1) / (1 + p z^-1), fed back through k z^-1. */
double LadderDb(double fc, double resonance, double hertz)
{
    // The cutoff is a fraction of half the rate, held at 1. With a rate of 48000, 1000 Hz gives f
    // = 0.0417, g = 0.0736 and p = -0.853.
    const double f = std::min(2.0 * fc / kRate, 1.0);
    const double g = 0.8 * f * (1.0 - f) + f;
    // Tying p to g keeps each stage at unity gain for a constant signal: at 0 Hz the stage is 2g /
    // (1 + p) = 2g / 2g = 1.
    const double p = 2.0 * g - 1.0;
    // The factor before the resonance falls from 3.8 near f = 0 to 1 at f = 1. At 1000 Hz it is
    // about 3.48, so resonance 0.5 gives k of about 1.74.
    const double k = (1.0 + 0.5 * (1.0 - f) * ((1.0 - f) * (1.0 - f) * 5.6 + f)) * std::min(resonance, 0.9);
    const std::complex<double> z1 = vyr::test::filters::UnitDelay(hertz);
    const std::complex<double> stage = g * (1.0 + z1) / (1.0 + p * z1);
    const std::complex<double> four = stage * stage * stage * stage;
    // The loop closes around all four stages with one extra sample of delay, hence z1 beside k. At
    // k = 0 the denominator is 1 and the plain cascade remains.
    return vyr::test::filters::Db(four / (1.0 + k * z1 * four));
}

// Returns the coefficients the live state holds once a block has run. The harness is local, so k,
// g and p are copied out by value; the other members of the returned state are not filled from the
// live one and must not be read by callers.
MoogFilterState Designed(float freq, float q, float tracking = 0.0f, int note = 60, float rate = kRate)
{
    auto filter = MakeMoog(freq, q, tracking);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, rate);
    // Note 60 is the neutral point of key tracking, so it starts no voice. Any other note needs
    // the harness context first and has to be started before the block runs, or the coefficients
    // would be those of the untracked cutoff.
    if (note != 60)
        filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, note).event);
    harness.Run({std::vector<float>(8, 0.0f)});
    const auto& state = harness.LiveState<MoogFilterState>();
    MoogFilterState copy(nullptr);
    copy.k = state.k;
    copy.g = state.g;
    copy.p = state.p;
    return copy;
}

TEST(MoogFilterTest, MeasuredResponsesFollowTheLadder)
{
    struct Case
    {
        float freq;
        float q;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    const Case cases[] = {{1000.0f, 0.0f, 1000.0f, L::Stereo},    {1000.0f, 0.0f, 2000.0f, L::Mono},
                          {1000.0f, 0.0f, 500.0f, L::Surround51}, {2000.0f, 0.5f, 2000.0f, L::Stereo},
                          {2000.0f, 0.5f, 4000.0f, L::Mono},      {2000.0f, 0.5f, 1000.0f, L::Stereo}};
    // Freq is not the -3 dB point here. With 1000 Hz and no resonance the ladder is already about
    // 9 dB down at 1000 Hz and about 23 dB down at 2000 Hz, so expected values have to come from
    // the formula.
    for (const Case& c : cases)
        EXPECT_NEAR(vyr::test::filters::MeasureDb(MakeMoog(c.freq, c.q), c.probe, c.layout),
                    LadderDb(c.freq, c.q, c.probe), 0.1)
            << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
    EXPECT_LT(LadderDb(1000.0, 0.0, 2000.0), -20.0) << "24 dB per octave above the cutoff";
}

TEST(MoogFilterTest, TheResonanceIsCappedAndTheCutoffStopsAtHalfTheRate)
{
    const MoogFilterState capped = Designed(1000.0f, 1.0f);
    const MoogFilterState nine = Designed(1000.0f, 0.9f);
    EXPECT_EQ(capped.k, nine.k) << "resonance 1 behaves as 0.9";
    // The loop value mainly picks the note: 24000 picks 72 and 80000 picks 96, while the parameter
    // is 20000 both times. Full tracking then asks for 40000 and 160000 Hz, both beyond the 24000
    // Hz stop.
    for (const float freq : {24000.0f, 20000.0f * 4.0f})
    {
        const MoogFilterState top = Designed(std::min(freq, 20000.0f), 0.5f, 1.0f, freq > 20000.0f ? 96 : 72);
        EXPECT_FLOAT_EQ(top.g, 1.0f);
        EXPECT_FLOAT_EQ(top.p, 1.0f);
        // At the stop f is 1, the resonance factor shrinks to 1 and k equals the resonance itself.
        EXPECT_FLOAT_EQ(top.k, 0.5f);
    }
    const MoogFilterState low = Designed(1000.0f, 0.5f);
    const float f = 2000.0f / kRate;
    EXPECT_FLOAT_EQ(low.g, 0.8f * f * (1.0f - f) + f);
    EXPECT_FLOAT_EQ(low.k, (1.0f + 0.5f * (1.0f - f) * ((1.0f - f) * (1.0f - f) * 5.6f + f)) * 0.5f);
}

TEST(MoogFilterTest, KeyTrackingMovesTheCutoffByTheNote)
{
    EXPECT_FLOAT_EQ(Designed(1000.0f, 0.3f, 1.0f, 72).g, Designed(2000.0f, 0.3f).g) << "note 72 doubles it";
    EXPECT_FLOAT_EQ(Designed(1000.0f, 0.3f, 1.0f, 48).g, Designed(500.0f, 0.3f).g) << "note 48 halves it";
    // Full tracking with no voice started must leave the cutoff where the parameter puts it.
    EXPECT_FLOAT_EQ(Designed(1000.0f, 0.3f, 1.0f).g, Designed(1000.0f, 0.3f).g) << "note 60 outside voices";

    // Through a keygroup: the voice of key 72 filters at 2 kHz.
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    const std::vector<float> input = vyr::test::filters::Sine(2000.0f, 3 * kWindow);
    // Renders the same note with and without the filter, so that whatever else the voice path does
    // to the level is in both results.
    auto play = [&](bool filtered)
    {
        EffectRig rig(Placement::PerVoice, kRate);
        if (filtered)
            rig.Insert(MakeMoog(1000.0f, 0.0f, 1.0f));
        rig.SetSignal(72, input);
        return rig.Render(3 * kWindow, 128, {vyr::test::effects::NoteOnAt(0, 72)})[0];
    };
    // Subtracting the unfiltered gain in decibels leaves the filter's own response, the one part
    // LadderDb describes.
    const double gain = vyr::test::filters::GainDb(play(true), input, kWindow) -
                        vyr::test::filters::GainDb(play(false), input, kWindow);
    EXPECT_NEAR(gain, LadderDb(2000.0, 0.0, 2000.0), 0.1);
}

TEST(MoogFilterTest, BadValuesNeverBreakTheFilter)
{
    for (const float bad : vyr::test::filters::BadValues())
    {
        EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeMoog(bad, 0.5f))) << "freq " << bad;
        EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeMoog(1000.0f, bad))) << "q " << bad;
        EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeMoog(1000.0f, 0.9f, bad), vyr::ChannelLayout::Mono))
            << "tracking " << bad;
        // A broken resonance must still end in a usable coefficient. 3.8 * 0.9 = 3.42 bounds k at
        // every cutoff, and a NaN would fail both comparisons.
        const MoogFilterState state = Designed(1000.0f, bad);
        EXPECT_GE(state.k, 0.0f);
        EXPECT_LE(state.k, 3.8f * 0.9f);
    }
}

TEST(MoogFilterTest, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    EffectHarness harness(MakeMoog(500.0f), vyr::ChannelLayout::Stereo, kRate);
    // This has to come after the harness has prepared the state and before the run, so that the
    // second channel arrives without a memory of its own.
    harness.LiveState<MoogFilterState>().memory.resize(1); // as if prepared for a mono bus
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    // The comparison is exact: the extra channel must be left alone, neither silenced nor filtered
    // with the first channel's memory.
    EXPECT_EQ(out[1], input);
}

TEST(MoogFilterTest, OlderDocumentsTailAndNames)
{
    using vyr::test::filters::LoadFilter;
    // The value of a missing Freq depends on the document format: 20 Hz in a legacy document, 1000
    // Hz in a current one. A written Freq wins over the legacy default, as the third load shows.
    EXPECT_FLOAT_EQ(LoadFilter("<MoogFilter Name=\"a\"/>", vyr::DocumentFormat::legacy)
                        ->GetParameter<float>(FilterParameters::FreqId()),
                    20.0f);
    EXPECT_FLOAT_EQ(LoadFilter("<MoogFilter Name=\"a\"/>", vyr::DocumentFormat::current)
                        ->GetParameter<float>(FilterParameters::FreqId()),
                    1000.0f);
    EXPECT_FLOAT_EQ(LoadFilter("<MoogFilter Name=\"a\" Freq=\"300\"/>", vyr::DocumentFormat::legacy)
                        ->GetParameter<float>(FilterParameters::FreqId()),
                    300.0f);
    for (const float q : {0.0f, 0.9f})
    {
        auto filter = MakeMoog(1000.0f, q);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
        // 4410 samples are 0.1 seconds at 44100. At this cutoff even resonance 0.9 rings out
        // within that; a low cutoff such as 50 Hz needs a longer tail.
        EXPECT_EQ(filter->GetTailLength(harness.Context()), 4410) << "whatever the resonance";
    }
    auto filter = MakeMoog(1000.0f);
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
    EXPECT_EQ(filter->GetParameterId("Freq"), FilterParameters::FreqId());
    EXPECT_EQ(std::string(filter->GetDisplayType().CStr()), "LowPass 24");
}
} // namespace

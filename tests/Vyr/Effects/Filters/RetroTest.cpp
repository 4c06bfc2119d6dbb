// The analog filter: measured responses against the ladder run in double precision, the levels a constant
// input settles at per mode, the clipped input, the resonance scale, the stop of the stage coefficient, the
// cutoff following the played note, "RetroMode" in older documents only, bad values, unknown modes,
// channels beyond the prepared ones and the tail.
#include "FilterTestSignals.h"

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/Retro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::Retro;
using vyr::RetroState;
using vyr::test::effects::EffectHarness;
using vyr::test::filters::kRate;
using vyr::test::filters::kWindow;

// Takes the mode first, unlike MakeMoog: 0 is the low-pass, 1 the high-pass and 2 the band-pass.
// Other numbers are handed on as they are, which the test of unknown modes relies on.
std::shared_ptr<Retro> MakeRetro(std::int32_t mode, float freq, float q = 0.0f, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<Retro>();
    filter->SetParameter(Retro::GetModeId(), mode);
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

/** The ladder as written, in double precision throughout. */
std::vector<float> ReferenceLadder(std::int32_t mode, double fc, double resonance,
                                   const std::vector<float>& in, double rate = kRate)
{
    // The cutoff is scaled by 1.78 and held at 0.5. At a rate of 48000, 1000 Hz gives f = 0.0371
    // and g = 0.0656, and the stop is reached at about 13483 Hz.
    const double f = std::clamp(fc * 1.78 / rate, 0.0, 0.5);
    const double r = 1.0 - f;
    const double g = 0.8 * f * r + f;
    // With p = 2g - 1 each linear stage settles at its input level: a steady a = 2g * u - p * a
    // gives a = u.
    const double p = 2.0 * g - 1.0;
    const double k = ((r * r * 5.6 + f) * (0.5 * r) + 1.0) * resonance * 0.95;
    // s0 holds the previous ladder input and s1 to s4 the previous stage outputs. Each of s1 to s3
    // serves twice, as its own stage's feedback and as the next stage's earlier input.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    std::vector<float> out(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        // The input is clamped before the feedback is subtracted, so the feedback itself may push
        // u beyond 1. The fed-back s4 is the last stage's output one sample ago.
        const double u = std::clamp(static_cast<double>(in[n]), -1.0, 1.0) - s4 * k;
        const double a = (s0 + u) * g - p * s1;
        const double b = (a + s1) * g - p * s2;
        const double c = (b + s2) * g - p * s3;
        const double t = (c + s3) * g - p * s4;
        // The soft clipper sits after the last stage alone. Small values pass almost unchanged,
        // 0.1 becoming 0.0998, while 0.5 becomes 0.479. The clipped value is also what s4 keeps,
        // so it shapes both the feedback and the last stage's recursion.
        const double d = t - t * t * t / 6.0;
        // The states move on only after all four stages have read them. Writing s1 as soon as a is
        // known would feed the second stage the current value twice in place of the current and
        // the previous one.
        s0 = u;
        s1 = a;
        s2 = b;
        s3 = c;
        s4 = d;
        // The high-pass takes the ladder input after feedback, u, and not the raw sample. The
        // band-pass is the difference of the last two stages, times 3.
        out[n] = static_cast<float>(mode == 0 ? d : mode == 1 ? u - d : (c - d) * 3.0);
    }
    return out;
}

TEST(RetroTest, MeasuredResponsesFollowTheLadder)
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
    const Case cases[] = {{0, 1000.0f, 0.0f, 1000.0f, L::Stereo}, {0, 1000.0f, 0.0f, 2000.0f, L::Mono},
                          {0, 2000.0f, 0.5f, 2000.0f, L::Stereo}, {1, 1000.0f, 0.3f, 1000.0f, L::Stereo},
                          {1, 1000.0f, 0.3f, 500.0f, L::Mono},    {2, 1500.0f, 0.5f, 1500.0f, L::Surround51},
                          {2, 1500.0f, 0.5f, 3000.0f, L::Stereo}};
    for (const Case& c : cases)
    {
        // A low level keeps the soft clipper near its linear part, as a small signal meets it.
        const std::vector<float> input = vyr::test::filters::Sine(c.probe, 2 * kWindow, 0.1f);
        // The clipper makes the ladder nonlinear, so no transfer function gives the expected
        // level. The reference runs over the same samples and its gain is measured the same way as
        // the filter's.
        const double expected =
            vyr::test::filters::GainDb(ReferenceLadder(c.mode, c.freq, c.q, input), input, kWindow);
        EffectHarness harness(MakeRetro(c.mode, c.freq, c.q), c.layout, kRate);
        EXPECT_NEAR(vyr::test::filters::GainDb(harness.Run({input}, 256)[0], input, kWindow), expected, 0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
    }
}

TEST(RetroTest, AConstantInputSettlesBelowItsLevelAndALoudOneIsClipped)
{
    // With no resonance the first three stages settle at the input, 0.5, but the clipper pulls the
    // last one down to 0.411. The high-pass is then 0.5 - 0.411 = 0.089 and the band-pass three
    // times that, 0.267.
    const float settled[] = {0.411f, 0.089f, 0.267f};
    for (std::int32_t mode = 0; mode < 3; ++mode)
    {
        EffectHarness harness(MakeRetro(mode, 1000.0f), vyr::ChannelLayout::Stereo, 44100.0f);
        // One second of input at this rate leaves ample time to settle, so the last sample stands
        // for the steady level.
        const std::vector<float> out = harness.Run({std::vector<float>(44100, 0.5f)})[0];
        EXPECT_NEAR(out.back(), settled[mode], 0.0015f) << "mode " << mode;
    }
    for (std::int32_t mode = 0; mode < 3; ++mode)
    {
        const std::vector<float> noise = vyr::test::effects::Noise(2048, 4, 1.0f);
        std::vector<float> loud(noise.size());
        std::vector<float> clipped(noise.size());
        for (std::size_t n = 0; n < noise.size(); ++n)
        {
            loud[n] = 2.0f * noise[n];
            // The clamp here uses the same limits as the filter's input stage, and samples already
            // within 1 are left as they are, so both runs meet identical values from there on.
            clipped[n] = std::clamp(loud[n], -1.0f, 1.0f);
        }
        EffectHarness a(MakeRetro(mode, 800.0f, 0.4f), vyr::ChannelLayout::Mono, kRate);
        EffectHarness b(MakeRetro(mode, 800.0f, 0.4f), vyr::ChannelLayout::Mono, kRate);
        // Exact equality holds only if the clamp comes before any other work on the input.
        // Resonance 0.4 keeps the feedback path involved.
        EXPECT_EQ(a.RunMono(loud), b.RunMono(clipped)) << "amplitude 2 is processed as 1, mode " << mode;
    }
}

TEST(RetroTest, TheResonanceScalesAndTheStageCoefficientStops)
{
    auto filter = MakeRetro(0, 1000.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    // The coefficients are read without running a block, so they must already be in place once the
    // harness has been built.
    const auto& state = harness.LiveState<RetroState>();
    const double f = static_cast<double>(1000.0f * 1.78f / kRate);
    const double r = 1.0 - f;
    // At 1000 Hz and full resonance k is about 3.34. The factor 0.95 is the only reduction; a cap
    // at 0.9 like the LowPass 24's would give a clearly lower value.
    EXPECT_NEAR(state.k, ((r * r * 5.6 + f) * (0.5 * r) + 1.0) * 0.95, 1e-6) << "no separate cap";
    EXPECT_NEAR(state.g, 0.8 * f * r + f, 1e-7);
    // Above about 0.281 of the rate the coefficient stays where 0.5 puts it.
    for (const float freq : {13600.0f, 20000.0f})
    {
        auto top = MakeRetro(0, freq, 0.5f);
        EffectHarness topHarness(top, vyr::ChannelLayout::Stereo, kRate);
        // 13600 Hz gives 0.504 and 20000 Hz gives 0.742 before the stop. Both are held at 0.5, so
        // g is 0.7 for each; the first frequency lies just past the limit.
        EXPECT_DOUBLE_EQ(topHarness.LiveState<RetroState>().g, 0.8 * 0.5 * 0.5 + 0.5) << freq;
    }
}

TEST(RetroTest, KeyTrackingMovesTheCutoffByTheNote)
{
    // Returns the stage coefficient g for a cutoff, a tracking amount and a note. Note 60 starts
    // no voice, which gives the untracked side of each comparison.
    auto designed = [](float freq, float tracking, int note)
    {
        auto filter = MakeRetro(0, freq, 0.2f, tracking);
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        if (note != 60)
            filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, note).event);
        harness.Run({std::vector<float>(8, 0.0f)});
        return harness.LiveState<RetroState>().g;
    };
    // An octave up from note 60 doubles 1000 Hz, so the tracked design must agree with a fixed
    // cutoff of 2000 Hz.
    EXPECT_DOUBLE_EQ(designed(1000.0f, 1.0f, 72), designed(2000.0f, 0.0f, 60));
    EXPECT_DOUBLE_EQ(designed(1000.0f, 1.0f, 48), designed(500.0f, 0.0f, 60));
}

TEST(RetroTest, RetroModeCountsOnlyInOlderDocuments)
{
    using vyr::test::filters::LoadFilter;
    constexpr int legacy = vyr::DocumentFormat::legacy;
    constexpr int current = vyr::DocumentFormat::current;
    struct Case
    {
        const char* xml;
        int format;
        std::int32_t mode;
        float freq;
    };
    // RetroMode is read in the legacy format and ignored in the current one, where the mode falls
    // back to 0. If Mode is present it wins, even beside an unreadable RetroMode. The cases
    // without Freq also show the default changing from 20 to 1000 Hz with the format.
    const Case cases[] = {
        {"<Retro Name=\"a\" RetroMode=\"2\" Freq=\"400\"/>", legacy, 2, 400.0f},
        {"<Retro Name=\"b\" RetroMode=\"2\"/>", current, 0, 1000.0f},
        {"<Retro Name=\"c\" Mode=\"1\" RetroMode=\"x\"/>", legacy, 1, 20.0f},
        {"<Retro Name=\"d\" Mode=\"1\"/>", current, 1, 1000.0f},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> loaded = LoadFilter(c.xml, c.format);
        // This must stop the test on failure, as the next lines use the pointer.
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetParameter<std::int32_t>(Retro::GetModeId()), c.mode) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), c.freq) << c.xml;
    }
}

TEST(RetroTest, BadValuesUnknownModesAndChannelsBeyondThePreparedOnes)
{
    for (const float bad : vyr::test::filters::BadValues())
        for (const std::int32_t mode : {0, 1, 2})
        {
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRetro(mode, bad, 0.5f))) << "freq " << bad;
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRetro(mode, 1000.0f, bad))) << "q " << bad;
            // Bad tracking values meet full resonance here, where the feedback is strongest for
            // the given cutoff.
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeRetro(mode, 1000.0f, 1.0f, bad))) << "tracking";
        }
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    {
        EffectHarness harness(MakeRetro(5, 1000.0f), vyr::ChannelLayout::Stereo, kRate);
        // The result must match the input bit for bit, so an unknown mode may not fall through to
        // one of the three known outputs.
        EXPECT_EQ(harness.Run({input})[0], input) << "a mode it does not know passes the sound";
        EXPECT_EQ(std::string(Retro::ModeToText(nullptr, 5).CStr()), "");
    }
    EffectHarness harness(MakeRetro(0, 500.0f), vyr::ChannelLayout::Stereo, kRate);
    // The harness has already prepared two channels; dropping one memory before the run leaves the
    // second channel without state.
    harness.LiveState<RetroState>().memory.resize(1); // as if prepared for a mono bus
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    EXPECT_EQ(out[1], input);
}

TEST(RetroTest, LabelsTailAndNames)
{
    const char* const labels[] = {"LP", "HP", "BP"};
    // The labels are stored in mode order, so the array index is the mode number.
    for (std::int32_t mode = 0; mode < 3; ++mode)
        EXPECT_EQ(std::string(Retro::ModeToText(nullptr, mode).CStr()), labels[mode]);
    auto filter = MakeRetro(0, 1000.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
    // A tenth of a second at 44100, for a filter without resonance. The tail is not fixed: once
    // the loop gain passes 1 it becomes -1, for endless.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 4410);
    EXPECT_EQ(filter->GetParameterId("Mode"), Retro::GetModeId());
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
}
} // namespace

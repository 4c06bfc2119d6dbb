// The talk box: its resonant stage and vowel filter against their difference equations, the cutoff's
// ceiling, the resonance's feedback and bound, the input limit, the tail and the older attribute names.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/TalkBox.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace talk_box_test
{
using vyr::FilterParameters;
using vyr::TalkBox;
using vyr::TalkBoxState;
using vyr::test::effects::EffectHarness;

// Sets the parameters before a harness prepares the box. Mode 0 is the four-pole output, 1 the
// input less that output, 2 a scaled difference of the last two poles; vowel picks a row of
// kVowelCoefficients.
std::shared_ptr<TalkBox> MakeTalkBox(float freq, float q, std::int32_t mode, std::int32_t vowel)
{
    vyr::RegisterEffectElementTypes();
    auto box = std::make_shared<TalkBox>();
    box->SetParameter(FilterParameters::FreqId(), freq);
    box->SetParameter(FilterParameters::QId(), q);
    box->SetParameter(TalkBox::GetFilterModeId(), mode);
    box->SetParameter(TalkBox::GetVowelModeId(), vowel);
    return box;
}

/** The two stages as written: the resonant four poles with the cubic, then the eleven-term vowel filter. */
std::vector<float> Reference(const std::vector<float>& input, float freq, float q, int mode, int vowel,
                             float rate)
{
    // The cutoff as a fraction of the rate, stopped at 0.5. For 1500 Hz at 44.1 kHz f is about
    // 0.0605, which gives p of about 0.106 and k of about -0.788; at the stop they are 0.7 and
    // 0.4.
    float f = std::clamp(freq * 1.78f / rate, 0.0f, 0.5f);
    const double fd = f, q1 = 1.0 - fd, p = fd + 0.8 * fd * q1, k = 2.0 * p - 1.0;
    // The feedback is scaled up at low cutoffs: the bracket nears 1 + 0.5 x 5.6 = 3.8 as f goes to
    // 0 and falls to 1.475 at f = 0.5.
    const double r = static_cast<double>(q * 0.95f) * (1.0 + 0.5 * q1 * (fd + 5.6 * q1 * q1));
    const double* c = TalkBox::kVowelCoefficients[vowel];
    double x1 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, m[10] = {};
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        // The limit applies to the input alone, before the feedback is taken off, so x itself may
        // go past 1. The feedback uses y4 from the previous sample.
        double x = std::max(static_cast<double>(std::min(input[i], 1.0f)), -1.0) - r * y4;
        // Each pole adds the new and the previous output of the pole before it, so the old values
        // must be saved before they are overwritten.
        const double t1 = y1, t2 = y2, t3 = y3;
        y1 = p * (x + x1) - k * y1;
        y2 = p * (y1 + t1) - k * y2;
        y3 = p * (y2 + t2) - k * y3;
        y4 = p * (y3 + t3) - k * y4;
        // The cubic bends the last pole alone: a y4 of 1 becomes about 0.833. The bent value is
        // what the next sample's recursion and feedback see.
        y4 -= 0.166667 * y4 * y4 * y4;
        x1 = x;
        const float stage = static_cast<float>(mode == 0 ? y4 : mode == 1 ? x - y4 : 3.0 * (y3 - y4));
        // c[0] scales the stage's output and c[1] to c[10] weigh the last ten outputs, newest
        // first.
        double y = c[0] * stage;
        for (int j = 0; j < 10; ++j)
            y += c[j + 1] * m[j];
        // Shifting starts at the oldest slot; the other direction would copy the newest value into
        // every slot.
        for (int j = 9; j > 0; --j)
            m[j] = m[j - 1];
        // The history keeps the double, and just the returned sample is rounded to float, so
        // rounding does not build up in the recursion.
        m[0] = y;
        out[i] = static_cast<float>(y);
    }
    return out;
}

TEST(TalkBoxTest, ModesAndVowelsFollowTheirEquations)
{
    const std::vector<float> input = vyr::test::effects::Noise(3000, 7, 0.8f);
    for (int mode = 0; mode < 3; ++mode)
        for (const int vowel : {0, 2, 4})
        {
            EffectHarness harness(MakeTalkBox(1500.0f, 0.5f, mode, vowel), vyr::ChannelLayout::Mono,
                                  44100.0f);
            const auto out = harness.RunMono(input, 32);
            const auto expected = Reference(input, 1500.0f, 0.5f, mode, vowel, 44100.0f);
            // The allowance has a fixed part for samples near zero and a relative one for loud
            // samples: for an output of 0.5 it is 6e-6.
            for (std::size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR(out[i], expected[i], 1e-6f + 1e-5f * std::fabs(expected[i]))
                    << "mode " << mode << " vowel " << vowel << " at " << i;
        }
}

TEST(TalkBoxTest, CutoffCeilingFeedbackAndInputLimit)
{
    struct Case
    {
        float rate;
        float below;
        bool same;
    };
    // Every cutoff past 0.5 x rate / 1.78 sounds alike: 12,388 Hz at 44.1 kHz, 13,483 Hz at 48 kHz.
    for (const Case c : {Case{44100.0f, 12400.0f, true}, Case{48000.0f, 13000.0f, false}})
    {
        // 12400 x 1.78 / 44100 is about 0.5005 and stops at 0.5, just as 20 kHz does, so the pole
        // gains are identical. 13000 x 1.78 / 48000 is about 0.482, below the stop, so they must
        // differ.
        EffectHarness at(MakeTalkBox(c.below, 0.3f, 0, 0), vyr::ChannelLayout::Mono, c.rate);
        EffectHarness top(MakeTalkBox(20000.0f, 0.3f, 0, 0), vyr::ChannelLayout::Mono, c.rate);
        EXPECT_EQ(at.LiveState<TalkBoxState>().poleGain == top.LiveState<TalkBoxState>().poleGain, c.same)
            << c.rate;
    }
    EffectHarness open(MakeTalkBox(20.0f, 0.0f, 0, 0), vyr::ChannelLayout::Mono, 44100.0f);
    EXPECT_EQ(open.LiveState<TalkBoxState>().resonanceGain, 0.0);
    EffectHarness full(MakeTalkBox(20.0f, 1.0f, 0, 0), vyr::ChannelLayout::Mono, 44100.0f);
    // At 20 Hz f is about 0.0008, so the gain is about 0.95 x 3.79 = 3.604, just under the limit
    // of 0.95 x 3.8 = 3.61.
    EXPECT_NEAR(full.LiveState<TalkBoxState>().resonanceGain, 3.61, 0.01);

    // 3 and -3 enter as 1 and -1.
    std::vector<float> loud = vyr::test::effects::Noise(1000, 2, 1.0f);
    std::vector<float> limited = loud;
    for (std::size_t i = 0; i < loud.size(); ++i)
    {
        loud[i] = loud[i] > 0.0f ? 3.0f : -3.0f;
        // loud[i] has already been replaced here, but its sign is unchanged, so both signals share
        // the same pattern of signs.
        limited[i] = loud[i] > 0.0f ? 1.0f : -1.0f;
    }
    EffectHarness a(MakeTalkBox(800.0f, 0.4f, 0, 1), vyr::ChannelLayout::Mono, 44100.0f);
    EffectHarness b(MakeTalkBox(800.0f, 0.4f, 0, 1), vyr::ChannelLayout::Mono, 44100.0f);
    // The limit comes before anything else acts on the input, so the two runs must agree exactly.
    EXPECT_EQ(a.RunMono(loud, 32), b.RunMono(limited, 32));
}

TEST(TalkBoxTest, TailAndTheLegacyResonanceBound)
{
    EffectHarness at44(MakeTalkBox(1000.0f, 0.2f, 0, 0), vyr::ChannelLayout::Stereo, 44100.0f);
    // The tail is a tenth of a second at either rate: 4410 frames here and 4800 at 48 kHz.
    EXPECT_EQ(at44.Effect().GetTailLength(at44.Context()), 4410);
    EffectHarness at48(MakeTalkBox(1000.0f, 0.2f, 0, 0), vyr::ChannelLayout::Stereo, 48000.0f);
    EXPECT_EQ(at48.Effect().GetTailLength(at48.Context()), 4800);

    struct Case
    {
        const char* attributes;
        int format;
        float freq;
        float q;
    };
    // In the legacy format TalkBoxFreq wins even when Freq is present; in the current format it is
    // ignored and Freq counts. The first three cases give no resonance and expect 0, although the
    // box starts at 0.2, so loading must replace the earlier value.
    const Case cases[] = {
        {"TalkBoxFreq=\"500\"", vyr::DocumentFormat::legacy, 500.0f, 0.0f},
        {"Freq=\"700\" TalkBoxFreq=\"500\"", vyr::DocumentFormat::legacy, 500.0f, 0.0f},
        {"Freq=\"700\" TalkBoxFreq=\"500\"", vyr::DocumentFormat::current, 700.0f, 0.0f},
        // Past 1 the resonant loop runs away (Q 2 near the ceiling on noise): older values are held.
        {"TalkBoxFreq=\"12000\" TalkBoxResonance=\"2\"", vyr::DocumentFormat::legacy, 12000.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<TalkBox Name=\"T\" ") + c.attributes + "/>").c_str());
        auto box = MakeTalkBox(1000.0f, 0.2f, 0, 0);
        box->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.format);
        EXPECT_FLOAT_EQ(box->GetParameter<float>(FilterParameters::FreqId()), c.freq) << c.attributes;
        EXPECT_FLOAT_EQ(box->GetParameter<float>(FilterParameters::QId()), c.q) << c.attributes;
    }
    // A resonance set past 1 anyway (modulation, a setter) is held where it is used.
    for (const float q : {2.0f, 5.0f})
    {
        auto box = MakeTalkBox(12000.0f, 0.0f, 0, 0);
        // The qualified call runs the base class setter directly and passes by any override in
        // TalkBox, so the bound has to hold where the resonance is used.
        box->Element::SetParameter(FilterParameters::QId(), q);
        EffectHarness harness(box, vyr::ChannelLayout::Mono, 44100.0f);
        std::vector<float> input = vyr::test::effects::Noise(20000, 9, 1.0f);
        input[0] = 1.0f;
        // The cutoff sits close to its stop and the noise is at full scale, so a loop that ran
        // away would show as a non-finite or huge sample.
        for (const float v : harness.RunMono(input, 32))
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f) << q;
    }
}

TEST(TalkBoxTest, TheFactoryMakesItByName)
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("TalkBox"));
    // This must stop the test on null, since made is dereferenced below.
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<TalkBox*>(made.get()), nullptr);
    EXPECT_EQ(made->GetParameterId("Freq"), FilterParameters::FreqId());
    EXPECT_EQ(made->GetParameterId("VowelMode"), TalkBox::GetVowelModeId());
}
} // namespace talk_box_test

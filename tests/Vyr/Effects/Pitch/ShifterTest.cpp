// The grain shifter: a pure delay of one grain at ratio 1, grain lengths and spacing at ratio 2, the best lag
// of a zero-padded copy, chunking; the Shifter's mix, its pitch arithmetic and its octave.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"
#include "support/SignalMeasures.h"
#include "PitchSignals.h"

#include "Vyr/DSP/WsolaShifter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/Shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace shifter_test
{
using vyr::Shifter;
using vyr::ShifterState;
using vyr::dsp::WSOLAShifter;
using vyr::test::effects::EffectHarness;
using vyr::test::pitch::Sine;

// The buffer is declared before the shifter, so it is allocated before Prepare receives its
// address and is destroyed after the shifter. FloatsFor and Prepare must be given the same
// channels, block and grain limit, or the buffer would not match the layout.
struct PreparedShifter
{
    explicit PreparedShifter(std::size_t channels, std::size_t block = 512, std::size_t maxGrain = 2048)
        : memory(WSOLAShifter::FloatsFor(channels, block, maxGrain))
    {
        shifter.LoadPlans();
        shifter.Prepare(channels, block, maxGrain, memory.data());
    }
    std::vector<float> memory;
    WSOLAShifter shifter;
};

TEST(WSOLAShifterTest, UnitRatioIsADelayOfOneGrain)
{
    PreparedShifter p(1);
    p.shifter.SetRatio(1.0f);
    p.shifter.SetGrainLength(1024.0f);
    const std::vector<float> input = vyr::test::effects::Noise(8192, 9);
    std::vector<float> out = input;
    for (std::size_t i = 0; i < out.size(); i += 512)
    {
        // Process takes an array of channel pointers and overwrites the samples in place, so the
        // untouched input is kept apart for the comparison.
        float* channel = out.data() + i;
        p.shifter.Process(&channel, 512);
    }
    // The check starts one and a half grains in, leaving out the start-up; the first pair compared
    // is out[1536] and input[512].
    for (std::size_t i = 1536; i < out.size(); ++i)
        ASSERT_NEAR(out[i], input[i - 1024], 1e-5f) << i;
}

TEST(WSOLAShifterTest, GrainsAtRatioTwo)
{
    PreparedShifter p(1);
    p.shifter.SetRatio(2.0f);
    p.shifter.SetGrainLength(1024.0f);
    std::vector<float> buffer = Sine(440.0, 2000);
    float* channel = buffer.data();
    // A single sample is enough to start the first grain, which can then be inspected.
    p.shifter.Process(&channel, 1);
    ASSERT_EQ(p.shifter.GetGrainCount(), 1u);
    const WSOLAShifter::Grain first = p.shifter.GetGrain(0);
    // The grain length set above counts input samples: 1024 of them read at ratio 2 last 512
    // output samples. Meanwhile the input advances by only 512, so the delay has to shrink by the
    // other 512.
    EXPECT_DOUBLE_EQ(first.length, 512.0);
    EXPECT_DOUBLE_EQ(first.delayStart - first.delayEnd, 512.0);
    channel = buffer.data() + 1;
    // Together with the first call this covers samples 0 to 255. Sample 256, half a grain's 512
    // samples on, is the one that starts the second grain.
    p.shifter.Process(&channel, 255);
    EXPECT_EQ(p.shifter.GetGrainCount(), 1u) << "the next grain starts 256 samples on";
    channel = buffer.data() + 256;
    p.shifter.Process(&channel, 1);
    EXPECT_EQ(p.shifter.GetGrainCount(), 2u);
}

// The lag is the position in the region where the template fits best. A 100-sample template in a
// 200-sample region leaves room for lags from 0 to 100, and the result is a float, hence the
// tolerances.
TEST(WSOLAShifterTest, BestLagOfAZeroPaddedCopy)
{
    PreparedShifter p(2);
    const std::vector<float> templ = vyr::test::effects::Noise(100, 4);
    std::vector<float> region(200, 0.0f);
    std::copy(templ.begin(), templ.end(), region.begin());
    const float* templates[] = {templ.data(), templ.data()};
    const float* regions[] = {region.data(), region.data()};
    EXPECT_NEAR(p.shifter.BestLag(templates, 100, regions, 200, 2), 0.0f, 1e-3f);
    // The same copy 37 samples in.
    std::vector<float> later(200, 0.0f);
    std::copy(templ.begin(), templ.end(), later.begin() + 37);
    const float* laterRegions[] = {later.data(), later.data()};
    EXPECT_NEAR(p.shifter.BestLag(templates, 100, laterRegions, 200, 2), 37.0f, 0.05f);
}

TEST(WSOLAShifterTest, OneLongBlockEqualsShortOnes)
{
    // 5000 samples go through in chunks of 2048, 2048 and 904; the grain schedule does not see the chunks.
    PreparedShifter whole(1, 5000, 2048);
    PreparedShifter pieces(1, 5000, 2048);
    for (WSOLAShifter* s : {&whole.shifter, &pieces.shifter})
    {
        s->SetRatio(1.5f);
        s->SetGrainLength(960.0f);
    }
    std::vector<float> a = Sine(300.0, 5000);
    std::vector<float> b = a;
    float* channel = a.data();
    whole.shifter.Process(&channel, 5000);
    // The calls cover the same 5000 samples as the single one: 2048 from 0, 2048 from 2048 and 904
    // from 4096.
    for (const std::size_t at : {0u, 2048u, 4096u})
    {
        channel = b.data() + at;
        pieces.shifter.Process(&channel, at == 4096 ? 904 : 2048);
    }
    EXPECT_EQ(a, b);
}

std::shared_ptr<Shifter> MakeShifter(float detune, float mix)
{
    vyr::RegisterEffectElementTypes();
    auto shifter = std::make_shared<Shifter>();
    shifter->SetParameter(Shifter::GetDetuneId(), detune);
    shifter->SetParameter(Shifter::GetMixId(), mix);
    return shifter;
}

TEST(ShifterTest, PitchArithmetic)
{
    struct Case
    {
        float detune;
        float fine;
        bool quantize;
        float semitones;
    };
    // Detune is in semitones and fine tune in cents, and their sum is limited to 12 either way: 12
    // plus 100 cents stays 12. Quantizing rounds halves upwards, so 2.5 gives 3 but -2.5 gives -2.
    // It applies to the detune alone, before the fine tune is added: 2.5 with 50 cents is 3 + 0.5
    // = 3.5, where rounding the sum would give 3.
    const Case cases[] = {{12.0f, 100.0f, false, 12.0f}, {-12.0f, -100.0f, false, -12.0f},
                          {2.4f, 0.0f, true, 2.0f},     {2.5f, 0.0f, true, 3.0f},
                          {-2.5f, 0.0f, true, -2.0f},   {-2.6f, 0.0f, true, -3.0f},
                          {2.5f, 50.0f, true, 3.5f},    {0.0f, 0.0f, false, 0.0f}};
    for (const Case& c : cases)
    {
        ShifterState state(nullptr);
        state.detune = c.detune;
        state.fineTune = c.fine;
        state.quantize = c.quantize;
        EXPECT_NEAR(state.GetRatio(), std::exp2(c.semitones / 12.0f), 1e-5f) << c.detune << " + " << c.fine;
    }
    ShifterState unset(nullptr);
    EXPECT_EQ(unset.GetRatio(), 1.0f);
}

TEST(ShifterTest, MixAndOctave)
{
    const std::vector<float> input = Sine(220.0, 24000);
    // Detune is an octave, so any shifted signal reaching the output would break the exact match.
    EffectHarness dry(MakeShifter(12.0f, 0.0f), vyr::ChannelLayout::Mono);
    EXPECT_EQ(dry.RunMono(input, 32), input) << "Mix 0 is the input exactly";

    // Ratio 1 at Mix 1: the input one grain (20 ms, 960 samples) later.
    EffectHarness unit(MakeShifter(0.0f, 1.0f), vyr::ChannelLayout::Mono);
    const auto delayed = unit.RunMono(input, 32);
    // Starting at 2000, more than two grains in, keeps the start-up out of the comparison.
    for (std::size_t i = 2000; i < input.size(); ++i)
        ASSERT_NEAR(delayed[i], input[i - 960], 1e-4f) << i;

    // An octave up doubles the fundamental; down halves it.
    for (const float detune : {12.0f, -12.0f})
    {
        EffectHarness octave(MakeShifter(detune, 1.0f), vyr::ChannelLayout::Mono);
        const auto out = octave.RunMono(input, 32);
        // The pitch is measured away from both ends of the output. The 2 percent allowed is 8.8 Hz
        // around 440 and 2.2 Hz around 110, far too little to accept an unshifted 220 Hz.
        const auto hertz = vyr::test::ZeroCrossingHertz(out, 4000, 19000, 48000.0);
        ASSERT_TRUE(hertz.has_value());
        EXPECT_NEAR(*hertz, 220.0 * std::exp2(detune / 12.0), 220.0 * std::exp2(detune / 12.0) * 0.02) << detune;
    }
    // The tail is asked of the harness at Mix 0, so the full second is reported even when only the
    // dry input is heard.
    EXPECT_EQ(dry.Effect().GetTailLength(dry.Context()), 48000) << "one second";
}
} // namespace

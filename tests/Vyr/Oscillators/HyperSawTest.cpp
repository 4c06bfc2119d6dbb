// SupraSaw: the offsets of its stack modes and detune curve, its pan patterns and mix weights, start phases and
// drifts, and voices through a keygroup: the level of one saw, muted saws above half the rate, and seeds.

#include "InstrumentTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/HyperSaw.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using SawParameterIds = HyperSaw::ParameterIds;

// Registers the oscillator types before reading the ids, so a test can use the ids without
// building a rig first.
const SawParameterIds& SawIds()
{
    RegisterOscillatorElementTypes();
    return HyperSaw::GetParameterIds();
}

/** The offsets in cents of a stack of `count` saws around 440 Hz. */
std::vector<double> Offsets(std::int32_t count, float detune, float curve, std::int32_t mode = 0)
{
    // No oscillator stands behind this state; the four fields set here by hand are what the cases
    // vary.
    HyperSawState state(nullptr);
    state.numOscs = count;
    state.detune = detune;
    state.detuneCurve = curve;
    state.stackMode = mode;
    std::vector<double> cents;
    // Converts each saw's frequency to cents against the 440 Hz base: a ratio of 2 gives 1200, a
    // ratio of 4 gives 2400.
    for (std::int32_t i = 0; i < count; ++i)
        cents.push_back(1200.0 * std::log2(HyperSaw::DetunedFrequency(state, i, 440.0f) / 440.0));
    return cents;
}

void ExpectOffsets(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    // Stops the loop from reading past the end of the shorter list. A failed ASSERT returns from
    // this helper only, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "saw " << i;
}

TEST(HyperSawTuning, DetuneCurvesAndStackModes)
{
    // With an odd count, saw 0 stays at the centre and each later pair is one saw below and one
    // above, the last pair reaching the full detune. The values follow a power of about 1.58 of
    // the pair's position: the second of five pairs gives 20 x 0.4^1.58, about 4.71.
    ExpectOffsets(Offsets(11, 20.0f, 0.33f),
                  {0, -1.578, 1.578, -4.712, 4.712, -8.933, 8.933, -14.065, 14.065, -20, 20}, 0.01);
    // Curve 0 spaces the pairs evenly: five pairs over 20 cents are 4 cents apart.
    ExpectOffsets(Offsets(11, 20.0f, 0.0f), {0, -4, 4, -8, 8, -12, 12, -16, 16, -20, 20}, 0.01);
    // An even count has no centre saw, so the two pairs sit at 1/2 and 1 of the range: 20 x
    // 0.5^1.58 is about 6.7.
    ExpectOffsets(Offsets(4, 20.0f, 0.33f), {-6.7, 6.7, -20, 20}, 0.05);
    // "Octave +24" without detune: 7 saws raise 2 and 6 by 12 and 4 by 24; 8 saws raise 3 and 7 by 24, 5 by 12.
    ExpectOffsets(Offsets(7, 0.0f, 0.33f, 4), {0, 0, 1200, 0, 2400, 0, 1200}, 0.01);
    ExpectOffsets(Offsets(8, 0.0f, 0.33f, 4), {0, 0, 0, 2400, 0, 1200, 0, 2400}, 0.01);
    // "Center -24" with an even count lowers both centre saws.
    ExpectOffsets(Offsets(4, 0.0f, 0.33f, 2), {-2400, -2400, 0, 0}, 0.01);
    EXPECT_EQ(std::string(HyperSaw::StackModeText(10).CStr()), "Fifth / Ctr -12");
    // Reads the text through the registered parameter rather than the class. SawIds() is evaluated
    // before Find runs, so the registration has happened by the lookup.
    EXPECT_EQ(std::string(ParameterRegistry::Instance().Find<std::int32_t>(SawIds().stackMode)->ValueToText(nullptr, 7).CStr()),
              "Ctr -12 / Oct +24");
}

TEST(HyperSawTuning, PanPatternsAndWeights)
{
    // Entry count - 1 holds the pattern for `count` saws, and character i is the side of saw i. An
    // odd count is a C followed by the pattern of the even count below it, and each even pattern
    // has as many L as R.
    const char* const patterns[] = {"C",
                                    "LR",
                                    "CLR",
                                    "RLLR",
                                    "CRLLR",
                                    "RLRLLR",
                                    "CRLRLLR",
                                    "LRRLRLLR",
                                    "CLRRLRLLR",
                                    "LRRLRLRLLR",
                                    "CLRRLRLRLLR",
                                    "LRRLLRLRRLLR",
                                    "CLRRLLRLRRLLR",
                                    "LRRLLRRLLRRLLR",
                                    "CLRRLLRRLLRRLLR",
                                    "LRRLLRRLRLLRRLLR",
                                    "CLRRLLRRLRLLRRLLR",
                                    "LRRLLRRLLRRLLRRLLR",
                                    "CLRRLLRRLLRRLLRRLLR",
                                    "LRRLLRRLLRRLRLLRRLLR",
                                    "CLRRLLRRLLRRLRLLRRLLR",
                                    "LRRLLRRLLRRLLRRLLRRLLR",
                                    "CLRRLLRRLLRRLLRRLLRRLLR",
                                    "LRRLLRRLLRRLRLLRRLLRRLLR"};
    for (std::int32_t count = 1; count <= 24; ++count)
    {
        std::string sides;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const float side = HyperSaw::PanSide(count, i);
            // Only the sign of the side is compared, so these patterns do not check how far a saw
            // is panned.
            sides += side < 0.0f ? 'L' : (side > 0.0f ? 'R' : 'C');
        }
        EXPECT_EQ(sides, patterns[count - 1]) << count;
    }
    // The same 0.98326 is measured in rendered audio by OneSawPlaysTheNoteAtItsLevel; a change of
    // weighting affects both tests.
    EXPECT_NEAR(HyperSaw::SawWeight(1, 0, 0.75f) * 1.6876938f, 0.98326f, 1e-4f);
    // Four saws: 0 and 1 both take the centre weight.
    EXPECT_FLOAT_EQ(HyperSaw::SawWeight(4, 1, 0.3f), HyperSaw::SawWeight(4, 0, 0.3f));
    EXPECT_NE(HyperSaw::SawWeight(5, 1, 0.3f), HyperSaw::SawWeight(5, 0, 0.3f));
}

struct SawRig
{
    SawRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<HyperSaw>();
        saw = made.get();
        // Seeded before any note starts, so that two rigs playing the same note can be compared
        // sample by sample.
        saw->SetRandomSeed(11);
        rig.keygroup->AddOscillator(made);
    }
    std::vector<float> Hold(int key, double seconds)
    {
        // Drops earlier output, so index 0 of the result is the first frame of the block with the
        // key-down. The key is never released. Lengths round up to whole blocks: 0.5 s gives 1 +
        // 94 blocks of 256, 24320 frames.
        rig.out.clear();
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        return rig.out;
    }
    test::instrument::Instrument rig;
    HyperSaw* saw = nullptr;
};

TEST(HyperSawVoices, PassesTheOscillatorKit)
{
    test::oscillators::OscillatorKitOptions options;
    // The cast holds only while the type name given to the kit below creates a HyperSaw.
    options.prepare = [](Oscillator& oscillator) { static_cast<HyperSaw&>(oscillator).SetRandomSeed(5); };
    test::oscillators::RunOscillatorKit("HyperSaw", options);
}

TEST(HyperSawVoices, OneSawPlaysTheNoteAtItsLevel)
{
    SawRig s;
    s.saw->SetParameter(SawIds().numOscs, std::int32_t{1});
    const std::vector<float> out = s.Hold(69, 0.5);
    // Skips the first 0.1 s and measures 0.4 s, which is 176 whole cycles at 440 Hz; the RMS below
    // uses the same span, ending at frame 24000 of 24320.
    const auto hertz = test::instrument::MeasureFrequency(out, 4800, 19200);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 440.0, 0.5);
    // A saw from -1 to 1 has an RMS of 1 / sqrt(3); the left channel carries 0.98326 x sin(pi / 4) of it.
    double sum = 0.0;
    for (std::size_t n = 4800; n < 24000; ++n)
        sum += static_cast<double>(out[n]) * out[n];
    EXPECT_NEAR(std::sqrt(sum / 19200.0), 0.98326 * std::sqrt(0.5) / std::sqrt(3.0), 0.01);
}

TEST(HyperSawVoices, StartPhasesAndDrifts)
{
    RegisterOscillatorElementTypes();
    HyperSaw saw;
    saw.SetRandomSeed(3);
    HyperSawState state(&saw);
    state.phaseSpread = 0.0f;
    saw.StartVoice(state);
    for (const HyperSawVoice& voice : state.saws)
    {
        EXPECT_EQ(voice.phase, 0.0f);
        EXPECT_EQ(voice.parabola1, 1.0f);
    }
    state.phaseSpread = 1.0f;
    saw.StartVoice(state);
    float spread = 0.0f;
    for (const HyperSawVoice& voice : state.saws)
        spread = std::max(spread, voice.phase);
    EXPECT_GT(spread, 0.5f);

    // Mod Depth 0 renders without drawing a Gaussian value; above 0 every saw's drift moves.
    SawRig s;
    const std::vector<float> plain = s.Hold(60, 0.05);
    SawRig drifting;
    drifting.saw->SetParameter(SawIds().modDepth, 50.0f);
    drifting.saw->SetParameter(SawIds().modSpeed, 10.0f);
    const std::vector<float> drifted = drifting.Hold(60, 0.05);
    EXPECT_EQ(plain.size(), drifted.size());
    EXPECT_NE(plain, drifted);
    // Straight through the render: the drifts' generators stand still at depth 0.
    RenderContext context;
    std::vector<float> left(64);
    float* channels[] = {left.data()};
    state.Prepare(64, 48000.0f);
    // Taken after StartVoice and Prepare, so any later difference comes from Render alone.
    const std::uint32_t seeded = state.drifts[3].generatorState;
    saw.Render(context, state, 64, channels);
    EXPECT_EQ(state.drifts[3].generatorState, seeded);
    EXPECT_FALSE(state.drifts[3].hasSpare);
    state.modDepth = 10.0f;
    saw.Render(context, state, 64, channels);
    EXPECT_NE(state.drifts[3].generatorState, seeded);
}

TEST(HyperSawVoices, SawsAboveHalfTheRateAreMutedAndSeedsRepeat)
{
    SawRig s;
    s.saw->SetParameter(SawIds().stackMode, std::int32_t{4});
    s.saw->SetParameter(SawIds().detune, 100.0f);
    s.saw->SetParameter(SawIds().modDepth, 50.0f);
    // Key 127 is about 12.5 kHz, so saws raised by 12 or 24 land near 25 and 50 kHz, above the 24
    // kHz limit.
    const std::vector<float> out = s.Hold(127, 0.2);
    float peak = 0.0f;
    for (const float v : out)
    {
        // Checked per sample because std::max(peak, NaN) returns peak, which would hide a NaN from
        // the bounds below.
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_LT(peak, 4.0f);
    EXPECT_GT(peak, 0.01f);
    HyperSawVoice high;
    high.sampleRate = 48000.0f;
    high.Tune(30000.0f);
    EXPECT_EQ(high.scale, 0.0f);
    high.Tune(48000.0f);
    EXPECT_EQ(high.scale, 0.0f);

    SawRig same;
    SawRig other;
    other.saw->SetRandomSeed(12);
    const std::vector<float> a = same.Hold(60, 0.05);
    SawRig again;
    EXPECT_EQ(a, again.Hold(60, 0.05));
    EXPECT_NE(a, other.Hold(60, 0.05));
    // Unseeded, two instances made in a row start their voices differently.
    auto unseeded = []
    {
        // Built without SawRig, whose constructor sets a seed.
        test::instrument::Instrument rig;
        rig.keygroup->AddOscillator(std::make_shared<HyperSaw>());
        rig.Block({test::instrument::KeyDown(60)});
        return rig.out;
    };
    EXPECT_NE(unseeded(), unseeded());
}
} // namespace
} // namespace vyr

// The bow stroke generator's playing modes: steady, sautillé, martelé and staccato strokes, a release during a
// stroke, tremolo, the detaché and accentué legs, bouncing to rest and the manual bow.
#include "Vyr/Oscillators/BowStrokeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::BowFactors;
using vyr::BowStrokeGenerator;

// Samples per second for all the strokes here; a stroke rate of 2 / kStrokeRate is two cycles per
// second.
constexpr double kStrokeRate = 48000.0;

// Builds a generator ready for its first sample. Stroke length is in samples and stroke rate in
// cycles per sample, so 1000 means 1000 calls of Next and 0.01 means a cycle of 100 calls.
BowStrokeGenerator Generator(std::int32_t mode, double strokeSamples = 1000.0, double strokeRate = 2.0 / kStrokeRate,
                             double pulseWidth = 0.25, double phaseOffset = 53.0 / 180.0, double bouncingDamp = 0.1,
                             double manual = 0.0)
{
    BowStrokeGenerator generator;
    generator.Prepare(kStrokeRate);
    generator.Configure(mode, strokeSamples, strokeRate, pulseWidth, 1.0, 1.0, phaseOffset, bouncingDamp, manual);
    // Reset follows Configure, so the stroke starts from its beginning with these settings in
    // place.
    generator.Reset();
    return generator;
}

// Advances the caller's generator, so consecutive calls continue the same stroke. Some tests drop
// the result and use it only to move on in time.
std::vector<BowFactors> Steps(BowStrokeGenerator& generator, int samples)
{
    std::vector<BowFactors> out;
    for (int n = 0; n < samples; ++n)
        out.push_back(generator.Next());
    return out;
}

TEST(BowStrokeGenerator, ConstantAndUnknownModesHoldOne)
{
    // 0 is the constant mode; 9 and -1 name no mode and must behave like it, exactly and not just
    // nearly.
    for (const std::int32_t mode : {0, 9, -1})
    {
        BowStrokeGenerator generator = Generator(mode);
        for (const BowFactors& f : Steps(generator, 100))
        {
            ASSERT_EQ(f.force, 1.0) << mode;
            ASSERT_EQ(f.velocity, 1.0) << mode;
        }
    }
}

TEST(BowStrokeGenerator, SautilleWithFullPulseWidthIsARaisedCosine)
{
    // A cycle takes 100 samples. The force runs through two raised cosines in that time: 1 at
    // sample 0, 0 at 25 and 1 again at 50, so it vanishes just where the velocity peaks. The phase
    // offset of 0 keeps these points on whole samples.
    BowStrokeGenerator generator = Generator(1, 1000.0, 0.01, 1.0, 0.0);
    const std::vector<BowFactors> out = Steps(generator, 100);
    EXPECT_NEAR(out[0].force, 1.0, 1e-12);
    EXPECT_NEAR(out[25].force, 0.0, 1e-12);
    EXPECT_NEAR(out[25].velocity, 1.0, 1e-12);
    EXPECT_NEAR(out[50].force, 1.0, 1e-12);
}

TEST(BowStrokeGenerator, MarteleAndStaccatoStrokes)
{
    BowStrokeGenerator martele = Generator(2);
    // Runs 200 samples past the 1000-sample stroke to see the rest that follows: velocity and
    // force must then be exactly 0.
    const std::vector<BowFactors> m = Steps(martele, 1200);
    EXPECT_NEAR(m[0].velocity, 0.0, 1e-9);
    EXPECT_NEAR(m[250].velocity, 1.0, 1e-9);
    EXPECT_NEAR(m[1000].velocity, 0.0, 1e-9);
    EXPECT_EQ(m[1100].velocity, 0.0);
    EXPECT_NEAR(m[0].force, 1.0, 1e-12);
    EXPECT_NEAR(m[500].force, 0.5, 1e-9);
    EXPECT_EQ(m[1001].force, 0.0);

    BowStrokeGenerator staccato = Generator(3);
    const std::vector<BowFactors> s = Steps(staccato, 1200);
    EXPECT_NEAR(s[0].force, 1.0, 1e-12);
    // The staccato force has fallen only to about one half by the end of the stroke and then drops
    // straight to 0. Sample 999 is one short of the end, hence the wider tolerance.
    EXPECT_NEAR(s[999].force, 0.5, 1e-4);
    EXPECT_EQ(s[1001].force, 0.0);
}

TEST(BowStrokeGenerator, ReleaseEndsTheForceWithinAFewSamplesWhileTheVelocityGoesOn)
{
    // With 10000 samples the stroke is far from over when the force is checked, so only Release
    // can have brought it to 0.
    BowStrokeGenerator generator = Generator(2, 10000.0);
    Steps(generator, 100);
    generator.Release();
    const std::vector<BowFactors> out = Steps(generator, 200);
    // Index 130 is the 131st sample after Release and about sample 230 of the stroke, where the
    // velocity is still above 0.
    EXPECT_EQ(out[130].force, 0.0);
    EXPECT_GT(out[130].velocity, 0.0);
}

TEST(BowStrokeGenerator, TremoloPressesHarderOneWay)
{
    BowStrokeGenerator generator = Generator(4, 1000.0, 0.01);
    const std::vector<BowFactors> out = Steps(generator, 100);
    // With a cycle of 100 samples the velocity peaks at 25 and, in the other direction, at 75. The
    // force there is 0.95 plus or minus 0.1.
    EXPECT_NEAR(out[25].velocity, 1.0, 1e-9);
    EXPECT_NEAR(out[25].force, 1.05, 1e-9);
    EXPECT_NEAR(out[75].velocity, -1.0, 1e-9);
    EXPECT_NEAR(out[75].force, 0.85, 1e-9);
}

TEST(BowStrokeGenerator, DetacheAndAccentueLegs)
{
    for (const std::int32_t mode : {5, 6})
    {
        BowStrokeGenerator generator = Generator(mode);
        // A reference to the member inside the generator, so each later read shows how far the
        // steps have moved it.
        const auto& source = mode == 5 ? generator.detache : generator.accentue;
        EXPECT_DOUBLE_EQ(source.velocityValue, mode == 5 ? 0.75 : 1.25);
        // The first leg crosses over, from 0.75 to 1.25 for mode 5 and from 1.25 to 0.75 for mode
        // 6. On arrival the target changes to the resting value, 0.9 or 1.1, which the next 48000
        // samples reach.
        Steps(generator, 48000);
        EXPECT_NEAR(source.velocityValue, mode == 5 ? 1.25 : 0.75, 1e-6);
        EXPECT_DOUBLE_EQ(source.velocityTarget, mode == 5 ? 0.9 : 1.1);
        Steps(generator, 48000);
        EXPECT_NEAR(source.velocityValue, mode == 5 ? 0.9 : 1.1, 1e-6);
        const std::vector<BowFactors> out = Steps(generator, 10);
        EXPECT_NEAR(out.back().force, 1.0, 0.02) << mode;
    }
}

TEST(BowStrokeGenerator, BouncingHalvesAndSpeedsUpUntilItStops)
{
    BowStrokeGenerator generator = Generator(7, 1000.0, 0.01, 0.25, 53.0 / 180.0, 0.5);
    // The first bounce lasts 100 samples and the next 50, each halving the amplitude with a damp
    // of 0.5. Such lengths add up to 200 samples at most, so after 350 the bow must be at rest,
    // with an amplitude of exactly 0.
    Steps(generator, 100);
    EXPECT_DOUBLE_EQ(generator.bounceAmplitude, 0.5);
    Steps(generator, 50);
    EXPECT_DOUBLE_EQ(generator.bounceAmplitude, 0.25);
    Steps(generator, 200);
    EXPECT_EQ(generator.bounceAmplitude, 0.0);
    EXPECT_EQ(generator.Next().force, 0.0);
}

TEST(BowStrokeGenerator, ManualBowGlidesThenRests)
{
    BowStrokeGenerator generator = Generator(8, 1000.0, 0.01, 0.25, 0.3, 0.1, 0.5);
    double loudest = 0.0;
    // The position glides a quarter of the way each sub-block; the filtered speed dies away within a second.
    for (int block = 0; block < 3000; ++block)
    {
        // Called again for each 32 samples with an unchanged target, because the glide advances
        // per sub-block. 3000 sub-blocks are 96000 samples, two seconds at this rate.
        generator.Configure(8, 1000.0, 0.01, 0.25, 1.0, 1.0, 0.3, 0.1, 0.5);
        for (const BowFactors& f : Steps(generator, 32))
            loudest = std::max(loudest, f.force);
    }
    // The peak shows that the movement did press the string; without it a generator stuck at 0
    // would pass the check below.
    EXPECT_GT(loudest, 0.5);
    EXPECT_LT(generator.Next().force, 1e-3);
}
} // namespace

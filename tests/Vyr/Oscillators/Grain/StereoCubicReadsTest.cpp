// The stereo 16-bit cubic reads of the oscillators that read a block themselves (the grains' straight read, the
// Harmonic Resonators voice's read and mix) against the readers' own cubic, which the streamed cursor's read
// takes, bit for bit: steps on each side of the limit of the mix's sixteen-frame steps (28 / 15; stretches of 64
// frames or more take them), counts that end on a sixteen, an eight or neither, stretches cut as a voice's
// turns and pieces cut them, and the mix with and without noise and levels.
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/Oscillators/Grain/StereoCubicReads.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillatorReadMix.h"
#include "Vyr/Utils/RandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr std::uint32_t kFrames = 3000;

struct ReadCase
{
    const char* name;
    double start;
    double step;
    std::uint32_t count;
    /** Where a second stretch starts (a multiple of 8), or 0 for one stretch. */
    std::uint32_t split = 0;
};

const ReadCase kCases[] = {
    {"slow", 10.3, 0.7731, 131, 64},
    {"just under one", 17.25, 0.99999999999999994, 100, 32},
    {"one, off a frame", 5.5, 1.0, 512, 128},
    {"a fifth up", 3.7, 1.4983070768766815, 77, 64},
    {"just under the sixteens' limit", 2.9, 1.8666666, 64},
    {"just over it", 2.9, 28.0 / 15.0, 64},
    {"a ninth up", 0.6, 2.2449, 200, 96},
    {"sixteen frames", 40.4, 1.25, 16},
    {"eight frames", 40.4, 1.25, 8},
    {"nine frames", 40.4, 0.5, 9},
    {"twenty-five frames", 1.1, 1.7, 25, 8},
    // The last position (2999.5) takes its last tap from the source's last frame.
    {"to the last frame", 2801.5, 1.5, 133, 128},
};

/** A stereo source with a frame before its first, as the cursor's blocks hold them. */
std::vector<std::int16_t> Source()
{
    std::vector<std::int16_t> values((kFrames + 3) * 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919) % 65536 - 32768);
    return values;
}

/** The reader's cubic of the case's frames, left and right. */
std::vector<std::vector<float>> ReaderRead(const std::vector<std::int16_t>& source, const ReadCase& c)
{
    std::vector<std::vector<float>> out(2, std::vector<float>(c.count, -9.0f));
    float* channels[] = {out[0].data(), out[1].data()};
    double position = c.start;
    vyr::ReadResampledInt16(source.data() + 2, position, c.count, channels, 2, vyr::kInterpolationCubic, c.step);
    return out;
}

vyr::StereoCubicWalk WalkOf(const std::vector<std::int16_t>& source, const ReadCase& c)
{
    const auto frame = static_cast<std::ptrdiff_t>(std::floor(c.start));
    return vyr::StereoCubicWalkFrom(source.data() + 2 + 2 * frame, c.start, c.step);
}

class StereoCubicReads : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!vyr::StereoCubicReadsInLanes())
            GTEST_SKIP() << "the reads take the readers' lanes only with AVX2 and FMA";
    }
};

TEST_F(StereoCubicReads, GiveTheReadersSamples)
{
    const std::vector<std::int16_t> source = Source();
    for (const ReadCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const auto expected = ReaderRead(source, c);
        std::vector<std::vector<float>> read(2, std::vector<float>(c.count, -9.0f));
        vyr::ReadStereoCubic(WalkOf(source, c), c.count, read[0].data(), read[1].data());
        EXPECT_EQ(read, expected);
    }
}

TEST_F(StereoCubicReads, MixTheReadersSamplesWithNoiseAndLevels)
{
    const std::vector<std::int16_t> source = Source();
    constexpr float kDensity = 0.5f;
    constexpr float kScale = 2.0f / kDensity;
    constexpr float kSourceGain = 0.501187f;
    constexpr float kNoiseGain = 0.3f;
    for (const ReadCase& c : kCases)
        for (const bool noise : {false, true})
            for (const bool levels : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << (noise ? ", noise" : "") << (levels ? ", levels" : ""));
                const auto read = ReaderRead(source, c);
                std::vector<std::vector<float>> draws(2, std::vector<float>(c.count));
                vyr::RandomSource random(17);
                random.NextFloatPairs(draws[0].data(), draws[1].data(), c.count);
                std::vector<float> level(c.count);
                for (std::uint32_t i = 0; i < c.count; ++i)
                    level[i] = 0.25f + 0.5f * static_cast<float>(i) / static_cast<float>(c.count);
                // The separate passes: the gain, the shaped noise at its gain, the envelope.
                std::vector<std::vector<float>> expected = read;
                for (std::uint32_t side = 0; side < 2; ++side)
                    for (std::uint32_t i = 0; i < c.count; ++i)
                    {
                        float value = read[side][i] * kSourceGain;
                        if (noise)
                        {
                            const float r = draws[side][i];
                            value = value + (r < kDensity ? r * kScale - 1.0f : 0.0f) * kNoiseGain;
                        }
                        expected[side][i] = levels ? value * level[i] : value;
                    }

                const vyr::StereoCubicWalk walk = WalkOf(source, c);
                std::vector<std::vector<float>> mixed(2, std::vector<float>(c.count, -9.0f));
                const std::uint32_t cuts[] = {0, c.split > 0 ? c.split : c.count, c.count};
                for (std::uint32_t k = 0; k + 1 < std::size(cuts); ++k)
                {
                    const std::uint32_t at = cuts[k];
                    if (cuts[k + 1] == at)
                        continue;
                    vyr::TextureMixStretch stretch;
                    stretch.walk = &walk;
                    stretch.at = at;
                    stretch.frames = cuts[k + 1] - at;
                    stretch.noise[0] = draws[0].data() + at;
                    stretch.noise[1] = draws[1].data() + at;
                    stretch.density = kDensity;
                    stretch.scale = kScale;
                    stretch.sourceGain = kSourceGain;
                    stretch.noiseGain = noise ? kNoiseGain : 0.0f;
                    stretch.levels = levels ? level.data() + at : nullptr;
                    vyr::ReadMixStereoTexture(stretch, mixed[0].data() + at, mixed[1].data() + at);
                }
                EXPECT_EQ(mixed, expected);
            }
}
} // namespace

// The mix's dense noise (a density of 1 and a scale of 2, where every draw is below the density and each is
// shaped as 2r - 1 in one fused step) against the shaping formula, beside the densities on either side of it
// that take the shaping by comparison: draws at 0, a subnormal, a half, just below the density and the
// largest below 1.
TEST_F(StereoCubicReads, MixDenseNoiseAsTheShapingFormulaGivesIt)
{
    const std::vector<std::int16_t> source = Source();
    struct DensityCase
    {
        const char* name;
        float density;
        float scale;
    };
    const DensityCase densities[] = {
        {"dense", 1.0f, 2.0f},
        {"just under dense", 0.99999994f, 2.0f / 0.99999994f},
        {"above one, another scale", 1.5f, 2.0f / 1.5f},
    };
    const float special[] = {0.0f, 1.0e-40f, 0.5f, 0.99999994f, 0.99999988f, 0.25f, 0.75f};
    const ReadCase c{"one, off a frame", 5.5, 1.0, 200, 128};
    const auto read = ReaderRead(source, c);
    std::vector<std::vector<float>> draws(2, std::vector<float>(c.count));
    vyr::RandomSource random(5);
    random.NextFloatPairs(draws[0].data(), draws[1].data(), c.count);
    for (std::uint32_t i = 0; i < c.count; i += 3)
    {
        draws[0][i] = special[i % std::size(special)];
        draws[1][i] = special[(i + 3) % std::size(special)];
    }
    constexpr float kSourceGain = 0.501187f;
    constexpr float kNoiseGain = 0.3f;
    for (const DensityCase& d : densities)
    {
        SCOPED_TRACE(d.name);
        std::vector<std::vector<float>> expected = read;
        for (std::uint32_t side = 0; side < 2; ++side)
            for (std::uint32_t i = 0; i < c.count; ++i)
            {
                const float r = draws[side][i];
                const float value = read[side][i] * kSourceGain;
                expected[side][i] = value + (r < d.density ? r * d.scale - 1.0f : 0.0f) * kNoiseGain;
            }
        const vyr::StereoCubicWalk walk = WalkOf(source, c);
        std::vector<std::vector<float>> mixed(2, std::vector<float>(c.count, -9.0f));
        for (const std::uint32_t at : {0u, c.split})
        {
            vyr::TextureMixStretch stretch;
            stretch.walk = &walk;
            stretch.at = at;
            stretch.frames = (at == 0 ? c.split : c.count) - at;
            stretch.noise[0] = draws[0].data() + at;
            stretch.noise[1] = draws[1].data() + at;
            stretch.density = d.density;
            stretch.scale = d.scale;
            stretch.sourceGain = kSourceGain;
            stretch.noiseGain = kNoiseGain;
            vyr::ReadMixStereoTexture(stretch, mixed[0].data() + at, mixed[1].data() + at);
        }
        EXPECT_EQ(mixed, expected);
    }
}

// The feedback delay network measured from outside: its line lengths, the decay time of its tail, its pre-delay
// and its dry path.

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/Reverb/LumenverbDsp.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::LumenverbDsp;

/** Renders an impulse (or the given input) through a prepared stereo kernel in blocks of `block`. */
std::vector<std::vector<float>> LumenverbRender(LumenverbDsp& dsp, std::size_t length, std::size_t block,
                                                const std::vector<float>* input = nullptr)
{
    // The same buffers serve as input and output: they are loaded with the signal, then processed
    // in place.
    std::vector<std::vector<float>> out(2, std::vector<float>(length, 0.0f));
    for (auto& channel : out)
    {
        if (input != nullptr)
            std::copy(input->begin(), input->begin() + static_cast<std::ptrdiff_t>(std::min(length, input->size())),
                      channel.begin());
        else
            channel[0] = 1.0f;
    }
    for (std::size_t off = 0; off < length; off += block)
    {
        // The last block is cut to what is left, so length need not be a multiple of block.
        float* pointers[2] = {out[0].data() + off, out[1].data() + off};
        dsp.Process(pointers, std::min(block, length - off));
    }
    return out;
}

/** Seconds to fall by 60 dB, from the slope of the backward-integrated energy between -5 and -35 dB. */
double LumenverbT60(const std::vector<std::vector<float>>& out, float sampleRate)
{
    // The extra element at the end stays zero and starts the backward sum, so remaining[i] is the
    // energy of both channels from frame i to the end.
    const std::size_t n = out[0].size();
    std::vector<double> remaining(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;)
        remaining[i] = remaining[i + 1] + static_cast<double>(out[0][i]) * out[0][i] +
                       static_cast<double>(out[1][i]) * out[1][i];
    // Zero also means not found yet. That is unambiguous, since the level at frame 0 is 0 dB and
    // cannot meet either threshold.
    std::size_t at5 = 0;
    std::size_t at35 = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Relative to the total energy the level starts at 0 dB and never rises, so the first
        // crossing is the only one.
        const double db = 10.0 * std::log10(remaining[i] / remaining[0]);
        if (at5 == 0 && db <= -5.0)
            at5 = i;
        if (db <= -35.0)
        {
            at35 = i;
            break;
        }
    }
    // The span from -5 to -35 dB is 30 dB, half of the 60 wanted, hence the factor 2: 24000 frames
    // at 48 kHz give 1 second.
    return 2.0 * static_cast<double>(at35 - at5) / sampleRate;
}

TEST(LumenverbDsp, LineLengthsArePrimesSpreadOverTheRoom)
{
    // Neighbouring lengths keep a ratio of about 1.1, so the longest is nearly twice the shortest
    // (3319 against 1663). Two different primes share no factor, so the repeats of two lines
    // coincide only after the product of their lengths.
    float eight[8];
    LumenverbDsp::ComputeLengths(8, 44100.0, 20.0, 0.0, eight);
    EXPECT_EQ(std::vector<float>(eight, eight + 8),
              (std::vector<float>{1663, 1831, 2027, 2237, 2467, 2729, 3011, 3319}));
    // Four lines cover a similar twofold range in wider steps, with a ratio of about 1.26.
    float four[4];
    LumenverbDsp::ComputeLengths(4, 44100.0, 20.0, 0.0, four);
    EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{1567, 1973, 2503, 3137}));
}

struct LumenverbDecayCase
{
    float room;
    // Not in seconds: the decay time in seconds is room * decay / 10, so room 20 with decay 1
    // gives 2 s.
    float decay;
    std::int32_t quality;
};

class LumenverbDecay : public ::testing::TestWithParam<LumenverbDecayCase>
{
};

TEST_P(LumenverbDecay, TheTailFallsBySixtyDecibelsInRoomTimesDecayOverTen)
{
    // Tests that render fill the process-wide tables themselves, because any of them may be run
    // alone.
    vyr::InitSineTables();
    const LumenverbDecayCase& c = GetParam();
    LumenverbDsp dsp;
    dsp.SetRoomSize(c.room);
    dsp.SetDecayTime(c.decay);
    dsp.SetQuality(c.quality);
    // Fully wet, since the dry impulse would add its energy at frame 0 and distort the decay
    // curve.
    dsp.SetMix(1.0f);
    dsp.Prepare(512, 2, 48000.0f);
    const double expected = c.room * c.decay * 0.1;
    // Half as long again as the expected decay, so the tail falls by about 90 dB before it is cut
    // off and the cut hardly bends the curve at -35 dB. A decay of 2 s renders about 144000
    // frames.
    const auto out = LumenverbRender(dsp, static_cast<std::size_t>(48000.0 * expected * 1.5), 256);
    EXPECT_NEAR(LumenverbT60(out, 48000.0f), expected, expected * 0.15)
        << "room " << c.room << ", decay " << c.decay << ", quality " << c.quality;
}

INSTANTIATE_TEST_SUITE_P(LumenverbDsp, LumenverbDecay,
                         ::testing::Values(LumenverbDecayCase{20.0f, 1.0f, 3}, LumenverbDecayCase{10.0f, 0.5f, 2},
                                           LumenverbDecayCase{30.0f, 1.0f, 4}));

TEST(LumenverbDsp, PreDelayHoldsTheReverbBackAndIsClampedToItsLine)
{
    vyr::InitSineTables();
    // At 48 kHz 0.1 s is 4800 samples. 5 s would be 240000 but is held at 4864.
    for (const auto& [seconds, expectedSamples] :
         std::vector<std::pair<float, std::size_t>>{{0.0f, 0}, {0.1f, 4800}, {5.0f, 4864}})
    {
        LumenverbDsp dsp;
        dsp.SetMix(1.0f);
        dsp.SetPreDelay(seconds);
        dsp.Prepare(512, 2, 48000.0f);
        const auto out = LumenverbRender(dsp, 12000, 128);
        // Counts the frames in which both channels are exactly zero. Should nothing come out, it
        // ends at 12000 and the upper bound below fails.
        std::size_t first = 0;
        while (first < out[0].size() && out[0][first] == 0.0f && out[1][first] == 0.0f)
            ++first;
        // The shortest line adds its own length before anything comes out.
        const std::size_t shortest = static_cast<std::size_t>(dsp.GetLineLength(0));
        // The sum is unsigned, so with no pre-delay the shortest line must have at least 64
        // samples for the bound not to wrap.
        EXPECT_GE(first, expectedSamples + shortest - 64) << seconds << " s";
        EXPECT_LE(first, expectedSamples + shortest + 64) << seconds << " s";
    }
}

TEST(LumenverbDsp, MixZeroWithEqualPowerIsTheDryInputAndFreezeIsEndless)
{
    vyr::InitSineTables();
    LumenverbDsp dsp;
    dsp.SetMix(0.0f);
    dsp.Prepare(512, 2, 48000.0f);
    std::vector<float> input(4000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.01f * static_cast<float>(i));
    const auto out = LumenverbRender(dsp, 4000, 100, &input);
    // Compared exactly: at mix 0 the dry gain must be one and the wet part must add nothing.
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[0][i], input[i]);
    // The default decay in seconds times the rate, worked out in single precision: 4 s, or 192000
    // samples.
    EXPECT_EQ(dsp.GetTailLength(), static_cast<std::int32_t>((0.2f * 20.0f) * 48000.0f));
    dsp.SetFreeze(true);
    // A frozen network never dies away, which the tail length reports as -1.
    EXPECT_EQ(dsp.GetTailLength(), -1);
}

TEST(LumenverbDsp, AQualityBeyondItsRangeIsClampedAndAllocatesNothing)
{
    vyr::InitSineTables();
    LumenverbDsp dsp;
    dsp.Prepare(512, 2, 48000.0f);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(512, 0.25f));
    float* pointers[2] = {buffers[0].data(), buffers[1].data()};
    {
        // The inner braces end the check before LumenverbRender, which allocates its output.
        // Within them the line count changes and diffusion comes on while the kernel is already
        // prepared.
        vyr::test::ScopedAllocationCheck check;
        dsp.SetQuality(9);
        dsp.Process(pointers, 512);
        dsp.SetDiffusionStart(10.0f);
        dsp.SetDiffusionOn(true);
        dsp.Process(pointers, 512);
    }
    EXPECT_EQ(dsp.GetLineCount(), 16u);
    dsp.SetQuality(-3);
    // The network drops from 16 lines to 4 with signal still in it, and the output must stay
    // finite.
    const auto out = LumenverbRender(dsp, 2000, 64);
    EXPECT_EQ(dsp.GetLineCount(), 4u);
    for (float v : out[0])
        ASSERT_TRUE(std::isfinite(v));
}
} // namespace

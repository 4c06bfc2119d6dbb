// The readers' eight-lane loops (AVX2: windows of the frames or a load per position) against their one-frame
// loops: the same values, bit for bit, for nearest, linear and cubic reads of 16-bit and float sources (where
// the processor runs FMA, both cubic loops fuse their products with their sums), one and two channels, forward
// and backward steps on each side of the windows' step limits of 1, 2 and 4, and counts off a multiple of
// eight (whose last eight frames overlap the step before), up to the source's last frame.
#include "Vyr/DSP/SampleReaderEights.h"
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct LanesCase
{
    const char* name;
    std::uint32_t channels;
    double start;
    double step;
    std::uint32_t count;
    std::int32_t type = vyr::kInterpolationLinear;
};

/** The frames the readers produce on one path, for a 16-bit source and its float copy. */
std::vector<std::vector<float>> ReadOnPath(vyr::Int16ConversionPath path, const LanesCase& test, bool floats)
{
    EXPECT_TRUE(vyr::SetInt16ConversionPath(path));
    constexpr std::uint32_t kFrames = 3000;
    std::vector<std::int16_t> values((kFrames + 4) * test.channels);
    std::vector<float> scaled(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919) % 65536 - 32768);
        scaled[i] = static_cast<float>(values[i]) / 32768.0f;
    }
    std::vector<std::vector<float>> out(test.channels, std::vector<float>(test.count, -9.0f));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    double position = test.start;
    if (floats)
        vyr::ReadResampledFloat(scaled.data() + test.channels, position, test.count, pointers.data(),
                                test.channels, test.type, test.step);
    else
        vyr::ReadResampledInt16(values.data() + test.channels, position, test.count, pointers.data(),
                                test.channels, test.type, test.step);
    EXPECT_DOUBLE_EQ(position, test.start + test.count * test.step);
    return out;
}

class SampleReadersLanes : public ::testing::TestWithParam<LanesCase>
{
  protected:
    void SetUp() override
    {
        if (!vyr::CpuSupportsAvx2())
            GTEST_SKIP() << "no AVX2 on this processor";
    }
    void TearDown() override { vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Avx2); }
};

TEST_P(SampleReadersLanes, EightLaneLoopsMatchTheOneFrameLoops)
{
    const LanesCase& test = GetParam();
    for (const bool floats : {false, true})
    {
        SCOPED_TRACE(floats ? "float" : "16-bit");
        const auto baseline = ReadOnPath(vyr::Int16ConversionPath::Baseline, test, floats);
        const auto wide = ReadOnPath(vyr::Int16ConversionPath::Avx2, test, floats);
        EXPECT_EQ(wide, baseline);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleReadersLanes,
    ::testing::Values(
        LanesCase{"MonoUp", 1, 10.3, 0.7731, 131}, LanesCase{"MonoFast", 1, 2.9, 3.999, 64},
        LanesCase{"MonoBack", 1, 2900.6, -1.37, 77}, LanesCase{"StereoUp", 2, 5.5, 1.059, 128},
        LanesCase{"StereoBack", 2, 2500.01, -0.61, 45}, LanesCase{"StereoSlow", 2, 100.99, 0.01, 19},
        LanesCase{"MonoWindowTail", 1, 700.25, 1.4142, 13}, LanesCase{"MonoGatherTail", 1, 3.5, 2.5198, 9},
        LanesCase{"MonoEight", 1, 0.125, 0.99, 8}, LanesCase{"MonoBackTail", 1, 2990.5, -3.1, 15},
        LanesCase{"StereoTail", 2, 1.75, 1.5, 27}, LanesCase{"MonoShort", 1, 40.4, 1.25, 7},
        LanesCase{"MonoUnitStep", 1, 5.5, 1.0, 40}, LanesCase{"MonoWidestWindow", 1, 9.75, 2.14, 64},
        LanesCase{"MonoJustOverOne", 1, 0.5, 1.0001, 33}, LanesCase{"StereoHalf", 2, 3.3, 0.5, 100},
        LanesCase{"StereoWidestWindow", 2, 7.9, 2.1, 77}, LanesCase{"StereoGather", 2, 0.2, 2.2, 40},
        LanesCase{"MonoStepOne", 1, 17.5, 1.0, 29}, LanesCase{"StereoStepOne", 2, 17.5, 1.0, 29},
        LanesCase{"MonoLargeStep", 1, 1.3, 9.4387, 128}, LanesCase{"StereoLargeStep", 2, 0.6, 9.4387, 131},
        LanesCase{"MonoHugeStep", 1, 0.0625, 187.3, 16}, LanesCase{"StereoBackLarge", 2, 2990.25, -7.77, 200},
        // The last position reads frames 3001 and 3002, the source's last.
        LanesCase{"MonoToTheLastFrame", 1, 2279.9, 9.5, 77},
        LanesCase{"StereoToTheLastFrame", 2, 2811.9, 2.5, 77},
        LanesCase{"MonoWindowToTheLastFrame", 1, 2925.9, 1.0, 77},
        // Steps above 1 and up to 2 take windows of sixteen frames, up to the source's last frame too.
        LanesCase{"MonoSixteenWindowToTheLastFrame", 1, 2887.9, 1.5, 77},
        LanesCase{"MonoStepTwoToTheLastFrame", 1, 2849.9, 2.0, 77},
        LanesCase{"MonoStepTwoFromAFrame", 1, 3.0, 2.0, 64},
        // Steps above 2 and up to 4 take windows of the pairs of frames in thirty-two.
        LanesCase{"MonoJustOverTwo", 1, 0.5, 2.0001, 33},
        LanesCase{"MonoPairWindowToTheLastFrame", 1, 2773.9, 3.0, 77},
        LanesCase{"MonoStepFourToTheLastFrame", 1, 2697.9, 4.0, 77},
        // Windows of each size that end at the source's last frame, and ones that would reach a frame past it.
        LanesCase{"MonoWindowEndingAtTheLastFrame", 1, 2988.25, 0.75, 18},
        LanesCase{"MonoWindowOneFrameShort", 1, 2989.75, 0.75, 16},
        LanesCase{"MonoSixteenWindowEndingAtTheLastFrame", 1, 2975.5, 1.5, 18},
        LanesCase{"MonoSixteenWindowOneFrameShort", 1, 2976.0, 1.5, 18},
        LanesCase{"MonoPairWindowEndingAtTheLastFrame", 1, 2914.0, 3.5, 26},
        LanesCase{"MonoPairWindowOneFrameShort", 1, 2945.9, 3.25, 18},
        // Stereo frames as 32-bit words: windows of eight and eight after them up to a step of 1, of sixteen
        // up to 2, each up to the source's last frame; and reads too short for a window.
        LanesCase{"StereoWindowToTheLastFrame", 2, 2944.5, 0.75, 77},
        LanesCase{"StereoSixteenWindowToTheLastFrame", 2, 2887.9, 1.5, 77},
        LanesCase{"StereoStepTwoToTheLastFrame", 2, 2849.9, 2.0, 77},
        LanesCase{"StereoJustOverOne", 2, 0.5, 1.0001, 33}, LanesCase{"StereoJustOverTwo", 2, 0.5, 2.0001, 33},
        LanesCase{"StereoUnitStepOffTheFrame", 2, 12.25, 1.0, 40},
        LanesCase{"StereoWindowTail", 2, 300.8, 0.9, 45},
        LanesCase{"StereoWindowEndingAtTheLastFrame", 2, 2988.25, 0.75, 18},
        LanesCase{"StereoTooShortForAWindow", 2, 2997.5, 0.5, 8},
        LanesCase{"StereoSixteenWindowEndingAtTheLastFrame", 2, 2975.5, 1.5, 18},
        LanesCase{"StereoCommonDetune", 2, 1234.56789, 1.0216, 128},
        // Four-point cubic: the frame before each position and the two after it; the last positions read
        // frames 2999 to 3002.
        LanesCase{"CubicMonoUp", 1, 10.3, 0.7731, 131, vyr::kInterpolationCubic},
        LanesCase{"CubicStereoUp", 2, 5.5, 1.059, 128, vyr::kInterpolationCubic},
        LanesCase{"CubicMonoLarge", 1, 0.25, 9.4387, 133, vyr::kInterpolationCubic},
        LanesCase{"CubicStereoBack", 2, 2990.6, -2.37, 77, vyr::kInterpolationCubic},
        LanesCase{"CubicMonoEight", 1, 0.0, 0.99, 8, vyr::kInterpolationCubic},
        LanesCase{"CubicMonoShort", 1, 40.4, 1.25, 7, vyr::kInterpolationCubic},
        LanesCase{"CubicMonoToTheLastFrame", 1, 2278.9, 9.5, 77, vyr::kInterpolationCubic},
        LanesCase{"CubicStereoToTheLastFrame", 2, 2924.9, 1.0, 77, vyr::kInterpolationCubic},
        // Nearest: halves round up; the last positions read frame 3002.
        LanesCase{"NearestMonoHalves", 1, 10.5, 0.5, 64, vyr::kInterpolationNearest},
        LanesCase{"NearestStereoUp", 2, 5.25, 1.3333, 131, vyr::kInterpolationNearest},
        LanesCase{"NearestMonoBack", 1, 2900.5, -2.75, 77, vyr::kInterpolationNearest},
        LanesCase{"NearestStereoLarge", 2, 0.49, 9.4387, 40, vyr::kInterpolationNearest},
        LanesCase{"NearestMonoToTheLastFrame", 1, 2279.6, 9.5, 77, vyr::kInterpolationNearest},
        LanesCase{"NearestStereoToTheLastFrame", 2, 2925.6, 1.0, 77, vyr::kInterpolationNearest}),
    [](const ::testing::TestParamInfo<LanesCase>& param) { return std::string(param.param.name); });

/** One 16-bit read of `count` frames from `start` on `path`, as the bits of its floats: through
    FindSteadySampleRead's read where `steady`, else ReadResampledInt16. Empty where there is no steady read. */
std::vector<std::vector<std::uint32_t>> ReadSteadyOrGeneral(vyr::Int16ConversionPath path, bool steady,
                                                    const std::vector<std::int16_t>& values,
                                                    std::uint32_t channels, std::int32_t type, double start,
                                                    double step, std::uint32_t count, double& position)
{
    EXPECT_TRUE(vyr::SetInt16ConversionPath(path));
    std::vector<std::vector<float>> out(channels, std::vector<float>(count, -9.0f));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    position = start;
    const std::int16_t* frames = values.data() + channels;
    if (!steady)
        vyr::ReadResampledInt16(frames, position, count, pointers.data(), channels, type, step);
    else if (const vyr::SteadySampleRead read = vyr::FindSteadySampleRead(true, channels, type, count, step))
        read(frames, position, count, pointers.data(), step);
    else
        return {};
    std::vector<std::vector<std::uint32_t>> bits;
    for (const auto& channel : out)
    {
        bits.emplace_back();
        for (const float value : channel)
            bits.back().push_back(std::bit_cast<std::uint32_t>(value));
    }
    return bits;
}

/** The steady reads a voice's planned block takes against the one-frame loops, bit for bit and to the same
    end position: one and two channels, each interpolation, at steps on both sides of the windows' limits
    (1, 2 and 4), forward and backward, counts on and off a multiple of eight (the last eights of a read
    start their windows where the read's last frame ends them), from starts near the source's first frame,
    in its middle, and where a read ends at its last frame. */
TEST(SampleReadersSteady, SteadyReadsMatchTheOneFrameLoops)
{
    if (!vyr::CpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr std::uint32_t kSteadyFrames = 3000;
    std::vector<std::vector<std::int16_t>> sources(3);
    for (std::uint32_t channels = 1; channels <= 2; ++channels)
    {
        // Frames 0 to 3002 and a guard frame before frame 0, as ReadOnPath's.
        sources[channels].resize((kSteadyFrames + 4) * channels);
        for (std::size_t i = 0; i < sources[channels].size(); ++i)
            sources[channels][i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919) % 65536 - 32768);
    }
    const double steps[] = {0.3,  0.999,  1.0001, 1.0216, 1.5,  1.999, 2.0,   2.0001,
                            3.25, 3.999,  4.0,    4.0001, 9.5,  -0.75, -1.37, -4.5};
    const std::uint32_t counts[] = {8, 16, 17, 32, 56, 128, 131};
    int compared = 0;
    for (std::uint32_t channels = 1; channels <= 2; ++channels)
        for (const std::int32_t type : {vyr::kInterpolationNearest, vyr::kInterpolationLinear,
                                        vyr::kInterpolationCubic})
            for (const double step : steps)
                for (const std::uint32_t count : counts)
                {
                    // Forward reads that end at the source's last frame (frame 3002): linear and nearest
                    // at their last position's frame and the next, cubic at the two after it.
                    const double span = std::abs(step) * static_cast<double>(count - 1);
                    const double lastForward = static_cast<double>(kSteadyFrames) + 1.2 - span -
                                               (type == vyr::kInterpolationCubic ? 1.0 : 0.0);
                    const double starts[] = {step > 0.0 ? 1.37 : span + 1.37, 1000.6 + (step > 0.0 ? 0.0 : span),
                                             step > 0.0 ? lastForward : static_cast<double>(kSteadyFrames) - 0.8};
                    for (const double start : starts)
                    {
                        SCOPED_TRACE(testing::Message() << channels << " channels, type " << type << ", step "
                                                        << step << ", " << count << " frames from " << start);
                        double steadyEnd = 0.0;
                        const auto steady = ReadSteadyOrGeneral(vyr::Int16ConversionPath::Avx2, true,
                                                                sources[channels], channels, type, start, step,
                                                                count, steadyEnd);
                        if (steady.empty())
                            continue;
                        double baselineEnd = 0.0;
                        const auto baseline = ReadSteadyOrGeneral(vyr::Int16ConversionPath::Baseline, false,
                                                                  sources[channels], channels, type, start, step,
                                                                  count, baselineEnd);
                        EXPECT_EQ(steady, baseline);
                        EXPECT_EQ(steadyEnd, baselineEnd);
                        ++compared;
                    }
                }
    vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Avx2);
    // Every linear and nearest read here has a steady read (cubic ones where the processor runs FMA).
    EXPECT_GE(compared, 2 * 2 * 16 * 7 * 3);
}

/** ReadSteadyLinearInt16Eights' eights, each stored where the steady read stores it (a fused mix sees these
    values). */
template <std::uint32_t Channels>
__attribute__((target("avx2"))) void StoreSteadyEights(const std::int16_t* frames, double& position,
                                                       std::uint32_t count, double step, float* const* out)
{
    vyr::reader_lanes::ReadSteadyLinearInt16Eights<Channels>(
        frames, position, count, step,
        [&](std::uint32_t at, __m256 left, __m256 right) __attribute__((target("avx2"), always_inline))
        {
            _mm256_storeu_ps(out[0] + at, left);
            _mm256_storeu_ps(out[Channels - 1] + at, right);
        });
}

/** The eights a fused mix takes are the steady read's floats, bit for bit, and it moves the position the same
    way: one and two channels, steps on both sides of the windows' limits, whole eights up to a block of 128,
    from the source's first frames to reads ending at its last. */
TEST(SampleReadersSteady, FusedEightsAreTheSteadyReadsFloats)
{
    if (!vyr::CpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (std::uint32_t channels = 1; channels <= 2; ++channels)
    {
        std::vector<std::int16_t> values((3000 + 4) * channels);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919) % 65536 - 32768);
        const std::int16_t* frames = values.data() + channels;
        for (const double step : {0.3, 0.999, 1.0001, 1.0216, 1.999, 2.0001, 3.999, 4.0001, 9.5, -1.37})
            for (const std::uint32_t count : {8u, 16u, 24u, 32u, 128u})
            {
                const double span = std::abs(step) * static_cast<double>(count - 1);
                for (const double start : {step > 0.0 ? 0.37 : span + 0.37, step > 0.0 ? 3001.2 - span : 2999.2})
                {
                    SCOPED_TRACE(testing::Message() << channels << " channels, step " << step << ", " << count
                                                    << " frames from " << start);
                    const vyr::SteadySampleRead read =
                        vyr::FindSteadySampleRead(true, channels, vyr::kInterpolationLinear, count, step);
                    ASSERT_NE(read, nullptr);
                    std::vector<std::vector<float>> stored(2, std::vector<float>(count, -9.0f));
                    std::vector<std::vector<float>> fused(2, std::vector<float>(count, -9.0f));
                    float* storedOut[2] = {stored[0].data(), stored[channels - 1].data()};
                    float* fusedOut[2] = {fused[0].data(), fused[channels - 1].data()};
                    double readEnd = start;
                    read(frames, readEnd, count, storedOut, step);
                    double fusedEnd = start;
                    if (channels == 1)
                        StoreSteadyEights<1>(frames, fusedEnd, count, step, fusedOut);
                    else
                        StoreSteadyEights<2>(frames, fusedEnd, count, step, fusedOut);
                    for (std::uint32_t c = 0; c < channels; ++c)
                        EXPECT_EQ(0, std::memcmp(stored[c].data(), fused[c].data(), count * sizeof(float)));
                    EXPECT_EQ(readEnd, fusedEnd);
                }
            }
    }
}
} // namespace

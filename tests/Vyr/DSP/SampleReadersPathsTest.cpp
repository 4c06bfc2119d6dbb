// The readers a voice takes besides the plain resampled read, on both processor paths: the eight-lane loops
// (AVX2) and the one-frame loops (the baseline) must give the same bits, and end at the same position, for
// the loop crossfade's read (its two reads a loop length apart, weighted by the fade tables), the linear mono
// read, and the planar reads, at steps below 1, of 1, between 1 and 2, between 2 and 4 and past 4, forward and
// back, one and two channels, each interpolation, and counts below eight, off a multiple of eight and long.
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using vyr::Int16ConversionPath;

constexpr std::uint32_t kPathReadFrames = 4000;

/** Frames 0 to kPathReadFrames + 3 of `channels` interleaved channels, and a guard frame before frame 0. */
struct PathReadSource
{
    explicit PathReadSource(std::uint32_t channels) : channels(channels)
    {
        values.resize((kPathReadFrames + 5) * channels);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7919 + 13) % 65536 - 32768);
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            planar.emplace_back();
            for (std::uint32_t f = 0; f < kPathReadFrames + 5; ++f)
                planar.back().push_back(values[f * channels + c]);
        }
        for (const auto& channel : planar)
            planarPointers.push_back(channel.data() + 1);
    }
    const std::int16_t* Frames() const { return values.data() + channels; }

    std::uint32_t channels;
    std::vector<std::int16_t> values;
    std::vector<std::vector<std::int16_t>> planar;
    std::vector<const std::int16_t*> planarPointers;
};

/** A read's output as bits, each channel in turn, and its end position. */
struct PathReadResult
{
    std::vector<std::uint32_t> bits;
    double end = 0.0;
    bool operator==(const PathReadResult&) const = default;
};

enum class PathReadKind
{
    kLooped,
    kLinearMono,
    kPlanar,
};

struct PathReadCase
{
    PathReadKind kind;
    std::uint32_t channels;
    std::int32_t type;
    double start;
    double step;
    std::uint32_t count;
};

PathReadResult ReadOnPathOf(Int16ConversionPath path, const PathReadCase& c, const PathReadSource& source)
{
    EXPECT_TRUE(vyr::SetInt16ConversionPath(path));
    std::vector<std::vector<float>> out(c.channels, std::vector<float>(c.count, -9.0f));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    double position = c.start;
    switch (c.kind)
    {
    case PathReadKind::kLooped:
    {
        // A loop [1000, 3000) whose zone of 900 frames starts at 2100; the fades cross unevenly.
        constexpr std::uint32_t kZone = 900;
        std::vector<float> fadeIn(kZone);
        std::vector<float> fadeOut(kZone);
        for (std::uint32_t i = 0; i < kZone; ++i)
        {
            fadeIn[i] = std::sqrt(static_cast<float>(i) / kZone);
            fadeOut[i] = 1.0f - static_cast<float>(i) / kZone;
        }
        vyr::MemoryPool pool(1 << 16);
        vyr::ReadLoopedInt16(source.Frames(), position, c.count, pointers.data(), c.channels, fadeIn.data(), c.step,
                             fadeOut.data(), 2000, 2100, c.type, pool, kZone);
        break;
    }
    case PathReadKind::kLinearMono:
        position = vyr::ReadLinearMonoInt16(source.Frames(), c.count, pointers[0], c.start, c.step);
        break;
    case PathReadKind::kPlanar:
        vyr::ReadResampledPlanarInt16(source.planarPointers.data(), position, c.count, pointers.data(), c.channels,
                                      c.type, c.step);
        break;
    }
    PathReadResult result;
    result.end = position;
    for (const auto& channel : out)
        for (const float value : channel)
            result.bits.push_back(std::bit_cast<std::uint32_t>(value));
    return result;
}

TEST(SampleReadersPaths, CrossfadeLinearMonoAndPlanarReadsGiveTheSameBitsOnBothPaths)
{
    if (!vyr::CpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor: one path only";
    const PathReadSource sources[] = {PathReadSource(1), PathReadSource(2)};
    const double steps[] = {0.37, 0.999, 1.0, 1.0001, 1.4142, 2.0, 2.7, 4.0, 5.3};
    const std::uint32_t counts[] = {1, 7, 8, 13, 64, 131};
    int compared = 0;
    for (const PathReadKind kind : {PathReadKind::kLooped, PathReadKind::kLinearMono, PathReadKind::kPlanar})
        for (const std::uint32_t channels : {1u, 2u})
            for (const std::int32_t type :
                 {vyr::kInterpolationNearest, vyr::kInterpolationLinear, vyr::kInterpolationCubic})
                for (const double step : steps)
                    for (const std::uint32_t count : counts)
                        for (const bool back : {false, true})
                        {
                            if (kind == PathReadKind::kLinearMono && (channels != 1 || type != vyr::kInterpolationLinear))
                                continue;
                            // The crossfade zone is read forward only, and must hold the whole read.
                            if (kind == PathReadKind::kLooped && (back || step * count > 880.0))
                                continue;
                            const double signedStep = back ? -step : step;
                            const double span = step * static_cast<double>(count);
                            const double start = kind == PathReadKind::kLooped ? 2100.25
                                                 : back                        ? 5.5 + span
                                                                               : 17.75;
                            const PathReadCase c{kind, channels, type, start, signedStep, count};
                            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", " << channels
                                                            << " channels, type " << type << ", step " << signedStep
                                                            << ", " << count << " frames from " << start);
                            const PathReadSource& source = sources[channels - 1];
                            const PathReadResult wide = ReadOnPathOf(Int16ConversionPath::Avx2, c, source);
                            const PathReadResult baseline = ReadOnPathOf(Int16ConversionPath::Baseline, c, source);
                            EXPECT_EQ(wide.end, baseline.end);
                            EXPECT_TRUE(wide.bits == baseline.bits);
                            ++compared;
                        }
    vyr::SetInt16ConversionPath(Int16ConversionPath::Avx2);
    EXPECT_GT(compared, 600);
}
} // namespace

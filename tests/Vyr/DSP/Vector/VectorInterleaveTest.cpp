// Interleaving and deinterleaving for every channel count (each count has its own loop), against
// the frame-by-frame definition, with misaligned channel buffers and guard elements.

#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// Includes no frames at all, fewer frames than a vector holds, and lengths around 8 and 32.
constexpr std::size_t kFrameCounts[] = {0, 1, 3, 7, 8, 31, 32, 33, 1000};
constexpr std::size_t kMaxChannels = 8;
constexpr std::size_t kInterleaveGuard = 4;
// Outside the range of the sample values, which stay within -1 to 1, so a guard that was written
// to cannot pass for an untouched one.
constexpr float kSentinel = -12345.0f;

/** Channel buffers with guard elements on both sides, each starting at a different misalignment. */
struct Channels
{
    // The 3 extra elements make room for the largest start offset. Channel 3 starts at index 7 and
    // still has 4 guards behind its last frame; channel 0 starts at 4 and has 7.
    Channels(std::size_t count, std::size_t frames)
        : storage(count, std::vector<float>(frames + 2 * kInterleaveGuard + 3, kSentinel)), numFrames(frames)
    {
        // The pointers refer into this object's own storage, so a copied Channels would still
        // point at the original's buffers.
        for (std::size_t c = 0; c < count; ++c)
            pointers.push_back(storage[c].data() + kInterleaveGuard + c % 4);
    }

    float At(std::size_t c, std::size_t frame) const { return pointers[c][frame]; }

    // A failed ASSERT leaves this function but not the calling test, which goes on with its next
    // combination.
    void ExpectGuardsUntouched() const
    {
        for (std::size_t c = 0; c < storage.size(); ++c)
            for (std::size_t i = 0; i < storage[c].size(); ++i)
            {
                // Signed, because guards in front of the channel come out negative: channel 1
                // starts at index 5, so index 4 is position -1.
                const auto position = static_cast<std::ptrdiff_t>(i) - (pointers[c] - storage[c].data());
                if (position < 0 || position >= static_cast<std::ptrdiff_t>(numFrames))
                {
                    ASSERT_EQ(storage[c][i], kSentinel) << "channel " << c << " storage index " << i;
                }
            }
    }

    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::size_t numFrames;
};

TEST(VectorInterleave, DeinterleaveReadsFrameByFrameForEveryChannelCount)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t channels = 0; channels <= kMaxChannels; ++channels)
        for (const std::size_t frames : kFrameCounts)
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            // The extra leading element lets the input start one float into the allocation, and
            // keeps the vector non-empty for zero channels or frames.
            std::vector<float> interleaved(channels * frames + 1);
            for (float& v : interleaved)
                v = value(random);
            Channels out(channels, frames);
            vyr::VecDeinterleave(channels, frames, interleaved.data() + 1, out.pointers.data());
            // The definition under test: channel c of frame f is element f * channels + c, here
            // moved by the one leading element.
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < channels; ++c)
                    ASSERT_EQ(out.At(c, f), interleaved[1 + f * channels + c])
                        << "frame " << f << " channel " << c;
            // With zero frames this requires the whole storage to be unchanged.
            out.ExpectGuardsUntouched();
        }
}

TEST(VectorInterleave, InterleaveWritesFrameByFrameForEveryChannelCount)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t channels = 0; channels <= kMaxChannels; ++channels)
        for (const std::size_t frames : kFrameCounts)
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            Channels in(channels, frames);
            for (std::size_t c = 0; c < channels; ++c)
                for (std::size_t f = 0; f < frames; ++f)
                    in.pointers[c][f] = value(random);
            // One sentinel on either side of the output, which again starts one float into the
            // allocation.
            std::vector<float> interleaved(channels * frames + 2, kSentinel);
            // Builds an array of pointers to const by copying, since float** does not convert to
            // const float**.
            std::vector<const float*> sources(in.pointers.begin(), in.pointers.end());
            vyr::VecInterleave(channels, frames, sources.data(), interleaved.data() + 1);
            EXPECT_EQ(interleaved.front(), kSentinel);
            EXPECT_EQ(interleaved.back(), kSentinel);
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < channels; ++c)
                    ASSERT_EQ(interleaved[1 + f * channels + c], in.At(c, f))
                        << "frame " << f << " channel " << c;
        }
}

TEST(VectorInterleave, SixChannelsOfThreeFrames)
{
    std::array<float, 18> interleaved{};
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = static_cast<float>(i);
    std::array<std::array<float, 3>, 6> channels{};
    std::array<float*, 6> pointers{};
    for (std::size_t c = 0; c < 6; ++c)
        pointers[c] = channels[c].data();
    // Each input value is its own index, frame * 6 + channel, so channel 5 of frame 2 must be 17.
    vyr::VecDeinterleave(6, 3, interleaved.data(), pointers.data());
    EXPECT_EQ(channels[0], (std::array<float, 3>{0.0f, 6.0f, 12.0f}));
    EXPECT_EQ(channels[5], (std::array<float, 3>{5.0f, 11.0f, 17.0f}));
}

/** Runs the test body on each 16-bit path this processor has, restoring the start-up choice. */
class Int16Paths : public testing::Test
{
  protected:
    // Runs even when an ASSERT ends the test body early, so the path selected last does not carry
    // over into later tests.
    void TearDown() override
    {
        vyr::InitInt16Conversion();
        vyr::SetInt16ConversionPath(vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2
                                                           : vyr::Int16ConversionPath::Baseline);
    }

    // Baseline comes first and is tested on any processor. The AVX2 path is added just where the
    // processor can execute it.
    static std::vector<vyr::Int16ConversionPath> AvailablePaths()
    {
        std::vector<vyr::Int16ConversionPath> paths{vyr::Int16ConversionPath::Baseline};
        if (vyr::CpuSupportsAvx2())
            paths.push_back(vyr::Int16ConversionPath::Avx2);
        return paths;
    }
};

TEST_F(Int16Paths, DeinterleaveToFloatScalesEveryChannelCount)
{
    std::mt19937 random(9);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (const auto path : AvailablePaths())
    {
        // If the path were refused, the checks below would run on another path while reporting
        // this one.
        ASSERT_TRUE(vyr::SetInt16ConversionPath(path));
        for (std::size_t channels = 0; channels <= kMaxChannels; ++channels)
            for (const std::size_t frames : kFrameCounts)
            {
                SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", " << channels
                                                << " channels, " << frames << " frames");
                std::vector<std::int16_t> interleaved(channels * frames + 1);
                for (std::int16_t& v : interleaved)
                    v = static_cast<std::int16_t>(value(random));
                Channels out(channels, frames);
                // The pointers come first and the counts last here, while VecDeinterleave takes
                // the counts first.
                vyr::VecDeinterleaveInt16ToFloat(interleaved.data() + 1, out.pointers.data(), channels,
                                                 frames);
                // Dividing by 32768, a power of two, is exact for 16-bit values, so equality can
                // be required: -32768 gives -1 and 16384 gives 0.5.
                for (std::size_t f = 0; f < frames; ++f)
                    for (std::size_t c = 0; c < channels; ++c)
                        ASSERT_EQ(out.At(c, f),
                                  static_cast<float>(interleaved[1 + f * channels + c]) / 32768.0f)
                            << "frame " << f << " channel " << c;
                out.ExpectGuardsUntouched();
            }
    }
}
} // namespace

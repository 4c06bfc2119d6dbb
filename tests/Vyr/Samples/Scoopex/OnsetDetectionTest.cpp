// Transient detection: frame sizes by rate, short samples, and clicks found where they are.
#include "LoopTestSupport.h"

#include "Vyr/Samples/Scoopex/OnsetDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using vyr::Scoopex::DetectOnsets;
using vyr::Scoopex::Onset;
using vyr::Scoopex::OnsetFrameSize;

// The frame size grows in powers of two with the rate, which keeps a frame between about 5.3 and
// 5.8 ms for these four rates.
TEST(OnsetDetection, FrameSizeByRate)
{
    EXPECT_EQ(OnsetFrameSize(22050), 128u);
    EXPECT_EQ(OnsetFrameSize(44100), 256u);
    EXPECT_EQ(OnsetFrameSize(48000), 256u);
    EXPECT_EQ(OnsetFrameSize(96000), 512u);
}

TEST(OnsetDetection, ShortSampleAndSilenceGiveNoOnsets)
{
    // 255 frames are one short of the 256-frame analysis size at 44.1 kHz, so even the spike at
    // 100 yields nothing.
    std::vector<float> shortSample(255, 0.5f);
    shortSample[100] = 1.0f;
    const float* channels[] = {shortSample.data()};
    // The list starts with an entry to show that detection clears old results, also when the
    // sample is too short.
    std::vector<Onset> onsets{{1, 1.0f}};
    DetectOnsets(44100, 1, 255, channels, onsets, 75.0f);
    EXPECT_TRUE(onsets.empty());
    std::vector<float> silence(44100, 0.0f);
    channels[0] = silence.data();
    DetectOnsets(44100, 1, 44100, channels, onsets, 75.0f);
    EXPECT_TRUE(onsets.empty());
}

TEST(OnsetDetection, ClicksAreFoundWithinOneFineHop)
{
    const std::vector<std::uint32_t> clicks = {11025, 22050, 33075, 44100, 55125};
    std::vector<float> left(66150, 0.0f);
    // Clicks stand a quarter of a second apart, start at their full 0.8 and alternate in sign
    // while they decay; the last one ends well within the 66,150 frames.
    for (const std::uint32_t at : clicks)
        for (std::uint32_t i = 0; i < 400; ++i)
            left[at + i] = 0.8f * std::exp(-static_cast<float>(i) / 60.0f) * ((i % 2) != 0u ? -1.0f : 1.0f);
    std::vector<float> right(left.size(), 0.0f);
    const float* channels[] = {left.data(), right.data()};
    std::vector<Onset> onsets;
    DetectOnsets(44100, 2, static_cast<std::uint32_t>(left.size()), channels, onsets, 75.0f);
    const std::uint32_t fineHop = 16;
    for (const std::uint32_t at : clicks)
    {
        // The tolerance is added on both sides because the positions are unsigned and a
        // subtraction could wrap. A click at 11025 accepts 11009 to 11041.
        const bool found = std::any_of(onsets.begin(), onsets.end(), [&](const Onset& onset)
                                       { return onset.position + fineHop >= at && onset.position <= at + fineHop; });
        EXPECT_TRUE(found) << at;
    }
    float strongest = 0.0f;
    for (const Onset& onset : onsets)
        strongest = std::max(strongest, onset.strength);
    // Strengths are relative to the strongest onset, which is exactly 1.
    EXPECT_EQ(strongest, 1.0f);
    // A silent right channel changes nothing.
    std::vector<Onset> mono;
    DetectOnsets(44100, 1, static_cast<std::uint32_t>(left.size()), channels, mono, 75.0f);
    ASSERT_EQ(mono.size(), onsets.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        EXPECT_EQ(mono[i].position, onsets[i].position);
}
} // namespace

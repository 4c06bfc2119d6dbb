// The studio limiter through the headless host and the built bundle: the demo state playing a sine made loud
// (its program at gain 8), rendered at 48 kHz without an insert and with a "BrickwallLimiter" (threshold
// -12 dB, margin -1 dB) in the first part's inserts, at Mix 1 and at Mix 0. Limited, no sample passes the
// margin's level though the dry render goes far above it; at Mix 0 the render is the dry one delayed by the
// limiter's fixed 262 samples. States naming the older limiter, the maximizer and Zarnel load and play them,
// each measured.
#include "SineInsertRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::size_t kStudioLimiterDelay = 262;

/** Loud: the program at gain 8 and the note at full velocity. */
std::vector<std::uint8_t> StudioLimiterState(const std::string& insert)
{
    return SineStateWithInsert(insert, "1.9952623");
}

class StudioLimiterEndToEndTest : public SineInsertRenderTest
{
  protected:
    StudioLimiterEndToEndTest() : SineInsertRenderTest("vyr-limiter-e2e-", 0x7F) {}
};

TEST_F(StudioLimiterEndToEndTest, NoSamplePassesTheMarginAndMixZeroIsTheDryDelayed)
{
    const auto limiter = [](const char* mix)
    {
        return std::string("<BrickwallLimiter Name=\"Studio Limiter\" Threshold=\"-12\" Margin=\"-1\" "
                           "Release=\"100\" Mix=\"") +
               mix + "\"/>";
    };
    const std::vector<float> dry = Render(StudioLimiterState(""), "dry");
    const std::vector<float> limited = Render(StudioLimiterState(limiter("1")), "limited");
    const std::vector<float> passed = Render(StudioLimiterState(limiter("0")), "passed");
    ASSERT_GE(dry.size(), 60000u);
    ASSERT_EQ(limited.size(), dry.size());
    ASSERT_EQ(passed.size(), dry.size());

    const float margin = std::pow(10.0f, -1.0f / 20.0f);
    float dryPeak = 0.0f;
    float limitedPeak = 0.0f;
    for (std::size_t n = 0; n < dry.size(); ++n)
    {
        dryPeak = std::max(dryPeak, std::abs(dry[n]));
        limitedPeak = std::max(limitedPeak, std::abs(limited[n]));
    }
    ASSERT_GT(dryPeak, 1.4f * margin) << "the notes play loud";
    EXPECT_LE(limitedPeak, margin * 1.0001f);
    EXPECT_GT(limitedPeak, margin * 0.95f) << "the peaks sit at the margin";

    float largest = 0.0f;
    for (std::size_t n = kStudioLimiterDelay; n < dry.size(); ++n)
        largest = std::max(largest, std::abs(passed[n] - dry[n - kStudioLimiterDelay]));
    EXPECT_LT(largest, 1e-5f);
    for (std::size_t n = 0; n < kStudioLimiterDelay; ++n)
        EXPECT_EQ(passed[n], 0.0f) << n;
}
} // namespace
} // namespace vyr::host

namespace vyr::host
{
namespace
{
float LimiterSettledPeak(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (std::size_t n = static_cast<std::size_t>(0.3 * kSampleRate);
         n < static_cast<std::size_t>(0.9 * kSampleRate); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}

TEST_F(StudioLimiterEndToEndTest, TheOlderLimiterTheMaximizerAndZarnelLoadAndPlay)
{
    const std::vector<float> dry = Render(StudioLimiterState(""), "dry");
    ASSERT_GT(LimiterSettledPeak(dry), 0.4f) << "the held note stands above the thresholds below";

    // The older limiter: the make-up of Ceiling / Threshold brings each limited peak to the ceiling.
    const std::vector<float> older =
        Render(StudioLimiterState("<Limiter Name=\"Limiter\" Gain=\"2\" Threshold=\"0.5\" Release=\"0.05\" "
                                  "Ceiling=\"0.4\" Mix=\"1\"/>"),
               "older");
    EXPECT_NEAR(LimiterSettledPeak(older), 0.4f, 0.02f);

    // The maximizer raises the settled peaks towards its ceiling and no further.
    const std::vector<float> maximized = Render(
        StudioLimiterState("<Maximizer Name=\"Maximizer\" Threshold=\"-12\" Ceiling=\"-3\" Lookahead=\"2\" "
                           "Release=\"50\"/>"),
        "maximized");
    EXPECT_LE(LimiterSettledPeak(maximized), std::pow(10.0f, -3.0f / 20.0f) * 1.01f);
    EXPECT_GT(LimiterSettledPeak(maximized), LimiterSettledPeak(dry) * 1.1f);

    // Zarnel levels the loud sine down by several dB.
    const std::vector<float> levelled =
        Render(StudioLimiterState("<LA2A Name=\"Zarnel\" Compression=\"80\" Makeup=\"23\"/>"), "levelled");
    ASSERT_EQ(levelled.size(), dry.size());
    for (float x : levelled)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_LT(LimiterSettledPeak(levelled), 0.5f * LimiterSettledPeak(dry));
    EXPECT_GT(LimiterSettledPeak(levelled), 0.01f) << "and is still heard";
}
} // namespace
} // namespace vyr::host

// The compressor-expander through the headless host and the built bundle: the demo state with its noise
// replaced by a sine (an FM oscillator with operator A alone), its program louder, renders A4 held for a
// second three times: without an insert, and with a "CompExp" (threshold -20 dB, ratio 4) in the first part's
// inserts at Mix 1 and at Mix 0. Once the attack has settled, the compressed level follows the compression
// law for the level measured without the insert, and Mix 0 is the dry sound delayed by the look-ahead. A
// state naming the feedback compressor loads and plays it too.
#include "SineInsertRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The look-ahead at 48 kHz: a line of 48 samples delays by 47. */
constexpr std::size_t kLookAheadSamples = 47;

/** The demo state playing a sine, its program louder (gain 4) so that the sine stands well above the
    threshold, with `insert` (when given) in the first part's insert chain. */
std::vector<std::uint8_t> CompExpState(const std::string& insert)
{
    return SineStateWithInsert(insert, "1.9952623");
}

double RmsDb(const std::vector<float>& out, double fromSeconds, double toSeconds)
{
    double sum = 0.0;
    const auto from = static_cast<std::size_t>(fromSeconds * kSampleRate);
    const auto to = static_cast<std::size_t>(toSeconds * kSampleRate);
    for (std::size_t n = from; n < to; ++n)
        sum += static_cast<double>(out[n]) * out[n];
    return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

class CompExpEndToEndTest : public SineInsertRenderTest
{
  protected:
    CompExpEndToEndTest() : SineInsertRenderTest("vyr-compexp-e2e-", 0x64) {}
};

TEST_F(CompExpEndToEndTest, TheSettledLevelFollowsTheLawAndMixZeroIsTheDryDelayed)
{
    // Times of 100 ms let the detector average the sine's square over many of its cycles.
    const std::string compExp =
        "<CompExp Name=\"Leveller\" CompThreshold=\"-20\" CompRatio=\"4\" CompAttack=\"100\" "
        "CompRelease=\"100\" Mix=\"%\"/>";
    const auto withMix = [&](const char* mix)
    {
        std::string insert = compExp;
        insert.replace(insert.find('%'), 1, mix);
        return insert;
    };
    const std::vector<float> dry = Render(CompExpState(""), "dry");
    const std::vector<float> wet = Render(CompExpState(withMix("1")), "mix1");
    const std::vector<float> passed = Render(CompExpState(withMix("0")), "mix0");
    ASSERT_GE(dry.size(), 60000u);
    ASSERT_EQ(wet.size(), dry.size());
    ASSERT_EQ(passed.size(), dry.size());

    // The part plays at unity after its inserts (gain 1, centred): the level the detector reads is the dry
    // one.
    const double input = RmsDb(dry, 0.6, 0.9);
    ASSERT_GT(input, -15.0) << "the sine stands well above the threshold";
    const double expected = -20.0 + (input + 20.0) / 4.0;
    EXPECT_NEAR(RmsDb(wet, 0.6, 0.9), expected, 0.25) << "input " << input << " dB";

    float largest = 0.0f;
    for (std::size_t n = kLookAheadSamples; n < dry.size(); ++n)
        largest = std::max(largest, std::abs(passed[n] - dry[n - kLookAheadSamples]));
    EXPECT_LT(largest, 1e-5f);
    for (std::size_t n = 0; n < kLookAheadSamples; ++n)
        EXPECT_EQ(passed[n], 0.0f) << n;
}
} // namespace
} // namespace vyr::host

namespace vyr::host
{
namespace
{
TEST_F(CompExpEndToEndTest, AStateNamingTheFeedbackCompressorLoadsAndPlaysItQuieter)
{
    const std::vector<float> dry = Render(CompExpState(""), "dry");
    const std::vector<float> wet = Render(
        CompExpState("<FeedbackCompressor Name=\"Feedback\" Threshold=\"-30\" Ratio=\"8\" Makeup=\"0\"/>"),
        "feedback");
    ASSERT_EQ(wet.size(), dry.size());
    for (float x : wet)
        ASSERT_TRUE(std::isfinite(x));
    // Well above its threshold the sine comes out several dB lower.
    EXPECT_LT(RmsDb(wet, 0.6, 0.9), RmsDb(dry, 0.6, 0.9) - 6.0);
    EXPECT_GT(RmsDb(wet, 0.6, 0.9), -60.0) << "and is still heard";
}
} // namespace
} // namespace vyr::host

// The grain shifter through the headless host and the built bundle at 48 kHz: the demo state playing a sine
// (A4) renders a held note without an insert and with a "Shifter" an octave up (Detune 12, Mix 1) in the
// first part's inserts. The shifted render's fundamental is twice the plain one's, and its sound starts about
// one grain (the default 20 ms) later.
#include "SineInsertRender.h"

#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr double kGrainSamples = 960.0; // 20 ms at 48 kHz

class ShifterEndToEndTest : public SineInsertRenderTest
{
  protected:
    ShifterEndToEndTest() : SineInsertRenderTest("vyr-shifter-e2e-", 0x64) {}
};

/** The first sample whose level reaches a tenth of the render's peak. */
std::size_t TenthOfPeakOnset(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::abs(x));
    for (std::size_t n = 0; n < out.size(); ++n)
        if (std::abs(out[n]) >= 0.1f * peak)
            return n;
    return out.size();
}

TEST_F(ShifterEndToEndTest, AnOctaveUpOneGrainLater)
{
    const std::vector<float> plain = Render(SineStateWithInsert("", "1"), "plain");
    const std::vector<float> shifted =
        Render(SineStateWithInsert("<Shifter Name=\"Shifter\" Detune=\"12\" Mix=\"1\"/>", "1"), "shifted");
    ASSERT_GE(plain.size(), 48000u);
    ASSERT_EQ(shifted.size(), plain.size());

    const auto plainHertz = vyr::test::ZeroCrossingHertz(plain, 12000, 24000, kSampleRate);
    const auto shiftedHertz = vyr::test::ZeroCrossingHertz(shifted, 12000, 24000, kSampleRate);
    ASSERT_TRUE(plainHertz.has_value());
    ASSERT_TRUE(shiftedHertz.has_value());
    EXPECT_NEAR(*plainHertz, 440.0, 440.0 * 0.005);
    EXPECT_NEAR(*shiftedHertz, 2.0 * *plainHertz, 2.0 * *plainHertz * 0.005);

    const auto lag = static_cast<double>(TenthOfPeakOnset(shifted)) - static_cast<double>(TenthOfPeakOnset(plain));
    EXPECT_GT(lag, 0.4 * kGrainSamples);
    EXPECT_LT(lag, 1.5 * kGrainSamples);
}
} // namespace
} // namespace vyr::host

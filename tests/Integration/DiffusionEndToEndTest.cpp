// The diffusion effect through the headless host at 48 kHz, as a user renders it: a short sine burst played
// one second in, into a part whose inserts hold a "Diffusion" at Mix 1, keeps the energy of the render with the
// effect bypassed (an all-pass chain, heard to its end in an 8 s tail) while its peak comes later and lower.
#include "SineInsertRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
class DiffusionEndToEndTest : public SineInsertRenderTest
{
  protected:
    DiffusionEndToEndTest() : SineInsertRenderTest("vyr-diffusion-e2e-", 100) {}

    std::vector<float> RenderBurst(const std::vector<std::uint8_t>& state, const std::string& name)
    {
        return Render(state, name, WriteA4BurstMidi(folder), "8");
    }
};

double BurstEnergy(const std::vector<float>& x)
{
    return std::inner_product(x.begin(), x.end(), x.begin(), 0.0);
}

std::size_t BurstPeakAt(const std::vector<float>& x)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > std::fabs(x[at]))
            at = n;
    return at;
}

TEST_F(DiffusionEndToEndTest, AnAllpassChainKeepsTheEnergyAndSmearsThePeak)
{
    const std::string insert = "<Diffusion Name=\"Diffusion\" Bypass=\"%\" Diffusion=\"0.618\" "
                               "DiffusionStart=\"5\" Mix=\"1\"/>";
    auto withBypass = [&](const char* bypass)
    {
        std::string text = insert;
        text.replace(text.find('%'), 1, bypass);
        return text;
    };
    const std::vector<float> dry = RenderBurst(SineStateWithInsert(withBypass("1"), "1"), "bypassed");
    const std::vector<float> wet = RenderBurst(SineStateWithInsert(withBypass("0"), "1"), "diffused");
    ASSERT_GE(dry.size(), 48000u * 8u);
    ASSERT_EQ(wet.size(), dry.size());
    ASSERT_GT(BurstEnergy(dry), 1e-3) << "the burst is heard";
    // The demo's noise differs from render to render; the sine burst renders the same every time.
    ASSERT_EQ(RenderBurst(SineStateWithInsert(withBypass("1"), "1"), "again"), dry);
    EXPECT_NEAR(10.0 * std::log10(BurstEnergy(wet) / BurstEnergy(dry)), 0.0, 0.1);
    EXPECT_GT(BurstPeakAt(wet), BurstPeakAt(dry)) << "the peak comes later";
    EXPECT_LT(std::fabs(wet[BurstPeakAt(wet)]), std::fabs(dry[BurstPeakAt(dry)])) << "and lower";
}
} // namespace
} // namespace vyr::host

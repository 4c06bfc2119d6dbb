// The ten-section cascade: silent until designed, identity sections pass their input, and the factored-out
// gain keeps a plain one-section design's response.
#include "Vyr/DSP/TenSectionCascade.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using vyr::BiquadDesign;
using vyr::TenSectionCascade;

TEST(TenSectionCascadeTest, ClearedIdentityAndGain)
{
    TenSectionCascade cascade;
    cascade.Clear();
    std::vector<float> buffer{0.3f, -0.7f, 1.0f};
    cascade.Process(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, (std::vector<float>{0.0f, 0.0f, 0.0f})) << "cleared: gain 0";

    std::array<BiquadDesign, TenSectionCascade::kSections> designs{};
    cascade.SetCoefficients(designs);
    buffer = {0.3f, -0.7f, 1.0f};
    cascade.Process(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, (std::vector<float>{0.3f, -0.7f, 1.0f})) << "identity sections";

    // One section 2 + z^-1 over 1 - 0.5 z^-1 (b0 factored out), nine identities scaled by 0.5 each.
    designs[0] = BiquadDesign{2.0, 1.0, 0.0, 1.0, -0.5, 0.0};
    for (std::size_t k = 1; k < designs.size(); ++k)
        designs[k] = BiquadDesign{0.5, 0.0, 0.0, 1.0, 0.0, 0.0};
    cascade.SetCoefficients(designs);
    cascade.Reset();
    std::vector<float> impulse(4, 0.0f);
    impulse[0] = 1.0f;
    cascade.Process(impulse.data(), impulse.size());
    const float g = 2.0f / 512.0f;
    // h = 2, 2, 1, 0.5 for the plain section.
    EXPECT_FLOAT_EQ(impulse[0], 2.0f / 512.0f * 1.0f);
    EXPECT_FLOAT_EQ(impulse[1], g * 1.0f);
    EXPECT_FLOAT_EQ(impulse[2], g * 0.5f);
    EXPECT_FLOAT_EQ(impulse[3], g * 0.25f);
}
} // namespace

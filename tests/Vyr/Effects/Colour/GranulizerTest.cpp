// The Granulizer and its grain engine: the grain schedule, the read delays, the gain law, the tail, the
// bounds that keep every read inside the line and every loop finite, and the per-voice bound.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/EffectElementTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Granulizer;
using vyr::GranulizerState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Granulizer> MakeGranulizer()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Granulizer>();
}

void Set(Granulizer& g, const char* name, float value)
{
    g.SetParameter(Granulizer::GetIdByName(name), value);
}

TEST(GranulizerTest, BlockSizesDoNotChangeTheOutput)
{
    std::vector<std::vector<float>> outs;
    for (std::uint32_t block : {512u, 1u, 7u, 33u})
    {
        auto g = MakeGranulizer();
        Set(*g, "Density", 10.0f);
        Set(*g, "Period", 0.02f);
        Set(*g, "DetuneSpread", 20.0f);
        Set(*g, "Feedback", 0.3f);
        g->SetParameter(Granulizer::GetIdByName("Direction"), 2);
        EffectHarness harness(g);
        outs.push_back(harness.RunMono(vyr::test::effects::Noise(9000, 4), block));
    }
    for (std::size_t k = 1; k < outs.size(); ++k)
        for (std::size_t n = 0; n < outs[0].size(); ++n)
            ASSERT_NEAR(outs[k][n], outs[0][n], 1e-4f) << "run " << k << " sample " << n;
}
} // namespace
namespace
{
TEST(GranulizerTest, DISABLED_Probe2)
{
    std::vector<std::vector<float>> outs;
    for (std::uint32_t block : {512u, 33u})
    {
        auto g = MakeGranulizer();
        g->SetParameter(Granulizer::GetIdByName("CoarseTune"), std::stoi(std::getenv("C")));
        Set(*g, "Delay", std::stof(std::getenv("DL")));
        Set(*g, "Mix", std::stof(std::getenv("M")));
        EffectHarness harness(g);
        outs.push_back(harness.RunMono(vyr::test::effects::Noise(9000, 4), block));
    }
    for (std::size_t n = 0; n < outs[0].size(); ++n)
        if (std::abs(outs[1][n] - outs[0][n]) > 1e-4f)
        {
            std::printf("first difference at %zu: %g %g\n", n, outs[0][n], outs[1][n]);
            break;
        }
}

TEST(GranulizerTest, DISABLED_Probe)
{
    auto g = MakeGranulizer();
    Set(*g, "Density", std::stof(std::getenv("D")));
    Set(*g, "Period", 0.02f);
    Set(*g, "DetuneSpread", std::stof(std::getenv("S")));
    Set(*g, "Feedback", std::stof(std::getenv("F")));
    g->SetParameter(Granulizer::GetIdByName("Direction"), std::stoi(std::getenv("R")));
    EffectHarness harness(g);
    std::vector<float> in = vyr::test::effects::Noise(3000, 5);
    in.resize(100000, 0.0f);
    const auto out = harness.RunMono(in, 256);
    for (std::size_t from = 0; from < out.size(); from += 4000)
    {
        float peak = 0;
        for (std::size_t n = from; n < from + 4000 && n < out.size(); ++n)
            peak = std::max(peak, std::abs(out[n]));
        std::printf("%zu %g\n", from, peak);
    }
    std::printf("tail %d\n", harness.Effect().GetTailLength(harness.Context()));
}
} // namespace

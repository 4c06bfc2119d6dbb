// The dynamic analyser's level distribution: zeros in bin 0, full scale in the top bin, the first refresh's
// blend, fractional ranges, a bin-count change between blocks, reset and clone, and the faults mended: a
// sample that is not a number, rates below 10 Hz, and bin-count changes without allocation.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/Analysis/DynamicAnalyzer.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace dynamic_analyzer_test
{
using vyr::DynamicAnalyzer;
using vyr::LevelHistogram;
using vyr::test::effects::EffectHarness;

std::shared_ptr<DynamicAnalyzer> MakeAnalyzer(float range = 96.0f)
{
    vyr::RegisterEffectElementTypes();
    auto analyzer = std::make_shared<DynamicAnalyzer>();
    analyzer->SetParameter(DynamicAnalyzer::GetRangeDecibelsId(), range);
    return analyzer;
}

const LevelHistogram& Histogram(EffectHarness& harness)
{
    return harness.LiveState<DynamicAnalyzer::State>().histogram;
}

TEST(DynamicAnalyzerTest, ZerosCountInTheBottomBinAndFullScaleInTheTop)
{
    auto analyzer = MakeAnalyzer();
    EffectHarness harness(analyzer, vyr::ChannelLayout::Stereo, 44100.0f);
    harness.Run({std::vector<float>(1000, 0.0f)});
    EXPECT_EQ(Histogram(harness).GetBinCount(), 96u);
    EXPECT_EQ(Histogram(harness).GetCounts()[0], 1001u) << "silence is -200 dB";

    std::vector<float> square(1000);
    for (std::size_t n = 0; n < square.size(); ++n)
        square[n] = n % 2 == 0 ? 1.0f : (n % 3 == 0 ? -1.5f : -1.0f);
    harness.Run({square});
    EXPECT_EQ(Histogram(harness).GetCounts()[95], 1001u) << "full scale and above";
    EXPECT_EQ(Histogram(harness).GetPosition(), 2000u);
    EXPECT_EQ(Histogram(harness).GetTotal(), 96u + 2000u);
}

TEST(DynamicAnalyzerTest, TheFirstRefreshBlendsTowardsTheCounts)
{
    auto analyzer = MakeAnalyzer();
    EffectHarness harness(analyzer, vyr::ChannelLayout::Mono, 44100.0f);
    EXPECT_EQ(Histogram(harness).GetPeriod(), 4410u);
    // A sine at -6 dB peak, 4410 samples and one more: the refresh runs before the last one counts.
    std::vector<float> sine(4411);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * static_cast<double>(n) / 44100.0));
    std::vector<float> counted(sine.begin(), sine.end() - 1);
    harness.RunMono(counted, 490);
    std::vector<std::uint32_t> counts(Histogram(harness).GetCounts(), Histogram(harness).GetCounts() + 96);
    const double total = Histogram(harness).GetTotal();
    // Prepare made 100 bins of 0.01; the first block kept 96 of them.
    std::vector<float> prior(Histogram(harness).GetDistribution(), Histogram(harness).GetDistribution() + 96);
    EXPECT_FLOAT_EQ(prior[0], 0.01f);
    harness.RunMono({sine.back()}, 1);
    const double f = std::pow(10.0, -0.01);
    const float* distribution = Histogram(harness).GetDistribution();
    for (std::size_t k = 0; k < 96; ++k)
        EXPECT_NEAR(distribution[k], prior[k] * f + counts[k] * (1.0 - f) / total, 1e-7) << "bin " << k;
    EXPECT_NEAR(std::accumulate(distribution, distribution + 96, 0.0), 0.96 * f + (1.0 - f), 1e-5)
        << "the counts' share is whole";
    EXPECT_EQ(Histogram(harness).GetPosition(), 1u);
}

TEST(DynamicAnalyzerTest, RangesAndBinCountChanges)
{
    auto analyzer = MakeAnalyzer(96.5f);
    EffectHarness harness(analyzer, vyr::ChannelLayout::Mono, 48000.0f);
    harness.RunMono(std::vector<float>(64, 0.1f));
    EXPECT_EQ(Histogram(harness).GetBinCount(), 97u);
    EXPECT_FLOAT_EQ(Histogram(harness).GetMinDecibels(), -96.5f);

    analyzer->SetParameter(DynamicAnalyzer::GetRangeDecibelsId(), 96.0f);
    harness.RunMono(std::vector<float>(4900, 0.1f));
    ASSERT_GT(Histogram(harness).GetPosition(), 0u);
    std::vector<float> before(Histogram(harness).GetDistribution(),
                              Histogram(harness).GetDistribution() + 96);
    // 96 to 100 between blocks: every count restarts, the distribution keeps its bins and adds 0.01 each.
    analyzer->SetParameter(DynamicAnalyzer::GetRangeDecibelsId(), 100.0f);
    harness.RunMono({0.0f}, 1);
    const LevelHistogram& h = Histogram(harness);
    EXPECT_EQ(h.GetBinCount(), 100u);
    EXPECT_EQ(h.GetPosition(), 1u);
    EXPECT_EQ(h.GetCounts()[0], 2u) << "restarted at 1, then one silent sample";
    EXPECT_EQ(h.GetCounts()[50], 1u);
    for (std::size_t k = 0; k < 96; ++k)
        EXPECT_EQ(h.GetDistribution()[k], before[k]) << k;
    for (std::size_t k = 96; k < 100; ++k)
        EXPECT_FLOAT_EQ(h.GetDistribution()[k], 0.01f) << k;
}

TEST(DynamicAnalyzerTest, ResetKeepsTheDistributionAndACloneStartsFresh)
{
    auto analyzer = MakeAnalyzer();
    EffectHarness harness(analyzer, vyr::ChannelLayout::Mono, 48000.0f);
    harness.RunMono(std::vector<float>(9700, 0.25f));
    std::vector<float> before(Histogram(harness).GetDistribution(),
                              Histogram(harness).GetDistribution() + 96);
    analyzer->ResetState();
    EXPECT_EQ(Histogram(harness).GetPosition(), 0u);
    EXPECT_EQ(Histogram(harness).GetTotal(), 96u);
    harness.RunMono(std::vector<float>(100, 0.25f));
    EXPECT_EQ(
        std::vector<float>(Histogram(harness).GetDistribution(), Histogram(harness).GetDistribution() + 96),
        before)
        << "until the next refresh";

    vyr::MemoryPool pool(8192);
    const auto* clone =
        static_cast<DynamicAnalyzer::State*>(harness.LiveState<DynamicAnalyzer::State>().Clone(pool));
    EXPECT_EQ(clone->histogram.GetBinCount(), 100u);
    EXPECT_EQ(clone->histogram.GetPeriod(), 4096u);
    EXPECT_FLOAT_EQ(clone->histogram.GetDistribution()[7], 0.01f);
    EXPECT_EQ(clone->histogram.GetDecaySamples(), 0.0f) << "no smoothing until the first block";
}

TEST(DynamicAnalyzerTest, NonFiniteSamplesSlowRatesAndBinChangesAreSafe)
{
    // A sample that is not a number has no level: it counts in bin 0 instead of indexing anywhere.
    LevelHistogram histogram;
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         0.5f};
    histogram.AddSamples(odd, 3);
    EXPECT_EQ(histogram.GetCounts()[0], 3u);
    EXPECT_EQ(histogram.GetCounts()[93], 2u) << "-6 dB over -100..0";

    // Below 10 Hz a tenth of a second is no sample: the period stays one, and counting goes on.
    auto slow = MakeAnalyzer();
    EffectHarness harness(slow, vyr::ChannelLayout::Mono, 8.0f);
    EXPECT_EQ(Histogram(harness).GetPeriod(), 1u);
    harness.RunMono(std::vector<float>(20, 0.5f));
    EXPECT_EQ(Histogram(harness).GetPosition(), 1u);

    // The bin count moves within room reserved from the start: no allocation while playing.
    auto analyzer = MakeAnalyzer();
    EffectHarness playing(analyzer, vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<std::vector<float>> input{std::vector<float>(64, 0.5f)};
    playing.Run(input);
    auto& state = playing.LiveState<DynamicAnalyzer::State>();
    float* channels[] = {const_cast<float*>(input[0].data())};
    bool silent = false;
    {
        vyr::test::ScopedAllocationCheck check;
        for (const float range : {144.0f, 48.0f, 500.0f, 120.0f})
        {
            analyzer->SetParameter(DynamicAnalyzer::GetRangeDecibelsId(), range);
            analyzer->Process(playing.Context(), state, 64, channels, silent);
        }
    }
    EXPECT_EQ(state.histogram.GetBinCount(), 120u);
    analyzer->SetParameter(DynamicAnalyzer::GetRangeDecibelsId(), 500.0f);
    analyzer->Process(playing.Context(), state, 64, channels, silent);
    EXPECT_EQ(state.histogram.GetBinCount(), LevelHistogram::kMaxBins) << "a value beyond the range is held";
}
} // namespace dynamic_analyzer_test

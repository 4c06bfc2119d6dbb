#include "Vyr/DSP/Convolution/ConvolutionEngine.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
using vyr::ConvolutionEngine;
using vyr::ConvolutionSegment;

std::vector<float> ConvEngineNoise(std::size_t n, unsigned seed, float decay = 0.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = dist(generator) * std::exp(-decay * static_cast<float>(i));
    return values;
}

/** Direct time-domain convolution in double precision: the reference. */
std::vector<double> ConvEngineReference(const std::vector<float>& x, const std::vector<float>& h, std::size_t n)
{
    std::vector<double> y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < h.size() && k <= i; ++k)
            y[i] += static_cast<double>(h[k]) * x[i - k];
    return y;
}

/** Error energy relative to the reference's, in dB. */
double ConvEngineErrorDb(const std::vector<float>& got, const std::vector<double>& want)
{
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i)
    {
        error += (got[i] - want[i]) * (got[i] - want[i]);
        energy += want[i] * want[i];
    }
    return 10.0 * std::log10(std::max(error, 1e-300) / energy);
}

/** Plays x through the engine in blocks of `block` (mono, or the same signal on every channel). */
std::vector<std::vector<float>> ConvEnginePlay(ConvolutionEngine& engine, const std::vector<float>& x,
                                               std::size_t block, bool inPlace = true)
{
    const std::uint32_t channels = engine.GetNumChannels();
    std::vector<std::vector<float>> out(channels, std::vector<float>(x.size()));
    std::vector<std::vector<float>> in(channels, x);
    std::vector<float*> outPointers(channels);
    std::vector<const float*> inPointers(channels);
    for (std::size_t off = 0; off < x.size(); off += block)
    {
        const auto n = static_cast<std::uint32_t>(std::min(block, x.size() - off));
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            if (inPlace)
                std::copy_n(x.data() + off, n, out[c].data() + off);
            outPointers[c] = out[c].data() + off;
            inPointers[c] = inPlace ? outPointers[c] : in[c].data() + off;
        }
        engine.Process(outPointers.data(), inPointers.data(), n);
    }
    return out;
}

TEST(ConvolutionEngine, GrowingPlanOfTheConvolverForLongResponses)
{
    // minOrder 8, maxOrder 15, threadOrder 11, limitInline: the tail starts at 65536 on a worker.
    const auto plan = vyr::MakeGrowingConvolutionPlan(100000, 8, 15, 11, 0, true);
    const std::vector<std::vector<std::uint32_t>> want = {
        {0, 0, 256, 256, 0},      {1, 256, 256, 256, 0},      {1, 512, 512, 512, 0}, {1, 1024, 1024, 1024, 0},
        {1, 2048, 63488, 2048, 0}, {1, 65536, 34464, 32768, 1}};
    ASSERT_EQ(plan.size(), want.size());
    for (std::size_t i = 0; i < plan.size(); ++i)
    {
        const ConvolutionSegment& s = plan[i];
        EXPECT_EQ((std::vector<std::uint32_t>{static_cast<std::uint32_t>(s.kind), s.start, s.length, s.block,
                                              s.useThread ? 1u : 0u}),
                  want[i])
            << "segment " << i;
    }
    // Up to 2 x 2^maxOrder everything runs inline.
    const auto inlinePlan = vyr::MakeGrowingConvolutionPlan(65536, 8, 15, 12, 0, true);
    EXPECT_TRUE(std::none_of(inlinePlan.begin(), inlinePlan.end(), [](auto& s) { return s.useThread; }));
    EXPECT_EQ(inlinePlan.back().start, 4096u);
    EXPECT_EQ(inlinePlan.back().block, 4096u);
}

TEST(ConvolutionEngine, ZeroLeadDropsTheHeadAndPartitionsInsideIt)
{
    const auto plan = vyr::MakeGrowingConvolutionPlan(20000, 6, 12, 12, 2400, false);
    for (const ConvolutionSegment& s : plan)
    {
        EXPECT_EQ(s.kind, 1) << "no head under a lead of 2400";
        EXPECT_GE(s.start + s.block, 2400u) << "segment at " << s.start << " lies wholly in the lead";
    }
}

struct ConvEngineCase
{
    const char* label;
    std::uint32_t irLength;
    bool growing;
    std::uint32_t zeroLead;
};

class ConvolutionEngineAccuracy : public ::testing::TestWithParam<ConvEngineCase>
{
};

TEST_P(ConvolutionEngineAccuracy, MatchesDirectConvolutionAtEveryBlockSize)
{
    const ConvEngineCase& c = GetParam();
    std::vector<float> h = ConvEngineNoise(c.irLength, 3, 4.0f / static_cast<float>(c.irLength));
    std::fill_n(h.begin(), c.zeroLead, 0.0f);
    const std::vector<float> x = ConvEngineNoise(c.irLength + 3000, 5);
    const std::vector<double> want = ConvEngineReference(x, h, x.size());
    const float* irs[2] = {h.data(), h.data()};
    for (std::size_t block : {1, 7, 32, 33, 128, 512, 4096})
    {
        auto engine = c.growing
                          ? vyr::CreateGrowingFirFromBuffers(2, c.irLength, irs, 6, 11, 9, c.zeroLead, true, false)
                          : vyr::CreateFirFromBuffers(2, c.irLength, irs, 7, 11, false);
        const auto out = ConvEnginePlay(*engine, x, block, block % 2 == 0);
        EXPECT_LT(ConvEngineErrorDb(out[0], want), -100.0) << c.label << ", blocks of " << block;
        EXPECT_EQ(out[0], out[1]) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConvolutionEngine, ConvolutionEngineAccuracy,
    ::testing::Values(ConvEngineCase{"ShorterThanTheHead", 100, false, 0},
                      ConvEngineCase{"ThreeSegments", 5000, false, 0},
                      ConvEngineCase{"GrowingWithThreadedTail", 6000, true, 0},
                      ConvEngineCase{"GrowingWithZeroLead", 6000, true, 700}),
    [](const auto& engineCase) { return std::string(engineCase.param.label); });

TEST(ConvolutionEngine, ADelayedUnitImpulseDelaysTheInputExactlyFromSampleZero)
{
    const std::vector<float> x = ConvEngineNoise(12000, 9);
    for (std::uint32_t k : {0u, 63u, 64u, 255u, 256u, 1000u, 4095u, 4096u, 5000u})
    {
        std::vector<float> h(5001, 0.0f);
        h[k] = 1.0f;
        const float* irs[1] = {h.data()};
        auto engine = vyr::CreateGrowingFirFromBuffers(1, 5001, irs, 6, 11, 8, 0, true, false);
        const auto out = ConvEnginePlay(*engine, x, 100);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(out[0][i], i >= k ? x[i - k] : 0.0f, 1e-5f) << "delay " << k << ", sample " << i;
    }
}

TEST(ConvolutionEngine, ConvolvedImpulseIsTheImpulseResponseWithoutLatency)
{
    const std::vector<float> h = ConvEngineNoise(70000, 11, 1e-4f);
    const float* irs[1] = {h.data()};
    auto engine = vyr::CreateGrowingFirFromBuffers(1, 70000, irs, 8, 15, 11, 0, true, false);
    EXPECT_EQ(engine->CountThreads(), 1u);
    std::vector<float> x(80000, 0.0f);
    x[0] = 1.0f;
    const auto out = ConvEnginePlay(*engine, x, 512);
    EXPECT_NEAR(out[0][0], h[0], 1e-6f) << "the first output lands at sample 0";
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(out[0][i], h[i], 1e-5f) << "sample " << i;
    for (std::size_t i = h.size(); i < x.size(); ++i)
        ASSERT_NEAR(out[0][i], 0.0f, 1e-5f);
}

TEST(ConvolutionEngine, TrueStereoCarriesEachInputThroughItsOwnPairOfResponses)
{
    // Set c + 2k carries input k to output c: left to left, right to left, left to right, right to right.
    std::vector<std::vector<float>> h(4, std::vector<float>(3000, 0.0f));
    h[0][0] = 1.0f;    // L -> L
    h[2][10] = 0.5f;   // R -> L
    h[1][700] = 0.25f; // L -> R
    h[3][2000] = 2.0f; // R -> R
    const float* irs[4] = {h[0].data(), h[1].data(), h[2].data(), h[3].data()};
    auto engine = vyr::CreateFirFromBuffers(2, 3000, irs, 6, 16, true);
    std::vector<float> left(4000, 0.0f);
    std::vector<float> right(4000, 0.0f);
    left[0] = 1.0f;
    right[100] = 1.0f;
    float* outs[2] = {left.data(), right.data()};
    engine->Process(outs, outs, 4000);
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[110], 0.5f);
    EXPECT_NEAR(right[700], 0.25f, 1e-6f);
    EXPECT_NEAR(right[2100], 2.0f, 1e-5f);
    EXPECT_NEAR(right[100], 0.0f, 1e-6f);
}

TEST(ConvolutionEngine, ResetForgetsPastInput)
{
    const std::vector<float> h = ConvEngineNoise(3000, 13);
    const float* irs[1] = {h.data()};
    auto engine = vyr::CreateGrowingFirFromBuffers(1, 3000, irs, 6, 10, 8, 0, true, false);
    ConvEnginePlay(*engine, ConvEngineNoise(5000, 17), 64);
    engine->Reset();
    std::vector<float> silence(4000, 0.0f);
    const auto out = ConvEnginePlay(*engine, silence, 64);
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
}

TEST(ConvolutionEngine, ProcessingAllocatesNothingAndASlowReaderNeverLosesTheTail)
{
    const std::vector<float> h = ConvEngineNoise(9000, 19, 1e-3f);
    const float* irs[2] = {h.data(), h.data()};
    auto engine = vyr::CreateGrowingFirFromBuffers(2, 9000, irs, 6, 11, 8, 0, true, false);
    ASSERT_EQ(engine->CountThreads(), 1u);
    std::vector<float> x(20480, 0.0f);
    x[0] = 1.0f;
    std::vector<std::vector<float>> out(2, x);
    float* pointers[2];
    {
        vyr::test::ScopedAllocationCheck check;
        for (std::size_t off = 0; off < x.size(); off += 256)
        {
            pointers[0] = out[0].data() + off;
            pointers[1] = out[1].data() + off;
            engine->Process(pointers, pointers, 256);
            if (off == 4096)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(out[1][i], h[i], 1e-5f) << "sample " << i;
}
} // namespace

// The convolution processor: the plan CreateConvolutionEngine picks for a response, the impulse reproduced
// from the first sample at any block size, the mix laws, and the fade from one engine to the next with the
// replaced engines freed by the builder, never inside Process.
#include "Vyr/DSP/Convolution/ConvolutionProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::ConvolutionEngine;
using vyr::ConvolutionProcessor;
using vyr::ConvolutionSegment;

std::vector<float> ProcessorDecay(std::size_t n, float first)
{
    std::vector<float> h(n);
    for (std::size_t i = 0; i < n; ++i)
        h[i] = first * std::pow(0.99f, static_cast<float>(i)) * ((i % 3 == 0) ? 1.0f : -0.5f);
    return h;
}

std::unique_ptr<ConvolutionEngine> ProcessorEngine(const std::vector<float>& h, std::uint32_t channels,
                                                   std::uint32_t block = 512)
{
    const float* mono = h.data();
    return vyr::CreateConvolutionEngine({&mono, 1, static_cast<std::uint32_t>(h.size())}, channels, block);
}

/** (kind, start, length, block, threaded) of every segment. */
std::vector<std::vector<std::uint32_t>> ProcessorPlan(const ConvolutionEngine& engine)
{
    std::vector<std::vector<std::uint32_t>> plan;
    for (const ConvolutionSegment& s : engine.GetPlan())
        plan.push_back({static_cast<std::uint32_t>(s.kind), s.start, s.length, s.block, s.useThread ? 1u : 0u});
    return plan;
}

TEST(ConvolutionProcessor, CreateConvolutionEnginePicksThePlanByLengthAndBlock)
{
    struct PlanCase
    {
        std::uint32_t length;
        std::uint32_t block;
        std::vector<std::vector<std::uint32_t>> plan;
    };
    const std::vector<PlanCase> cases = {
        {64, 512, {{0, 0, 64, 64, 0}}},
        {2048, 512, {{0, 0, 128, 128, 0}, {1, 128, 1920, 128, 0}}},
        {2049, 512, {{0, 0, 128, 128, 0}, {1, 128, 1920, 128, 0}, {1, 2048, 1, 2048, 0}}},
        {32768,
         512,
         {{0, 0, 256, 256, 0}, {1, 256, 256, 256, 0}, {1, 512, 512, 512, 0}, {1, 1024, 1024, 1024, 0},
          {1, 2048, 30720, 2048, 0}}},
        {65537,
         2896,
         {{0, 0, 256, 256, 0}, {1, 256, 256, 256, 0}, {1, 512, 512, 512, 0}, {1, 1024, 1024, 1024, 0},
          {1, 2048, 63488, 2048, 0}, {1, 65536, 1, 32768, 1}}},
        {65537,
         2897,
         {{0, 0, 256, 256, 0}, {1, 256, 256, 256, 0}, {1, 512, 512, 512, 0}, {1, 1024, 1024, 1024, 0},
          {1, 2048, 2048, 2048, 0}, {1, 4096, 61440, 4096, 0}, {1, 65536, 1, 32768, 1}}},
    };
    for (const PlanCase& c : cases)
    {
        const std::vector<float> h = ProcessorDecay(c.length, 0.5f);
        auto engine = ProcessorEngine(h, 1, c.block);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(ProcessorPlan(*engine), c.plan) << c.length << " samples, blocks of " << c.block;
        EXPECT_EQ(engine->CountThreads(), c.length > 65536 ? 1u : 0u) << c.length;
    }
    EXPECT_EQ(ProcessorEngine(ProcessorDecay(64, 1.0f), 1)->GetRingLength(), 64u) << "the head alone";
}

TEST(ConvolutionProcessor, ReproducesTheImpulseFromTheFirstSampleAtAnyBlockSize)
{
    const std::vector<float> h = ProcessorDecay(3000, 0.8f);
    for (std::uint32_t block : {1u, 7u, 64u, 333u, 512u})
    {
        auto engine = ProcessorEngine(h, 2, 512);
        std::vector<std::vector<float>> io(2, std::vector<float>(4096, 0.0f));
        io[0][0] = 1.0f;
        io[1][0] = 1.0f;
        for (std::uint32_t off = 0; off < 4096; off += block)
        {
            const std::uint32_t n = std::min<std::uint32_t>(block, 4096 - off);
            float* p[2] = {io[0].data() + off, io[1].data() + off};
            engine->Process(p, p, n);
        }
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 4096; ++i)
                ASSERT_NEAR(io[c][i], i < h.size() ? h[i] : 0.0f, 1e-5f) << "block " << block << ", sample " << i;
    }
}

/** Plays a constant 1 through the processor, one channel, in blocks of `block`. */
std::vector<float> ProcessorPlay(ConvolutionProcessor& processor, std::size_t frames, std::uint32_t block)
{
    std::vector<float> out(frames, 1.0f);
    for (std::size_t off = 0; off < frames; off += block)
    {
        float* p = out.data() + off;
        processor.Process(&p, static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - off)));
    }
    return out;
}

TEST(ConvolutionProcessor, MixLawsAndNoEngineLeaveTheInputAsItWasWhereTheyShould)
{
    ConvolutionProcessor processor(1);
    processor.SetSampleRate(48000.0f, 64);
    EXPECT_EQ(ProcessorPlay(processor, 256, 64), std::vector<float>(256, 1.0f)) << "no engine";
    processor.Offer(ProcessorEngine({0.5f}, 1));
    processor.SetGains(0.3f, 0.0f);
    EXPECT_EQ(ProcessorPlay(processor, 256, 64), std::vector<float>(256, 1.0f)) << "wet 0, whatever dry";
    processor.SetGains(0.25f, 2.0f);
    EXPECT_FLOAT_EQ(ProcessorPlay(processor, 64, 64)[10], 0.25f + 2.0f * 0.5f);
    processor.SetMix(0.36f);
    EXPECT_FLOAT_EQ(ProcessorPlay(processor, 64, 64)[10], std::sqrt(0.64f) + std::sqrt(0.36f) * 0.5f)
        << "equal power";
}

TEST(ConvolutionProcessor, FadesTheOldEngineOutThenPlaysTheNewAndTheBuilderFreesTheOld)
{
    ConvolutionProcessor processor(1);
    processor.SetSampleRate(48000.0f, 64);
    processor.SetGains(0.0f, 1.0f);
    processor.Offer(ProcessorEngine({1.0f}, 1));
    ProcessorPlay(processor, 64, 64);
    const ConvolutionEngine* first = processor.GetCurrent();
    ASSERT_NE(first, nullptr);

    processor.Offer(ProcessorEngine({0.25f}, 1));
    std::vector<float> out(1024, 1.0f);
    {
        vyr::test::ScopedAllocationCheck check;
        for (std::size_t off = 0; off < out.size(); off += 64)
        {
            float* p = out.data() + off;
            processor.Process(&p, 64);
        }
    }
    // 480 samples (10 ms) of a linear fade of the first, silence to the end of that block, then the second
    // from empty history.
    for (std::size_t i = 0; i < 480; ++i)
        ASSERT_NEAR(out[i], 1.0f - static_cast<float>(i) / 480.0f, 1e-5f) << i;
    for (std::size_t i = 480; i < 512; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 512; i < 1024; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.25f) << i;
    EXPECT_NE(processor.GetCurrent(), first);
    EXPECT_EQ(processor.GetPending(), nullptr);

    // A third engine during the fade replaces the second; the fade is not restarted.
    processor.Offer(ProcessorEngine({0.5f}, 1));
    ProcessorPlay(processor, 64, 64);
    EXPECT_EQ(processor.GetFadeRemaining(), 480u - 64u);
    processor.Offer(ProcessorEngine({2.0f}, 1));
    const std::vector<float> later = ProcessorPlay(processor, 1024, 64);
    EXPECT_NEAR(later[0], 0.25f * (1.0f - 64.0f / 480.0f), 1e-5f) << "the fade goes on";
    EXPECT_FLOAT_EQ(later[480], 2.0f) << "the third engine, not the second";
    processor.Collect();
}

TEST(ConvolutionProcessor, WhileNothingSoundsAnOfferGoesInWithoutAFade)
{
    ConvolutionProcessor processor(1);
    processor.SetSampleRate(48000.0f, 64);
    processor.SetGains(0.0f, 1.0f);
    processor.Offer(ProcessorEngine({1.0f}, 1));
    processor.TakeOfferNow();
    processor.Offer(ProcessorEngine({0.5f}, 1));
    processor.TakeOfferNow();
    EXPECT_EQ(processor.GetFadeRemaining(), 0u);
    EXPECT_EQ(processor.GetPending(), nullptr);
    EXPECT_FLOAT_EQ(ProcessorPlay(processor, 64, 64)[0], 0.5f) << "the new engine from the first sample";
    processor.Collect();
}

TEST(ConvolutionProcessor, AnEngineOfTheWrongChannelCountIsNeverRun)
{
    ConvolutionProcessor processor(2);
    processor.SetSampleRate(48000.0f, 64);
    processor.Offer(ProcessorEngine({1.0f}, 1));
    std::vector<float> left(64, 1.0f);
    std::vector<float> right(64, 1.0f);
    float* io[2] = {left.data(), right.data()};
    processor.Process(io, 64);
    EXPECT_EQ(processor.GetCurrent(), nullptr);
}
} // namespace

// The process-wide LFO tables and the phase accumulator that reads them.
#include "Vyr/DSP/LfoTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(LfoTablesTest, TablesHoldTheirShapesAndGuardPoints)
{
    vyr::InitSineTables();
    const float* sine = vyr::GetLfoTable(0);
    EXPECT_EQ(sine[0], 0.0f);
    EXPECT_FLOAT_EQ(sine[64], 1.0f);
    EXPECT_NEAR(sine[256], 1.7484555e-07f, 1e-12f) << "sin(2 pi) in single precision";
    const float* square = vyr::GetLfoTable(1);
    EXPECT_EQ(square[127], 1.0f);
    EXPECT_EQ(square[128], -1.0f);
    EXPECT_EQ(square[256], -1.0f);
    const float* triangle = vyr::GetLfoTable(2);
    EXPECT_EQ(triangle[64], 1.0f);
    EXPECT_EQ(triangle[192], -1.0f);
    EXPECT_EQ(triangle[256], 0.0f);
    EXPECT_EQ(vyr::GetLfoTable(3)[0], -1.0f);
    EXPECT_FLOAT_EQ(vyr::GetLfoTable(3)[255], 1.0f);
    EXPECT_FLOAT_EQ(vyr::GetLfoTable(4)[255], -1.0f);
    const float* soft = vyr::GetLfoTable(5);
    EXPECT_EQ(soft[256], soft[255]);
    // A quarter cycle: 0.8 (1 - 1/3 + 1/5 - ... + 1/17).
    EXPECT_NEAR(soft[64],
                0.8 * (1 - 1 / 3.0 + 1 / 5.0 - 1 / 7.0 + 1 / 9.0 - 1 / 11.0 + 1 / 13.0 - 1 / 15.0 + 1 / 17.0),
                1e-5);
}

TEST(LfoTablesTest, TheAccumulatorReadsAndSteps)
{
    vyr::InitSineTables();
    vyr::dsp::LFOHelper helper;
    EXPECT_EQ(helper.increment, 97391u) << "2^32 / 44100";
    helper.SetSampleRate(48000.0f);
    EXPECT_EQ(helper.increment, 89478u) << "2^32 / 48000, truncated";
    EXPECT_FLOAT_EQ(helper.ValueAt(1u << 30), 1.0f) << "a quarter cycle of the sine";
    EXPECT_NEAR(helper.ValueAt((1u << 30) + (1u << 23)), std::sin(2.0 * M_PI * (0.25 + 1.0 / 512.0)), 1e-4);
    // A rate that is no number, or none, stands still; one at the sample rate stays within 32 bits.
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(NAN, 48000.0f), 0u);
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(INFINITY, 48000.0f), 0xFFFFFFFFu);
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(-1.0f, 48000.0f), 0u);
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(96000.0f, 48000.0f), 0xFFFFFFFFu);
}

TEST(LfoTablesTest, RenderGivesWhatNextGivesSampleForSample)
{
    vyr::InitSineTables();
    struct Case
    {
        std::uint32_t increment;
        std::uint32_t phase;
        std::uint32_t offset;
        std::uint32_t waveform;
    };
    // Still, slow (stretches of many samples), fast (one point per sample or more), the largest step, and a
    // phase that wraps past 2^32 through an offset, on a smooth and a stepped table.
    const Case cases[] = {{0, 12345, 0, 0},           {268435, 0, 0, 0},          {89478, 0xFFFF0000u, 1u << 31, 0},
                          {16777216, 7, 0, 1},        {40000000, 0x00FFFFFFu, 0, 0}, {0xFFFFFFFFu, 3, 0, 2},
                          {1000003, 0xFFFFFF00u, 5, 5}};
    for (const Case& c : cases)
    {
        vyr::dsp::LFOHelper rendered;
        rendered.table.SetShared(c.waveform);
        rendered.increment = c.increment;
        rendered.phase = c.phase;
        rendered.phaseOffset = c.offset;
        vyr::dsp::LFOHelper stepped = rendered;
        std::vector<float> out(1000);
        // Calls of uneven lengths, so that stretches end inside and at the ends of calls.
        std::uint32_t at = 0;
        for (const std::uint32_t n : {1u, 63u, 0u, 256u, 680u})
        {
            rendered.Render(out.data() + at, n);
            at += n;
        }
        for (std::uint32_t i = 0; i < at; ++i)
            ASSERT_EQ(out[i], stepped.Next()) << "increment " << c.increment << ", sample " << i;
        EXPECT_EQ(rendered.phase, stepped.phase);
    }
}

TEST(LfoTablesTest, TablesAreBuiltOnceWhoeverAsksFirst)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] { vyr::InitSineTables(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FLOAT_EQ(vyr::GetLfoTable(0)[64], 1.0f);
}

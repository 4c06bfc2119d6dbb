// The band-limited oscillator core's operations: naive values, pitch and pulse-width limits, and where the
// table corrections land (in the block or in the carry).
#include "Vyr/DSP/Blep/BlepOscillatorCore.h"
#include "Vyr/DSP/Blep/BlepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vyr::BlepOscillatorCore;

BlepOscillatorCore MakeCore(std::int32_t waveform, float rate = 44100.0f)
{
    BlepOscillatorCore core;
    core.Init(false);
    core.waveform = waveform;
    core.SetSampleRate(rate);
    return core;
}

TEST(BlepOscillatorCore, SineStartsAtHalfAndCrossesZeroAtAQuarter)
{
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSine);
    core.phase = 0.0f;
    EXPECT_FLOAT_EQ(core.NaiveValue(0.5f), 0.5f);
    core.phase = 0.25f;
    EXPECT_NEAR(core.NaiveValue(0.5f), 0.0f, 1e-7f);
}

TEST(BlepOscillatorCore, PitchIsLimitedAndPulseWidthKeptTwoSamplesFromTheEnds)
{
    struct Case
    {
        float hertz;
        float pulseWidth;
        float increment;
        float width;
    };
    const Case cases[] = {
        {440.0f, 0.5f, 440.0f / 44100.0f, 0.5f},
        {30000.0f, 0.5f, 0.4f, 0.5f},
        {4410.0f, 0.05f, 0.1f, 0.2f},
        {4410.0f, 0.95f, 0.1f, 0.8f},
        {0.0f, 0.5f, 0.0f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.01f},
        {std::numeric_limits<float>::infinity(), 0.5f, 0.4f, 0.5f},
    };
    for (const Case& c : cases)
    {
        BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSquare);
        core.pendingBaseFrequency = c.hertz;
        core.pendingPulseWidth = c.pulseWidth;
        float increment = -1.0f;
        float width = -1.0f;
        core.UpdatePitch(increment, width);
        EXPECT_NEAR(increment, c.increment, 1e-6f) << c.hertz;
        EXPECT_NEAR(width, c.width, 1e-6f) << c.hertz << " " << c.pulseWidth;
    }
}

TEST(BlepOscillatorCore, StepAtFractionZeroAddsTheTableMinusTheNaiveStep)
{
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSaw);
    std::vector<float> buffer(64, 0.0f);
    core.AddStep(0, buffer.data(), 64, 0.0f, 1.0f);
    for (std::size_t j = 0; j < 32; ++j)
        EXPECT_NEAR(buffer[j], vyr::kBlepStepTable[64 * j] - (j >= 2 ? 1.0 : 0.0), 1e-6) << j;
    for (std::size_t j = 32; j < 64; ++j)
        EXPECT_EQ(buffer[j], 0.0f);
}

TEST(BlepOscillatorCore, CorrectionNearTheBlockEndSpillsIntoTheCarry)
{
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSaw);
    std::vector<float> buffer(64, 0.0f);
    core.AddStep(54, buffer.data(), 64, 0.25f, 1.0f);
    int inCarry = 0;
    for (std::size_t j = 0; j < 32; ++j)
        inCarry += core.carry[j] != 0.0f ? 1 : 0;
    EXPECT_EQ(inCarry, 22);
    EXPECT_NEAR(core.carry[0], vyr::kBlepStepTable[16 + 640] - 1.0, 1e-6);
    for (std::size_t j = 22; j < 32; ++j)
        EXPECT_EQ(core.carry[j], 0.0f);
}

TEST(BlepOscillatorCore, FractionOutsideTheSampleAddsNothing)
{
    BlepOscillatorCore core = MakeCore(BlepOscillatorCore::kSaw);
    std::vector<float> buffer(64, 0.0f);
    for (const float fraction : {-0.1f, 1.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()})
        core.AddStep(0, buffer.data(), 64, fraction, 1.0f);
    for (const float value : buffer)
        EXPECT_EQ(value, 0.0f);
}

TEST(BlepOscillatorCore, UnknownWaveformWritesNothingAndHoldsThePhase)
{
    BlepOscillatorCore core = MakeCore(9);
    core.phase = 0.3f;
    std::vector<float> buffer(8, 0.0f);
    core.RenderNaive(0, 8, buffer.data(), 8, 0.5f, 0.01f);
    EXPECT_EQ(core.phase, 0.3f);
    for (const float value : buffer)
        EXPECT_EQ(value, 0.0f);
}
} // namespace

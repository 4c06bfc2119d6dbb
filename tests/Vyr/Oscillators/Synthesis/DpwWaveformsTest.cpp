// The differentiated-polynomial saw, triangle and square: their first samples, their shapes once running,
// a frequency change that keeps the phase, and the frequency floor that keeps them bounded near 0 Hz.
#include "Vyr/Oscillators/DpwWaveforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using vyr::DpwPulse;
using vyr::DpwSaw;
using vyr::DpwTri;

TEST(DpwWaveforms, FirstSamplesAfterStart)
{
    DpwSaw saw(1000.0f, 0.0f, 44100.0f);
    // Against cleared histories: about rate / (8 frequency), 5.5.
    EXPECT_NEAR(saw.Next(), 44100.0f / 8000.0f, 0.6f);
    EXPECT_NEAR(saw.Next(), 44100.0f / 8000.0f, 1.0f);
    // Then the saw: rising from -1 by 2 frequency / rate per sample, a sample behind the phase.
    const float third = saw.Next();
    EXPECT_NEAR(third, -1.0f + 2.0f * 2.0f * 1000.0f / 44100.0f, 0.01f);

    DpwTri triangle(1000.0f, 0.0f, 44100.0f);
    EXPECT_NEAR(triangle.Next(), 0.5f, 0.05f);
    EXPECT_NEAR(triangle.Next(), 1.0f, 0.1f);

    DpwPulse square(1000.0f, 0.0f, 44100.0f, 0.5f);
    EXPECT_FLOAT_EQ(square.sawB.phase, 0.5f);
    EXPECT_GT(std::abs(square.Next()), 2.0f);
}

TEST(DpwWaveforms, RunningShapes)
{
    const float rate = 48000.0f;
    const float hertz = 100.0f;
    DpwSaw saw(hertz, 0.0f, rate);
    DpwTri triangle(hertz, 0.0f, rate);
    DpwPulse square(hertz, 0.0f, rate, 0.5f);
    for (int k = 0; k < 2; ++k)
    {
        saw.Next();
        triangle.Next();
        square.Next();
    }
    float sawLow = 0.0f, sawHigh = 0.0f, triLow = 0.0f, triHigh = 0.0f;
    int squareNegative = 0;
    for (int n = 0; n < 480; ++n)
    {
        const float s = saw.Next();
        const float t = triangle.Next();
        const float q = square.Next();
        sawLow = std::min(sawLow, s);
        sawHigh = std::max(sawHigh, s);
        triLow = std::min(triLow, t);
        triHigh = std::max(triHigh, t);
        if (std::abs(q) > 0.9f && std::abs(q) < 1.1f && q < 0.0f)
            ++squareNegative;
    }
    EXPECT_NEAR(sawLow, -1.0f, 0.01f);
    EXPECT_NEAR(sawHigh, 1.0f, 0.01f);
    EXPECT_NEAR(triLow, -1.0f, 0.01f);
    EXPECT_NEAR(triHigh, 1.0f, 0.01f);
    // Half of the period at -1, the other half at +1.
    EXPECT_NEAR(squareNegative, 240, 3);
}

TEST(DpwWaveforms, FrequencyChangeKeepsThePhase)
{
    DpwSaw saw(200.0f, 0.3f, 48000.0f);
    saw.Next();
    saw.Next();
    saw.Next();
    const float phase = saw.phase;
    saw.SetFrequency(400.0f);
    EXPECT_FLOAT_EQ(saw.phase, phase);
    saw.Next();
    saw.Next();
    // Once the differentiator has two samples of the new rate, the saw goes on from the phase it had
    // reached (the output stands a sample behind it).
    const float out = saw.Next();
    EXPECT_NEAR(out, 2.0f * (saw.phase - 400.0f / 48000.0f) - 1.0f, 0.01f);
}

TEST(DpwWaveforms, FrequenciesNearZeroAreFlooredAndStayBounded)
{
    for (const float hertz : {0.0f, -5.0f, 1e-9f, std::nanf("")})
    {
        DpwSaw saw(440.0f, 0.0f, 48000.0f);
        DpwTri triangle(440.0f, 0.0f, 48000.0f);
        DpwPulse square(440.0f, 0.0f, 48000.0f, 0.5f);
        for (int n = 0; n < 16; ++n)
        {
            saw.Next();
            triangle.Next();
            square.Next();
        }
        saw.SetFrequency(hertz);
        triangle.SetFrequency(hertz);
        square.SetFrequency(hertz);
        EXPECT_EQ(saw.frequency, DpwSaw::kMinimumFrequency) << hertz;
        float loudest = 0.0f;
        for (int n = 0; n < 48000; ++n)
            loudest = std::max({loudest, std::abs(saw.Next()), std::abs(triangle.Next()), std::abs(square.Next())});
        // The step at the change is the old waveform against the new scale; nothing grows without bound.
        EXPECT_TRUE(std::isfinite(loudest)) << hertz;
        EXPECT_LT(loudest, 1e5f) << hertz;
    }
}
} // namespace

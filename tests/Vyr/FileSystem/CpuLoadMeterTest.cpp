#include "Vyr/FileSystem/CpuLoadMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
double fakeNow = 0.0;

double FakeClock()
{
    return fakeNow;
}

/** One block that took the given milliseconds to render. */
void RenderBlock(vyr::CpuLoadMeter& meter, uint32_t samples, double milliseconds)
{
    meter.BeginBlock();
    fakeNow += milliseconds;
    meter.EndBlock(samples);
}

class CpuLoadMeterTest : public ::testing::Test
{
  protected:
    void SetUp() override { fakeNow = 1000.0; }
    vyr::CpuLoadMeter meter{&FakeClock};
};
} // namespace

TEST_F(CpuLoadMeterTest, SmoothsTheBlockLoadOverTheBlockDuration)
{
    meter.Prepare(44100.0);
    // 441 samples last 10 ms; 5 ms of rendering is a load of 0.5, smoothed by 2 × 0.01.
    RenderBlock(meter, 441, 5.0);
    EXPECT_NEAR(meter.GetLoad(), 0.01, 1e-12);
    EXPECT_NEAR(meter.GetPeak(), 0.5, 1e-12);

    // Steady blocks converge on their load with a time constant of about half a second, whatever the
    // block size: after half a second of blocks the load has come 1 − e^−1 of the way.
    for (const uint32_t samples : {64u, 441u, 4096u})
    {
        meter.Prepare(44100.0);
        const double duration = samples / 44100.0;
        const int blocks = static_cast<int>(std::lround(0.5 / duration));
        for (int i = 0; i < blocks; ++i)
            RenderBlock(meter, samples, 0.25 * duration * 1000.0);
        EXPECT_NEAR(meter.GetLoad(), 0.25 * (1.0 - std::pow(1.0 - 2.0 * duration, blocks)), 1e-9) << samples;
        EXPECT_NEAR(meter.GetLoad() / 0.25, 1.0 - std::exp(-1.0), 0.02) << samples;
        EXPECT_NEAR(meter.GetPeak(), 0.25, 1e-9) << samples;
    }
}

TEST_F(CpuLoadMeterTest, ASlowBlockRaisesThePeakAtOnce)
{
    meter.Prepare(48000.0);
    for (int i = 0; i < 1000; ++i)
        RenderBlock(meter, 480, 1.0); // load 0.1
    const double before = meter.GetLoad();
    RenderBlock(meter, 480, 15.0); // load 1.5
    EXPECT_NEAR(meter.GetPeak(), 1.5, 1e-9);
    EXPECT_NEAR(meter.GetLoad(), before + (1.5 - before) * 0.02, 1e-9);
    RenderBlock(meter, 480, 1.0);
    EXPECT_NEAR(meter.GetPeak(), 1.5, 1e-9);
}

TEST_F(CpuLoadMeterTest, EmptyBlocksAndPrepareRestartCorrectly)
{
    meter.Prepare(44100.0);
    RenderBlock(meter, 441, 5.0);
    const double load = meter.GetLoad();
    RenderBlock(meter, 0, 50.0);
    EXPECT_EQ(meter.GetLoad(), load);
    EXPECT_EQ(meter.GetPeak(), 0.5);

    meter.Prepare(96000.0);
    EXPECT_EQ(meter.GetLoad(), 0.0);
    EXPECT_EQ(meter.GetPeak(), 0.0);
}

TEST_F(CpuLoadMeterTest, UnusableRatesMeasureNothing)
{
    EXPECT_EQ(meter.GetPeak(), 0.0); // before Prepare
    RenderBlock(meter, 441, 5.0);
    EXPECT_EQ(meter.GetLoad(), 0.0);

    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()})
    {
        meter.Prepare(rate);
        RenderBlock(meter, 441, 5.0);
        EXPECT_EQ(meter.GetLoad(), 0.0) << rate;
        EXPECT_EQ(meter.GetPeak(), 0.0) << rate;
    }
}

TEST_F(CpuLoadMeterTest, BlocksLongerThanHalfASecondOvershoot)
{
    meter.Prepare(1000.0);
    RenderBlock(meter, 1000, 500.0); // a 1 s block at load 0.5: coefficient 2
    EXPECT_NEAR(meter.GetLoad(), 1.0, 1e-12);
}

TEST(CpuLoadMeter, TheDefaultClockMeasuresRealTime)
{
    vyr::CpuLoadMeter meter;
    meter.Prepare(44100.0);
    meter.BeginBlock();
    meter.EndBlock(44100);
    EXPECT_GE(meter.GetPeak(), 0.0);
    EXPECT_LT(meter.GetPeak(), 1.0);
}

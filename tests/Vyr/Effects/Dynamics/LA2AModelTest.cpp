// The optical levelling amplifier's circuit model: the reduced and discretised entries of both stages at
// 48 kHz, the output stage's resting point and gain, Mix at its ends, silence on the side chain, and the
// attack and two-part release of cell set 4.
#include "Vyr/Effects/Dynamics/LA2AModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::LA2AModel;
using vyr::LA2AOutputStage;

void ExpectRelative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-4) << what;
}

TEST(LA2AModelTest, TheStagesReduceToTheirEntriesAt48k)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    const auto& u = model.GetU();
    const auto& p = model.GetP();
    ExpectRelative(u(0, 0), -0.515464, "U(0,0)");
    ExpectRelative(u(0, 11), 1.54639e-05, "U(0,11)");
    ExpectRelative(u(0, 12), 1.54639e-05, "U(0,12)");
    ExpectRelative(u(2, 2), -1.99981, "U(2,2)");
    ExpectRelative(u(4, 4), -1.69601, "U(4,4)");
    ExpectRelative(u(3, 9), 0.000376296, "U(3,9)");
    ExpectRelative(p(11 - 9, 0), -2.47423e+07, "P(11,0)");
    ExpectRelative(p(12 - 9, 8), 0.14867, "P(12,8)");
    ExpectRelative(p(12 - 9, 12), -32965.2, "P(12,12)");
    ExpectRelative(p(9 - 9, 12), 709791.0, "P(9,12)");

    LA2AOutputStage stage;
    stage.sampleRate = 48000.0;
    stage.Rebuild();
    ExpectRelative(stage.u(0, 0), -0.00150852, "stage U(0,0)");
    ExpectRelative(stage.u(2, 2), -1.25251, "stage U(2,2)");
    ExpectRelative(stage.u(3, 3), -1.14006e-05, "stage U(3,3)");
    ExpectRelative(stage.u(3, 9), -1.45155e-06, "stage U(3,9)");
    ExpectRelative(stage.p(6 - 6, 4), 1.0, "stage P(6,4)");
    ExpectRelative(stage.p(7 - 6, 5), 0.680581, "stage P(7,5)");
    ExpectRelative(stage.p(9 - 6, 5), 0.317028, "stage P(9,5)");
    ExpectRelative(stage.p(8 - 6, 9), -2700.0, "stage P(8,9)");
    ExpectRelative(stage.p(9 - 6, 9), -72446.1, "stage P(9,9)");
}

TEST(LA2AModelTest, TheOutputStageRestsAndAmplifiesAboutAHundredAndNinetyTimes)
{
    LA2AOutputStage stage;
    stage.sampleRate = 48000.0;
    stage.Rebuild();
    const double rest[4] = {-0.801, 84.934, -1.131, 111.745};
    double largestOut = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        stage.input = 0.0;
        stage.Solve();
        largestOut = std::max(largestOut, std::abs(stage.Advance()));
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(stage.voltages(k), rest[k], 0.02) << k << " at " << n;
    }
    EXPECT_LT(largestOut, 0.005);
    double peak = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        stage.input = 0.1 * std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0);
        stage.Solve();
        const double out = stage.Advance();
        if (n >= 4800)
            peak = std::max(peak, std::abs(out));
    }
    EXPECT_NEAR(peak, 19.0, 2.0) << "a gain of about 190";
}

TEST(LA2AModelTest, MixZeroIsDryAndSilenceBarelyMovesTheGain)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    model.SetMix(0.0f);
    for (int n = 0; n < 4800; ++n)
    {
        float y = 0.3f * static_cast<float>(std::sin(0.1 * n));
        const float dry = y;
        model.ProcessSample(y, y);
        ASSERT_EQ(y, dry) << n;
    }
    LA2AModel quiet;
    quiet.Prepare(48000.0f);
    for (int n = 0; n < 24000; ++n)
    {
        float y = 0.0f;
        ASSERT_GT(quiet.ProcessSample(0.0f, y), 0.999) << n;
    }
}

TEST(LA2AModelTest, CellSetFourAttacksFastAndReleasesInTwoParts)
{
    LA2AModel model;
    model.SetPeakReduction(0.3);
    model.Prepare(48000.0f);
    double gr = 1.0;
    for (int n = 0; n < 4800; ++n)
    {
        float y = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        gr = model.ProcessSample(y, y);
    }
    EXPECT_NEAR(gr, 0.043, 0.01) << "about -27 dB within 0.1 s";
    for (int n = 0; n < 4800; ++n)
    {
        float y = 0.0f;
        gr = model.ProcessSample(0.0f, y);
    }
    EXPECT_NEAR(gr, 0.21, 0.04) << "the fast part of the release";
    for (int n = 0; n < 19200; ++n)
    {
        float y = 0.0f;
        gr = model.ProcessSample(0.0f, y);
    }
    EXPECT_NEAR(gr, 0.53, 0.05) << "the slow tail";
    model.SelectCell(2);
    float y = 0.0f;
    EXPECT_GT(model.ProcessSample(0.0f, y), 0.99) << "a new cell set starts from rest";
}
} // namespace

// The optical levelling amplifier's circuit model: the reduced and discretised entries of both stages at
// 48 kHz, the output stage's resting point and gain, Mix at its ends, silence on the side chain, and the
// attack and two-part release of cell set 4.
#include "Vyr/Effects/Dynamics/LA2AModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{
using vyr::LA2AModel;
using vyr::LA2AOutputStage;

// Runs the circuit model sample by sample at 48 kHz and checks the matrices it builds, the gain
// factor it returns and the sample it writes back. A test sets a model up, calls Prepare and loops
// over ProcessSample, which overwrites its second argument with the output and returns the gain, 1
// meaning no reduction. The output stage is also run alone: rate, Rebuild, then for each sample
// input, Solve and Advance. Charges and cell state carry over between samples, so the expected
// gains depend on how many samples came before.
void La2aExpectRelative(double actual, double expected, const char* what)
{
    // The tolerance scales with the expected value, so entries from 1e-6 up to 1e7 get the same
    // relative check: -0.515464 may be off by about 5.2e-5. The absolute value keeps the tolerance
    // positive for negative entries.
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-4) << what;
}

TEST(LA2AModelTest, TheStagesReduceToTheirEntriesAt48k)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    const auto& u = model.GetU();
    const auto& p = model.GetP();
    La2aExpectRelative(u(0, 0), -0.515464, "U(0,0)");
    La2aExpectRelative(u(0, 11), 1.54639e-05, "U(0,11)");
    La2aExpectRelative(u(0, 12), 1.54639e-05, "U(0,12)");
    La2aExpectRelative(u(2, 2), -1.99981, "U(2,2)");
    La2aExpectRelative(u(4, 4), -1.69601, "U(4,4)");
    La2aExpectRelative(u(3, 9), 0.000376296, "U(3,9)");
    // P is stored without its leading rows: row 11 of the full numbering sits at index 2, while
    // the columns keep their full numbers. In the output stage below the rows start at 6 instead,
    // so its row 9 is at index 3.
    La2aExpectRelative(p(11 - 9, 0), -2.47423e+07, "P(11,0)");
    La2aExpectRelative(p(12 - 9, 8), 0.14867, "P(12,8)");
    La2aExpectRelative(p(12 - 9, 12), -32965.2, "P(12,12)");
    La2aExpectRelative(p(9 - 9, 12), 709791.0, "P(9,12)");

    LA2AOutputStage stage;
    // Rebuild takes no argument and reads the rate from the stage, so the rate has to be set
    // first.
    stage.sampleRate = 48000.0;
    stage.Rebuild();
    La2aExpectRelative(stage.u(0, 0), -0.00150852, "stage U(0,0)");
    La2aExpectRelative(stage.u(2, 2), -1.25251, "stage U(2,2)");
    La2aExpectRelative(stage.u(3, 3), -1.14006e-05, "stage U(3,3)");
    La2aExpectRelative(stage.u(3, 9), -1.45155e-06, "stage U(3,9)");
    La2aExpectRelative(stage.p(6 - 6, 4), 1.0, "stage P(6,4)");
    La2aExpectRelative(stage.p(7 - 6, 5), 0.680581, "stage P(7,5)");
    La2aExpectRelative(stage.p(9 - 6, 5), 0.317028, "stage P(9,5)");
    La2aExpectRelative(stage.p(8 - 6, 9), -2700.0, "stage P(8,9)");
    La2aExpectRelative(stage.p(9 - 6, 9), -72446.1, "stage P(9,9)");
}

TEST(LA2AModelTest, TheOutputStageRestsAndAmplifiesAboutAHundredAndNinetyTimes)
{
    LA2AOutputStage stage;
    stage.sampleRate = 48000.0;
    stage.Rebuild();
    // The loop below checks these from its very first sample, so the stage has to start at its
    // resting point; there is no time allowed for settling.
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
        // One period is 48 samples. The first 4,800 of the 9,600 samples are left out of the peak
        // so that the start of the tone does not count; an input peak of 0.1 and an output peak of
        // 19 give the gain of 190.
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
        // Compared exactly, not within a tolerance: at mix 0 the wet path may not leave even a
        // rounding error in the sample.
        ASSERT_EQ(y, dry) << n;
    }
    LA2AModel quiet;
    quiet.Prepare(48000.0f);
    for (int n = 0; n < 24000; ++n)
    {
        float y = 0.0f;
        // A gain of 0.999 is less than 0.01 dB of reduction, and it has to hold from the first
        // sample through half a second.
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
    // 20 log10(0.043) is about -27.3 dB; the band from 0.033 to 0.053 spans roughly -29.6 to -25.5
    // dB.
    EXPECT_NEAR(gr, 0.043, 0.01) << "about -27 dB within 0.1 s";
    for (int n = 0; n < 4800; ++n)
    {
        float y = 0.0f;
        gr = model.ProcessSample(0.0f, y);
    }
    // 0.21 is about -13.6 dB, so nearly 14 dB come back in the first 0.1 s of silence.
    EXPECT_NEAR(gr, 0.21, 0.04) << "the fast part of the release";
    for (int n = 0; n < 19200; ++n)
    {
        float y = 0.0f;
        gr = model.ProcessSample(0.0f, y);
    }
    // 0.53 is about -5.5 dB: the next 0.4 s give back only some 8 dB more. One release time
    // constant could not meet both this figure and the one before.
    EXPECT_NEAR(gr, 0.53, 0.05) << "the slow tail";
    // The gain was near 0.53 one sample earlier, so a reading above 0.99 on the next sample shows
    // that the old cell's state is dropped and not carried into the new set.
    model.SelectCell(2);
    float y = 0.0f;
    EXPECT_GT(model.ProcessSample(0.0f, y), 0.99) << "a new cell set starts from rest";
}

/** The gain reduction after `signal` samples of a full-scale 1 kHz sine and then `silence` samples of
   silence, at X = 0.3 and 48 kHz. */
std::pair<double, double> La2aAttackAndRelease(double responsiveness, double limit, int signal, int silence)
{
    LA2AModel model;
    model.SetPeakReduction(0.3);
    model.SetResponsiveness(responsiveness);
    model.SetLimit(limit);
    model.Prepare(48000.0f);
    double attacked = 1.0;
    for (int n = 0; n < signal; ++n)
    {
        float y = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        attacked = model.ProcessSample(y, y);
    }
    // Starting from the attacked value makes a run with no silence return the same figure twice
    // instead of an unset one.
    double released = attacked;
    for (int n = 0; n < silence; ++n)
    {
        float y = 0.0f;
        released = model.ProcessSample(0.0f, y);
    }
    return {attacked, released};
}

TEST(LA2AModelTest, ASlowerCellAndTheLimitSwitch)
{
    // The release barely starts here: 0.06 to 0.09 is about 3.5 dB in 0.25 s, whereas the test
    // above, which leaves the responsiveness alone, is already at 0.21 after 0.1 s.
    const auto [attacked, released] = La2aAttackAndRelease(0.1, 1.0, 2400, 12000);
    EXPECT_NEAR(attacked, 0.06, 0.02) << "after 50 ms of signal";
    EXPECT_NEAR(released, 0.09, 0.03) << "after 0.25 s of silence";
    const double off = La2aAttackAndRelease(1.0, 1.0, 4800, 0).first;
    const double on = La2aAttackAndRelease(1.0, 2700.0, 4800, 0).first;
    EXPECT_LT(on, off) << "the limit reduces more";
    // Half the gain is 6 dB, so the limit may deepen the reduction by less than that.
    EXPECT_GT(on, off * 0.5);
}

TEST(LA2AModelTest, TheSmallestPeakReductionBarelyReduces)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    double gr = 1.0;
    for (int n = 0; n < 24000; ++n)
    {
        float y = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        // Keeps the deepest reduction of the run, not the last value, so a brief dip at the start
        // would count too.
        gr = std::min(gr, model.ProcessSample(y, y));
    }
    // The gain has to fall strictly below 1, so a side chain that does nothing at the default
    // setting would fail here; the other bound, -0.1 dB, is a factor of about 0.9886.
    EXPECT_LT(20.0 * std::log10(gr), 0.0);
    EXPECT_GT(20.0 * std::log10(gr), -0.1) << "a few hundredths of a dB";
}

/** |H| of a filter's coefficients at `hz` for 48 kHz. */
double La2aMagnitude(const vyr::BiquadStateDouble& filter, double hz)
{
    const auto& c = filter.coefficients;
    const std::complex<double> z = std::polar(1.0, 2.0 * 3.141592653589793 * hz / 48000.0);
    const std::complex<double> zi = 1.0 / z;
    // The transfer function on the unit circle, in powers of 1/z. The denominator's leading
    // coefficient is taken as 1, so the coefficients have to be stored already divided by it.
    return std::abs((c.b0 + c.b1 * zi + c.b2 * zi * zi) / (1.0 + c.a1 * zi + c.a2 * zi * zi));
}

TEST(LA2AModelTest, TheToneAndMeterFiltersResponses)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    // The two curves have slightly different raw magnitudes, about 213.7 and 212.5 at 1 kHz; their
    // own factors bring both to 187.
    EXPECT_NEAR(0.875 * La2aMagnitude(model.toneA, 1000.0), 187.0, 3.0);
    EXPECT_NEAR(0.88 * La2aMagnitude(model.toneB, 1000.0), 187.0, 3.0);
    EXPECT_LT(La2aMagnitude(model.toneA, 0.5), 0.3 * La2aMagnitude(model.toneA, 1000.0)) << "a zero at DC";
    EXPECT_GT(La2aMagnitude(model.toneA, 20000.0), 1.3 * La2aMagnitude(model.toneA, 1000.0))
        << "treble on lifts the top";
    EXPECT_LT(La2aMagnitude(model.toneB, 20000.0), 0.8 * La2aMagnitude(model.toneB, 1000.0))
        << "treble off rolls it off";
    EXPECT_NEAR(La2aMagnitude(model.meter, 0.01), 1.0, 1e-3) << "the needle's low-pass passes DC";
    EXPECT_LT(La2aMagnitude(model.meter, 100.0), 0.01);
}

TEST(LA2AModelTest, ADriveChangeRampsAndKeepsTheLevel)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    // Every call runs the model onward, so calls are not independent. The sine restarts at n = 0,
    // which stays continuous because the lengths used, 4,800 and 9,600, are whole numbers of
    // 48-sample periods.
    const auto level = [&](int samples)
    {
        double sum = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            float y = 0.001f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
            model.ProcessSample(y, y);
            sum += static_cast<double>(y) * y;
        }
        return 10.0 * std::log10(sum / samples);
    };
    // The result is dropped: these 0.2 s only let the model settle before the reference level is
    // taken.
    level(9600);
    const double before = level(4800);
    model.SetDrive(0.00537 * 4.0);
    // Read before another sample runs, so GetDrive has to report the new setting at once and not
    // the ramp's current value.
    EXPECT_FLOAT_EQ(static_cast<float>(model.GetDrive()), static_cast<float>(0.00537 * 4.0));
    // Lets the ramp pass unmeasured. Four times the drive is 12 dB, so without compensation the
    // level after it would miss the 0.5 dB band by far.
    level(4800);
    EXPECT_NEAR(level(4800), before, 0.5) << "driven 12 dB harder at the same level";
}

TEST(LA2AModelTest, TheOutputStageUsesTenPassesAndATrebleChangeKeepsItsCharges)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    for (int n = 0; n < 480; ++n)
    {
        float y = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
        model.ProcessSample(y, y);
    }
    LA2AOutputStage& stage = model.GetOutputStage();
    EXPECT_EQ(stage.GetLastPasses(), 10) << "each pass moves a tenth of the Newton step";
    // A copy, because stage refers into the model and the treble change below acts on that same
    // object.
    const auto charges = stage.charges;
    const double before = stage.u(2, 2);
    // The new circuit values have to reach the matrices, hence the changed entry, while the
    // charges stay exactly equal; clearing them would break the signal in mid-stream.
    model.SetTreble(false, 3e-11);
    EXPECT_EQ(stage.charges, charges);
    EXPECT_NE(stage.u(2, 2), before);
    float y = 0.1f;
    model.ProcessSample(y, y);
    EXPECT_TRUE(std::isfinite(y));
}

TEST(LA2AModelTest, MixBlendsTheDrySampleWithTheWetOneMixOneGives)
{
    // The side chain and the output stage do not depend on the mix: three models fed alike give the same wet
    // signal, and a mix of 0.5 is the mean of the dry sample and the output at mix 1.
    LA2AModel wet;
    LA2AModel half;
    for (LA2AModel* model : {&wet, &half})
    {
        model->SetPeakReduction(0.3);
        model->Prepare(48000.0f);
    }
    wet.SetMix(1.0f);
    half.SetMix(0.5f);
    for (int n = 0; n < 4800; ++n)
    {
        const float dry = 0.4f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 700.0 * n / 48000.0));
        // Each model needs its own copy of the dry sample, since ProcessSample overwrites it with
        // the output.
        float a = dry;
        float b = dry;
        wet.ProcessSample(dry, a);
        half.ProcessSample(dry, b);
        ASSERT_NEAR(b, 0.5f * dry + 0.5f * a, 1e-5f) << n;
    }
}
} // namespace

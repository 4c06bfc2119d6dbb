/*
 * Checks a ramp that moves from a start to an end value over a number of samples and writes one
 * control point per step. MakeSegment sets up and prepares each segment, and Render or Advance
 * then moves it on. The tests compare points and state with the closed form in Expected, and cover
 * zero lengths, zero steps and calls that run past the end. The last tests demand bit-for-bit
 * equal results from CurvePowerCache and from the render calls that use it.
 */
#include "Vyr/Utils/CurveSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using vyr::CurveSegment;

// Starts a segment at its first sample, with the whole length still to go.
CurveSegment MakeSegment(double start, double end, double curvature, std::uint32_t length, std::uint32_t step)
{
    CurveSegment s;
    s.start = start;
    s.end = end;
    s.current = start;
    s.curvature = curvature;
    s.length = length;
    s.step = step;
    s.remaining = length;
    // Has to come last: it derives the increments and the factor from the fields above, and
    // corrects a curvature or step that cannot be used.
    s.Prepare();
    return s;
}

/** The ramp's value after i samples, from its closed form. */
double Expected(double start, double end, double curvature, std::uint32_t length, double i)
{
    // At 0.5 the ratio q below is 1 and the curved formula would be 0 / 0, so the straight line is
    // a case of its own.
    if (curvature == 0.5)
        return start + (end - start) * i / length;
    // Curvature 0.25 gives q = (0.75 / 0.25)^2 = 9. Half-way through, the ramp has covered (3 - 1)
    // / (9 - 1) = 0.25 of the distance, which is the curvature itself.
    const double q = std::pow((1.0 - curvature) / curvature, 2.0);
    return start + (end - start) * (std::pow(q, i / length) - 1.0) / (q - 1.0);
}

// A point holds the value at the beginning of its step, while current holds the value after the
// call. So the points are 0 and 0.5, and the end value 1 is seen in current alone.
TEST(CurveSegment, StraightRampInTwoSteps)
{
    CurveSegment s = MakeSegment(0.0, 1.0, 0.5, 64, 32);
    float point = -1.0f;
    EXPECT_FALSE(s.Render(&point, 32));
    EXPECT_EQ(point, 0.0f);
    EXPECT_DOUBLE_EQ(s.current, 0.5);
    EXPECT_TRUE(s.Render(&point, 32));
    EXPECT_EQ(point, 0.5f);
    EXPECT_DOUBLE_EQ(s.current, 1.0);
    EXPECT_TRUE(s.done);
}

// The flag done says that the value no longer changes, while the return value says that the
// samples are used up. A flat segment is therefore done after Prepare, but Render reports the end
// once 64 samples have passed.
TEST(CurveSegment, FlatSegmentIsDoneAtOnceButLastsItsLength)
{
    CurveSegment s = MakeSegment(0.25, 0.25, 0.3, 64, 32);
    EXPECT_TRUE(s.done);
    float points[2] = {-1.0f, -1.0f};
    EXPECT_FALSE(s.Render(points, 32));
    EXPECT_EQ(points[0], 0.25f);
    EXPECT_TRUE(s.Render(points, 64));
    EXPECT_EQ(points[0], 0.25f);
    EXPECT_EQ(points[1], 0.25f);
}

TEST(CurveSegment, FollowsItsClosedFormForEveryShape)
{
    for (double curvature : {0.1, 0.25, 0.5, 0.75, 0.9})
    {
        for (std::uint32_t step : {1u, 7u, 32u})
        {
            SCOPED_TRACE(testing::Message() << "curvature " << curvature << " step " << step);
            const std::uint32_t length = 960;
            CurveSegment s = MakeSegment(-2.0, 3.0, curvature, length, step);
            // Room for a last, partial step: 960 samples in steps of 7 make 137 whole steps and
            // one started step, so 138 points.
            std::vector<float> points(length / step + 1);
            const bool finished = s.Render(points.data(), length);
            EXPECT_TRUE(finished);
            EXPECT_TRUE(s.done);
            EXPECT_NEAR(s.current, 3.0, 1e-6);
            for (std::uint32_t j = 0; j * step < length; ++j)
                ASSERT_NEAR(points[j], Expected(-2.0, 3.0, curvature, length, j * step), 2e-5)
                    << "point " << j;
        }
    }
}

TEST(CurveSegment, CurvatureSetsTheShape)
{
    // Half-way, a ramp from 0 to 1 has covered the fraction given by its curvature.
    for (double curvature : {0.25, 0.75})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 1.0, curvature, 64, 32);
        float point = 0.0f;
        s.Render(&point, 32);
        // The point written by the first call is still the start value, so the half-way value is
        // read from current.
        EXPECT_NEAR(s.current, curvature, 1e-9);
        EXPECT_TRUE(s.Render(&point, 32));
        EXPECT_NEAR(s.current, 1.0, 1e-6);
        EXPECT_TRUE(s.done);
    }
}

// Curvature is held between 0.0001 and 0.9999, since 0 would divide by zero in the ratio and 1
// would make the ratio zero. NaN passes no ordinary range comparison and becomes the straight 0.5.
TEST(CurveSegment, PrepareKeepsCurvatureInRange)
{
    const struct
    {
        double given;
        double stored;
    } cases[] = {{0.0, 0.0001}, {1.0, 0.9999}, {-3.0, 0.0001}, {7.0, 0.9999}, {0.3, 0.3}, {NAN, 0.5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        CurveSegment s = MakeSegment(0.0, 1.0, c.given, 100, 32);
        EXPECT_DOUBLE_EQ(s.curvature, c.stored);
        std::vector<float> points(4);
        EXPECT_TRUE(s.Render(points.data(), 100));
        for (float p : points)
            EXPECT_TRUE(std::isfinite(p));
        EXPECT_NEAR(s.current, 1.0, 1e-6);
    }
}

// 100 samples in steps of 32 start four steps, at 0, 32, 64 and 96, so four points are written.
// The filler -7 lies outside the ramp and shows that the fifth slot is untouched.
TEST(CurveSegment, WritesOnePointPerStartedStep)
{
    for (double curvature : {0.5, 0.2})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 1.0, curvature, 1000, 32);
        std::vector<float> points(6, -7.0f);
        EXPECT_FALSE(s.Render(points.data(), 100));
        EXPECT_NE(points[3], -7.0f);
        EXPECT_EQ(points[4], -7.0f);
        EXPECT_EQ(s.remaining, 900u);
        // The call's remainder of 4 samples is followed exactly, not rounded to a step.
        EXPECT_NEAR(s.current, Expected(0.0, 1.0, s.curvature, 1000, 100), 1e-9);
    }
}

// With length 40 and step 16, the points at 0, 16 and 32 lie on the ramp and the five from 48 to
// 112 lie past it. Those must be the exact end value, without rounding left over from the curve.
TEST(CurveSegment, PointsPastTheEndHoldTheEnd)
{
    for (double curvature : {0.5, 0.8})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(1.0, 0.0, curvature, 40, 16);
        std::vector<float> points(8, -7.0f);
        EXPECT_TRUE(s.Render(points.data(), 128));
        EXPECT_NEAR(points[0], 1.0f, 1e-7);
        EXPECT_NEAR(points[1], Expected(1.0, 0.0, curvature, 40, 16), 1e-6);
        EXPECT_NEAR(points[2], Expected(1.0, 0.0, curvature, 40, 32), 1e-6);
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(points[static_cast<std::size_t>(i)], 0.0f) << i;
        EXPECT_TRUE(s.done);
        EXPECT_EQ(s.current, 0.0);
    }
}

TEST(CurveSegment, BlockSizesDoNotChangeTheRamp)
{
    // The same ramp rendered in calls of one step, of several steps, and advanced without output.
    for (double curvature : {0.5, 0.3, 0.95})
    {
        SCOPED_TRACE(curvature);
        // 645 samples are no whole number of steps, so the ramp ends inside one. Both ways of
        // rendering cover 768 samples, 24 * 32 and 8 * 96, and so run past the end.
        const std::uint32_t length = 32 * 20 + 5;
        CurveSegment bySteps = MakeSegment(10.0, 20.0, curvature, length, 32);
        CurveSegment byBlocks = MakeSegment(10.0, 20.0, curvature, length, 32);
        CurveSegment advanced = MakeSegment(10.0, 20.0, curvature, length, 32);

        std::vector<float> stepPoints;
        for (int i = 0; i < 24; ++i)
        {
            float p = 0.0f;
            bySteps.Render(&p, 32);
            stepPoints.push_back(p);
        }
        std::vector<float> blockPoints;
        for (int i = 0; i < 8; ++i)
        {
            float p[3] = {};
            byBlocks.Render(p, 96);
            blockPoints.insert(blockPoints.end(), p, p + 3);
            advanced.Advance(96);
            // Compared after each block, so a drift is found where it starts and not hidden by the
            // jump to the end value.
            EXPECT_NEAR(advanced.current, byBlocks.current, 1e-9) << i;
            EXPECT_EQ(advanced.remaining, byBlocks.remaining);
            EXPECT_EQ(advanced.done, byBlocks.done);
        }
        for (std::size_t i = 0; i < stepPoints.size(); ++i)
            EXPECT_NEAR(stepPoints[i], blockPoints[i], 1e-5) << i;
        EXPECT_TRUE(bySteps.done && byBlocks.done && advanced.done);
        // Exact equality: on finishing, the end value itself is stored, not the sum or product
        // reached by stepping.
        EXPECT_EQ(bySteps.current, 20.0);
    }
}

TEST(CurveSegment, AdvancingPastTheEndFinishes)
{
    for (double curvature : {0.5, 0.2})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 5.0, curvature, 100, 32);
        EXPECT_FALSE(s.Advance(60));
        EXPECT_FALSE(s.done);
        // 40 samples are left and 64 are asked for. The surplus is dropped and remaining stops at
        // 0, as it is unsigned and would otherwise wrap.
        EXPECT_TRUE(s.Advance(64));
        EXPECT_TRUE(s.done);
        EXPECT_EQ(s.current, 5.0);
        EXPECT_EQ(s.remaining, 0u);
    }
}

// A segment without length, or without a step, used to divide by zero.
TEST(CurveSegment, ZeroLengthJumpsToTheEnd)
{
    for (double curvature : {0.5, 0.1})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 2.0, curvature, 0, 32);
        // Prepare alone finishes the segment: value and flag are right before any Render or
        // Advance.
        EXPECT_TRUE(s.done);
        EXPECT_EQ(s.current, 2.0);
        EXPECT_TRUE(std::isfinite(s.increment));
        EXPECT_TRUE(std::isfinite(s.factor));
        // Although there is no ramp, Render fills a point for each step it is asked for, both with
        // the end value.
        float points[2] = {-1.0f, -1.0f};
        EXPECT_TRUE(s.Render(points, 64));
        EXPECT_EQ(points[0], 2.0f);
        EXPECT_EQ(points[1], 2.0f);
    }
}

// Prepare turns a step of 0 into 1, so 8 samples give 8 points. The ninth slot keeps its filler,
// which shows that no further point is written.
TEST(CurveSegment, ZeroStepMeansOnePointPerSample)
{
    for (double curvature : {0.5, 0.7})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 1.0, curvature, 8, 0);
        EXPECT_EQ(s.step, 1u);
        std::vector<float> points(9, -7.0f);
        EXPECT_TRUE(s.Render(points.data(), 8));
        for (std::uint32_t i = 0; i < 8; ++i)
            EXPECT_NEAR(points[i], Expected(0.0, 1.0, curvature, 8, i), 1e-6) << i;
        EXPECT_EQ(points[8], -7.0f);

        // An owner that clears the step after preparing gets no division by zero either.
        CurveSegment later = MakeSegment(0.0, 1.0, curvature, 8, 4);
        // Set after Prepare, so the stored step really is 0 when Render and Advance run. Their 3
        // and 5 samples together use up the length of 8.
        later.step = 0;
        EXPECT_FALSE(later.Render(points.data(), 3));
        EXPECT_TRUE(later.Advance(5));
    }
}

TEST(CurveSegment, OvershootingCallsReportTheSegmentFinished)
{
    for (double curvature : {0.5, 0.3})
    {
        SCOPED_TRACE(curvature);
        CurveSegment s = MakeSegment(0.0, 1.0, curvature, 10, 32);
        float point = 0.0f;
        // 32 samples are asked of a segment with 10. Subtracting without a limit would wrap the
        // unsigned count to 4294967274 and the segment would seem far from over.
        EXPECT_TRUE(s.Render(&point, 32));
        EXPECT_EQ(s.remaining, 0u);
        // Later calls neither wrap the sample count nor forget that the segment is over.
        EXPECT_TRUE(s.Render(&point, 32));
        EXPECT_EQ(point, 1.0f);
        EXPECT_TRUE(s.Advance(1000));
        EXPECT_EQ(s.remaining, 0u);
        EXPECT_EQ(s.current, 1.0);
    }
    CurveSegment flat = MakeSegment(3.0, 3.0, 0.5, 10, 32);
    EXPECT_TRUE(flat.Advance(11));
    // No samples means no points, so the null pointer is not written through. The finished segment
    // still reports its end.
    EXPECT_TRUE(flat.Render(nullptr, 0));
}

// The ratio differs from 1 by less than 1e-9, and spread over some four billion samples the factor
// per sample is too close to 1 for a double to tell apart. A formula that divides by the factor
// minus 1 would then give infinity or NaN.
TEST(CurveSegment, NearlyStraightRampOverAHugeLengthStaysFinite)
{
    CurveSegment s = MakeSegment(0.0, 1.0, 0.5000000001, 0xFFFFFFFFu, 32);
    EXPECT_TRUE(std::isfinite(s.increment));
    EXPECT_TRUE(std::isfinite(s.stepIncrement));
    float points[4] = {};
    s.Render(points, 128);
    for (float p : points)
        EXPECT_TRUE(std::isfinite(p));
    EXPECT_TRUE(s.Advance(0xFFFFFFFFu));
    EXPECT_NEAR(s.current, 1.0, 1e-6);
}

} // namespace

// The cache may save time but must not change a result, so each answer has to match std::pow to
// the last bit.
TEST(CurvePowerCache, AnswersAsPowDoesWhileFactorsTakeEachOthersPlaces)
{
    // More factors than the cache keeps, asked in turns, so that entries are taken over and refilled.
    const double factors[] = {0.9997, 0.99971, 1.0004, 0.5, 1.5, 0.999999, 2.0, 0.25};
    // One cache serves all three rounds, so later rounds meet entries left behind by other factors
    // and exponents. The exponent moves on by 1, 2 and then 3, so the cache is also asked for
    // exponents with gaps between them.
    vyr::CurvePowerCache cache;
    for (int round = 0; round < 3; ++round)
        for (const double factor : factors)
            for (std::uint32_t r = 0; r < 40; r += 1 + static_cast<std::uint32_t>(round))
            {
                const double expected = std::pow(factor, static_cast<double>(r));
                const double power = cache.Power(factor, r);
                // Compares the bytes, which is stricter than a tolerance and also tells 0.0 from
                // -0.0.
                EXPECT_EQ(std::memcmp(&power, &expected, sizeof power), 0) << factor << "^" << r;
            }
}

// Three copies of each ramp go through plain Render, Render with a cache, and RenderRunningOn, and
// must agree in every bit after each call. A small difference would otherwise carry over into the
// following calls.
TEST(CurvePowerCache, RampsRenderTheSameWithAndWithoutItAndRunningOn)
{
    struct Case
    {
        double start, end, curvature;
        std::uint32_t length;
    };
    // Decays and rises of several shapes and lengths, and a straight one; the chunk lengths stop between
    // control points.
    const Case cases[] = {{1.0, 0.4, 0.985, 14400}, {0.4, 0.0, 0.985, 19200}, {0.0, 1.0, 0.2, 5000},
                          {1.0, 0.0, 0.7, 777},     {0.2, 0.9, 0.9, 100000},  {0.9, 0.1, 0.05, 3333},
                          {0.3, 0.8, 0.5, 4000}};
    // The chunks add up to 645 samples and are gone through 200 times in 2000 calls. That makes
    // 129000 samples, more than the longest ramp of 100000, so each segment is also compared after
    // its end.
    const std::uint32_t chunks[] = {128, 37, 91, 5, 128, 64, 1, 127, 31, 33};
    vyr::CurvePowerCache cache;
    // A cache of its own, so that neither way of rendering can profit from, or be upset by,
    // entries of the other.
    vyr::CurvePowerCache runningCache;
    std::vector<CurveSegment> plain, cached, running;
    for (const Case& c : cases)
    {
        plain.push_back(MakeSegment(c.start, c.end, c.curvature, c.length, 32));
        // Copied after Prepare, so all three start from identical bits.
        cached.push_back(plain.back());
        running.push_back(plain.back());
    }
    // The segments advance in turns, as the voices of one envelope do, sharing the one cache; a third copy
    // takes the inline way of a step going on through a block.
    for (int call = 0; call < 2000; ++call)
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            // Adding i gives neighbouring segments different chunk lengths within one call, which
            // mixes the requests to the shared cache. The largest chunk, 128, makes 4 points and
            // fits the arrays of 8.
            const std::uint32_t n = chunks[(static_cast<std::size_t>(call) + i) % std::size(chunks)];
            float expected[8] = {};
            float points[8] = {};
            const bool endedPlain = plain[i].Render(expected, n);
            const bool endedCached = cached[i].Render(points, n, cache);
            ASSERT_EQ(endedPlain, endedCached);
            // The whole arrays are compared: slots that are not written stay 0 in both, so a
            // surplus point shows up as well.
            ASSERT_EQ(std::memcmp(expected, points, sizeof points), 0) << "case " << i << " call " << call;
            ASSERT_EQ(std::memcmp(&plain[i].current, &cached[i].current, sizeof(double)), 0);
            float runPoints[8] = {};
            ASSERT_EQ(running[i].RenderRunningOn(runPoints, n, runningCache), endedPlain);
            ASSERT_EQ(std::memcmp(expected, runPoints, sizeof runPoints), 0)
                << "case " << i << " call " << call;
            ASSERT_EQ(std::memcmp(&plain[i].current, &running[i].current, sizeof(double)), 0);
            ASSERT_EQ(plain[i].remaining, running[i].remaining);
            ASSERT_EQ(plain[i].done, running[i].done);
        }
}

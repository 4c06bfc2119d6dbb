// The double-precision IIR filter against direct references: identity taps, the direct form and the cascade
// against a textbook difference equation, a new design starting from silence, and no memory taken after
// construction.
#include "Vyr/DSP/IIRFilter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using DoubleIir = mathOptim::IIRFilter<double>;

// A fixed seed gives the same noise on each run, so a failing sample index can be reproduced.
std::vector<double> IirNoise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(generator);
    return x;
}

/** a0 y[n] = sum b_k x[n - k] - sum_{k >= 1} a_k y[n - k], straight from the definition. */
std::vector<double> DirectReference(const double* b, const double* a, std::size_t order,
                                    const std::vector<double>& x)
{
    // The output starts at zero, and both sums stop at k = n, so everything before the first
    // sample counts as silence. At n = 1 with order 4 only b[0], b[1] and a[1] take part.
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (std::size_t k = 0; k <= order && k <= n; ++k)
            acc += b[k] * x[n - k];
        for (std::size_t k = 1; k <= order && k <= n; ++k)
            acc -= a[k] * y[n - k];
        // The division comes last because acc holds the unnormalised sum. The y values fed back
        // are already divided, so the a_k are used as given, whatever a[0] is.
        y[n] = acc / a[0];
    }
    return y;
}

// One filter shape, used both for shapes that must build and for shapes that must be refused.
struct IirShapeCase
{
    std::uint32_t order;
    std::uint32_t sections;
};

TEST(IIRFilterTest, NullTapsPassTheInputThrough)
{
    // These are shapes the constructor accepts: a single section of order 1, 2, 4 or 7, and
    // several sections of order 2.
    for (const IirShapeCase row : {IirShapeCase{1, 1}, {2, 1}, {4, 1}, {7, 1}, {2, 2}, {2, 5}})
    {
        SCOPED_TRACE(testing::Message() << "order " << row.order << " sections " << row.sections);
        DoubleIir filter(row.order, nullptr, row.sections);
        // A section holds order + 1 feedforward taps followed by order + 1 feedback taps, so order
        // 2 takes 6 and order 7 takes 16.
        const std::size_t perSection = 2 * (row.order + 1);
        ASSERT_EQ(filter.GetTaps().size(), row.sections * perSection);
        // Only b0 and a0 of a section are one. For order 4 those are indices 0 and 5 of its 10
        // taps.
        for (std::size_t s = 0; s < row.sections; ++s)
            for (std::size_t i = 0; i < perSection; ++i)
                EXPECT_EQ(filter.GetTaps()[s * perSection + i], i == 0 || i == row.order + 1 ? 1.0 : 0.0);
        const std::vector<double> x = IirNoise(300, 3);
        std::vector<double> y(x.size());
        filter.Process(x.data(), y.data(), x.size());
        // Exact comparison is right here: multiplying by one and adding zeros rounds nothing.
        EXPECT_EQ(y, x);
    }
}

TEST(IIRFilterTest, TwoSectionsHoldTwelveTaps)
{
    DoubleIir filter(2, nullptr, 2);
    EXPECT_EQ(filter.GetTaps().size(), 12u);
    EXPECT_EQ(std::vector<double>(filter.GetTaps().begin(), filter.GetTaps().end()),
              (std::vector<double>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
}

TEST(IIRFilterTest, DirectFormFollowsTheDifferenceEquation)
{
    // A fourth-order filter with a0 = 2, to check the normalisation.
    const double b[] = {0.0010, 0.0040, 0.0060, 0.0040, 0.0010};
    const double a[] = {2.0, -6.2, 7.4, -4.02, 0.84}; // 2 (1 - 1.6 z + 0.7 z^2)(1 - 1.5 z + 0.6 z^2)
    std::vector<double> taps(b, b + 5);
    taps.insert(taps.end(), a, a + 5);
    // Both factors of the denominator have their poles inside the unit circle (products 0.7 and
    // 0.6), so rounding errors die away and an absolute tolerance holds over all 2000 samples.
    DoubleIir filter(4, taps.data(), 1);
    const std::vector<double> x = IirNoise(2000, 5);
    // The filter works in place on a copy, which leaves x untouched for the reference.
    std::vector<double> y = x;
    filter.Process(y.data(), y.data(), 700);
    // The second call has to carry on from the history the first one left. If Process cleared its
    // state between calls, the output would part from the reference at sample 700.
    filter.Process(y.data() + 700, y.data() + 700, 1300);
    const std::vector<double> expected = DirectReference(b, a, 4, x);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], expected[n], 1e-9) << n;
}

TEST(IIRFilterTest, CascadeIsTheProductOfItsSections)
{
    // Six taps per section, b0 b1 b2 a0 a1 a2. The second section has a0 = 0.5, so its taps count
    // double: b0 acts as 3. A cascade that normalised only its first section would fail.
    const double taps[] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.3, /**/ 1.5, -1.0, 0.25, 0.5, 0.1, 0.2};
    DoubleIir filter(2, taps, 2);
    const std::vector<double> x = IirNoise(1000, 7);
    std::vector<double> y(x.size());
    filter.Process(x.data(), y.data(), x.size());
    // The reference chains the sections by hand: the output of the first, with its feedback taps
    // at offset 3, is the input of the second, whose taps start at offset 6.
    const std::vector<double> first = DirectReference(taps, taps + 3, 2, x);
    const std::vector<double> expected = DirectReference(taps + 6, taps + 9, 2, first);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], expected[n], 1e-9) << n;
}

TEST(IIRFilterTest, NewTapsStartFromSilence)
{
    const double lowPass[] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.3};
    const double other[] = {0.5, 0.0, -0.5, 1.0, 0.2, 0.1};
    DoubleIir filter(2, lowPass, 1);
    const std::vector<double> x = IirNoise(500, 9);
    std::vector<double> y(x.size());
    filter.Process(x.data(), y.data(), x.size());
    // By now the filter carries the low-pass history of 500 samples. InitState must drop it along
    // with the old taps, or the first outputs would differ from those of a new filter.
    EXPECT_TRUE(filter.InitState(other));
    filter.Process(x.data(), y.data(), x.size());
    DoubleIir fresh(2, other, 1);
    std::vector<double> expected(x.size());
    fresh.Process(x.data(), expected.data(), x.size());
    // The same taps and the same empty history run the same arithmetic, so the two outputs must
    // match bit for bit.
    EXPECT_EQ(y, expected);
    // Back to identity, again from silence.
    filter.InitState(nullptr);
    filter.Process(x.data(), y.data(), x.size());
    EXPECT_EQ(y, x);
}

TEST(IIRFilterTest, RedesignsAndBlocksTakeNoMemory)
{
    // Filters and vectors are built before the check begins, since building them may allocate.
    // Only InitState and Process run under it.
    DoubleIir direct(4, nullptr, 1);
    DoubleIir cascade(2, nullptr, 3);
    std::vector<double> buffer = IirNoise(512, 11);
    std::vector<double> taps(18, 0.0);
    vyr::test::ScopedAllocationCheck check;
    for (int i = 0; i < 200; ++i)
    {
        for (std::size_t s = 0; s < 3; ++s)
        {
            // Each section gets just b0, a0 and a1. With b0 at most 0.5 and a1 no lower than
            // -0.06, its gain stays below 0.54, so the buffer fed back through 200 rounds cannot
            // grow.
            taps[s * 6 + 0] = 0.1 * (i % 5 + 1);
            taps[s * 6 + 3] = 1.0;
            taps[s * 6 + 4] = -0.01 * (i % 7);
        }
        cascade.InitState(taps.data());
        direct.InitState(nullptr);
        cascade.Process(buffer.data(), buffer.data(), buffer.size());
        direct.Process(buffer.data(), buffer.data(), buffer.size());
    }
}

TEST(IIRFilterTest, RejectedShapesAreReportedWhenTheFilterIsBuilt)
{
    try
    {
        DoubleIir filter(0, nullptr, 1);
        // Reached only if the constructor returns. An exception of another type passes the catch
        // below and fails the test as well.
        ADD_FAILURE() << "order 0 was accepted";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "Filter order cannot be zero.");
    }
    // No sections at all, or several sections of an order other than 2, must throw. The type
    // matters as much as the text: std::invalid_argument is not a std::runtime_error, so this
    // catch would not take the error for order 0.
    for (const IirShapeCase row : {IirShapeCase{2, 0}, {4, 2}, {1, 3}})
    {
        try
        {
            DoubleIir filter(row.order, nullptr, row.sections);
            ADD_FAILURE() << "order " << row.order << " with " << row.sections << " sections was accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "IPP failure during IIR state initialization.");
        }
    }
}

TEST(IIRFilterTest, UnusableTapsPassTheSectionThroughAndNonFiniteHistoryClears)
{
    // The first section has a0 = 0 and cannot be normalised; the second is an identity.
    const double taps[] = {0.5, 0.5, 0.0, 0.0, 0.1, 0.0, /**/ 1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    DoubleIir filter(2, nullptr, 2);
    // InitState returns false for such taps, yet the filter stays usable: the bad section passes
    // its input through, so the whole cascade gives y equal to x.
    EXPECT_FALSE(filter.InitState(taps));
    const std::vector<double> x = IirNoise(64, 13);
    std::vector<double> y(x.size());
    filter.Process(x.data(), y.data(), x.size());
    EXPECT_EQ(y, x);

    const double lowPass[] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.3};
    DoubleIir recursive(2, lowPass, 1);
    // The NaN enters at the second sample. With feedback, each later output depends on earlier
    // ones, so a NaN kept in the history would never leave.
    std::vector<double> bad = {1.0, NAN, 1.0};
    recursive.Process(bad.data(), bad.data(), bad.size());
    std::vector<double> after = {1.0, 0.0, 0.0};
    recursive.Process(after.data(), after.data(), after.size());
    // With an empty history the first output is b0 * 1 / a0 = 0.2 exactly. Anything left from the
    // block before would shift it.
    EXPECT_EQ(after[0], 0.2);
    EXPECT_TRUE(std::isfinite(after[2]));
}
} // namespace

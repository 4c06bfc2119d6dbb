// Results that callers rely on exactly: argument orders, decibel values, cross-fade end points,
// clamping and fractional parts of particular values, and counts of 0 with null pointers.

#include "Vyr/DSP/Vector/Vector.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
TEST(VectorOrder, SubtractsFirstFromSecond)
{
    const std::array<float, 3> a{1.0f, 2.0f, 3.0f};
    const std::array<float, 3> b{10.0f, 20.0f, 30.0f};
    std::array<float, 3> dst{};
    // The result is b - a: 10 - 1 = 9. Swapped operands would give -9.
    vyr::VecSub(3, a.data(), b.data(), dst.data());
    EXPECT_EQ(dst, (std::array<float, 3>{9.0f, 18.0f, 27.0f}));
}

TEST(VectorOrder, AddScaledTakesDestinationFirstAndCountThird)
{
    std::array<float, 3> dst{1.0f, 1.0f, 1.0f};
    const std::array<float, 3> src{1.0f, 2.0f, 4.0f};
    // The count of 2 leaves the third element at 1. The second becomes 1 + 2 * 0.5 = 2.
    vyr::VecAddScaled(dst.data(), src.data(), 2, 0.5f);
    EXPECT_EQ(dst, (std::array<float, 3>{1.5f, 2.0f, 1.0f}));
}

TEST(VectorOrder, RampAbsMaxEveryAndFracTakeTheCountLast)
{
    std::array<float, 4> ramp{};
    // Three values from 1 in steps of 0.5. The fourth element stays 0 and shows that the count was
    // not mistaken for another argument.
    vyr::VecRamp(ramp.data(), 3, 1.0f, 0.5f);
    EXPECT_EQ(ramp, (std::array<float, 4>{1.0f, 1.5f, 2.0f, 0.0f}));

    const std::array<float, 3> src{-1.0f, 2.0f, -3.0f};
    std::array<float, 3> dst{};
    vyr::VecAbs(src.data(), dst.data(), 3);
    EXPECT_EQ(dst, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));

    std::array<float, 3> peaks{0.0f, 5.0f, -4.0f};
    // The comparison is signed, not by magnitude: of -3 and -4 it keeps -3. The second argument is
    // both an input and the output.
    vyr::VecMaxEvery(src.data(), peaks.data(), 3);
    EXPECT_EQ(peaks, (std::array<float, 3>{0.0f, 5.0f, -3.0f}));
}

TEST(VectorValues, DecibelsOfOneTenthAndZero)
{
    std::array<float, 4> p{1.0f, 0.1f, 0.0f, 10.0f};
    // The comparisons are exact. 0.1f is not quite a tenth, yet has to give -20, and zero gives
    // minus infinity instead of some lowest level.
    vyr::VecToDecibels(p.data(), p.size());
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], -20.0f);
    EXPECT_EQ(p[2], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p[3], 20.0f);
}

TEST(VectorValues, FracKeepsTheSign)
{
    std::array<float, 6> p{-1.75f, -0.25f, 0.125f, 1.75f, 3.0f, 16777216.0f};
    // The fraction is x - trunc(x), so -1.75 gives -0.75. At 16777216 (2^24) a float has no
    // fractional bits and the result is 0.
    vyr::VecFrac(p.data(), p.data(), p.size());
    EXPECT_EQ(p, (std::array<float, 6>{-0.75f, -0.25f, 0.125f, 0.75f, 0.0f, 0.0f}));
}

TEST(VectorValues, WrapUnitIsTheFloorFraction)
{
    // Eight values, so the vector lanes take them; a tiny negative value rounds up to 1 as x - floor(x) does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::array<float, 8> p{-1.75f, -0.25f, 0.125f, 1.75f, -3.0f, 16777216.0f, -1e-9f, -0.0f};
    // Rounding down makes -1.75 into -1.75 + 2 = 0.25, where VecFrac gives -0.75. For -1e-9 the
    // sum with 1 rounds to 1.0f, so callers must expect the range to include 1.
    vyr::VecWrapUnit(p.data(), p.data(), p.size());
    EXPECT_EQ(p, (std::array<float, 8>{0.25f, 0.75f, 0.125f, 0.75f, 0.0f, 0.0f, 1.0f, 0.0f}));
    std::array<float, 4> odd{nan, inf, -inf, 2.5f};
    // Infinity minus its own floor is NaN, so infinite inputs do not come out as 0. The ordinary
    // value beside them must be unaffected.
    vyr::VecWrapUnit(odd.data(), odd.data(), odd.size());
    EXPECT_TRUE(std::isnan(odd[0]) && std::isnan(odd[1]) && std::isnan(odd[2]));
    EXPECT_EQ(odd[3], 0.5f);
}

TEST(VectorValues, ClipLeavesNaNAndInRangeValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 5> p{-2.0f, -1.0f, 0.5f, 2.0f, nan};
    // NaN compares false with both limits, so neither replaces it. An input equal to a limit stays
    // as it is.
    vyr::VecClip(p.size(), p.data(), -1.0f, 1.0f);
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_EQ(p[2], 0.5f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_TRUE(std::isnan(p[4]));
}

// A large a against a tiny b is where a cross-fade computed as (b - a) * mix + a loses b entirely.
TEST(VectorCrossfade, EndPointsAreExactWhateverTheDestination)
{
    constexpr std::size_t n = 9;
    std::vector<float> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Floats near 1000 are about 6e-5 apart, so 1e-6 - 1000 rounds to -1000. Adding 1000 back
        // would give 0 instead of 1e-6, which the exact comparison catches.
        a[i] = 1000.0f + static_cast<float>(i);
        b[i] = 1e-6f * static_cast<float>(i + 1);
    }
    struct Form
    {
        const char* name;
        bool intoA;
        bool intoB;
    };
    for (const Form form :
         {Form{"separate", false, false}, Form{"into a", true, false}, Form{"into b", false, true}})
        for (const float mix : {0.0f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << form.name << ", mix " << mix);
            // Fresh copies for each run, because two of the forms overwrite an input. The value -7
            // occurs in neither input, so an element left unwritten in the separate output shows
            // up.
            std::vector<float> x = a, y = b, out(n, -7.0f);
            float* dst = form.intoA ? x.data() : (form.intoB ? y.data() : out.data());
            vyr::VecCrossfade(n, x.data(), y.data(), dst, mix);
            // Mix 0 must return a and mix 1 must return b. Comparing with the untouched originals
            // works even when x or y was overwritten.
            EXPECT_EQ(std::vector<float>(dst, dst + n), mix == 0.0f ? a : b);
        }
}

TEST(VectorCrossfade, MidpointAverages)
{
    const std::array<float, 2> a{1.0f, -4.0f};
    std::array<float, 2> b{3.0f, 4.0f};
    // The output is the second input: 1 * 0.5 + 3 * 0.5 = 2 and -4 * 0.5 + 4 * 0.5 = 0.
    vyr::VecCrossfade(2, a.data(), b.data(), b.data(), 0.5f);
    EXPECT_EQ(b, (std::array<float, 2>{2.0f, 0.0f}));
}

TEST(VectorCopy, OverlappingBuffersCopyAsIfThroughATemporary)
{
    std::vector<float> p{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The destination starts two elements into the source. A plain forward loop would write p[2] =
    // 0 and then copy that 0 to p[4], where 2 belongs.
    vyr::VecCopy(6, p.data(), p.data() + 2);
    EXPECT_EQ(p, (std::vector<float>{0, 1, 0, 1, 2, 3, 4, 5, 8, 9}));
    // The opposite direction: copying from the end would overwrite p[5] with 8 before it is read
    // for p[2], which has to become 3.
    vyr::VecCopy(6, p.data() + 3, p.data());
    EXPECT_EQ(p, (std::vector<float>{1, 2, 3, 4, 5, 8, 4, 5, 8, 9}));
}

// Callers pass null buffers with nothing to process (an empty bus); UBSan checks that no function
// hands them to memset or memmove.
TEST(VectorCounts, ZeroCountAcceptsNullBuffers)
{
    float* f = nullptr;
    double* d = nullptr;
    std::int16_t* s = nullptr;
    vyr::VecZero(0, f);
    vyr::VecZeroDouble(0, d);
    vyr::VecZeroInt16(0, s);
    vyr::VecFill(0, f, 1.0f);
    vyr::VecFillDouble(0, d, 1.0);
    vyr::VecCopy(0, f, f);
    vyr::VecCopyInt16(0, s, s);
    vyr::VecAdd(0, f, f, f);
    vyr::VecAddScaled(f, f, 0, 1.0f);
    vyr::VecBlend(0, f, f, 1.0f, 1.0f);
    vyr::VecCrossfade(0, f, f, f, 0.5f);
    vyr::VecToDecibels(f, 0);
    vyr::VecConvertInt16ToFloat(s, f, 0);
    vyr::VecInterleaveInt16(0, s, s, s);
    // Order 0 means one channel, so the pointer array has a real entry and the null is the
    // channel's own buffer.
    vyr::VecHadamard(&f, 0, 0, true);
    vyr::VecDeinterleave(3, 0, f, &f);
    // There are no results to compare; the test passes if the calls return.
    SUCCEED();
}
} // namespace

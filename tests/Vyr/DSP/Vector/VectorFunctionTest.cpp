// Every element-wise vector function against a plain scalar loop, bit for bit: over counts that
// exercise each SIMD step and remainder, with buffers misaligned against each other, in every
// aliasing the function allows, and with guard elements around each buffer that must stay as
// they were.

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
// Lengths at, just below and just above 8 and 32 reach a vector loop's full steps and its
// leftovers. 0 checks that nothing is touched, and 1000 runs the main loop many times.
constexpr std::size_t kCounts[] = {0, 1, 7, 8, 31, 32, 33, 1000};
// Untouched elements in front of the first one a function may use. The capacity computed below
// leaves some behind the last one too.
constexpr std::size_t kGuard = 8;
// Four successive start offsets put a float at each possible position within 16 bytes.
constexpr std::size_t kMisalignments = 4;

/** Where one pointer argument points: into which buffer, and how many elements past its start. */
struct Slot
{
    // Slots with the same index share storage, which is how a layout expresses aliasing.
    int buffer;
    // Distance between overlapping arguments: {0, 0} and {0, 5} put the second pointer five
    // elements after the first in the same buffer.
    std::size_t shift = 0;
};
using Layout = std::vector<Slot>;

// Chooses what RandomValue draws for float buffers. The double and 16-bit cases ignore it.
enum class Values
{
    Wide,    // signed values of every magnitude, integers, zeros of both signs, denormals
    Positive // for roots and logarithms: zero and positive values
};

// Pairs a vector function with its scalar definition. CheckAgainstReference calls run once for the
// whole count and element once per index on a separate copy. In both, p[s] is the pointer for slot
// s of the current layout.
template <class T> struct Case
{
    // Becomes part of the test's name, so it must be unique within its list and consist of
    // letters, digits or underscores.
    std::string name;
    /** Pointer arguments in distinct buffers first, then the aliasings the function allows. */
    std::vector<Layout> layouts;
    // Adapts the function's own argument order. The slots follow that order, so the output is p[0]
    // for VecAddScaled but p[1] for VecAddInPlace.
    std::function<void(std::size_t n, T* const* p)> run;
    /** The effect at element i, applied for i = 0, 1, ... n - 1 in turn. */
    std::function<void(std::size_t i, T* const* p)> element;
    // Cases that list just four members get Wide. A function undefined for negative input has to
    // ask for Positive.
    Values values = Values::Wide;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
template <class T> void PrintTo(const Case<T>& c, std::ostream* os)
{
    *os << c.name;
}

// Gives each argument its own buffer: Distinct(3) is {0}, {1}, {2}, all without a shift.
Layout Distinct(int slots)
{
    Layout layout;
    for (int s = 0; s < slots; ++s)
        layout.push_back({s});
    return layout;
}

// About a quarter of the draws come from the special list, so even short buffers often hold an
// edge case. The others lie between -8 and 8, where fractions and signs vary.
float WideFloat(std::mt19937& random)
{
    // From 8388608 (2^23) on floats have no fractional bits. The values of magnitude 3e9 do not
    // fit a 32-bit integer, so a rounding step that went through one would fail, and 1e-40 is a
    // denormal.
    static constexpr float kSpecial[] = {0.0f,   -0.0f,   1.0f,       -1.0f,  2.5f,    -2.5f,
                                         0.5f,   -0.5f,   8388608.0f, 1.5e7f, -3.0e9f, 3.0e9f,
                                         1e-40f, -1e-40f, 65536.75f,  -0.999f};
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(random) == 0)
        return kSpecial[std::uniform_int_distribution<std::size_t>(0, std::size(kSpecial) - 1)(random)];
    return std::uniform_real_distribution<float>(-8.0f, 8.0f)(random);
}

// The generator is passed by reference and advances with each draw, so the buffers depend on the
// order of the calls.
template <class T> T RandomValue(std::mt19937& random, Values values)
{
    if constexpr (std::is_same_v<T, float>)
    {
        // One draw in 16 is zero, for log10(0) = -infinity and sqrt(0) = 0. Negative values are
        // left out because they would give NaN, whose bits need not agree between two ways of
        // computing it.
        if (values == Values::Positive)
            return std::uniform_int_distribution<int>(0, 15)(random) == 0
                       ? 0.0f
                       : std::uniform_real_distribution<float>(1e-6f, 100.0f)(random);
        return WideFloat(random);
    }
    else if constexpr (std::is_same_v<T, double>)
        return std::uniform_real_distribution<double>(-8.0, 8.0)(random);
    else
        return static_cast<T>(std::uniform_int_distribution<int>(-32768, 32767)(random));
}

// Runs a case for each combination of count, misalignment and layout. The function works on one
// set of buffers and the scalar loop on an identical set, and afterwards the complete storage must
// agree.
template <class T> void CheckAgainstReference(const Case<T>& c)
{
    // A fixed seed per case, so a failure comes back with the same inputs when the test is run
    // again.
    std::mt19937 random(1234);
    for (const std::size_t n : kCounts)
        for (std::size_t misalignment = 0; misalignment < kMisalignments; ++misalignment)
            for (std::size_t l = 0; l < c.layouts.size(); ++l)
            {
                const Layout& layout = c.layouts[l];
                // The number of buffers is the highest index plus one: the layout {0}, {1}, {0}
                // needs two.
                int buffers = 0;
                for (const Slot& slot : layout)
                    buffers = std::max(buffers, slot.buffer + 1);
                // Room for outputs twice the count (interleaving) and for shifted aliases.
                const std::size_t capacity = 2 * n + 2 * kGuard + kMisalignments + 8;
                std::vector<std::vector<T>> actual(static_cast<std::size_t>(buffers),
                                                   std::vector<T>(capacity));
                // The guard elements get random values as well, so a stray write is unlikely to go
                // unnoticed by matching what was there.
                for (auto& buffer : actual)
                    for (T& v : buffer)
                        v = RandomValue<T>(random, c.values);
                // Copied after filling and before either side runs, so both start from the same
                // bits, guards included.
                std::vector<std::vector<T>> expected = actual;

                std::vector<T*> actualPtrs;
                std::vector<T*> expectedPtrs;
                for (std::size_t s = 0; s < layout.size(); ++s)
                {
                    // With misalignment 3, buffer 0 starts at 8 + 3 = 11 and buffer 1 at 8 + (3 +
                    // 1) % 4 = 8. Slots of one buffer get the same base, so their distance is
                    // exactly the difference of their shifts.
                    const auto b = static_cast<std::size_t>(layout[s].buffer);
                    // Buffers sit at different offsets from any SIMD boundary.
                    const std::size_t offset = kGuard + (misalignment + b) % kMisalignments + layout[s].shift;
                    // Both sets use the same offset, so equal storage indices mean the same
                    // element when they are compared.
                    actualPtrs.push_back(actual[b].data() + offset);
                    expectedPtrs.push_back(expected[b].data() + offset);
                }

                c.run(n, actualPtrs.data());
                // The order matters for overlapping layouts: a later step may read what an earlier
                // one wrote, and the vector function has to reproduce that.
                for (std::size_t i = 0; i < n; ++i)
                    c.element(i, expectedPtrs.data());

                for (std::size_t b = 0; b < actual.size(); ++b)
                {
                    // Comparing bytes tells -0.0 from 0.0, which == does not, and accepts NaNs
                    // with equal bits. The range is the whole capacity, so writes into the guards
                    // are found too.
                    if (std::memcmp(actual[b].data(), expected[b].data(), capacity * sizeof(T)) == 0)
                        continue;
                    std::size_t at = 0;
                    // Needs no bound, because the comparison above has already found a difference
                    // within the capacity.
                    while (std::memcmp(&actual[b][at], &expected[b][at], sizeof(T)) == 0)
                        ++at;
                    // The index counts from the start of the storage: at misalignment 0, element 0
                    // of an unshifted slot in buffer 0 is index 8.
                    ADD_FAILURE() << c.name << ": n " << n << ", misalignment " << misalignment << ", layout "
                                  << l << ": buffer " << b << " differs at storage index " << at << " (got "
                                  << +actual[b][at] << ", expected " << +expected[b][at] << ")";
                    // Ends the case at its first difference, since the remaining combinations
                    // would mostly repeat the same failure.
                    return;
                }
            }
}

// Neither gain has an exact binary form, so products are rounded, and a changed order of
// operations tends to show in the last bits. The opposite signs make VecBlend both add and
// subtract.
constexpr float kGain = 0.7f;
constexpr float kOtherGain = -1.3f;

// A new function needs an entry with the layouts it permits and a scalar element that does the
// same operations in the same order, since the results must match to the last bit.
std::vector<Case<float>> FloatCases()
{
    const Layout twoSame{{0}, {0}};
    // The output replaces the first input.
    const Layout threeFirstIsLast{{0}, {1}, {0}};
    // The output replaces the second input. For VecSub this differs from the layout above, as its
    // operands are not interchangeable.
    const Layout threeSecondIsLast{{0}, {1}, {1}};
    // Both inputs and the output are one buffer, so Add doubles each element.
    const Layout threeAllSame{{0}, {0}, {0}};
    // Details the reference loops fix: Ramp computes each value from its index, so rounding does
    // not accumulate. MaxEvery keeps the destination when the two compare equal, which decides the
    // sign of a zero. In Blend's layout {0, 0}, {0, 1} each output is the next element's input, so
    // a vector loop that loads several inputs before storing would differ.
    return {
        {"Zero",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecZero(n, p[0]); },
         [](auto i, auto p) { p[0][i] = 0.0f; }},
        {"Fill",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecFill(n, p[0], kGain); },
         [](auto i, auto p) { p[0][i] = kGain; }},
        {"Copy",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecCopy(n, p[0], p[1]); },
         [](auto i, auto p) { p[1][i] = p[0][i]; }},
        {"Ramp",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecRamp(p[0], n, -1.5f, 0.37f); },
         [](auto i, auto p) { p[0][i] = -1.5f + static_cast<float>(i) * 0.37f; }},
        {"Add",
         {Distinct(3), threeFirstIsLast, threeSecondIsLast, threeAllSame},
         [](auto n, auto p) { vyr::VecAdd(n, p[0], p[1], p[2]); },
         [](auto i, auto p) { p[2][i] = p[0][i] + p[1][i]; }},
        {"AddInPlace",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecAddInPlace(n, p[0], p[1]); },
         [](auto i, auto p) { p[1][i] += p[0][i]; }},
        {"AddConst",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecAddConst(n, p[0], kGain); },
         [](auto i, auto p) { p[0][i] += kGain; }},
        {"AddScaled",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecAddScaled(p[0], p[1], n, kGain); },
         [](auto i, auto p) { p[0][i] += p[1][i] * kGain; }},
        {"AddProduct",
         {Distinct(3), threeFirstIsLast, threeSecondIsLast},
         [](auto n, auto p) { vyr::VecAddProduct(n, p[0], p[1], p[2]); },
         [](auto i, auto p) { p[2][i] += p[0][i] * p[1][i]; }},
        {"Sub",
         {Distinct(3), threeFirstIsLast, threeSecondIsLast},
         [](auto n, auto p) { vyr::VecSub(n, p[0], p[1], p[2]); },
         [](auto i, auto p) { p[2][i] = p[1][i] - p[0][i]; }},
        {"SubInPlace",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecSubInPlace(n, p[0], p[1]); },
         [](auto i, auto p) { p[1][i] -= p[0][i]; }},
        {"Mul",
         {Distinct(3), threeFirstIsLast, threeSecondIsLast},
         [](auto n, auto p) { vyr::VecMul(n, p[0], p[1], p[2]); },
         [](auto i, auto p) { p[2][i] = p[0][i] * p[1][i]; }},
        {"MulInPlace",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecMulInPlace(n, p[0], p[1]); },
         [](auto i, auto p) { p[1][i] *= p[0][i]; }},
        {"Scale",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecScale(n, p[0], p[1], kGain); },
         [](auto i, auto p) { p[1][i] = p[0][i] * kGain; }},
        {"ScaleInPlace",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecScaleInPlace(n, p[0], kGain); },
         [](auto i, auto p) { p[0][i] *= kGain; }},
        {"Clip",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecClip(n, p[0], -0.5f, 0.75f); },
         [](auto i, auto p) { p[0][i] = p[0][i] < -0.5f ? -0.5f : (p[0][i] > 0.75f ? 0.75f : p[0][i]); }},
        {"ClipAbove",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecClipAbove(n, p[0], 0.25f); },
         [](auto i, auto p) { p[0][i] = p[0][i] > 0.25f ? 0.25f : p[0][i]; }},
        {"Abs",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecAbs(p[0], p[1], n); },
         [](auto i, auto p) { p[1][i] = std::fabs(p[0][i]); }},
        {"AbsInPlace",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecAbsInPlace(p[0], n); },
         [](auto i, auto p) { p[0][i] = std::fabs(p[0][i]); }},
        {"MaxEvery",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecMaxEvery(p[0], p[1], n); },
         [](auto i, auto p) { p[1][i] = p[0][i] > p[1][i] ? p[0][i] : p[1][i]; }},
        {"SqrtInPlace",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecSqrtInPlace(p[0], n); },
         [](auto i, auto p) { p[0][i] = std::sqrt(p[0][i]); },
         Values::Positive},
        {"Frac",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecFrac(p[0], p[1], n); },
         [](auto i, auto p) { p[1][i] = p[0][i] - std::trunc(p[0][i]); }},
        {"WrapUnit",
         {Distinct(2), twoSame},
         [](auto n, auto p) { vyr::VecWrapUnit(p[0], p[1], n); },
         [](auto i, auto p) { p[1][i] = p[0][i] - std::floor(p[0][i]); }},
        {"ToDecibels",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecToDecibels(p[0], n); },
         [](auto i, auto p) { p[0][i] = 20.0f * std::log10(p[0][i]); },
         Values::Positive},
        // Partial overlaps in both directions behave as a forward scalar loop.
        {"Blend",
         {Distinct(2), twoSame, Layout{{0, 0}, {0, 1}}, Layout{{0, 1}, {0, 0}}, Layout{{0, 0}, {0, 5}},
          Layout{{0, 6}, {0, 0}}},
         [](auto n, auto p) { vyr::VecBlend(n, p[0], p[1], kGain, kOtherGain); },
         [](auto i, auto p) { p[1][i] = p[0][i] * kGain + p[1][i] * kOtherGain; }},
        {"Crossfade",
         {Distinct(3), threeFirstIsLast, threeSecondIsLast},
         [](auto n, auto p) { vyr::VecCrossfade(n, p[0], p[1], p[2], 0.3f); },
         [](auto i, auto p) { p[2][i] = p[0][i] * (1.0f - 0.3f) + p[1][i] * 0.3f; }},
    };
}

// 0.1 as a double differs from 0.1f, so a fill that passed through float would fail the comparison
// of bits.
std::vector<Case<double>> DoubleCases()
{
    return {
        {"ZeroDouble",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecZeroDouble(n, p[0]); },
         [](auto i, auto p) { p[0][i] = 0.0; }},
        {"FillDouble",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecFillDouble(n, p[0], 0.1); },
         [](auto i, auto p) { p[0][i] = 0.1; }},
    };
}

// The interleave case writes 2 * n elements, which is why the buffers are sized for twice the
// count.
std::vector<Case<std::int16_t>> Int16Cases()
{
    // With the first input three elements into the output, step 3 writes storage elements 6 and 7
    // past the output's start. Element 7 is the input of step 4, which therefore reads the new
    // value.
    return {
        {"ZeroInt16",
         {Distinct(1)},
         [](auto n, auto p) { vyr::VecZeroInt16(n, p[0]); },
         [](auto i, auto p) { p[0][i] = 0; }},
        {"CopyInt16",
         {Distinct(2), Layout{{0}, {0}}},
         [](auto n, auto p) { vyr::VecCopyInt16(n, p[0], p[1]); },
         [](auto i, auto p) { p[1][i] = p[0][i]; }},
        // Output overlapping an input: the result of a forward scalar loop, whatever it is.
        {"InterleaveInt16",
         {Distinct(3), Layout{{0}, {1}, {0}}, Layout{{0}, {1}, {1}}, Layout{{0, 3}, {1}, {0}},
          Layout{{0}, {1, 5}, {1}}},
         [](auto n, auto p) { vyr::VecInterleaveInt16(n, p[0], p[1], p[2]); },
         [](auto i, auto p)
         {
             // The even element is written before the second input is read. When the output is the
             // second input, step 0 replaces p[1][0] first, so elements 0 and 1 both become
             // p[0][0]. Swapping these two lines would define another result.
             p[2][2 * i] = p[0][i];
             p[2][2 * i + 1] = p[1][i];
         }},
    };
}

// Supplies the last part of each test's name, where GoogleTest would otherwise use the parameter's
// index.
template <class T> std::string CaseName(const testing::TestParamInfo<Case<T>>& info)
{
    return info.param.name;
}

// Each element type needs its own fixture, because the parameter type is fixed by the base class.
class FloatVectorFunction : public testing::TestWithParam<Case<float>>
{
};
class DoubleVectorFunction : public testing::TestWithParam<Case<double>>
{
};
class Int16VectorFunction : public testing::TestWithParam<Case<std::int16_t>>
{
};

// One test per case; counts, misalignments and layouts are looped over inside it, so a failure
// message has to name them.
TEST_P(FloatVectorFunction, MatchesScalarLoop)
{
    CheckAgainstReference(GetParam());
}
TEST_P(DoubleVectorFunction, MatchesScalarLoop)
{
    CheckAgainstReference(GetParam());
}
TEST_P(Int16VectorFunction, MatchesScalarLoop)
{
    CheckAgainstReference(GetParam());
}

// The name generator yields names such as Vector/FloatVectorFunction.MatchesScalarLoop/Add, which
// can be used to run a single function's test.
INSTANTIATE_TEST_SUITE_P(Vector, FloatVectorFunction, testing::ValuesIn(FloatCases()), CaseName<float>);
INSTANTIATE_TEST_SUITE_P(Vector, DoubleVectorFunction, testing::ValuesIn(DoubleCases()), CaseName<double>);
INSTANTIATE_TEST_SUITE_P(Vector, Int16VectorFunction, testing::ValuesIn(Int16Cases()),
                         CaseName<std::int16_t>);
} // namespace

// First-order sections, the one-pole smoother and the all-passes against double-precision references: the
// transfer functions evaluated on the unit circle and the difference equations run in double.
#include "Vyr/DSP/FirstOrderSections.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

// Named, so that its helpers stay apart from other files' in a unity batch.
namespace first_order_sections_test
{
using vyr::BiquadCoefficients;
using vyr::FirstOrderAllpass;
using vyr::FirstOrderSection;
using vyr::OnePoleFilter;
using vyr::SecondOrderAllpass;

constexpr double kPi = 3.14159265358979323846;

std::complex<double> UnitDelay(double normFreq)
{
    return std::polar(1.0, -2.0 * kPi * normFreq);
}

double Magnitude(const BiquadCoefficients& c, double normFreq)
{
    const std::complex<double> z = UnitDelay(normFreq);
    return std::abs((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z));
}

double Magnitude(const FirstOrderSection& c, double normFreq)
{
    return Magnitude(BiquadCoefficients{c.b0, c.b1, 0.0, c.a1, 0.0}, normFreq);
}

double Db(double gain)
{
    return 20.0 * std::log10(gain);
}

/** Noise-like input with a fixed pattern. */
std::vector<float> TestSignal(std::size_t n)
{
    std::vector<float> x(n);
    std::uint32_t seed = 12345;
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

TEST(FirstOrderSectionsTest, RampOverFourSamplesStepsByAQuarterAndEndsOnTheTarget)
{
    FirstOrderSection section;
    section.b0 = 0.0f;
    FirstOrderSection target;
    target.b0 = 1.0f;
    std::vector<float> x(4, 1.0f);
    section.ProcessRamped(x.data(), target, x.size());
    EXPECT_EQ(x, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(section.b0, 1.0f);

    FirstOrderSection other = FirstOrderSection::DesignShelf(0.1, 2.0, 0.5);
    other.ProcessRamped(x.data(), target, 0);
    EXPECT_EQ(other.b0, 1.0f) << "an empty block takes the target at once";
    EXPECT_EQ(other.b1, 0.0f);
    EXPECT_EQ(other.a1, 0.0f);
}

TEST(FirstOrderSectionsTest, RampMatchesTheDifferenceEquationWithInterpolatedCoefficients)
{
    const FirstOrderSection from = FirstOrderSection::DesignFromFrequency(0.01);
    const FirstOrderSection to = FirstOrderSection::DesignShelf(0.2, 0.25, 2.0);
    for (const std::size_t n : {1u, 7u, 32u, 33u})
    {
        FirstOrderSection section = from;
        std::vector<float> x = TestSignal(n);
        const std::vector<float> input = x;
        section.ProcessRamped(x.data(), to, n);
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double k = static_cast<double>(i) / static_cast<double>(n);
            const double b0 = from.b0 + (to.b0 - from.b0) * k;
            const double b1 = from.b1 + (to.b1 - from.b1) * k;
            const double a1 = from.a1 + (to.a1 - from.a1) * k;
            const double y = input[i] * b0 + s;
            s = input[i] * b1 - a1 * y;
            EXPECT_NEAR(x[i], y, 1e-5) << "n " << n << " sample " << i;
        }
    }
}

TEST(FirstOrderSectionsTest, ShelvesHaveTheirGainsAtTheEnds)
{
    struct Case
    {
        double freq, dcGain, nyquistGain;
    };
    for (const Case c : {Case{0.05, 2.0, 2.0}, Case{0.3, 0.5, 0.5}, Case{0.1, 4.0, 0.25}, Case{0.01, 0.1, 1.0},
                         Case{0.2, 1.0, 3.0}})
    {
        const FirstOrderSection shelf = FirstOrderSection::DesignShelf(c.freq, c.dcGain, c.nyquistGain);
        EXPECT_NEAR(Magnitude(shelf, 0.0), c.dcGain, 1e-5 * c.dcGain) << c.freq;
        EXPECT_NEAR(Magnitude(shelf, 0.5), c.nyquistGain, 1e-5 * c.nyquistGain) << c.freq;
        if (c.dcGain == c.nyquistGain)
        {
            for (const double f : {0.01, 0.1, 0.25, 0.4})
                EXPECT_NEAR(Magnitude(shelf, f), c.dcGain, 1e-6) << "flat at " << f;
        }
    }
}

TEST(FirstOrderSectionsTest, ShelfPairHasItsThreeGains)
{
    struct Case
    {
        double lowDb, midDb, highDb, lowFreq, highFreq;
    };
    for (const Case c : {Case{0.0, 0.0, 0.0, 0.005, 0.2}, Case{6.0, 0.0, -6.0, 0.001, 0.3},
                         Case{-12.0, 3.0, 9.0, 0.0005, 0.35}, Case{10.0, -10.0, 10.0, 0.0005, 0.4}})
    {
        BiquadCoefficients inDb;
        vyr::DesignShelfPair(inDb, c.lowDb, c.midDb, c.highDb, c.lowFreq, c.highFreq);
        BiquadCoefficients linear;
        vyr::DesignShelfPairLinear(linear, std::pow(10.0, c.lowDb / 20.0), std::pow(10.0, c.midDb / 20.0),
                                   std::pow(10.0, c.highDb / 20.0), c.lowFreq, c.highFreq);
        EXPECT_DOUBLE_EQ(inDb.b0, linear.b0);
        EXPECT_DOUBLE_EQ(inDb.a2, linear.a2);
        EXPECT_NEAR(Db(Magnitude(inDb, 0.0)), c.lowDb, 1e-4);
        EXPECT_NEAR(Db(Magnitude(inDb, 0.5)), c.highDb, 1e-4);
        // Far from both transitions the response sits at the middle gain.
        EXPECT_NEAR(Db(Magnitude(inDb, std::sqrt(c.lowFreq * c.highFreq))), c.midDb, 0.3);
    }
}

TEST(FirstOrderSectionsTest, ShelfPairAtZeroDecibelsIsTheIdentity)
{
    BiquadCoefficients pair;
    vyr::DesignShelfPair(pair, 0.0, 0.0, 0.0, 0.01, 0.2);
    EXPECT_EQ(pair.b0, 1.0);
    EXPECT_EQ(pair.b1, pair.a1) << "zeros on the poles";
    EXPECT_EQ(pair.b2, pair.a2);
    for (const double f : {0.0, 0.01, 0.1, 0.3, 0.5})
        EXPECT_NEAR(Magnitude(pair, f), 1.0, 1e-12) << f;
}

TEST(FirstOrderSectionsTest, OnePoleWithoutAPoleCopiesAndItsHighPassIsSilent)
{
    OnePoleFilter filter;
    const std::vector<float> x = TestSignal(16);
    std::vector<float> low(16);
    std::vector<float> high(16);
    filter.ProcessLowPass(x.data(), low.data(), x.size());
    EXPECT_EQ(low, x);
    filter.Clear();
    filter.ProcessHighPass(x.data(), high.data(), x.size());
    EXPECT_EQ(high, std::vector<float>(16, 0.0f));
}

TEST(FirstOrderSectionsTest, CoefficientFromFrequencyHoldsAtZeroInBothPrecisions)
{
    EXPECT_EQ(OnePoleFilter::CoefficientFromFrequency(0.0), 1.0);
    EXPECT_EQ(OnePoleFilter::CoefficientFromFrequency(0.0f), 1.0f);
    for (const double f : {0.001, 0.01, 0.1, 0.4})
    {
        EXPECT_DOUBLE_EQ(OnePoleFilter::CoefficientFromFrequency(f), std::exp(-2.0 * kPi * f));
        EXPECT_NEAR(OnePoleFilter::CoefficientFromFrequency(static_cast<float>(f)), std::exp(-2.0 * kPi * f),
                    1e-6);
    }
}

TEST(FirstOrderSectionsTest, CoefficientForAttenuationGivesThatGainAtThatFrequency)
{
    EXPECT_EQ(OnePoleFilter::CoefficientForAttenuation(0.0, 0.1), 0.0);
    struct Case
    {
        double gainDb, freq;
    };
    for (const Case c : {Case{-3.0, 0.01}, Case{-0.1, 0.2}, Case{-6.0, 0.001}, Case{-20.0, 0.25},
                         Case{-40.0, 0.45}, Case{-1.0, 0.0001}})
    {
        const double pole = OnePoleFilter::CoefficientForAttenuation(c.gainDb, c.freq);
        ASSERT_GE(pole, 0.0) << c.gainDb;
        ASSERT_LT(pole, 1.0) << c.gainDb;
        const BiquadCoefficients smoother{1.0 - pole, 0.0, 0.0, -pole, 0.0};
        EXPECT_NEAR(Db(Magnitude(smoother, c.freq)), c.gainDb, 1e-6) << c.freq;
    }
    // A smoother cannot lift low frequencies: no pole, rather than one that is not a number.
    EXPECT_EQ(OnePoleFilter::CoefficientForAttenuation(6.0, 0.01), 0.0);
}

TEST(FirstOrderSectionsTest, AllpassPhaseDelayMatchesTheTransferFunction)
{
    // The phase is found in single precision near pi: its rounding divided by w.
    for (const float w : {0.001f, 0.1f, 1.0f, 2.0f, 3.0f, 3.14f})
        EXPECT_NEAR(FirstOrderAllpass::PhaseDelay(0.0f, w), 1.0f, 4e-7f / w) << "a plain delay at " << w;
    for (const float c : {-0.9f, -0.3f, 0.2f, 0.7f, 0.95f})
    {
        EXPECT_FLOAT_EQ(FirstOrderAllpass::PhaseDelay(c, 0.0f), (1.0f - c) / (1.0f + c));
        for (const double w : {0.01, 0.5, 1.5, 3.0})
        {
            const std::complex<double> z = std::polar(1.0, -w);
            const double cd = c;
            const double lag = -std::arg((cd + z) / (1.0 + cd * z));
            EXPECT_NEAR(FirstOrderAllpass::PhaseDelay(c, static_cast<float>(w)), lag / w, 2e-4 / w)
                << c << " at " << w;
        }
    }
}

TEST(FirstOrderSectionsTest, AllpassesRunTheirDifferenceEquations)
{
    const std::vector<float> input = TestSignal(64);
    for (const float t : {0.0f, 0.1f, 1.0f, 3.0f})
    {
        FirstOrderAllpass first;
        first.SetCoefficient(FirstOrderAllpass::CoefficientFromTan(t));
        EXPECT_DOUBLE_EQ(first.c, (1.0f - t) / (1.0f + t));
        std::vector<float> x = input;
        first.Process(x.data(), 40);
        first.Process(x.data() + 40, 24);
        double s = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double y = first.c * input[i] + s;
            s = input[i] - first.c * y;
            ASSERT_NEAR(x[i], y, 1e-5) << t << " sample " << i;
        }
    }
    struct Case
    {
        float freq, width;
    };
    for (const Case c : {Case{0.01f, 1.0f}, Case{0.1f, 10.0f}, Case{0.3f, 100.0f}, Case{0.45f, 0.0f}})
    {
        SecondOrderAllpass second;
        second.SetCoefficients(SecondOrderAllpass::Design(c.freq, c.width));
        const double r = std::exp(-2.0 / (c.width + 1.0));
        EXPECT_NEAR(second.a2, r * r, 1e-6);
        EXPECT_NEAR(second.a1, -2.0 * r * std::cos(2.0 * kPi * c.freq), 1e-6);
        const BiquadCoefficients h{second.a2, second.a1, 1.0, second.a1, second.a2};
        for (const double f : {0.0, 0.05, static_cast<double>(c.freq), 0.5})
            EXPECT_NEAR(Magnitude(h, f), 1.0, 1e-9) << "all-pass at " << f;
        std::vector<float> x = input;
        second.Process(x.data(), 9);
        second.Process(x.data() + 9, 55);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double y = second.a2 * input[i] + second.a1 * x1 + x2 - (second.a2 * y2 + second.a1 * y1);
            x2 = x1;
            x1 = input[i];
            y2 = y1;
            y1 = y;
            ASSERT_NEAR(x[i], y, 1e-4) << c.freq << " sample " << i;
        }
    }
}
TEST(FirstOrderSectionsTest, AHighThenLowPairFiltersAsFourCallsWould)
{
    std::vector<float> left(200), right(200);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = 0.5f + std::sin(0.3f * static_cast<float>(n));
        right[n] = -0.25f + std::cos(0.07f * static_cast<float>(n));
    }
    OnePoleFilter high[2], low[2];
    high[0].c = OnePoleFilter::CoefficientFromFrequency(0.001f);
    high[1].c = OnePoleFilter::CoefficientFromFrequency(0.01f);
    low[0].c = OnePoleFilter::CoefficientFromFrequency(0.2f);
    low[1].c = OnePoleFilter::CoefficientFromFrequency(0.05f);
    OnePoleFilter highCopy[2] = {high[0], high[1]}, lowCopy[2] = {low[0], low[1]};
    std::vector<float> pairLeft = left, pairRight = right;
    OnePoleFilter::ProcessHighThenLowPair(high[0], low[0], pairLeft.data(), high[1], low[1], pairRight.data(), 80);
    OnePoleFilter::ProcessHighThenLowPair(high[0], low[0], pairLeft.data() + 80, high[1], low[1],
                                          pairRight.data() + 80, 120);
    highCopy[0].ProcessHighPass(left.data(), left.data(), 200);
    lowCopy[0].ProcessLowPass(left.data(), left.data(), 200);
    highCopy[1].ProcessHighPass(right.data(), right.data(), 200);
    lowCopy[1].ProcessLowPass(right.data(), right.data(), 200);
    // Equal up to the compiler's choice of fused multiply-adds in either loop.
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_NEAR(pairLeft[n], left[n], 1e-5f) << n;
        ASSERT_NEAR(pairRight[n], right[n], 1e-5f) << n;
    }
}

TEST(FirstOrderSectionsTest, TwoInSeriesOnTwoBuffersIsFourPassesBitForBit)
{
    // The resonators' tone low-pass and DC blocker on two bands: any state carried in, across two calls.
    const FirstOrderSection low = FirstOrderSection::DesignFromFrequency(0.1);
    const FirstOrderSection blocker = FirstOrderSection::DesignFromFrequencyAlt(1.0 / 48000.0);
    const FirstOrderSection shelf = FirstOrderSection::DesignShelf(0.05, 2.0, 0.5);
    std::vector<float> a(300);
    std::vector<float> b(300);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = std::sin(0.37f * static_cast<float>(i)) + 0.1f;
        b[i] = std::cos(0.11f * static_cast<float>(i)) - 0.2f;
    }
    std::array<FirstOrderSection, 4> fused{low, blocker, shelf, low};
    std::array<FirstOrderSection, 4> apart = fused;
    fused[1].s = apart[1].s = 0.25f;
    std::vector<float> fusedA = a;
    std::vector<float> fusedB = b;
    for (const auto [from, count] : {std::pair<std::size_t, std::size_t>{0, 123}, {123, 177}})
    {
        FirstOrderSection::ProcessTwoInSeriesOnTwo(fused[0], fused[1], fusedA.data() + from, fused[2],
                                                   fused[3], fusedB.data() + from, count);
        apart[0].Process(a.data() + from, count);
        apart[1].Process(a.data() + from, count);
        apart[2].Process(b.data() + from, count);
        apart[3].Process(b.data() + from, count);
    }
    EXPECT_EQ(fusedA, a);
    EXPECT_EQ(fusedB, b);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(fused[k].s, apart[k].s) << k;
}
TEST(FirstOrderSectionsTest, TwoInSeriesInLanesIsTwoPassesPerChainBitForBit)
{
    // Every chain count the lanes take (padded lanes must not leak), with state carried in, across calls that
    // end inside a turn of four samples and inside a stretch; the wide lanes as well, two groups of chains (two
    // networks' bands), the second partly filled, and eight or fewer through the plain lanes.
    const FirstOrderSection designs[] = {FirstOrderSection::DesignFromFrequency(0.1),
                                         FirstOrderSection::DesignFromFrequencyAlt(1.0 / 48000.0),
                                         FirstOrderSection::DesignShelf(0.05, 2.0, 0.5),
                                         FirstOrderSection::DesignFromFrequency(0.31),
                                         FirstOrderSection::DesignShelf(0.2, 0.7, 1.3)};
    using Lanes = void (*)(FirstOrderSection* const*, FirstOrderSection* const*, float* const*, std::size_t,
                           std::size_t) noexcept;
    for (const bool wide : {false, true})
        for (std::size_t chains = 1; chains <= (wide ? FirstOrderSection::kMaxWideLanes : FirstOrderSection::kMaxLanes);
             ++chains)
        {
            SCOPED_TRACE(testing::Message() << (wide ? "wide, " : "") << chains << " chains");
            const Lanes lanesOf = wide ? &FirstOrderSection::ProcessTwoInSeriesInWideLanes
                                       : &FirstOrderSection::ProcessTwoInSeriesInLanes;
            std::vector<FirstOrderSection> first(chains);
            std::vector<FirstOrderSection> second(chains);
            std::vector<std::vector<float>> lanes(chains, std::vector<float>(300));
            for (std::size_t k = 0; k < chains; ++k)
            {
                first[k] = designs[k % 5];
                second[k] = designs[(k + 1) % 5];
                first[k].s = 0.1f * static_cast<float>(k);
                second[k].s = -0.05f * static_cast<float>(k);
                for (std::size_t i = 0; i < 300; ++i)
                    lanes[k][i] = std::sin((0.07f + 0.05f * static_cast<float>(k)) * static_cast<float>(i)) - 0.1f;
            }
            std::vector<FirstOrderSection> apartFirst = first;
            std::vector<FirstOrderSection> apartSecond = second;
            std::vector<std::vector<float>> apart = lanes;
            std::vector<FirstOrderSection*> firstPointers;
            std::vector<FirstOrderSection*> secondPointers;
            for (std::size_t k = 0; k < chains; ++k)
            {
                firstPointers.push_back(&first[k]);
                secondPointers.push_back(&second[k]);
            }
            for (const auto& [from, count] :
                 {std::pair<std::size_t, std::size_t>{0, 3}, {3, 0}, {3, 70}, {73, 128}, {201, 99}})
            {
                std::vector<float*> rows;
                for (std::size_t k = 0; k < chains; ++k)
                {
                    rows.push_back(lanes[k].data() + from);
                    apartFirst[k].Process(apart[k].data() + from, count);
                    apartSecond[k].Process(apart[k].data() + from, count);
                }
                lanesOf(firstPointers.data(), secondPointers.data(), rows.data(), chains, count);
            }
            for (std::size_t k = 0; k < chains; ++k)
            {
                EXPECT_EQ(lanes[k], apart[k]) << "chain " << k;
                EXPECT_EQ(first[k].s, apartFirst[k].s) << "chain " << k;
                EXPECT_EQ(second[k].s, apartSecond[k].s) << "chain " << k;
            }
        }
}
} // namespace first_order_sections_test

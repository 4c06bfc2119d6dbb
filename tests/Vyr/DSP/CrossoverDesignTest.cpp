// The crossover designs against their published figures, the flat sum of a low and high pair run twice,
// designs at and beyond half the rate, and the two double-precision sections the crossover filter runs.
#include "Vyr/DSP/CrossoverDesign.h"
#include "Vyr/DSP/CrossoverSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using Complex = std::complex<double>;

Complex Response(const vyr::CrossoverDesign& d, double f)
{
    const Complex z = std::polar(1.0, 2.0 * std::numbers::pi * f);
    Complex num = 0.0;
    for (int k = d.zeroCount; k >= 0; --k)
        num = num * z + d.numerator[k];
    Complex den = 1.0;
    for (int k = d.poleCount - 1; k >= 0; --k)
        den = den * z - d.feedback[k];
    return num / den;
}

struct DesignCase
{
    const char* label;
    int kind;
    double f1;
    double f2;
    std::vector<double> numerator;
    std::vector<double> feedback;
    double gain;
};

TEST(CrossoverDesignTest, DesignsMatchTheirFigures)
{
    const DesignCase cases[] = {
        {"low-pass 0.25", 0, 0.25, 0.0, {1, 2, 1}, {-0.171573, 0.0}, 0.085786},
        {"low-pass 0.1", 0, 0.1, 0.0, {1, 2, 1}, {-0.412802, 1.142981}, 0.0045502},
        {"high-pass 0.1", 2, 0.1, 0.0, {1, -2, 1}, {-0.412802, 1.142981}, 0.40825},
        {"band-pass 0.1 to 0.2",
         1,
         0.1,
         0.2,
         {1, 0, -2, 0, 1},
         {-0.412802, 1.216652, -2.119202, 1.942469},
         0.0045510},
    };
    for (const DesignCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        vyr::CrossoverDesign d;
        vyr::DesignCrossoverSections(d, c.kind, c.f1, c.f2);
        ASSERT_EQ(d.poleCount, static_cast<int>(c.feedback.size()));
        ASSERT_EQ(d.zeroCount, d.poleCount);
        for (std::size_t k = 0; k < c.numerator.size(); ++k)
            EXPECT_NEAR(d.numerator[k], c.numerator[k], 1e-6) << "numerator " << k;
        for (std::size_t k = 0; k < c.feedback.size(); ++k)
            EXPECT_NEAR(d.feedback[k], c.feedback[k], 1e-6) << "feedback " << k;
        EXPECT_NEAR(d.gain, c.gain, 5e-6 * c.gain + 1e-7);
    }
}

TEST(CrossoverDesignTest, LowAndHighRunTwiceSumFlat)
{
    for (double fc : {0.005, 0.05, 0.2, 0.4})
    {
        vyr::CrossoverDesign low, high;
        vyr::DesignCrossoverSections(low, 0, fc, 0.0);
        vyr::DesignCrossoverSections(high, 2, fc, 0.0);
        for (double f = 0.001; f < 0.5; f += 0.0137)
        {
            const Complex l = Response(low, f), h = Response(high, f);
            EXPECT_NEAR(std::abs(low.gain * l * l + high.gain * h * h), 1.0, 1e-9) << fc << " at " << f;
        }
    }
}

TEST(CrossoverDesignTest, SecondFrequencyOnlyShapesTheBandPass)
{
    for (int kind : {0, 2})
    {
        vyr::CrossoverDesign a, b;
        vyr::DesignCrossoverSections(a, kind, 0.1, 0.0);
        vyr::DesignCrossoverSections(b, kind, 0.1, 0.3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a.numerator[k], b.numerator[k]);
        EXPECT_EQ(a.feedback[0], b.feedback[0]);
        EXPECT_EQ(a.feedback[1], b.feedback[1]);
        EXPECT_EQ(a.gain, b.gain);
    }
}

/** Runs the design's difference equation on an impulse, twice over, and answers the largest output. */
double LargestImpulseResponse(const vyr::CrossoverDesign& d, bool decays = true)
{
    const int np = d.poleCount;
    std::vector<double> in(4000, 0.0), out(4000, 0.0);
    in[0] = 1.0;
    double largest = 0.0;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (std::size_t n = 0; n < in.size(); ++n)
        {
            double y = 0.0;
            for (int k = 0; k <= np; ++k)
                if (n + k >= static_cast<std::size_t>(np))
                    y += d.numerator[k] * in[n + k - np];
            for (int k = 0; k < np; ++k)
                if (n + k >= static_cast<std::size_t>(np))
                    y += d.feedback[k] * out[n + k - np];
            out[n] = y;
            largest = std::max(largest, std::abs(y * d.gain));
        }
        in = out;
    }
    EXPECT_TRUE(std::isfinite(largest));
    if (decays)
        EXPECT_LT(std::abs(out.back()) * d.gain, 1e-6) << "the response has not died away";
    return largest;
}

TEST(CrossoverDesignTest, DesignsAtAndBeyondHalfTheRateStayStable)
{
    // At half the rate the pre-warp is infinite: such frequencies are designed just below it.
    for (int kind : {0, 1, 2})
        for (double f : {0.4999, 0.5, 0.625, 1.0})
        {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " at " << f);
            vyr::CrossoverDesign d, held;
            vyr::DesignCrossoverSections(d, kind, kind == 1 ? 0.3 : f, f);
            vyr::DesignCrossoverSections(held, kind, kind == 1 ? 0.3 : vyr::kCrossoverMaxFrequency,
                                         vyr::kCrossoverMaxFrequency);
            EXPECT_EQ(d.gain, held.gain);
            EXPECT_TRUE(std::isfinite(d.gain));
            EXPECT_LT(LargestImpulseResponse(d), 4.0);
        }
    // At or below 0 (a modulated crossover) the poles would land in the right half-plane.
    for (double f : {0.0, -0.1, std::nan("")})
    {
        vyr::CrossoverDesign d;
        vyr::DesignCrossoverSections(d, 2, f, 0.0);
        EXPECT_TRUE(std::isfinite(d.gain));
        // The lowest design frequency rings for far longer than the run.
        EXPECT_LT(LargestImpulseResponse(d, false), 4.0);
    }
    EXPECT_DOUBLE_EQ(vyr::CrossoverDesignFrequency(20000.0, 32000.0), vyr::kCrossoverMaxFrequency);
    EXPECT_DOUBLE_EQ(vyr::CrossoverDesignFrequency(-5.0, 48000.0), vyr::kCrossoverMinFrequency);
}

TEST(CrossoverSectionsTest, ClearedSectionsAreSilentAndIdentitiesPassTheInput)
{
    const std::vector<float> input{0.1f, -0.7f, 0.33f, 1.0f, 0.0f, -0.25f};
    vyr::CrossoverSection cross;
    cross.Clear();
    vyr::FourthOrderSection fourth;
    fourth.Clear();
    std::vector<float> a = input, b = input;
    cross.Process(a.data(), static_cast<std::int32_t>(a.size()));
    fourth.Process(b.data(), static_cast<std::int32_t>(b.size()));
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        EXPECT_EQ(a[i], 0.0f);
        EXPECT_EQ(b[i], 0.0f);
    }
    cross.SetCoefficients(vyr::BiquadDesign{}, vyr::BiquadDesign{});
    fourth.SetCoefficients(vyr::FourthOrderSection::Record{});
    a = input;
    b = input;
    cross.Process(a.data(), static_cast<std::int32_t>(a.size()));
    fourth.Process(b.data(), static_cast<std::int32_t>(b.size()));
    EXPECT_EQ(a, input);
    EXPECT_EQ(b, input);
    // Negative counts do nothing.
    fourth.Process(b.data(), -3);
    EXPECT_EQ(b, input);
}

TEST(CrossoverSectionsTest, NewCoefficientsKeepTheMemory)
{
    vyr::CrossoverDesign d;
    vyr::DesignCrossoverSections(d, 0, 0.05, 0.0);
    const vyr::BiquadDesign design{d.numerator[2], d.numerator[1], d.numerator[0], 1.0,
                                   -d.feedback[1], -d.feedback[0]};
    vyr::CrossoverSection section;
    section.SetCoefficients(design, design);
    std::vector<float> block(64, 1.0f);
    section.Process(block.data(), 64);
    const double before = section.s1a;
    ASSERT_NE(before, 0.0);
    section.SetCoefficients(design, design);
    EXPECT_EQ(section.s1a, before);
    // The doubled section with the design's gain is the designed low-pass run twice: unity at DC.
    std::vector<float> dc(20000, 1.0f);
    section.Reset();
    section.Process(dc.data(), static_cast<std::int32_t>(dc.size()));
    EXPECT_NEAR(dc.back() * d.gain, 1.0, 1e-5);

    vyr::CrossoverDesign band;
    vyr::DesignCrossoverSections(band, 1, 0.01, 0.1);
    vyr::FourthOrderSection fourth;
    vyr::FourthOrderSection::Record record;
    for (int k = 0; k < 5; ++k)
        record.b[k] = band.numerator[4 - k];
    for (int k = 1; k < 5; ++k)
        record.a[k] = -band.feedback[4 - k];
    fourth.SetCoefficients(record);
    fourth.Process(block.data(), 64);
    const double kept = fourth.s0;
    fourth.SetCoefficients(record);
    EXPECT_EQ(fourth.s0, kept);
}
} // namespace

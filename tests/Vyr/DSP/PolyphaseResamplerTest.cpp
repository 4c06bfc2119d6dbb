/*
 * Checks the resampler by its output length and by how purely a sine survives, and the Kaiser
 * window by its end and middle values. Each test fills its own buffers and calls free functions,
 * so none depends on another.
 */
#include "Vyr/DSP/PolyphaseResampler.h"
#include "Vyr/DSP/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(PolyphaseResampler, LengthsFollowTheRatio)
{
    std::vector<float> out;
    const std::vector<float> in(44100, 0.0f);
    vyr::ResampleWithPolyphaseFir(44100, 48000, 44100, in.data(), out);
    EXPECT_EQ(out.size(), 48000u);
    // The third argument sets how much input is used, here 1000 of 44100, and `out` shrinks from
    // the earlier 48000.
    vyr::ResampleWithPolyphaseFir(48000, 48000, 1000, in.data(), out);
    EXPECT_EQ(out.size(), 1000u);
}

TEST(PolyphaseResampler, ASineKeepsItsFrequencyAndLevel)
{
    const int from = 44100;
    std::vector<float> in(from);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(2.0f * static_cast<float>(M_PI) * 1000.0f * static_cast<float>(i) / from);
    // Ratios of many phases too (44.1 to 192 kHz has 640): each phase keeps enough taps for the level.
    for (const int to : {48000, 96000, 192000})
    {
        std::vector<float> out;
        vyr::ResampleWithPolyphaseFir(from, to, static_cast<std::uint32_t>(in.size()), in.data(), out);
        // Fit a 1 kHz sine at the new rate over the middle: its amplitude stays 1 and the rest is noise.
        double a = 0.0;
        double b = 0.0;
        // Leaves out a twelfth at each end, where the filter runs over the input's edges.
        const std::size_t first = static_cast<std::size_t>(to) / 12;
        const std::size_t last = static_cast<std::size_t>(to) * 11 / 12;
        for (std::size_t i = first; i < last; ++i)
        {
            const double angle = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / to;
            a += out[i] * std::sin(angle);
            b += out[i] * std::cos(angle);
        }
        // A squared sine averages one half, hence the factor 2. The hypotenuse of both parts
        // ignores any phase shift.
        a *= 2.0 / static_cast<double>(last - first);
        b *= 2.0 / static_cast<double>(last - first);
        EXPECT_NEAR(std::hypot(a, b), 1.0, 1e-3) << to;
        double error = 0.0;
        double energy = 0.0;
        for (std::size_t i = first; i < last; ++i)
        {
            const double angle = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / to;
            const double want = a * std::sin(angle) + b * std::cos(angle);
            error += (out[i] - want) * (out[i] - want);
            energy += want * want;
        }
        // In energies, -60 dB is one millionth of the fitted sine.
        EXPECT_LT(10.0 * std::log10(error / energy), -60.0) << to;
    }
}

TEST(KaiserWindow, EndsAreTheReciprocalOfI0OfBeta)
{
    std::vector<float> values(101, 1.0f);
    vyr::ApplyKaiserWindow(values, 2, 12.0);
    EXPECT_NEAR(values.front(), 1.0 / vyr::BesselI0(12.0), 1e-9);
    EXPECT_NEAR(values.back(), values.front(), 1e-12);
    EXPECT_FLOAT_EQ(values[50], 1.0f);
    // A plain number, so that an error in BesselI0 cannot cancel out.
    EXPECT_NEAR(values.front(), 5.28e-5, 1e-6);
}
} // namespace

// The rotary speaker model's built-in responses keep the sizes, first values, peaks, sums and energy shares
// they were designed to, and their resampled forms keep tap counts in proportion to the rate.
#include "Vyr/Effects/Spatial/RotaryResponses.h"
#include "Vyr/Effects/Spatial/RotaryRateData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rotary_responses_test
{
struct Design
{
    const char* name;
    const float* taps;
    std::size_t length;
    std::vector<float> start;
    std::size_t peakTap;
    float peak;
    double sum;
};

std::size_t Peak(const float* x, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (std::fabs(x[i]) > std::fabs(x[at]))
            at = i;
    return at;
}

double Sum(const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += x[i];
    return sum;
}

TEST(RotaryResponsesTest, RotorFiltersAtTheirDesign)
{
    const Design designs[] = {
        {"Horn A",
         vyr::kRotaryHornA,
         vyr::kRotaryHornALength,
         {-0.001451468f, 0.088575408f, 0.248335f},
         3,
         0.30834f,
         1.69431},
        {"Horn B",
         vyr::kRotaryHornB,
         vyr::kRotaryHornBLength,
         {0.195944667f, 0.327047616f, 0.328197f},
         2,
         0.3282f,
         -0.08553},
        {"Horn C",
         vyr::kRotaryHornC,
         vyr::kRotaryHornCLength,
         {-0.003248941f, -0.007624113f},
         34,
         -0.32407f,
         -0.18204},
        {"Drum A",
         vyr::kRotaryDrumA,
         vyr::kRotaryDrumALength,
         {-0.000098133f, -0.000408681f},
         52,
         -0.10755f,
         3.63141},
    };
    // Tap counts at 44.1, 48, 88.2, 96, 176.4 and 192 kHz.
    const std::size_t counts[4][6] = {{100, 108, 200, 217, 400, 435},
                                      {300, 326, 600, 653, 1200, 1306},
                                      {307, 334, 614, 668, 1228, 1336},
                                      {200, 217, 400, 435, 800, 870}};
    const float rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
    for (std::size_t k = 0; k < 4; ++k)
    {
        const Design& d = designs[k];
        for (std::size_t i = 0; i < d.start.size(); ++i)
            EXPECT_NEAR(d.taps[i], d.start[i], 1e-6f) << d.name << " tap " << i;
        EXPECT_EQ(Peak(d.taps, d.length), d.peakTap) << d.name;
        EXPECT_NEAR(d.taps[d.peakTap], d.peak, 1e-5f) << d.name;
        EXPECT_NEAR(Sum(d.taps, d.length), d.sum, 1e-4) << d.name;
        for (std::size_t r = 0; r < 6; ++r)
        {
            const vyr::RotaryFilterTable& table = vyr::RotaryRateData::For(rates[r])->GetFilter(k);
            EXPECT_EQ(table.reversed.size(), counts[k][r]) << d.name << " at " << rates[r];
            // The same response: a tap sum growing with the rate, which the gain factor takes back (within
            // what cutting the resampler's ringing at the first tap costs, a few percent of the taps'
            // magnitude).
            double magnitude = 0.0;
            for (std::size_t i = 0; i < d.length; ++i)
                magnitude += std::fabs(d.taps[i]);
            const double scaled = Sum(table.reversed.data(), table.reversed.size()) * table.gain;
            const double gain = table.gain * rates[r] / 44100.0f;
            EXPECT_NEAR(scaled, d.sum * gain, 0.05 * magnitude * gain) << d.name << " at " << rates[r];
            // Equal peaks: the response keeps its height at every rate.
            const float* taps = table.reversed.data();
            EXPECT_NEAR(std::fabs(taps[Peak(taps, table.reversed.size())]), std::fabs(d.peak),
                        0.15 * std::fabs(d.peak))
                << d.name << " at " << rates[r];
        }
    }
    // Any other rate is resampled too: 32 kHz has floor(100 x 32000 / 44100) taps of "Horn A".
    EXPECT_EQ(vyr::RotaryRateData::For(32000.0f)->GetFilter(0).reversed.size(), 72u);
    EXPECT_EQ(vyr::RotaryRateData::For(0.0f), nullptr);
}

double Decibels(const float* h, std::size_t n, double hertz)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 2.0 * M_PI * hertz * static_cast<double>(i) / 44100.0;
        re += h[i] * std::cos(w);
        im -= h[i] * std::sin(w);
    }
    return 10.0 * std::log10(re * re + im * im);
}

TEST(RotaryResponsesTest, HornMagnitudes)
{
    // The horn responses the older rotary states by their magnitudes, within 3 dB ("about").
    const std::pair<double, double> a[] = {{50, 4.0},     {500, -2.0},    {800, 3.5},
                                           {2000, 9.0},   {3000, 0.0},    {4000, -5.5},
                                           {8000, -13.0}, {12000, -19.0}, {16000, -27.0}};
    const std::pair<double, double> b[] = {{50, -20.0},  {200, -13.0},   {500, -7.0},   {800, 7.0},
                                           {2000, 12.5}, {3000, 0.7},    {4000, -9.0},  {6000, -2.0},
                                           {8000, -8.0}, {12000, -15.0}, {16000, -26.0}};
    for (const auto& [hertz, db] : a)
        EXPECT_NEAR(Decibels(vyr::kRotaryHornA, vyr::kRotaryHornALength, hertz), db, 3.0)
            << "Horn A " << hertz;
    for (const auto& [hertz, db] : b)
        EXPECT_NEAR(Decibels(vyr::kRotaryHornB, vyr::kRotaryHornBLength, hertz), db, 3.0)
            << "Horn B " << hertz;
}

TEST(RotaryResponsesTest, CabinetResponse)
{
    const float* x = vyr::kRotaryCabinet;
    const std::size_t n = vyr::kRotaryCabinetLength;
    ASSERT_EQ(n, 4778u);
    const float start[] = {-0.1365356f, 0.2941589f, 0.2410278f, 0.456604f};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], start[i], 1e-6f) << i;
    EXPECT_EQ(Peak(x, n), 53u);
    EXPECT_NEAR(x[53], 0.99997f, 1e-6f);
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        total += static_cast<double>(x[i]) * x[i];
    const std::pair<std::size_t, double> shares[] = {{117, 0.5}, {652, 0.9}, {1619, 0.99}};
    for (const auto& [end, share] : shares)
    {
        double part = 0.0;
        for (std::size_t i = 0; i < end; ++i)
            part += static_cast<double>(x[i]) * x[i];
        EXPECT_NEAR(part / total, share, 1e-3) << end;
    }
    // The reverb's copy at a rate has unit energy.
    const std::vector<float>& at48 = vyr::RotaryRateData::For(48000.0f)->GetCabinet();
    double energy = 0.0;
    for (float v : at48)
        energy += static_cast<double>(v) * v;
    EXPECT_NEAR(energy, 1.0, 1e-4);
    EXPECT_EQ(at48.size(), 4778u * 48000u / 44100u);
}
} // namespace rotary_responses_test

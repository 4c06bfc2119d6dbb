#include "Vyr/DSP/ToneStackDsp.h"

#include <cmath>

namespace vyr
{
namespace
{
// Ohms and farads, each the float nearest to the decimal.
constexpr std::array<ToneStackModel, kToneStackModelCount> kToneStackTable{{
    {"Bass", 250e3f, 1e6f, 25e3f, 56e3f, 250e-12f, 20e-9f, 20e-9f},
    {"Mesa", 250e3f, 250e3f, 25e3f, 100e3f, 250e-12f, 100e-9f, 47e-9f},
    {"Twin", 250e3f, 250e3f, 10e3f, 100e3f, 120e-12f, 100e-9f, 47e-9f},
    {"Prince", 250e3f, 250e3f, 4.8e3f, 100e3f, 250e-12f, 100e-9f, 47e-9f},
    {"JC 800", 220e3f, 1e6f, 22e3f, 33e3f, 470e-12f, 22e-9f, 22e-9f},
    {"JC 2000", 250e3f, 1e6f, 25e3f, 56e3f, 500e-12f, 22e-9f, 22e-9f},
    {"JTM45", 250e3f, 1e6f, 25e3f, 33e3f, 270e-12f, 22e-9f, 22e-9f},
    {"Major Lead", 250e3f, 1e6f, 25e3f, 33e3f, 500e-12f, 22e-9f, 22e-9f},
    {"M2199", 250e3f, 250e3f, 25e3f, 56e3f, 250e-12f, 47e-9f, 47e-9f},
    {"AC-30", 1e6f, 1e6f, 10e3f, 100e3f, 50e-12f, 22e-9f, 22e-9f},
    {"AC-15", 220e3f, 220e3f, 220e3f, 100e3f, 470e-12f, 100e-9f, 47e-9f},
    {"SLO 100", 250e3f, 1e6f, 25e3f, 47e3f, 470e-12f, 20e-9f, 20e-9f},
    {"MIG 100H", 500e3f, 1e6f, 10e3f, 47e3f, 470e-12f, 22e-9f, 22e-9f},
    {"C20", 250e3f, 250e3f, 20e3f, 68e3f, 270e-12f, 22e-9f, 22e-9f},
    {"GX20", 250e3f, 250e3f, 10e3f, 100e3f, 270e-12f, 100e-9f, 40e-9f},
    {"Cube", 250e3f, 250e3f, 10e3f, 41e3f, 240e-12f, 33e-9f, 82e-9f},
    {"Jazz chorus", 250e3f, 250e3f, 10e3f, 100e3f, 150e-12f, 82e-9f, 47e-9f},
    {"VL-501", 250e3f, 1e6f, 25e3f, 32e3f, 470e-12f, 22e-9f, 22e-9f},
    {"Triple Giant", 250e3f, 1e6f, 33e3f, 51e3f, 220e-12f, 15e-9f, 47e-9f},
    {"Trio", 220e3f, 1e6f, 22e3f, 68e3f, 470e-12f, 22e-9f, 22e-9f},
    {"H&K", 220e3f, 220e3f, 10e3f, 100e3f, 220e-12f, 47e-9f, 47e-9f},
    {"H&K Tube 0", 500e3f, 1e6f, 25e3f, 47e3f, 150e-12f, 22e-9f, 22e-9f},
    {"F", 250e3f, 250e3f, 10e3f, 100e3f, 250e-12f, 100e-9f, 47e-9f},
    {"F blues", 250e3f, 250e3f, 25e3f, 100e3f, 250e-12f, 22e-9f, 22e-9f},
    {"F Hot Rod", 250e3f, 250e3f, 25e3f, 130e3f, 250e-12f, 100e-9f, 22e-9f},
    {"gs12", 1e6f, 1e6f, 94e3f, 270e3f, 25e-12f, 60e-9f, 20e-9f},
}};
} // namespace

const std::array<ToneStackModel, kToneStackModelCount>& GetToneStackModels() noexcept
{
    return kToneStackTable;
}

namespace
{
/** H(s) = (beta1 s + beta2 s^2 + beta3 s^3) / (1 + alpha1 s + alpha2 s^2 + alpha3 s^3). */
struct ToneStackAnalogue
{
    double beta1, beta2, beta3, alpha1, alpha2, alpha3;
};

ToneStackAnalogue ToneStackAnalogueOf(const ToneStackDsp& d) noexcept
{
    const double R1 = d.r1, R2 = d.r2, R3 = d.r3, R4 = d.r4;
    const double C1 = d.c1, C2 = d.c2, C3 = d.c3;
    const double l = std::pow(10.0, 3.5 * d.bass - 3.5);
    const double m = d.mid;
    const double t = d.treble;
    const double mm = m * m;
    const double C123 = C1 * C2 * C3;

    const double beta1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double beta2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) -
                         mm * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                         m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                         l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
                         l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
                         (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double beta3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) -
                         mm * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) +
                         m * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) + t * C123 * R1 * R3 * R4 -
                         t * m * C123 * R1 * R3 * R4 + t * l * C123 * R1 * R2 * R4;
    const double alpha1 =
        (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double alpha2 =
        m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
        l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - mm * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
        l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
        (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 +
         C2 * C3 * R3 * R4);
    const double alpha3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) -
                          mm * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) +
                          m * (C123 * R3 * R3 * R4 + C123 * R1 * R3 * R3 - C123 * R1 * R3 * R4) +
                          l * C123 * R1 * R2 * R4 + C123 * R1 * R3 * R4;
    return {beta1, beta2, beta3, alpha1, alpha2, alpha3};
}
} // namespace

void ToneStackDsp::SetModel(const ToneStackModel& model) noexcept
{
    r1 = model.r1;
    r2 = model.r2;
    r3 = model.r3;
    r4 = model.r4;
    c1 = model.c1;
    c2 = model.c2;
    c3 = model.c3;
}

void ToneStackDsp::UpdateCoefficients() noexcept
{
    const auto [beta1, beta2, beta3, alpha1, alpha2, alpha3] = ToneStackAnalogueOf(*this);

    // Bilinear transform, s = c (1 - z^-1) / (1 + z^-1).
    const double c = 2.0 * static_cast<double>(sampleRate);
    const double cc = c * c;
    const double ccc = cc * c;
    const double B0 = -beta1 * c - beta2 * cc - beta3 * ccc;
    const double B1 = -beta1 * c + beta2 * cc + 3.0 * beta3 * ccc;
    const double B2 = beta1 * c + beta2 * cc - 3.0 * beta3 * ccc;
    const double B3 = beta1 * c - beta2 * cc + beta3 * ccc;
    const double A0 = -1.0 - alpha1 * c - alpha2 * cc - alpha3 * ccc;
    const double A1 = -3.0 - alpha1 * c + alpha2 * cc + 3.0 * alpha3 * ccc;
    const double A2 = -3.0 + alpha1 * c + alpha2 * cc - 3.0 * alpha3 * ccc;
    const double A3 = -1.0 + alpha1 * c - alpha2 * cc + alpha3 * ccc;

    // A rate of 0 leaves A0 = -1 and every B at 0.
    b0 = B0 / A0;
    b1 = B1 / A0;
    b2 = B2 / A0;
    b3 = B3 / A0;
    a1 = A1 / A0;
    a2 = A2 / A0;
    a3 = A3 / A0;
}

double ToneStackDsp::SlowestPoleDecay() const noexcept
{
    // A passive RC network's poles are real and negative, so Newton's method from s = 0 falls monotonically
    // onto the one nearest 0: the slowest.
    const ToneStackAnalogue a = ToneStackAnalogueOf(*this);
    double s = 0.0;
    for (int i = 0; i < 60; ++i)
    {
        const double value = 1.0 + s * (a.alpha1 + s * (a.alpha2 + s * a.alpha3));
        const double slope = a.alpha1 + s * (2.0 * a.alpha2 + s * 3.0 * a.alpha3);
        if (!(slope > 0.0))
            break;
        const double step = value / slope;
        s -= step;
        if (std::abs(step) <= 1e-12 * std::abs(s))
            break;
    }
    const double c = 2.0 * static_cast<double>(sampleRate);
    if (!(s < 0.0) || !(c > 0.0))
        return 0.0;
    // The bilinear transform's pole: z = (c + s) / (c - s).
    return -std::log(std::abs((c + s) / (c - s)));
}

void ToneStackDsp::Process(float* samples, std::size_t count, float gain) noexcept
{
    // The history in locals, so that the loop keeps it in registers.
    double h1 = x1, h2 = x2, h3 = x3, g1 = y1, g2 = y2, g3 = y3;
    const double scale = gain;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double x = samples[i];
        const double y = b0 * x + b1 * h1 + b2 * h2 + b3 * h3 - (a1 * g1 + a2 * g2 + a3 * g3);
        h3 = h2;
        h2 = h1;
        h1 = x;
        g3 = g2;
        g2 = g1;
        g1 = y;
        samples[i] = static_cast<float>(y * scale);
    }
    x1 = h1;
    x2 = h2;
    x3 = h3;
    y1 = g1;
    y2 = g2;
    y3 = g3;
}
} // namespace vyr
